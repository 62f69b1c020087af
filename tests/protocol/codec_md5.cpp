/*
 * Checks the MD5 functions against known digests, turned into lower-case hex so that they compare
 * with plain strings. A text goes through init, append and finish in that order, either whole or
 * cut into pieces, and both ways must give the digest in the shared table. A last check sends two
 * messages through one state, with a fresh init between them.
 */
#include "protocol/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hexDigest(const md5_byte_t digest[16]) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        out += pair;
    }
    return out;
}

// Feeds the text in pieces of `step` bytes (0: all at once).
std::string md5Of(const std::string& text, size_t step = 0) {
    md5_state_t state;
    md5_init(&state);
    const auto* bytes = reinterpret_cast<const md5_byte_t*>(text.data());
    // One more than the length keeps the step above zero for an empty text too: a whole text takes
    // one append, an empty one takes none.
    if (step == 0)
        step = text.size() + 1;
    for (size_t at = 0; at < text.size(); at += step)
        md5_append(&state, bytes + at, std::min(step, text.size() - at));
    md5_byte_t digest[16];
    md5_finish(&state, digest);
    return hexDigest(digest);
}

struct Case {
    std::string text;
    const char* digest;
};

// RFC 1321, appendix A.5.
const Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfc1321Suite) {
    for (const Case& c : kSuite)
        EXPECT_EQ(md5Of(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, DigestDoesNotDependOnHowTheStreamIsCut) {
    // 63, 64 and 65 lie around MD5's 64-byte block. The 80-character text in steps of 63 arrives
    // as 63 and 17 bytes, so its second piece crosses the block boundary.
    for (const Case& c : kSuite)
        for (size_t step : {1u, 3u, 63u, 64u, 65u})
            EXPECT_EQ(md5Of(c.text, step), c.digest) << '"' << c.text << "\" in pieces of " << step;
}

TEST(Md5, StateCanBeUsedAgainAfterFinish) {
    md5_state_t state;
    md5_byte_t digest[16];
    md5_init(&state);
    md5_append(&state, reinterpret_cast<const md5_byte_t*>("abc"), 3);
    md5_finish(&state, digest);
    EXPECT_EQ(hexDigest(digest), "900150983cd24fb0d6963f7d28e17f72");
    md5_init(&state);
    md5_append(&state, reinterpret_cast<const md5_byte_t*>("a"), 1);
    md5_finish(&state, digest);
    EXPECT_EQ(hexDigest(digest), "0cc175b9c0f1b6a831c399e269772661");
}

} // namespace
