// The start sequence as a player sees it: the game started through the host against a fresh reference
// service, driven by the service's test controls.
#include "E2eHarness.h"

#include <fstream>
#include <iterator>

namespace {

class Start : public e2e::E2eTest {
protected:
    // The device the desktop host made up for this installation.
    std::string deviceId() const {
        std::ifstream in(writableFolder() + "device_id");
        std::string id;
        std::getline(in, id);
        return id;
    }
    // Whether the service has an account for this device: only a login makes one.
    bool loggedIn() const {
        const std::string id = deviceId();
        return !id.empty() && admin({"show", id});
    }
};

TEST_F(Start, MaintenanceNoticeEndsTheGameWithStatusZeroAndWinsOverAnUpdate) {
    ASSERT_TRUE(admin({"maintenance", "Back at noon"}));
    ASSERT_TRUE(admin({"update", "9.0.0", "http://127.0.0.1:1/store", "--force"}));
    auto run = play("until alert \"Back at noon\" 20\n"
                    "expect-not alert Update\n"
                    "shot maintenance.png\n"
                    "answer 2\n"
                    "wait 5\n"
                    "expect layer NoSuchScreen\n"); // never reached: OK ends the game
    EXPECT_EQ(run.status, 0) << run.report();
    EXPECT_TRUE(run.failShot.empty()) << run.report();
    EXPECT_FALSE(deviceId().empty());
    EXPECT_FALSE(loggedIn());
}

TEST_F(Start, ForcedUpdateOpensTheStoreOrQuitsAndNeverLogsIn) {
    ASSERT_TRUE(admin({"update", "1.3.0", "http://127.0.0.1:1/store/app", "--force"}));
    auto update = play("until alert \"Version 1.3.0 is available.\" 20\n"
                       "answer 1\n"
                       "wait 2\n"
                       "expect layer LoadingScene\n"
                       "expect-not layer MainScene\n"
                       "quit\n");
    ASSERT_EQ(update.status, 0) << update.report();
    EXPECT_NE(update.err.find("open http://127.0.0.1:1/store/app (forced update)"), std::string::npos)
        << update.report();

    auto quit = play("until alert \"Version 1.3.0 is available.\" 20\n"
                     "answer 2\n"
                     "wait 5\n"
                     "expect layer NoSuchScreen\n");
    EXPECT_EQ(quit.status, 0) << quit.report();
    EXPECT_TRUE(quit.failShot.empty()) << quit.report();
    EXPECT_FALSE(loggedIn());
}

TEST_F(Start, OptionalUpdateCanBePutOffAndTheLoginFollows) {
    ASSERT_TRUE(admin({"update", "1.2.1", "http://127.0.0.1:1/store/app"}));
    auto run = play("until alert \"Version 1.2.1 is available.\" 20\n"
                    "answer 2\n"
                    "until text \"Loading game resources...\" 20\n"
                    "quit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    EXPECT_EQ(run.err.find("open http://127.0.0.1:1/store/app"), std::string::npos) << run.report();
    EXPECT_TRUE(loggedIn());
}

TEST_F(Start, ThreeFailedChecksAndThreeFailedLoginsEndInNetworkError) {
    ASSERT_TRUE(admin({"fail", "/notice/checkMaintainanceData", "3", "500"}));
    ASSERT_TRUE(admin({"fail", "/login/loginUser", "3", "503"}));
    auto run = play("until text \"Network error..\" 20\n"
                    "wait 2\n"
                    "expect text \"Network error..\"\n"
                    "expect layer LoadingScene\n"
                    "shot network_error.png\n"
                    "quit\n");
    ASSERT_EQ(run.status, 0) << run.report();
}

} // namespace
