// Taking requests apart: "::" fields, strict Base64, numbers and text the game can send, and a table
// of bad payloads that the service refuses without changing anything.

#include "ServerTest.h"

#include "server/router/Payload.h"
#include "server/router/Reply.h"

namespace servertest {
namespace {

using slotserver::decodeBase64Strict;
using slotserver::isCleanText;
using slotserver::parseForm;
using slotserver::parseNumber;
using slotserver::splitFields;

// A payload with n separators gives n + 1 fields, so a trailing "::" adds an empty last field: the
// six separators of the "dev" row make seven fields. The scan runs from left to right, which is
// why "a:::b" splits at the first two colons and leaves the third in ":b".
TEST(Payload, FieldsSplitAtDoubleColonsKeepingEveryEmptyOne) {
    struct Case {
        const char* payload;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"7::3::30", {"7", "3", "30"}},
        {"dev::Pixel7::14::en::b::1.2.0::", {"dev", "Pixel7", "14", "en", "b", "1.2.0", ""}},
        {"a::::b::", {"a", "", "b", ""}},
        {"::", {"", ""}},
        {"a:b", {"a:b"}},
        {"a:::b", {"a", ":b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitFields(c.payload), c.fields) << c.payload;
}

// Strict means that each byte string has one accepted spelling. "YQ==" is "a": Q is 010000, and
// its last four bits are unused and zero. "YR==" would give the same byte but leaves 0001 in those
// bits, so it is refused. Missing padding, padding in the middle, line breaks and the URL-safe "-"
// are refused too.
TEST(Payload, OnlyBase64AsTheGameWritesItDecodes) {
    struct Case {
        const char* text;
        bool ok;
        const char* decoded;
    };
    const Case cases[] = {
        {"", true, ""},        {"YQ==", true, "a"},  {"YWI=", true, "ab"},
        {"YWJj", true, "abc"}, {"YQ=", false, ""},   {"YQ", false, ""},
        {"Y===", false, ""},   {"YR==", false, ""}, // stray low bits
        {"YW=j", false, ""},   {"YW\nJ", false, ""}, {"YWJ-", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(decodeBase64Strict(c.text, &out), c.ok) << c.text;
        // The output is compared only after a success; the test sets no rule for what a refused
        // text leaves in it.
        if (c.ok) {
            EXPECT_EQ(out, c.decoded) << c.text;
        }
    }
}

// The caller passes the limits, here those of a signed 32-bit integer, so 2147483647 is the last
// value accepted and 2147483648 is refused. The twenty nines exceed even int64_t and must be
// refused, not wrapped round. In the refused rows the value 0 is a filler that is not compared.
TEST(Payload, NumbersAreWholeDecimalsInRange) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"-200", true, -200},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"+1", false, 0},
        {"1.5", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted row expects -1, so a parser that reports success without storing a number is
        // caught.
        int64_t v = -1;
        EXPECT_EQ(parseNumber(c.text, INT32_MIN, INT32_MAX, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Payload, TextFieldsRefuseWhatTheGameNeverSends) {
    struct Case {
        // A std::string carries its length, which the row with the embedded zero byte needs: as a
        // plain C string it would end after "a" and count as clean.
        std::string text;
        bool clean;
    };
    // The first accented row is split in two literals because a hex escape takes in every hex
    // digit that follows, and "\x9Fe" would be read as one oversized value. Of the last three
    // rows, C3 lacks its second byte, C0 AF is a two-byte spelling of "/", and ED A0 80 encodes
    // U+D800.
    const Case cases[] = {
        {"", true},
        {"dev-1_A.b:c", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true}, // UTF-8
        {"a'b", false},
        {"a\"b", false},
        {"a;b", false},
        {"a\\b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false}, // cut, overlong, surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCleanText(c.text), c.clean) << c.text;
}

TEST(Payload, FormTextsUndoTheirEscapes) {
    std::vector<std::pair<std::string, std::string>> form;
    // %2D becomes "-", "+" becomes a space, and a key without "=" is kept with an empty value.
    // Pairs stay in the order they were sent, since whole vectors are compared below.
    ASSERT_TRUE(parseForm("lang=en&bundle_id=com.kv%2Dgames+x&flag", &form));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"lang", "en"}, {"bundle_id", "com.kv-games x"}, {"flag", ""}};
    EXPECT_EQ(form, expected);
    // An escape needs two hex digits: "%zz" has the wrong characters and "%4" ends too early.
    // Either one fails the whole form.
    EXPECT_FALSE(parseForm("a=%zz", &form));
    EXPECT_FALSE(parseForm("a=%4", &form));
}

class BadPayload : public ServerTest {};

// The rows use a real player's id and current check code, so a refusal comes from the fault a row
// names and not from an unknown user or an old code.
TEST_F(BadPayload, EveryOneIsAnsweredWithWhatWasWrongAndChangesNothing) {
    engine::RefPtr<UserPacket> player = login("device-bad");
    ASSERT_TRUE(player);
    const std::string id = std::to_string(player->userId);
    const std::string code = player->checkCode;
    // The fields are Base64-encoded and enciphered with the game's own IV, so the key is what is
    // wrong. The result is well-formed hex that does not decipher to usable fields.
    const std::string wrongKey =
        EncryptUtil::Encrypt(EncryptUtil::base64_encode((id + "::1::10::1::" + code).c_str()),
                             "0123456789abcdef", GameConfig::current().cipherIv);
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    // kStatusBadPayload means that no fields could be got out of the body, kStatusBadFields that
    // they were read but their number or content is wrong. The 48 hex digits of "half a block" are
    // 24 bytes, one and a half 16-byte blocks. 4294967297 is 2^32 + 1, so cutting it to 32 bits
    // would give 1, the valid value it replaces.
    const Case cases[] = {
        {"not hex", "/play/playResult", "playInfo=" + std::string(32, 'Z'), slotserver::kStatusBadPayload},
        {"lower-case hex", "/play/playResult", "playInfo=" + std::string(32, 'a'),
         slotserver::kStatusBadPayload},
        {"half a block", "/play/playResult", "playInfo=" + encipher(id + "::1::10::1::" + code).substr(0, 48),
         slotserver::kStatusBadPayload},
        {"wrong key", "/play/playResult", "playInfo=" + wrongKey, slotserver::kStatusBadPayload},
        {"no parameter", "/play/playResult", "spinInfo=" + encipher(id + "::1::10::1::" + code),
         slotserver::kStatusBadPayload},
        {"empty body", "/play/playResult", "", slotserver::kStatusBadPayload},
        {"too few fields", "/play/playResult", "playInfo=" + encipher(id + "::1::10::1"),
         slotserver::kStatusBadFields},
        {"too many fields", "/play/playResult", "playInfo=" + encipher(id + "::1::10::1::" + code + "::x"),
         slotserver::kStatusBadFields},
        {"text for a number", "/play/playResult", "playInfo=" + encipher(id + "::1::ten::1::" + code),
         slotserver::kStatusBadFields},
        {"number beyond 32 bits", "/play/playResult",
         "playInfo=" + encipher(id + "::1::10::4294967297::" + code), slotserver::kStatusBadFields},
        {"quote in a field", "/play/playResult", "playInfo=" + encipher(id + "::1::10::1::" + code + "'--"),
         slotserver::kStatusBadFields},
        {"semicolon in a field", "/login/loginUser",
         "loginInfo=" + encipher("device-bad;DROP TABLE accounts::Pixel7::14::en::b::1.2.0::"),
         slotserver::kStatusBadFields},
        {"number in a quote", "/user/resetBonusTime", "resetInfo=" + encipher(id + "::200'"),
         slotserver::kStatusBadFields},
        {"broken form escape", "/notice/checkMaintainanceData", "lang=%G1&bundle_id=b",
         slotserver::kStatusBadPayload},
        {"form key missing", "/notice/checkMaintainanceData", "lang=en", slotserver::kStatusBadFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int http = 0;
        // Posts the body as it stands, since most rows are not requests the client could build. A
        // refusal still travels as HTTP 200, with the reason in the result's status, and has to be
        // readable by the game's own reply parser.
        const std::string body = post(c.path, c.body, &http);
        EXPECT_EQ(http, 200);
        engine::RefPtr<ResponsePacket> reply = HttpUtil::getSlotResultPacket(body.c_str());
        ASSERT_TRUE(reply) << body;
        EXPECT_EQ(reply->result->status, c.status) << body;
        EXPECT_FALSE(reply->result->message.empty());
    }
    // The account is looked up and not logged in again, because a new login issues a new check
    // code and the comparison of all fields would fail.
    engine::RefPtr<UserPacket> after = account(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->fields(), player->fields()) << "nothing changed, the check code included";
    // The -1 tells a read that did not run from a true count of zero spins.
    int64_t spins = -1;
    service.service().context().store->read(
        [&](slotserver::StoreTx& tx) { spins = tx.play().spinCount(player->userId); });
    EXPECT_EQ(spins, 0);
    std::string json, error;
    EXPECT_FALSE(service.admin().show("device-bad;DROP", &json, &error));
}

} // namespace
} // namespace servertest
