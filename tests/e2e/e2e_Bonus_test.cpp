// The bonus games as a player meets them: from the lobby into a machine, a bonus spin staged with the
// service's test controls, the machine's game played to its end with taps, the win credited by the
// service, and the double-up after a winning spin. The screenshots of each game's start, play and end
// are kept in build/e2e-shots/bonus/ for people to look at.
#include "E2eHarness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Bonus symbols on reels 1 to 3 of line 1, and five 9s on line 1, as `next-spin` takes them.
const std::vector<std::string> kBonusSpin = {"1", "13", "3", "2", "13", "4", "3", "13",
                                             "5", "4",  "1", "6", "5",  "2", "7"};
const std::vector<std::string> kWinSpin = {"1", "9", "6", "2", "9", "7", "3", "9",
                                           "8", "4", "9", "1", "5", "9", "2"};

// From the lobby into the machine the gallery shows `rightOf` places right of the first one.
std::string enterMachine(int rightOf) {
    std::ostringstream s;
    s << "until layer MainScene 30\n"
         "wait 1\n";
    for (int i = 0; i < rightOf; ++i)
        s << "tap frame btn_lobby_right.png\n"
             "wait 1\n";
    s << "tap 480 320\n"
         "until layer GameScene 60\n"
         "wait 1\n";
    return s.str();
}

// The spin button, then the three seconds until the machine's game slides in.
std::string bonusSpin(const char* layer) {
    return std::string("tap 873 55\n"
                       "until layer ") +
           layer +
           " 20\n"
           "wait 1.5\n";
}

// The start button of the start popup (its record point (300, 70) on the 600 x 400 popup).
const char* kPressStart = "tap 480 190\n"
                          "wait 1.5\n";

// The end: the popup, its back button once the service answered, and the machine again.
std::string endAndBack(int machine, const std::string& name) {
    return "until frame btn_bonus_back_" + std::to_string(machine) +
           ".png 20\n"
           "wait 4\n"
           "shot " +
           name + "_end.png\n" + "tap frame btn_bonus_back_" + std::to_string(machine) +
           ".png\n"
           "until layer GameScene 20\n"
           "wait 1\n"
           "expect-not text \"Connection Error!\"\n";
}

class Bonus : public e2e::E2eTest {
protected:
    std::string deviceId() const {
        std::ifstream in(writableFolder() + "device_id");
        std::string id;
        std::getline(in, id);
        return id;
    }
    bool stage(int machine, const std::vector<std::string>& grid) {
        std::vector<std::string> args = {"next-spin", std::to_string(machine)};
        args.insert(args.end(), grid.begin(), grid.end());
        return admin(args);
    }
    long long coins() {
        std::string json;
        if (!admin({"show", deviceId()}, &json))
            return -1;
        const std::string key = "\"coins\":\"";
        const size_t at = json.find(key);
        return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + key.size());
    }
    // Keeps the run's screenshots where people can look at them after the test.
    void keepShots(const e2e::GameRun& run) {
        const std::filesystem::path dir = std::filesystem::path(SLOT_BIN_DIR) / ".." / "e2e-shots" / "bonus";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        for (const std::string& shot : run.shots)
            std::filesystem::copy_file(shot, dir / std::filesystem::path(shot).filename(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
};

TEST_F(Bonus, EachMachineKindPlaysItsGameAndADoubleUpFollowsAWin) {
    // A first run makes the account; then every machine's next spin is staged.
    auto first = play("until layer MainScene 60\nquit\n");
    ASSERT_EQ(first.status, 0) << first.report();
    ASSERT_TRUE(stage(1, kBonusSpin));
    ASSERT_TRUE(stage(1, kWinSpin));
    ASSERT_TRUE(stage(2, kBonusSpin));
    ASSERT_TRUE(stage(3, kBonusSpin));
    const long long start = coins();
    ASSERT_GT(start, 0);

    std::ostringstream script;
    // Machine 1: the ladder, one box of each row, then the double-up on a winning spin.
    script << enterMachine(0) << bonusSpin("LadderGameLayer") << "shot ladder_start.png\n" << kPressStart;
    for (int row = 0; row < 4; ++row)
        script << "tap 482 " << 64.5 + 129 * row << "\nwait 1.2\n"
               << (row == 0 ? "shot ladder_play.png\n" : "");
    script << endAndBack(1, "ladder");
    script << "wait 2\n"
              "tap 873 55\n" // the winning spin
              "wait 5\n"
              "tap 873 160\n" // the double button
              "until layer DoubleGameLayer 20\n"
              "wait 2\n"
              "shot double_start.png\n"
              "tap 124.5 131.5\n" // black
              "wait 3\n"
              "shot double_play.png\n"
              "tap 150 392\n" // take the win (a lost card's popup keeps it from the table)
              "wait 2.5\n"
              "shot double_end.png\n"
              "tap 592 234\n" // a lost card: give up
              "wait 3\n"
              "tap 480 225\n" // a win: back
              "until layer GameScene 20\n"
              "wait 1\n"
              "expect-not text \"Connection Error!\"\n"
              "tap frame btn_lobby.png\n";
    // Machine 2: the match, item by item, the back button's corner last.
    script << enterMachine(1) << bonusSpin("MatchGameLayer") << "shot match_start.png\n" << kPressStart;
    const int match[][2] = {{105, 480}, {255, 480}, {405, 480}, {555, 480}, {705, 480}, {855, 480},
                            {105, 330}, {255, 330}, {405, 330}, {555, 330}, {705, 330}, {855, 330},
                            {105, 180}, {255, 180}, {705, 180}, {855, 180}};
    for (size_t i = 0; i < std::size(match); ++i)
        script << "tap " << match[i][0] << " " << match[i][1] << "\nwait 0.6\n"
               << (i == 3 ? "shot match_play.png\n" : "");
    script << endAndBack(2, "match") << "tap frame btn_lobby.png\n";
    // Machine 3: the treasure, chest by chest.
    script << enterMachine(1) << bonusSpin("TreasureGameLayer") << "shot treasure_start.png\n" << kPressStart;
    const int chests[][2] = {{300, 470}, {480, 470}, {660, 470}, {300, 330}, {480, 330},
                             {660, 330}, {300, 110}, {480, 110}, {660, 110}};
    for (size_t i = 0; i < std::size(chests); ++i)
        script << "tap " << chests[i][0] << " " << chests[i][1] << "\nwait 0.8\n"
               << (i == 1 ? "shot treasure_play.png\n" : "");
    script << endAndBack(3, "treasure") << "quit\n";

    auto run = play(script.str(), {}, 300);
    keepShots(run);
    ASSERT_EQ(run.status, 0) << run.report();
    for (const char* name : {"ladder", "match", "treasure", "double"})
        for (const char* part : {"_start.png", "_play.png", "_end.png"}) {
            const std::string file = std::string(name) + part;
            EXPECT_NE(std::find_if(run.shots.begin(), run.shots.end(),
                                   [&](const std::string& s) { return s.ends_with(file); }),
                      run.shots.end())
                << file;
        }
    // Each game's result was taken, in the order they were played, and the last balance the game was
    // given is the one the service keeps.
    std::vector<int> kinds;
    long long held = -1;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        int kind = 0;
        long long coins = 0, gems = 0, balance = 0;
        const size_t at = line.find("BonusGame: game ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at,
                        "BonusGame: game %d reported %lld coins and %lld gems; the account holds %lld", &kind,
                        &coins, &gems, &balance) == 4) {
            kinds.push_back(kind);
            held = balance;
        }
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 4, 2, 3})) << run.report();
    EXPECT_EQ(coins(), held);
    EXPECT_NE(held, start);
}

} // namespace
