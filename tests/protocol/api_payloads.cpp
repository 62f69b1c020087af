// The payload text of every request, field by field, and the bodies of the requests that screens
// address themselves.

#include "protocol/EncryptUtil.h"
#include "protocol/Payloads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row: the label printed on failure, the text the builder returned, and the literal it
// must equal. The builder calls sit in the table's initialiser, so they have all run before the
// first comparison.
struct Case {
    const char* request;
    std::string payload;
    std::string expected;
};

// Fields are joined by "::", and an empty field keeps its separator, so the number of fields stays
// the same: a login without a session ends in "1.2.0::" and a spin without a check code in "1::".
// Requests 10 and 12 use name=value pairs instead, and 16 has no text at all.
TEST(Payloads, EveryApiRequestJoinsItsFieldsInOrder) {
    const Case cases[] = {
        {"0 login, no session",
         Payload::loginUser("dev-1", "Pixel 7", "14", "ko", "com.kvgames.slots", "1.2.0", ""),
         "dev-1::Pixel7::14::ko::com.kvgames.slots::1.2.0::"},
        // Every space goes, in every field.
        {"0 login, spaces everywhere",
         Payload::loginUser(" d e v ", "Linux  amd64", "6.1 .0", "e n", "com. kv", "1. 2", "to ken"),
         "dev::Linuxamd64::6.1.0::en::com.kv::1.2::token"},
        {"1 spin", Payload::playResult(77, 3, 30, 25, "c0de"), "77::3::30::25::c0de"},
        {"1 spin, no check code", Payload::playResult(77, 12, 1, 1, ""), "77::12::1::1::"},
        {"2 bonus", Payload::resetBonusTime(77, 200), "77::200"},
        {"3/4 friends", Payload::friendList("tok", "fb77"), "tok::fb77"},
        {"5 inbox", Payload::getInbox("fb77"), "fb77"},
        {"6 gift", Payload::sendGift("fb77", "fb88"), "fb77::fb88"},
        {"7 allow gift", Payload::allowGift(77, 901, 4), "77::901::4"},
        {"8 allow coin", Payload::allowCoin(77, 902), "77::902"},
        {"9 delete", Payload::deleteInbox(903), "903"},
        {"10 event", Payload::checkEvent("ko", "com.kvgames.slots"), "lang=ko&bundle_id=com.kvgames.slots"},
        {"11 shop", Payload::getShopData("com.kvgames.slots"), "com.kvgames.slots"},
        {"12 maintenance", Payload::checkMaintainanceData("en", "b.id"), "lang=en&bundle_id=b.id"},
        {"13 reward info", Payload::getRewardInfo(77, "1.2.0", "ko", "b.id"), "77::1.2.0::ko::b.id"},
        {"14 start-up reward",
         Payload::setRewardFromGame(77, Payload::kRewardKindStartUp, "1.2.0", "ko", "b.id"),
         "77::1::1.2.0::ko::b.id"},
        {"14 review reward",
         Payload::setRewardFromGame(77, Payload::kRewardKindReview, "1.2.0", "ko", "b.id"),
         "77::0::1.2.0::ko::b.id"},
        {"15 ladder", Payload::finishBonusGame(77, 1250, 0, Payload::kBonusGameKindLadder), "77::1250::0::1"},
        // The double-up's net loss and gem spend are negative.
        {"15 double-up", Payload::finishBonusGame(77, -500, -12, Payload::kBonusGameKindDoubleUp),
         "77::-500::-12::4"},
        {"15 beyond 32 bits", Payload::finishBonusGame(77, 5000000000LL, 0, Payload::kBonusGameKindMatch),
         "77::5000000000::0::2"},
        {"16 leaderboard", Payload::getLeaderBoard(), ""},
        {"17 promotion reward", Payload::setPromotionReward("dev-1", 77, "889987969"),
         "dev-1::77::889987969"},
    };
    // The check is an EXPECT, so a wrong row is reported under its label and the rows after it are
    // still compared.
    for (const Case& c : cases)
        EXPECT_EQ(c.payload, c.expected) << c.request;
}

// The body's parameter and, deciphered, the payload behind it.
std::string openBody(const std::string& body, const std::string& parameter) {
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test. Failures are returned as text in angle brackets; no expected payload looks like
    // that, so the caller's comparison fails and prints the reason.
    if (body.rfind(parameter, 0) != 0)
        return "<no " + parameter + ">";
    const std::string hex = body.substr(parameter.size());
    // Checked before deciphering, so that a body in the wrong letter case is reported as such and
    // not as garbled text.
    if (hex.empty() || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return "<not upper-case hex>";
    // The sender encodes to base64 first and enciphers the result, so the cipher has to come off
    // before the base64 does.
    return EncryptUtil::base64_decode(EncryptUtil::Decrypt(hex));
}

// Covers the builders that return a finished body, parameter name included, where the builders
// above return the payload text alone.
TEST(Payloads, DirectRequestsCarryTheirWholeBody) {
    // These two bodies travel as plain name=value text, so they can be compared whole without
    // openBody.
    EXPECT_EQ(Payload::syncLobbyDataBody(77), "user_id=77");
    EXPECT_EQ(Payload::getReviewBody("ko", "b.id", 77), "language=ko&bundle_id=b.id&user_id=77");

    // Each payload here has already been through openBody, so the expected column is the readable
    // text. In the last row the closing "en" is not among the arguments passed: the builder adds
    // it by itself.
    const Case enciphered[] = {
        {"apns", openBody(Payload::setApnsTokenBody("dev-1", "push-9", "b.id", "ko", "1.2.0"), "apnsInfo="),
         "dev-1::push-9::b.id::ko::1.2.0"},
        // Notifications off: four separators follow the device id.
        {"apns off", openBody(Payload::setApnsTokenBody("dev-1", "", "b.id", "ko", "1.2.0"), "apnsInfo="),
         "dev-1::::b.id::ko::1.2.0"},
        {"user game", openBody(Payload::setUserGameBody("dev-1", "889987969"), "userGameInfo="),
         "dev-1::889987969"},
        {"promotion popup", openBody(Payload::setPromotionGameBody("dev-1", "555"), "promotionGameInfo="),
         "dev-1::555"},
        {"promotion list",
         openBody(Payload::setPromotionGameFromListBody("dev-1", "889987969", "555"), "promotionGameInfo="),
         "dev-1::889987969::555"},
        {"game list", openBody(Payload::getGameListBody("dev-1", "889987969", "android"), "gameListInfo="),
         "dev-1::889987969::android::en"},
    };
    for (const Case& c : enciphered)
        EXPECT_EQ(c.payload, c.expected) << c.request;
}

} // namespace
