// The launcher as a process: how a scripted run ends, what it says and what it leaves behind.
#include "ChildProcess.h"
#include "EngineFixture.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testsupport::ChildProcess;

// A file that cannot be opened reads as an empty string, so its absence shows up as a failed parse
// or signature check in the test that asked for it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Searching backwards from position 0 can match nowhere but at the start, so this compares the
// eight signature bytes and stops. The picture itself is not decoded, and an absent file gives
// false.
bool isPng(const std::string& path) {
    return readFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

// The temporary folder holds the configuration, the script and whatever the child writes to
// relative paths. Its path is joined to file names without a separator, so it has to end in a
// slash.
class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The default configuration with this test's own writable folder, so no run shares settings.
        rapidjson::Document config;
        config.Parse(readFile(SLOT_SOURCE_DIR "/config/game.json").c_str());
        ASSERT_TRUE(config.IsObject());
        std::string writable = dir() + "writable/";
        config["writablePath"].SetString(writable.c_str(), config.GetAllocator());
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        config.Accept(writer);
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // child process opens it.
        std::ofstream(dir() + "game.json") << out.GetString();
    }

    const std::string& dir() const { return m_temp.path(); }

    // Writes the script over the one from an earlier call, so a test can play several in turn.
    // Files left by earlier runs stay in the folder.
    ChildProcess::Result play(const std::string& script, std::vector<std::string> extra = {}) {
        std::ofstream(dir() + "play.txt") << script;
        std::vector<std::string> argv = {SLOTGAME_PATH,       "--headless", "--config",
                                         dir() + "game.json", "--script",   dir() + "play.txt"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return ChildProcess::run(argv, 60, {}, dir());
    }

private:
    testsupport::TempDir m_temp;
};

TEST_F(LauncherRun, FailingStepEndsWithItsLineAndAScreenshot) {
    auto r = play("wait 0.1\n\nexpect text \"Nothing like this\"\nwait 100\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("script line 3: expected a visible label containing \"Nothing like this\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(isPng(dir() + "script-failure.png")) << "the default failure shot, in the current folder";

    r = play("until layer NoSuchScreen 0.2\n", {"--fail-shot", dir() + "shots/failed.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("script line 1: no visible NoSuchScreen after 0.2 s"), std::string::npos) << r.err;
    EXPECT_TRUE(isPng(dir() + "shots/failed.png")) << "into the folder the option names";
}

TEST_F(LauncherRun, ScriptThatEndsOrQuitsLeavesWithStatusZero) {
    // The line after quit could not pass in this scene, so status 0 also proves that nothing after
    // quit was judged.
    auto r = play("wait 0.5\ndump out/scene.json\nshot out/end.png\nquit\nexpect text never\n");
    EXPECT_EQ(r.status, 0) << r.err;
    rapidjson::Document dump;
    dump.Parse(readFile(dir() + "out/scene.json").c_str());
    ASSERT_TRUE(dump.IsObject()) << "written relative to the current folder";
    EXPECT_STREQ(dump["class"].GetString(), "Scene");
    EXPECT_TRUE(isPng(dir() + "out/end.png"));
    EXPECT_FALSE(std::filesystem::exists(dir() + "script-failure.png"));

    r = play("wait 0.1\n");
    EXPECT_EQ(r.status, 0) << "a headless script that is over ends the run";
}

TEST_F(LauncherRun, ScriptIsReadWholeBeforeTheGameStarts) {
    // The bad command comes last on purpose: a reader that ran lines as it met them would have
    // started the game and left a.png. Status 2 tells a refused script from a failed step, which
    // ends with 1.
    auto r = play("wait 1\nshot a.png\njump 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script line 3: unknown command \"jump\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("nativeInit"), std::string::npos) << "nothing ran";
    EXPECT_FALSE(std::filesystem::exists(dir() + "a.png"));
}

} // namespace
