// The harness itself, and the start as a player sees it: the game, started through the host against a
// fresh service, opens its first screen and takes scripted steps.
#include "E2eHarness.h"

#include <filesystem>

namespace {

using Launch = e2e::E2eTest;

TEST_F(Launch, FreshGameOpensTheLoadingScreenAndLeavesItsScreenshots) {
    auto run = play("until layer LoadingScene 10\nshot start.png\nquit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    EXPECT_NE(run.err.find("nativeInit"), std::string::npos) << "started through the host's surface";
    ASSERT_EQ(run.shots.size(), 1u) << run.report();
    EXPECT_EQ(std::filesystem::path(run.shots[0]).filename(), "start.png");
    EXPECT_TRUE(run.failShot.empty());
    EXPECT_TRUE(std::filesystem::exists(writableFolder() + "UserDefault.json"))
        << "the game keeps its settings in the folder the configuration names";
}

TEST_F(Launch, FailedStepIsReportedWithItsScreenshot) {
    auto run = play("until layer NoSuchScreen 0.5\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("script line 1: no visible NoSuchScreen after 0.5 s"), std::string::npos)
        << run.report();
    EXPECT_FALSE(run.failShot.empty()) << run.report();
}

} // namespace
