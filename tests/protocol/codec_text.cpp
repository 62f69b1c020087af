#include "protocol/EncryptUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Base64, EncodesTheStandardAlphabetWithPadding) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    // RFC 4648 test vectors, plus bytes that reach the last letters of the alphabet.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
        {"1::2::30::500::abc", "MTo6Mjo6MzA6OjUwMDo6YWJj"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptUtil::base64_encode(c.bytes.c_str()), c.expected) << c.bytes;
        EXPECT_EQ(EncryptUtil::base64_encode(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
        EXPECT_EQ(EncryptUtil::base64_decode(c.expected), c.bytes) << c.expected;
    }
}

TEST(Base64, TextFormStopsAtTheFirstZeroByte) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(EncryptUtil::base64_encode(text), "YWI=");
    EXPECT_EQ(EncryptUtil::base64_encode(text, 5), "YWIAY2Q=");
    EXPECT_EQ(EncryptUtil::base64_encode(static_cast<const char*>(nullptr)), "");
}

TEST(Base64, DecodeStopsAtTheFirstCharacterOutsideTheAlphabet) {
    EXPECT_EQ(EncryptUtil::base64_decode("Zm9v\nYmFy"), "foo");
    EXPECT_EQ(EncryptUtil::base64_decode("Zm9vY"), "foo"); // a lone last character carries no byte
    EXPECT_EQ(EncryptUtil::base64_decode("!Zm9v"), "");
}

// Long enough to go through the sixteen-byte fast path and the byte-at-a-time tail.
std::string allBytes(size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return bytes;
}

TEST(Hex, CharStr2HexStrWritesUpperCaseHighNibbleFirst) {
    for (size_t n : {0u, 1u, 15u, 16u, 33u, 256u}) {
        std::string bytes = allBytes(n);
        std::string expected;
        for (unsigned char b : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", b);
            expected += pair;
        }
        std::vector<char> out(2 * n + 2, '#');
        EncryptUtil::CharStr2HexStr(reinterpret_cast<const unsigned char*>(bytes.data()), out.data(), n);
        EXPECT_EQ(std::string(out.data()), expected) << n;
        EXPECT_EQ(out[2 * n + 1], '#') << "writes past the terminator, n = " << n;

        std::vector<unsigned char> back(n + 1, 0xEE);
        EncryptUtil::HexStr2CharStr(expected.c_str(), back.data(), n);
        EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(n)), bytes) << n;
        EXPECT_EQ(back[n], 0xEE) << "writes past the end, n = " << n;
    }
}

TEST(Hex, HexStr2CharStrEndsAPairAtTheFirstNonDigit) {
    struct Case {
        const char* pair;
        unsigned expected;
    };
    const Case cases[] = {
        {"0A", 10}, {"0a", 0}, {"FF", 255}, {"ff", 0}, {"A0", 160},
        {"1z", 1},  {"z1", 0}, {"F ", 15},  {"9G", 9},
    };
    for (const Case& c : cases) {
        unsigned char out = 0xEE;
        EncryptUtil::HexStr2CharStr(c.pair, &out, 1);
        EXPECT_EQ(out, c.expected) << c.pair;
    }

    // The same rule holds inside a long text, where whole runs of digits are converted at once.
    std::string hex(64, '0');
    hex.replace(20, 2, "7a");
    hex.replace(40, 2, "C3");
    std::vector<unsigned char> out(32, 0xEE);
    EncryptUtil::HexStr2CharStr(hex.c_str(), out.data(), 32);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], i == 10 ? 7 : i == 20 ? 0xC3 : 0) << i;
}

TEST(StringFormat, FormatsTextsOfAnyLength) {
    // Around the first buffer's size: 2999 characters fit, 3000 need the second try.
    for (size_t length : {0u, 10u, 2998u, 2999u, 3000u, 3001u, 12000u}) {
        std::string filler(length, 'x');
        std::string out = EncryptUtil::string_format("%s", filler.c_str());
        EXPECT_EQ(out, filler) << length;
    }
    std::string big(5000, 'y');
    EXPECT_EQ(EncryptUtil::string_format("%d::%s::%lld", -7, big.c_str(), 1LL << 40),
              "-7::" + big + "::1099511627776");
    EXPECT_EQ(EncryptUtil::string_format("%d::%d::%d::%d::%s", 1, 2, 30, 500, "abc"), "1::2::30::500::abc");
}

} // namespace
