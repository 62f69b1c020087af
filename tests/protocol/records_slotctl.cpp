// slotctl reply: a reply body on standard input, the request's path as the argument, one JSON object
// with what the game's parser read on standard output.

#include "tests/support/EngineFixture.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run of the program left behind. exitCode is -1 when the process did not exit by itself,
// for example when a signal killed it, so a crash matches none of the codes the tests expect.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as they are. A file that is empty or cannot be opened gives an empty
// string: the insertion then only sets the stream's fail state.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SlotctlReply : public ::testing::Test {
protected:
    // Runs slotctl with args, the body as standard input (through a file: no pipe to keep flowing).
    Outcome run(const std::vector<std::string>& args, const std::string& body = {}) {
        // These three names serve each run of a test. A later run overwrites them, which is
        // harmless because their text is copied into the Outcome before run returns.
        const std::string in = temp.path() + "in", out = temp.path() + "out", err = temp.path() + "err";
        // The temporary stream closes at the end of this statement, so the whole body is on disk
        // before the child opens it.
        std::ofstream(in, std::ios::binary) << body;
        pid_t pid = ::fork();
        if (pid == 0) {
            // The array order is the descriptor order: standard input, output, error. O_TRUNC
            // matters when a test runs the program again, as a shorter output would otherwise keep
            // the tail of the last one.
            int fds[3] = {::open(in.c_str(), O_RDONLY),
                          ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                          ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            for (int i = 0; i < 3; ++i)
                ::dup2(fds[i], i);
            // For the argument "/login/loginUser" the vector becomes the program's path, "reply",
            // "/login/loginUser" and null. The casts are needed because execv takes pointers to
            // non-const char.
            std::vector<char*> argv{const_cast<char*>(SLOTCTL_PATH), const_cast<char*>("reply")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null. It returns only on failure, and
            // _exit then ends the child with 127 without running the test process's exit handlers
            // or flushing its copied buffers.
            argv.push_back(nullptr);
            ::execv(SLOTCTL_PATH, argv.data());
            ::_exit(127);
        }
        // The output files are complete only once the child has ended, so the wait comes before
        // they are read.
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
    }

    // The single JSON object slotctl printed.
    static rapidjson::Document output(const Outcome& r) {
        // gtest's ASSERT macros need a function returning void, so this one can only record a
        // failure and still return the document. Callers therefore check IsObject themselves
        // before they index it.
        rapidjson::Document d;
        d.Parse(r.out.c_str());
        EXPECT_FALSE(d.HasParseError()) << r.out;
        EXPECT_TRUE(d.IsObject()) << r.out;
        return d;
    }

    testsupport::TempDir temp;
};

// The argument is a whole URL here, while the other tests pass only the path after "/slot"; both
// forms lead to a request type.
TEST_F(SlotctlReply, ACapturedLoginReplyPrintsItsRecordsAndTheBetTables) {
    Outcome r = run({"http://127.0.0.1:18080/slot/login/loginUser"}, readFile(RECORDS_LOGIN_REPLY));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    rapidjson::Document d = output(r);
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(d["requestType"].GetInt(), 0);
    const rapidjson::Value& p = d["packet"];
    ASSERT_TRUE(p.IsObject()) << r.out;

    EXPECT_EQ(p["result"]["status"].GetInt(), 0);
    EXPECT_STREQ(p["result"]["message"].GetString(), "success");
    EXPECT_EQ(p["user"]["userId"].GetInt(), 1024);
    EXPECT_EQ(p["user"]["coins"].GetInt(), 25000);
    // The fractions and whole doubles compared in this test have exact binary forms, so plain
    // equality works without a tolerance.
    EXPECT_EQ(p["user"]["bonusDate"].GetDouble(), 3600.0);
    EXPECT_EQ(p["user"]["freeSpins"].Size(), 3u);
    EXPECT_EQ(p["event"]["eventId"].GetInt(), 12);
    EXPECT_EQ(p["event"]["buttonPositions"][1]["x"].GetDouble(), 640.0);
    EXPECT_EQ(p["promotion"]["openProbability"].GetInt(), 25);
    EXPECT_STREQ(p["lobby"]["lobbyImageChecksum"].GetString(), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_TRUE(p["freeCoinVisible"].GetBool());

    const rapidjson::Value& themes = p["themes"];
    ASSERT_TRUE(themes.IsArray());
    ASSERT_EQ(themes.Size(), 2u);
    EXPECT_EQ(themes[0]["themePayout"][1][4].GetInt(), 200);
    EXPECT_EQ(themes[0]["bonusGamePosition"]["itemScales"][0].GetDouble(), 1.25);
    EXPECT_EQ(themes[0]["bonusGamePosition"]["itemMoves"][1]["y"].GetDouble(), -5.0);
    // 123456789012 is beyond the 32-bit limit of 2147483647, so the value must be read with
    // GetInt64. The type is asserted first because rapidjson's getters assert on a mismatch.
    ASSERT_TRUE(themes[1]["jackpotCoin"].IsInt64());
    EXPECT_EQ(themes[1]["jackpotCoin"].GetInt64(), 123456789012LL);
    EXPECT_EQ(themes[1]["themeBetMin"].GetInt(), 10);
    // A list without entries is printed as an empty array, unlike the record members below, which
    // are left out.
    EXPECT_TRUE(themes[1]["bonusGamePosition"]["itemPositions"].Empty());

    // Members a login reply does not fill are not printed.
    EXPECT_FALSE(p.HasMember("slotResult"));
    EXPECT_FALSE(p.HasMember("friends"));
    EXPECT_FALSE(p.HasMember("rawJson"));

    // The bet tables stand beside "packet" at the top level, not inside it.
    const rapidjson::Value& bets = d["maxBetInfo"];
    ASSERT_TRUE(bets.IsArray());
    ASSERT_EQ(bets.Size(), 3u);
    EXPECT_EQ(bets[2]["level"].GetInt(), 10);
    EXPECT_EQ(bets[2]["value"].GetInt(), 1000);
    const rapidjson::Value& lines = d["limitLineInfo"];
    ASSERT_EQ(lines.Size(), 3u);
    EXPECT_EQ(lines[1]["level"].GetInt(), 4);
    EXPECT_EQ(lines[1]["value"].GetInt(), 20);
}

TEST_F(SlotctlReply, EachParserPrintsTheMembersItFills) {
    struct Case {
        const char* path;
        const char* body;
        int type;
        // The order counts, since the names are compared as a sequence.
        std::vector<const char*> members; // besides "result"; in this order
    };
    // None of these bodies has a "result_packet", so each run reports status -1 and still exits
    // with 0: the exit code does not reflect the reply's status.
    const Case cases[] = {
        {"/play/playResult", R"({"slot_packet": {"result_data": [[1, 2, 3]]}})", 1, {"user", "slotResult"}},
        {"/social/getInbox", R"({"inbox_packet": [null]})", 5, {"inbox"}},
        {"/social/getPlayingFriendList", "{}", 4, {"friends"}},
        {"/social/deleteInbox", "{}", 9, {}},
        {"/user/getShopData", "{}", 11, {"products"}},
        {"/notice/checkEvent", "{}", 10, {"event"}},
        {"/social/getLeaderBoard", "{}", 16, {"leaders"}},
        {"/play/finishBonusGame", "{}", 15, {"user"}},
        {"/notice/getRewardInfo", R"({"reward": "5"})", 13, {"rawJson"}},
    };
    for (const Case& c : cases) {
        Outcome r = run({c.path}, c.body);
        ASSERT_EQ(r.exitCode, 0) << c.path << r.err;
        rapidjson::Document d = output(r);
        ASSERT_TRUE(d.IsObject()) << r.out;
        EXPECT_EQ(d["requestType"].GetInt(), c.type) << c.path;
        EXPECT_FALSE(d.HasMember("maxBetInfo")) << c.path;
        const rapidjson::Value& p = d["packet"];
        ASSERT_TRUE(p.IsObject()) << r.out;
        // rapidjson walks members in the order they were parsed, so this is the order of printing.
        // For "/play/playResult" it must be result, user, slotResult.
        std::vector<std::string> names;
        for (const auto& m : p.GetObject())
            names.emplace_back(m.name.GetString());
        std::vector<std::string> expected{"result"};
        expected.insert(expected.end(), c.members.begin(), c.members.end());
        EXPECT_EQ(names, expected) << r.out;
        EXPECT_EQ(p["result"]["status"].GetInt(), -1) << r.out;
    }

    // The rows pass through unchanged: in [[1, 2, 3]] row 0, column 2 is 3.
    Outcome spin = run({"/play/playResult"}, R"({"slot_packet": {"result_data": [[1, 2, 3]]}})");
    EXPECT_EQ(output(spin)["packet"]["slotResult"]["resultData"][0][2].GetInt(), 3);
    Outcome raw = run({"/notice/getRewardInfo"}, R"({"reward": "5"})");
    // rawJson is a string holding the whole body text, not a nested object.
    EXPECT_STREQ(output(raw)["packet"]["rawJson"].GetString(), R"({"reward": "5"})");
    // A record that the parser looked for and did not find is printed as null, which differs from
    // a member that is absent.
    Outcome event = run({"/notice/checkEvent"}, "{}");
    EXPECT_TRUE(output(event)["packet"]["event"].IsNull());
}

TEST_F(SlotctlReply, NoPacketPrintsNullAndSucceeds) {
    struct Case {
        const char* path;
        const char* body;
        int type;
    };
    // Three ways to get no packet: a body that is not JSON, an empty body, and a path whose type
    // is -1. The last one gives null although its body is valid and has status 0.
    const Case cases[] = {
        {"/login/loginUser", "<html>502 Bad Gateway</html>", 0},
        {"/social/getInbox", "", 5},
        {"/user/syncLobbyData", R"({"result_packet": {"status": 0}})", -1},
    };
    for (const Case& c : cases) {
        Outcome r = run({c.path}, c.body);
        EXPECT_EQ(r.exitCode, 0) << c.path << r.err;
        rapidjson::Document d = output(r);
        ASSERT_TRUE(d.IsObject()) << r.out;
        EXPECT_EQ(d["requestType"].GetInt(), c.type) << r.out;
        EXPECT_TRUE(d["packet"].IsNull()) << r.out;
        // Just requestType and packet: without a packet even the login path prints no bet tables.
        EXPECT_EQ(d.MemberCount(), 2u) << r.out;
    }
}

TEST_F(SlotctlReply, WrongArgumentsExitWithUsage) {
    // One argument too few and one too many.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/login/loginUser", "extra"}}) {
        Outcome r = run(args, "{}");
        EXPECT_EQ(r.exitCode, 2);
        // The usage text goes to standard error, so a caller that parses standard output gets
        // nothing to misread.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: slotctl reply"), std::string::npos) << r.err;
    }
}

} // namespace
