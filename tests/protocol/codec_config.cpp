/*
 * Checks how a JSON file becomes a GameConfig and how the configuration shared by the process is
 * replaced. load reads a file and makes it the current one, while parseFile fills an object that
 * the caller provides. The tests write small files into a temporary folder, and the shipped file
 * is loaded again after every test because the current configuration outlives it. The lazy first
 * load can happen once per process, so the last test starts another process to see it.
 */
#include "protocol/GameConfig.h"

#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The source folder is joined to the path by the compiler, so the macro has to be defined as a
// quoted string.
const std::string kShippedConfig = SLOT_SOURCE_DIR "/config/game.json";
// Key and vector are 16 characters long, the length the loader asks for. They differ from each
// other, so an exchange of the two would be noticed.
constexpr const char* kKey = "Qx7pL2mZ9wR4tY6u";
constexpr const char* kIv = "Vb3nM8kJ1hG5fD0s";

class Config : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(GameConfig::load(kShippedConfig)); }

    // The stream closes at the end of its statement, so the returned path names a finished file.
    // Writing the same name again replaces the content, as the loop over bad files does.
    std::string write(const std::string& name, const std::string& json) {
        std::string path = dir.path() + name;
        std::ofstream(path) << json;
        return path;
    }
    // A minimal valid file with extra members spliced in.
    std::string minimal(const std::string& extra = "", const std::string& key = kKey,
                        const std::string& iv = kIv) {
        // The extra text goes directly before the closing brace, so it has to bring its own
        // leading comma.
        return "{\"cipherKey\": \"" + key + "\", \"cipherIv\": \"" + iv + "\"" + extra + "}";
    }

    testsupport::TempDir dir;
};

// Each member has a value of its own, so two members read into each other's place would show. The
// unknown member at the end must not make the load fail.
TEST_F(Config, ReadsEveryMember) {
    std::string path = write("full.json", R"({
        "gameServiceUrl": "http://127.0.0.1:9/slot", "promotionServiceUrl": "http://127.0.0.1:9/promo",
        "promotionGameId": "42", "cipherKey": "Qx7pL2mZ9wR4tY6u", "cipherIv": "Vb3nM8kJ1hG5fD0s",
        "bundleId": "b", "appVersion": "2.0.1", "iosBundleId": "i", "amazonBundleId": "a",
        "reviewUrls": {"android": "ra", "ios": "ri", "amazon": "rz"},
        "storeUrls": {"android": "sa", "ios": "si", "amazon": "sz"},
        "supportAddress": "help@x", "socialPageUrl": "sp", "socialIconUrl": "si.png",
        "writablePath": "/w/", "resourcePath": "/r/", "hostClass": "com/x/Host",
        "textureArchiveKey": [1, 2, 3, 4294967295], "somethingNewer": true})");
    std::string error;
    ASSERT_TRUE(GameConfig::load(path, &error)) << error;
    const GameConfig& c = GameConfig::current();
    EXPECT_EQ(c.gameServiceUrl, "http://127.0.0.1:9/slot");
    EXPECT_EQ(c.promotionServiceUrl, "http://127.0.0.1:9/promo");
    EXPECT_EQ(c.promotionGameId, "42");
    EXPECT_EQ(c.cipherKey, kKey);
    EXPECT_EQ(c.cipherIv, kIv);
    EXPECT_EQ(c.bundleId, "b");
    EXPECT_EQ(c.appVersion, "2.0.1");
    EXPECT_EQ(c.iosBundleId, "i");
    EXPECT_EQ(c.amazonBundleId, "a");
    EXPECT_EQ(c.reviewUrls.android, "ra");
    EXPECT_EQ(c.reviewUrls.ios, "ri");
    EXPECT_EQ(c.reviewUrls.amazon, "rz");
    EXPECT_EQ(c.storeUrls.android, "sa");
    EXPECT_EQ(c.storeUrls.ios, "si");
    EXPECT_EQ(c.storeUrls.amazon, "sz");
    EXPECT_EQ(c.supportAddress, "help@x");
    EXPECT_EQ(c.socialPageUrl, "sp");
    EXPECT_EQ(c.socialIconUrl, "si.png");
    EXPECT_EQ(c.writablePath, "/w/");
    EXPECT_EQ(c.resourcePath, "/r/");
    EXPECT_EQ(c.hostClass, "com/x/Host");
    // The last number is the largest that 32 unsigned bits can hold, so reading it as a signed int
    // would not preserve it.
    EXPECT_EQ(c.textureArchiveKey, (std::array<uint32_t, 4>{1, 2, 3, 4294967295u}));
}

TEST_F(Config, TheSocialFixtureIsFoundFromTheFilesOwnFolder) {
    // Opening a file for writing does not create its folder, so this must come before the file is
    // written.
    std::filesystem::create_directories(dir.path() + "conf");
    GameConfig c;
    std::string error;
    ASSERT_TRUE(GameConfig::parseFile(
        write("conf/rel.json", minimal(", \"socialFixture\": \"../fx/social.json\"")), &c, &error))
        << error;
    // The relative path starts at the configuration file's folder, not at the working directory,
    // and is tidied up: "conf/" and "../fx/social.json" give "fx/social.json". An absolute path is
    // kept as it is.
    EXPECT_EQ(c.socialFixture, dir.path() + "fx/social.json");
    ASSERT_TRUE(GameConfig::parseFile(write("abs.json", minimal(", \"socialFixture\": \"/srv/social.json\"")),
                                      &c, &error));
    EXPECT_EQ(c.socialFixture, "/srv/social.json");
}

// Key and vector are enough for a valid file. The promotion game id falls back to a built-in
// number and the other members checked here to empty or zero.
TEST_F(Config, MissingMembersKeepTheirDefaults) {
    ASSERT_TRUE(GameConfig::load(write("min.json", minimal(", \"bundleId\": \"only\""))));
    const GameConfig& c = GameConfig::current();
    EXPECT_EQ(c.bundleId, "only");
    EXPECT_EQ(c.promotionGameId, "889987969");
    EXPECT_EQ(c.gameServiceUrl, "");
    EXPECT_EQ(c.reviewUrls.ios, "");
    EXPECT_EQ(c.hostClass, "");
    EXPECT_EQ(c.textureArchiveKey, (std::array<uint32_t, 4>{}));
}

// Every message must name the file and what is wrong in it, yet contain no part of the key or
// vector that the checks look for. The row that breaks off right after them covers a parser that
// would quote the text near the error.
TEST_F(Config, BadFilesFailWithAReasonThatNeverQuotesTheSecrets) {
    struct Case {
        std::string json;
        std::string mentions;
    };
    // Fifteen characters serve twice: as a key that is one too short, and as the text to search
    // for in messages, where they would reveal the full key as well as the short one.
    const std::string key15 = std::string(kKey).substr(0, 15);
    const Case cases[] = {
        {minimal("", key15), "cipherKey"},
        {minimal("", kKey, std::string(kIv) + "X"), "cipherIv"},
        {"{\"cipherIv\": \"" + std::string(kIv) + "\"}", "cipherKey"},
        {minimal(", \"gameServiceUrl\": 8080"), "gameServiceUrl"},
        {minimal(", \"reviewUrls\": \"http://x\""), "reviewUrls"},
        {minimal(", \"storeUrls\": {\"ios\": 1}"), "storeUrls.ios"},
        {minimal(", \"textureArchiveKey\": [1, 2, 3]"), "textureArchiveKey"},
        {minimal(", \"textureArchiveKey\": [1, 2, 3, -4]"), "textureArchiveKey"},
        {minimal(", \"hostClass\": "), "JSON"}, // broken right after the secrets
        {"[]", "object"},
    };
    ASSERT_TRUE(GameConfig::load(kShippedConfig));
    // Taken from the shipped file, whose key must still be current after each failed load.
    const std::string before = GameConfig::current().cipherKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string path = write("bad.json", c.json);
        std::string error;
        EXPECT_FALSE(GameConfig::load(path, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(error.find(key15), std::string::npos) << error;
        // Looking for the first eight characters also catches a message that quotes only the
        // beginning of the vector.
        EXPECT_EQ(error.find(std::string(kIv).substr(0, 8)), std::string::npos) << error;
        EXPECT_EQ(GameConfig::current().cipherKey, before); // a failed load changes nothing
    }
    // A file that cannot be opened has no member to name, so it is checked apart from the table
    // and needs only the file name in its message.
    std::string error;
    EXPECT_FALSE(GameConfig::load(dir.path() + "absent.json", &error));
    EXPECT_NE(error.find("absent.json"), std::string::npos);
}

// The values are written out here, so a change to the shipped file has to be made in this test
// too.
TEST_F(Config, ShippedFileIsValidAndPointsAtLoopback) {
    GameConfig c;
    std::string error;
    ASSERT_TRUE(GameConfig::parseFile(kShippedConfig, &c, &error)) << error;
    EXPECT_EQ(c.gameServiceUrl, "http://127.0.0.1:18080/slot");
    EXPECT_EQ(c.promotionServiceUrl, "http://127.0.0.1:18080/promo");
    EXPECT_EQ(c.bundleId, "com.kvgames.slots");
    EXPECT_EQ(c.appVersion, "1.2.0");
    EXPECT_EQ(c.promotionGameId, "889987969");
}

TEST_F(Config, EnvironmentVariableNamesTheFile) {
    std::string path = write("env.json", minimal(", \"gameServiceUrl\": \"http://127.0.0.1:1/from-env\""));
    ::setenv("SLOTGAME_CONFIG", path.c_str(), 1);
    EXPECT_EQ(GameConfig::defaultPath(), path);
    ::setenv("SLOTGAME_CONFIG", "", 1);
    // A variable that is set but empty counts as not set, and the shipped file is used.
    EXPECT_EQ(GameConfig::defaultPath(), kShippedConfig);
    ::unsetenv("SLOTGAME_CONFIG");
    EXPECT_EQ(GameConfig::defaultPath(), kShippedConfig);

    // The first use of current() loads lazily; a fresh process shows it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program anew and runs this test from its beginning in the
    // child. Nothing before this line may therefore call load or current(), or the lazy load would
    // already be over. Failed expectations in the child would not reach the parent, so the result
    // travels as the exit code.
    EXPECT_EXIT(
        {
            ::setenv("SLOTGAME_CONFIG", path.c_str(), 1);
            const GameConfig& c = GameConfig::current();
            bool ok = c.gameServiceUrl == "http://127.0.0.1:1/from-env" && c.cipherKey == kKey;
            std::filesystem::remove_all(dir.path()); // exit() skips the fixture's clean-up
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
