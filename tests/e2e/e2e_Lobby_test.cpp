// The lobby as a player meets it, in whole runs against the reference service: the start up to the
// lobby, a bonus collected, the wheel after five collections, and the leaderboard. The screenshots of
// the lobby, the wheel and the leaderboard are kept in the build folder (e2e-shots/lobby/) to look at.
#include "E2eHarness.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Lobby : public e2e::E2eTest {
protected:
    // The player is the account of the device id the host keeps, which the service's controls take.
    std::string deviceId() const {
        std::ifstream in(writableFolder() + "device_id");
        std::string device;
        std::getline(in, device);
        return device;
    }
    // Copies the run's screenshots into the build folder, where people look at them.
    void keepShots(const e2e::GameRun& run) {
        const fs::path keep = fs::path(SLOT_BIN_DIR).parent_path() / "e2e-shots" / "lobby";
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const std::string& shot : run.shots)
            fs::copy_file(shot, keep / fs::path(shot).filename(), fs::copy_options::overwrite_existing, ec);
        if (!run.failShot.empty())
            fs::copy_file(run.failShot,
                          keep /
                              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                               "-failure.png"),
                          fs::copy_options::overwrite_existing, ec);
    }
};

TEST_F(Lobby, StartCollectTheBonusAndLookAtTheLeaderboard) {
    auto run = play(R"(until layer MainScene 30
wait 1
shot lobby.png
dump lobby.json
# A new player's bonus is due at once: collecting it starts the countdown.
expect frame btn_collect_bonus.png
tap 840 57
until frame btn_specialbonus.png 10
expect frame bonus_bar_left.png
# The leaderboard opens over the lobby and closes again.
tap 380 52
until frame leader_bg1.png 10
wait 1
shot leaderboard.png
tap frame btn_close.png
wait 0.5
expect-not frame leader_bg1.png
quit
)");
    keepShots(run);
    ASSERT_EQ(run.status, 0) << run.report();
}

TEST_F(Lobby, TheSixthCollectionSpinsTheWheel) {
    auto first = play("until layer MainScene 30\nquit\n");
    ASSERT_EQ(first.status, 0) << first.report();
    const std::string device = deviceId();
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(admin({"set", device, "collect_count", "5"}));
    ASSERT_TRUE(admin({"set", device, "bonus_date", "0"}));
    auto run = play(R"(until layer MainScene 30
wait 1
tap 840 57
until layer RulletLayer 5
wait 1
shot wheel.png
tap 480 320
wait 11
until frame rullet_goodluck_bg.png 5
wait 2
shot wheel_prize.png
tap frame btn_common_back.png
wait 0.5
expect-not layer RulletLayer
expect frame btn_specialbonus.png
quit
)");
    keepShots(run);
    ASSERT_EQ(run.status, 0) << run.report();
}

TEST_F(Lobby, AGiftFromTheInboxIsPlayedOnTheChosenMachine) {
    // Ava's session, which the host remembers; her first start makes her account.
    fs::create_directories(writableFolder());
    std::ofstream(writableFolder() + "social_session") << "100000000000001";
    auto first = play("until layer MainScene 30\nquit\n");
    ASSERT_EQ(first.status, 0) << first.report();
    ASSERT_TRUE(admin({"inbox", deviceId(), "gift"}));

    auto run = play(R"(until layer MainScene 30
wait 1
tap 576 52
until frame btn_collect_gift.png 5
wait 0.5
tap frame btn_collect_gift.png
until frame btn_collect.png 10
wait 0.5
shot gift_inbox.png
tap frame btn_collect.png
until text "Choose a slot for free spins" 5
wait 1
shot gift_choose.png
tap 480 305
until layer GameScene 30
wait 2
shot gift_machine.png
quit
)");
    keepShots(run);
    ASSERT_EQ(run.status, 0) << run.report();
}

} // namespace
