/*
 * Checks the cipher from the bottom up: raw AES-128 blocks against published vectors, then the
 * payload text format against libcrypto, then the scrambled integers built on that format. A
 * CRijndael object must be keyed first and carries its chain from call to call, so the tests reset
 * it before they start a message again. The payload tests bring their own key and vector, except
 * the one for the default form, which uses the configured pair. Results are mostly compared as
 * hex, so a mismatch can be read in the output.
 */
#include "protocol/CRijndael.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/ScrambledInt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so "2b" becomes the byte 43. A single digit left at the end is
// ignored, and a pair that does not begin with a hex digit makes stoi throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reading the bytes as unsigned keeps both indexes between 0 and 15; a signed byte above 0x7f
// would give a negative one. 0xae becomes "ae".
std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// SP 800-38A, appendix F: the four-block AES-128 examples.
const std::string kKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
// The starting chain for CBC and CFB; ECB ciphers every block by itself and does not use it.
const std::string kIv = fromHex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = fromHex("6bc1bee22e409f96e93d7e117393172a"
                                   "ae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52ef"
                                   "f69f2445df4f9b17ad2b417be66c3710");

struct ModeCase {
    int mode;
    const char* name;
    std::string cipher;
};

// Callers also pick rows by position: OnlyWholeBlocksAreTouched takes row 1 as CBC, so the order
// has to stay.
const std::vector<ModeCase>& modeCases() {
    static const std::vector<ModeCase> cases = {
        {CRijndael::ECB, "ECB",
         fromHex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                 "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4")},
        {CRijndael::CBC, "CBC",
         fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                 "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")},
        {CRijndael::CFB, "CFB",
         fromHex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                 "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6")},
    };
    return cases;
}

TEST(Rijndael, MatchesTheFips197Example) {
    CRijndael aes;
    // No initial vector is given, because the single block below is ciphered in ECB, which has no
    // chain.
    ASSERT_TRUE(aes.MakeKey(fromHex("000102030405060708090a0b0c0d0e0f").data(), nullptr, 16, 16));
    std::string in = fromHex("00112233445566778899aabbccddeeff"), out(16, '\0');
    ASSERT_TRUE(aes.Encrypt(in.data(), out.data(), 16, CRijndael::ECB));
    EXPECT_EQ(toHex(out), "69c4e0d86a7b0430d8cdb78070b4c55a");
    // Input and output are the same buffer, so a block must be fully read before it is
    // overwritten.
    ASSERT_TRUE(aes.Decrypt(out.data(), out.data(), 16, CRijndael::ECB));
    EXPECT_EQ(out, in);
}

TEST(Rijndael, EachModeMatchesTheSp80038aVectorsBothWays) {
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        CRijndael aes;
        ASSERT_TRUE(aes.MakeKey(kKey.data(), kIv.data(), 16, 16));
        std::string out(64, '\0');
        ASSERT_TRUE(aes.Encrypt(kPlain.data(), out.data(), 64, c.mode));
        EXPECT_EQ(toHex(out), toHex(c.cipher));

        // Encrypting has moved the chain on to the last block, and decryption has to start from
        // the initial vector again.
        aes.ResetChain();
        std::string back = c.cipher; // in place
        ASSERT_TRUE(aes.Decrypt(back.data(), back.data(), 64, c.mode));
        EXPECT_EQ(toHex(back), toHex(kPlain));
    }
}

// A message cut into several calls must give the same bytes as one call. The cuts differ, 16 + 48
// bytes for encryption and 32 + 32 for decryption. In CBC, the second call would go wrong from its
// first block if it started from the initial vector again.
TEST(Rijndael, ChainCarriesOverBetweenCallsUntilReset) {
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        CRijndael aes;
        ASSERT_TRUE(aes.MakeKey(kKey.data(), kIv.data(), 16, 16));
        std::string out(64, '\0');
        ASSERT_TRUE(aes.Encrypt(kPlain.data(), out.data(), 16, c.mode));
        ASSERT_TRUE(aes.Encrypt(kPlain.data() + 16, out.data() + 16, 48, c.mode));
        EXPECT_EQ(toHex(out), toHex(c.cipher));

        aes.ResetChain();
        std::string back(64, '\0');
        ASSERT_TRUE(aes.Decrypt(c.cipher.data(), back.data(), 32, c.mode));
        ASSERT_TRUE(aes.Decrypt(c.cipher.data() + 32, back.data() + 32, 32, c.mode));
        EXPECT_EQ(toHex(back), toHex(kPlain));

        // One object encrypts again after decrypting.
        aes.ResetChain();
        ASSERT_TRUE(aes.Encrypt(kPlain.data(), out.data(), 64, c.mode));
        EXPECT_EQ(toHex(out), toHex(c.cipher));
    }
}

// 40 bytes hold two blocks and 8 bytes over: the call succeeds, writes 32 bytes and leaves the
// last 8 as they were. Under one block it still succeeds and writes nothing.
TEST(Rijndael, OnlyWholeBlocksAreTouched) {
    CRijndael aes;
    ASSERT_TRUE(aes.MakeKey(kKey.data(), kIv.data(), 16, 16));
    std::string out(40, '#');
    ASSERT_TRUE(aes.Encrypt(kPlain.data(), out.data(), 40, CRijndael::CBC));
    EXPECT_EQ(toHex(out.substr(0, 32)), toHex(modeCases()[1].cipher.substr(0, 32)));
    EXPECT_EQ(out.substr(32), std::string(8, '#'));

    std::string small(15, '#');
    ASSERT_TRUE(aes.Encrypt(kPlain.data(), small.data(), 15, CRijndael::CBC));
    EXPECT_EQ(small, std::string(15, '#'));
}

TEST(Rijndael, RefusesWhatAesCannotDo) {
    CRijndael aes;
    std::string out(16, '\0');
    EXPECT_FALSE(aes.Encrypt(kPlain.data(), out.data(), 16, CRijndael::CBC)); // not keyed
    EXPECT_FALSE(aes.MakeKey(kKey.data(), kIv.data(), 15, 16));
    EXPECT_FALSE(aes.MakeKey(kKey.data(), kIv.data(), 16, 32)); // Rijndael's wider blocks are not AES
    // Neither refused call may leave the object half keyed.
    EXPECT_FALSE(aes.isKeyed());
    ASSERT_TRUE(aes.MakeKey(kKey.data(), kIv.data(), 16, 16));
    // The object is keyed by now, so only the unknown mode can be the reason for the refusal.
    EXPECT_FALSE(aes.Encrypt(kPlain.data(), out.data(), 16, 3));
}

// Independent reference for the payload form: libcrypto's CBC over the zero-padded text.
std::string referenceEncrypt(const std::string& text, const std::string& key, const std::string& iv) {
    std::string padded = text;
    // The text is filled up to the next whole block, and a text that already fills its blocks gets
    // one more: 0 and 15 bytes become 16, and 16 become 32. At least one zero therefore follows
    // the text.
    padded.resize((text.size() / 16 + 1) * 16, '\0');
    std::string out(padded.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // The zeros are already in place, and libcrypto's own padding would add another block. With
    // whole blocks and no padding, EncryptUpdate gives out everything, so no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(ctx);
    std::string hex = toHex(out);
    for (char& ch : hex)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return hex;
}

// The sixteen characters are used as key bytes directly and are not read as hex.
const std::string kPayloadKey = "0123456789abcdef";
const std::string kPayloadIv = "fedcba9876543210";

// Repeats 27 characters. As 27 and 16 share no factor, a block's content comes back only after 432
// bytes, so misplaced blocks are noticed. The text has no zero byte, at which Decrypt would stop.
std::string textOf(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text.push_back("MTo6Mjo6MzA6OjUwMDo6YWJj+/="[i % 27]);
    return text;
}

// The hex length is (n / 16 + 1) * 32, with the division rounded down: 16383 gives 1024 * 32 =
// 32768, and one more byte gives 1025 * 32 = 32800.
TEST(Payload, EncryptIsZeroPaddedCbcInUpperCaseHex) {
    struct Case {
        size_t length;
        size_t hexLength;
    };
    // Lengths around a block, and around and past the 32 KiB pieces the codec works in.
    const Case cases[] = {{0, 32},        {1, 32},        {15, 32},       {16, 64},
                          {17, 64},       {31, 64},       {32, 96},       {16383, 32768},
                          {16384, 32800}, {32767, 65536}, {32768, 65568}, {40000, 80032}};
    for (const Case& c : cases) {
        std::string text = textOf(c.length);
        std::string hex = EncryptUtil::Encrypt(text, kPayloadKey, kPayloadIv);
        EXPECT_EQ(hex.size(), c.hexLength) << c.length;
        EXPECT_EQ(hex, referenceEncrypt(text, kPayloadKey, kPayloadIv)) << c.length;
        EXPECT_EQ(EncryptUtil::Decrypt(hex, kPayloadKey, kPayloadIv), text) << c.length;
    }
}

TEST(Payload, DecryptEndsAtTheFirstZeroByteAndIgnoresAPartialBlock) {
    // The length is passed because a string made from the literal alone would end at the inner
    // zero.
    std::string withZero("abc\0def", 7);
    std::string hex = EncryptUtil::Encrypt(withZero, kPayloadKey, kPayloadIv);
    EXPECT_EQ(EncryptUtil::Decrypt(hex, kPayloadKey, kPayloadIv), "abc");

    // 20 characters take two blocks, or 64 hex digits. Ten digits more are five stray bytes and
    // one digit more is half a byte; neither makes a block, so the text is unchanged.
    std::string text = textOf(20);
    hex = EncryptUtil::Encrypt(text, kPayloadKey, kPayloadIv);
    EXPECT_EQ(EncryptUtil::Decrypt(hex + "0123456789", kPayloadKey, kPayloadIv), text);
    EXPECT_EQ(EncryptUtil::Decrypt(hex + "7", kPayloadKey, kPayloadIv), text);
    EXPECT_EQ(EncryptUtil::Decrypt("", kPayloadKey, kPayloadIv), "");
    EXPECT_EQ(EncryptUtil::Decrypt("0123456789ABCDEF", kPayloadKey, kPayloadIv), ""); // under one block
}

TEST(Payload, WrongKeyOrLowerCaseHexGivesAnotherText) {
    std::string text = "1::2::30::500::abc";
    std::string hex = EncryptUtil::Encrypt(text, kPayloadKey, kPayloadIv);
    // The key differs only in the case of its last letter. The check is merely that the text does
    // not come back, since what comes out instead has no fixed value.
    EXPECT_NE(EncryptUtil::Decrypt(hex, "0123456789abcdeF", kPayloadIv), text);
    std::string lower = hex;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(EncryptUtil::Decrypt(lower, kPayloadKey, kPayloadIv), text);
}

// A wrong length gives an empty string, with no other sign of failure. Decrypting an empty text
// also gives an empty string, so the result alone does not tell the two apart.
TEST(Payload, KeyAndVectorMustBeSixteenBytes) {
    EXPECT_EQ(EncryptUtil::Encrypt("x", "short", kPayloadIv), "");
    EXPECT_EQ(EncryptUtil::Encrypt("x", kPayloadKey, kPayloadIv + "!"), "");
    std::string hex = EncryptUtil::Encrypt("x", kPayloadKey, kPayloadIv);
    EXPECT_EQ(EncryptUtil::Decrypt(hex, kPayloadKey.substr(0, 15), kPayloadIv), "");
}

TEST(Payload, DefaultFormUsesTheConfiguredKey) {
    const GameConfig& config = GameConfig::current();
    // Must hold first: with a key of the wrong length both calls below would return an empty
    // string and agree with each other.
    ASSERT_EQ(config.cipherKey.size(), 16u);
    std::string text = "42::7::30::100::c0ffee";
    std::string hex = EncryptUtil::Encrypt(text);
    EXPECT_EQ(hex, EncryptUtil::Encrypt(text, config.cipherKey, config.cipherIv));
    EXPECT_EQ(EncryptUtil::Decrypt(hex), text);
}

// The number is ciphered as decimal text. The longest, "-2147483648", has 11 characters and so
// fits one block of 16 bytes, which is 32 hex digits whatever the value.
TEST(ScrambledInt, RoundTripsEveryIntAs32HexCharacters) {
    for (int n : {0, 1, -1, 7, 123456789, INT_MAX, INT_MIN}) {
        std::string s = convertToEncString(n);
        EXPECT_EQ(s.size(), 32u) << n;
        EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << n;
        EXPECT_NE(s.find_first_not_of("0"), std::string::npos) << n;
        EXPECT_EQ(convertToDecInteger(s), n);
    }
    EXPECT_NE(convertToEncString(1), convertToEncString(2));
}

// A caller cannot tell bad input from a stored 0. Values outside int also read as 0 and are not
// clamped to the nearest limit: -2147483649 is one below the smallest int.
TEST(ScrambledInt, AnythingThatIsNotANumberReadsAsZero) {
    const std::string cases[] = {
        "",
        "garbage",
        "0a0a",
        "DEADBEEFDEADBEEFDEADBEEFDEADBEEF",
        EncryptUtil::Encrypt("coins"),
        EncryptUtil::Encrypt("99999999999"), // beyond int
        EncryptUtil::Encrypt("-2147483649"),
    };
    for (const std::string& s : cases)
        EXPECT_EQ(convertToDecInteger(s), 0) << s;
    // Reading stops at the first character that is not a digit, so leading digits count, while
    // "coins" alone has none and gives 0.
    EXPECT_EQ(convertToDecInteger(EncryptUtil::Encrypt("12coins")), 12); // read like atoi
}

} // namespace
