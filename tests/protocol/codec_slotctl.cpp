// slotctl's payload and md5 commands, checked against the openssl and md5sum command-line tools.

#include "protocol/GameConfig.h"

#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program found on PATH (or by path) with the given standard input, collecting both outputs.
ProcessResult run(const std::vector<std::string>& argv, const std::string& input = {}) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The child has to drop the original descriptors, above all in[1]: while it held that
        // writing end itself, its standard input would never come to an end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    size_t written = 0;
    int inFd = in[1];
    // Without input the pipe is closed at once, so the child reads an end of file. Otherwise
    // writing is made non-blocking, as a blocking write of a long text could wait on a child that
    // is itself waiting for its output to be read.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    // All three pipes are served in one loop. Writing the whole input first and reading afterwards
    // could deadlock once both sides had filled a pipe.
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        ::poll(fds, inFd >= 0 ? 3 : 2, -1);
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable, since the read then yields the bytes still in the pipe
            // or the 0 that marks this output as finished.
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            else
                (i == 0 ? outOpen : errOpen) = false;
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Closing after the last byte is what tells the child that its input is complete.
            if (n <= 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    // Still open when the child closed both outputs before taking all its input. It is closed
    // ahead of waitpid so that a child still reading sees the end and can exit.
    if (inFd >= 0)
        ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string hexOf(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    // Taken as unsigned, so that a byte such as 0xE2 gives the indexes 14 and 2 and not a negative
    // one.
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

const std::string kSlotctl = SLOTCTL_PATH;
// Key and IV have 16 characters each, the sizes of an AES-128 key and an AES block.
const std::string kKey = "Zr8vN1cQ4xW7pK2m";
const std::string kIv = "Jd5hT0bY3gL9sF6a";

// What the game service expects: AES-128-CBC, no padding of its own, over the Base64 text zero-padded
// to whole blocks with at least one zero byte.
std::string opensslPayload(const std::string& text, const std::string& key, const std::string& iv) {
    ProcessResult b64 = run({"openssl", "base64", "-A"}, text);
    EXPECT_EQ(b64.exitCode, 0) << b64.err;
    std::string padded = trimmed(b64.out);
    // The "+ 1" guarantees the zero byte even when the text already fills its blocks: 16
    // characters give (16 / 16 + 1) * 16 = 32 bytes, 20 also give 32, and an empty text gives 16
    // zero bytes.
    padded.resize((padded.size() / 16 + 1) * 16, '\0');
    ProcessResult enc =
        run({"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", hexOf(key, false), "-iv", hexOf(iv, false)},
            padded);
    EXPECT_EQ(enc.exitCode, 0) << enc.err;
    return hexOf(enc.out, true);
}

// No text may hold a zero byte, as each is also passed as a command-line argument. The 3000 bytes
// become 4000 Base64 characters, exactly 250 blocks, so a block of zeros must follow.
std::vector<std::string> payloadTexts() {
    return {
        "",
        "hello world",        // Base64 of 16 characters: exactly one block
        "1::2::30::500",      // 20 characters
        std::string(15, 'a'), // lengths around a block
        std::string(16, 'b'),
        std::string(17, 'c'),
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xFF\x80\x01", // non-ASCII and control bytes
        std::string(3000, 'z'),
    };
}

TEST(Slotctl, PayloadEncodeAgreesWithOpensslAndDecodeInvertsIt) {
    for (const std::string& text : payloadTexts()) {
        SCOPED_TRACE(testing::Message() << text.size() << " bytes: " << text.substr(0, 20));
        ProcessResult enc = run({kSlotctl, "payload", "encode", "--key", kKey, "--iv", kIv, text});
        ASSERT_EQ(enc.exitCode, 0) << enc.err;
        // Stops here on empty output, because back() needs at least one character.
        ASSERT_FALSE(enc.out.empty());
        EXPECT_EQ(enc.out.back(), '\n');
        std::string hex = trimmed(enc.out);
        EXPECT_EQ(hex, opensslPayload(text, kKey, kIv));

        ProcessResult b64 = run({"openssl", "base64", "-A"}, text);
        ProcessResult dec = run({kSlotctl, "payload", "decode", "--key", kKey, "--iv", kIv, hex});
        ASSERT_EQ(dec.exitCode, 0) << dec.err;
        EXPECT_EQ(dec.out, trimmed(b64.out) + "\n");

        // With --base64 the Base64 step is undone too and the original text comes out; the call
        // before it gets the Base64 text. The IV also comes before the key here, so option order
        // must not matter.
        ProcessResult raw = run({kSlotctl, "payload", "decode", "--base64", "--iv", kIv, "--key", kKey, hex});
        ASSERT_EQ(raw.exitCode, 0) << raw.err;
        EXPECT_EQ(raw.out, text + "\n");
    }
}

TEST(Slotctl, PayloadWithoutAKeyUsesTheConfigurationFile) {
    testsupport::TempDir dir;
    std::string path = dir.path() + "other.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // slotctl reads it.
    std::ofstream(path) << "{\"cipherKey\": \"" << kKey << "\", \"cipherIv\": \"" << kIv << "\"}";
    const std::string text = "7::3::30::100::abc";
    EXPECT_EQ(trimmed(run({kSlotctl, "payload", "encode", "--config", path, text}).out),
              opensslPayload(text, kKey, kIv));

    // With neither option the file named by SLOTGAME_CONFIG (else the shipped one) holds the key.
    const char* old = std::getenv("SLOTGAME_CONFIG");
    // Copied because the pointer from getenv may no longer hold the old value after setenv.
    std::string saved = old ? old : "";
    ::setenv("SLOTGAME_CONFIG", path.c_str(), 1);
    EXPECT_EQ(trimmed(run({kSlotctl, "payload", "encode", text}).out), opensslPayload(text, kKey, kIv));
    ::unsetenv("SLOTGAME_CONFIG");
    GameConfig shipped;
    ASSERT_TRUE(GameConfig::parseFile(SLOT_SOURCE_DIR "/config/game.json", &shipped, nullptr));
    EXPECT_EQ(trimmed(run({kSlotctl, "payload", "encode", text}).out),
              opensslPayload(text, shipped.cipherKey, shipped.cipherIv));
    if (old)
        ::setenv("SLOTGAME_CONFIG", saved.c_str(), 1);

    // A configuration that cannot be read is a failure at run time, with exit code 1, and not a
    // usage error, which gives 2.
    ProcessResult broken = run({kSlotctl, "payload", "encode", "--config", dir.path() + "absent.json", text});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("absent.json"), std::string::npos);
}

TEST(Slotctl, WrongArgumentsPrintUsageAndExitWithTwo) {
    // A valid payload, so that the decode cases using it can fail over their options alone.
    const std::string hex =
        trimmed(run({kSlotctl, "payload", "encode", "--key", kKey, "--iv", kIv, "x"}).out);
    // Among the refused calls are a key without an IV and the reverse, a key of 5 characters, an
    // IV of 17, a repeated option, and --base64 with encode.
    const std::vector<std::vector<std::string>> cases = {
        {"payload"},
        {"payload", "encode"},
        {"payload", "decode"},
        {"payload", "squash", "x"},
        {"payload", "encode", "a", "b"},
        {"payload", "encode", "--key", kKey, "x"},
        {"payload", "decode", "--iv", kIv, hex},
        {"payload", "encode", "--key", "short", "--iv", kIv, "x"},
        {"payload", "encode", "--key", kKey, "--iv", kIv + "1", "x"},
        {"payload", "encode", "--key", kKey, "--key", kKey, "--iv", kIv, "x"},
        {"payload", "encode", "--base64", "x"},
        {"payload", "decode", "--verbose", hex},
        {"payload", "encode", "--config"},
        {"md5"},
        {"md5", "a", "b"},
        {"md5", ""},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {kSlotctl};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = run(argv);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown;
        // rfind from position 0 matches at the very start or not at all, so this is a "starts
        // with" test.
        EXPECT_EQ(r.err.rfind("usage: slotctl " + args[0] + " ", 0), 0u) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_EQ(run({kSlotctl}).exitCode, 2);
    EXPECT_EQ(run({kSlotctl, "no-such-command"}).exitCode, 2);
}

TEST(Slotctl, PayloadStartingWithDashesFollowsADoubleDash) {
    ProcessResult r = run({kSlotctl, "payload", "encode", "--key", kKey, "--iv", kIv, "--", "--coins"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), opensslPayload("--coins", kKey, kIv));
}

TEST(Slotctl, Md5AgreesWithMd5sum) {
    testsupport::TempDir dir;
    struct Case {
        std::string name;
        std::string data;
    };
    // The values run through 0 to 250 and repeat every 251 bytes, a period that does not line up
    // with MD5's 64-byte blocks.
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += static_cast<char>(i * 131 % 251);
    const Case cases[] = {{"empty.bin", ""}, {"abc.txt", "abc"}, {"theme1.zip", big}};
    for (const Case& c : cases) {
        std::string path = dir.path() + c.name;
        std::ofstream(path, std::ios::binary) << c.data;
        ProcessResult ours = run({kSlotctl, "md5", path});
        ProcessResult reference = run({"md5sum", path});
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        // md5sum prints the file name after the digest, so its first 32 characters are compared.
        EXPECT_EQ(ours.out, reference.out.substr(0, 32) + "\n") << c.name;
    }
    EXPECT_EQ(run({kSlotctl, "md5", dir.path() + "abc.txt"}).out, "900150983cd24fb0d6963f7d28e17f72\n");
    ProcessResult missing = run({kSlotctl, "md5", dir.path() + "absent.zip"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("absent.zip"), std::string::npos);
}

} // namespace
