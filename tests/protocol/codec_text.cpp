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
    for (size_t n : {0u, 1u, 15u, 16u, 33u, 48u, 256u}) {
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

    // The same rule holds inside a long text, where runs of digits are converted many at a time: stray
    // characters early, in the middle and late, each in a different wide step.
    // 216 bytes: six 32-byte steps, one 16-byte step, then single pairs.
    const std::string bytes = allBytes(216);
    std::vector<char> hex(2 * bytes.size() + 1);
    EncryptUtil::CharStr2HexStr(reinterpret_cast<const unsigned char*>(bytes.data()), hex.data(),
                                bytes.size());
    const struct {
        size_t at;
        char ch;
    } strays[] = {{10, 'a'},  {71, 'z'},  {130, 'f'}, {131, 'f'}, {200, ':'}, {265, '@'},
                  {333, ' '}, {398, 'G'}, {400, ':'}, {413, 'a'}, {425, 'x'}};
    for (const auto& s : strays)
        hex[s.at] = s.ch;
    std::vector<unsigned char> out(bytes.size(), 0xEE);
    EncryptUtil::HexStr2CharStr(hex.data(), out.data(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char first = static_cast<unsigned char>(hex[2 * i]),
                      second = static_cast<unsigned char>(hex[2 * i + 1]);
        auto digit = [](unsigned char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        int expected = digit(first) < 0    ? 0
                       : digit(second) < 0 ? digit(first)
                                           : digit(first) * 16 + digit(second);
        EXPECT_EQ(out[i], expected) << "byte " << i;
    }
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

    // A text that cannot be formatted at all (a wide character the C locale cannot write) is not
    // cured by a bigger buffer: the call gives up with an empty text instead of growing forever.
    EXPECT_EQ(EncryptUtil::string_format("%ls", L"\u00e9"), "");
}

} // namespace
