// A machine played as a player plays it: from the lobby into the first machine, a spin, a win, a big
// win and the pay table, against a fresh reference service whose next spins are staged. The
// screenshots are kept in the build folder (e2e-shots/machine/) for people to look at.
#include "E2eHarness.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Machine : public e2e::E2eTest {
protected:
    // A machine's next spin, symbol numbers reel by reel, top row first: `middle` across the middle
    // row, the other rows of ordinary symbols that make no other line.
    bool stageMiddleRow(std::vector<int> middle, int machine = 1) {
        const int top[5] = {1, 2, 3, 4, 6}, bottom[5] = {6, 7, 8, 9, 1};
        std::vector<std::string> args = {"next-spin", std::to_string(machine)};
        for (int reel = 0; reel < 5; ++reel)
            for (int s : {top[reel], middle[size_t(reel)], bottom[reel]})
                args.push_back(std::to_string(s));
        return admin(args);
    }
    // The coins of the game's account (made with the host's device id) as the service keeps them.
    long long serviceCoins() {
        std::ifstream file(writableFolder() + "device_id");
        std::string device, out;
        std::getline(file, device);
        if (device.empty() || !admin({"show", device}, &out))
            return -1;
        const std::string key = "\"coins\":\"";
        const size_t at = out.find(key);
        return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + key.size());
    }
    static void keep(const e2e::GameRun& run) {
        const fs::path to = fs::path(SLOT_BIN_DIR).parent_path() / "e2e-shots" / "machine";
        std::error_code ec;
        fs::create_directories(to, ec);
        for (const auto& shot : run.shots)
            fs::copy_file(shot, to / fs::path(shot).filename(), fs::copy_options::overwrite_existing, ec);
    }
};

TEST_F(Machine, FromTheLobbyIntoAMachineThroughAWinABigWinAndThePayTable) {
    ASSERT_TRUE(stageMiddleRow({1, 1, 1, 5, 2}));     // three of a kind on line 1: 20 coins, a plain win
    ASSERT_TRUE(stageMiddleRow({10, 10, 10, 10, 2})); // four top symbols: 780 coins, a big win
    const char* script = R"(
until layer MainScene 60
wait 1
tap frame data/machine1.png
until layer GameScene 30
wait 1.5
shot machine.png
tap 873 55
wait 0.7
shot spinning.png
until frame btn_spin_0.png 20
wait 0.2
shot win.png
wait 2.0
shot win_line.png
tap 873 55
until frame bigwin_2.png 20
wait 0.4
shot bigwin.png
wait 3.5
tap 894 610
wait 1
expect layer PayoutLayer
shot paytable.png
tap 653 110
wait 0.5
shot paytable_specials.png
tap 838 548
wait 0.5
expect-not layer PayoutLayer
quit
)";
    auto run = play(script);
    keep(run);
    ASSERT_EQ(run.status, 0) << run.report();
    std::vector<std::string> names;
    for (const auto& shot : run.shots)
        names.push_back(fs::path(shot).filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"bigwin.png", "machine.png", "paytable.png", "paytable_specials.png",
                                        "spinning.png", "win.png", "win_line.png"}));
    // Two spins of 10 lines at 1: the service paid 20 and 780.
    EXPECT_EQ(serviceCoins(), 20000 - 10 + 20 - 10 + 780);
}

TEST_F(Machine, EveryMachineOfTheLobbyOpensAndSpins) {
    // A first start makes the account; then it is raised to the level that opens every machine.
    auto first = play("until layer MainScene 60\nquit\n");
    ASSERT_EQ(first.status, 0) << first.report();
    std::ifstream file(writableFolder() + "device_id");
    std::string device;
    std::getline(file, device);
    ASSERT_TRUE(admin({"set", device, "level", "21"}));
    ASSERT_TRUE(admin({"set", device, "coins", "1000000"}));
    ASSERT_TRUE(stageMiddleRow({10, 10, 10, 10, 10}, 7)); // the Sphinx pot, shared from its popup

    // Each machine in turn from the gallery's middle: in, one spin to rest, back, and on to the next.
    std::ostringstream script;
    script << "until layer MainScene 60\nwait 1\n";
    for (int m = 1; m <= 12; ++m)
        script << "tap frame data/machine" << m << ".png\n"
               << "until layer GameScene 30\nwait 1\ntap 873 55\nwait 1\n"
               << "until frame btn_spin_0.png 20\n"
               << (m == 7
                       ? "until frame jp_popup.png 5\nwait 1\ntap 350 180\nwait 0.5\ntap 610 180\nwait 0.5\n"
                       : "")
               << "shot machine" << m << ".png\n"
               << "tap 63 610\nuntil layer MainScene 10\nwait 1\ntap frame btn_lobby_right.png\nwait 1.5\n";
    script << "quit\n";
    auto run = play(script.str());
    ASSERT_EQ(run.status, 0) << run.report();
    // Each spin came to rest with the spin button idle again: none of them failed.
    EXPECT_EQ(run.shots.size(), 12u) << run.report();
    // The jackpot popup's share button posted the win to the social network through the host.
    const std::string post = "social feed post: Come and join me for the next JACKPOT! /  / I just won the "
                             "JACKPOT!!! ";
    const size_t at = run.err.find(post);
    ASSERT_NE(at, std::string::npos) << run.report();
    const std::string rest = run.err.substr(at + post.size(), run.err.find('\n', at) - at - post.size());
    EXPECT_GE(std::atoll(rest.c_str()), 500000) << rest; // at least the pot's seed
    const std::string tail = " Coins TOTAL!!! Come and join me for the next JACKPOT! <http://127.0.0.1:";
    EXPECT_NE(rest.find(tail), std::string::npos) << rest;
    EXPECT_TRUE(rest.ends_with("/social/page/kvgames.slots> <http://127.0.0.1:" +
                               std::to_string(service().port()) + "/social/icon/kvgames.slots.png>"))
        << rest;
}

} // namespace
