// The start sequence as a player sees it: the game started through the host against a fresh reference
// service, driven by the service's test controls. The screenshots are kept in the build folder
// (e2e-shots/start/) for people to look at.
#include "E2eHarness.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs the game from its start and checks what the player, the host and the service end up with. A
// test stages the service through admin, lets play run a script to its end, then reads the run's
// status and log, the account the service holds and the files in the writable folder. The helpers
// read disk and service afresh on each call, so they show the state the latest run left. Staging
// has to come before the run that should meet it. Tests with two runs rely on the folder and the
// account lasting from one to the next.
class Start : public e2e::E2eTest {
protected:
    // The device the desktop host made up for this installation.
    std::string deviceId() const {
        // Until a run has written the file, the read fails and the id stays empty.
        std::ifstream in(writableFolder() + "device_id");
        std::string id;
        std::getline(in, id);
        return id;
    }
    // Whether the service has an account for this device: only a login makes one.
    bool loggedIn() const {
        const std::string id = deviceId();
        // The empty id is ruled out first, so the service is not asked about a device that does
        // not exist yet.
        return !id.empty() && admin({"show", id});
    }
    // A member of the device's account, as `slotserver admin show` prints it ("" when absent).
    std::string account(const std::string& key) const {
        std::string json;
        if (!admin({"show", deviceId()}, &json))
            return "";
        // The opening quote is part of the search, so asking for "coins" cannot match the tail of
        // a longer name.
        const std::string quoted = "\"" + key + "\":";
        size_t at = json.find(quoted);
        if (at == std::string::npos)
            return "";
        at += quoted.size();
        // Skipping blanks and the opening quote lets "coins":"20000" and "coins": 20000 both give
        // 20000.
        while (at < json.size() && (json[at] == ' ' || json[at] == '"'))
            ++at;
        size_t end = at;
        // The value ends at the first quote, comma or brace, which suits the plain numbers and ids
        // asked for here.
        while (end < json.size() && json[end] != '"' && json[end] != ',' && json[end] != '}')
            ++end;
        return json.substr(at, end - at);
    }
    // The run's screenshots, named after the test, into the build folder.
    static void keep(const e2e::GameRun& run) {
        const std::filesystem::path to =
            std::filesystem::path(SLOT_BIN_DIR).parent_path() / "e2e-shots" / "start";
        // With an error code passed in, a folder or copy that fails does not throw, so keeping
        // pictures cannot decide a test.
        std::error_code ec;
        std::filesystem::create_directories(to, ec);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& shot : run.shots)
            std::filesystem::copy_file(shot,
                                       to / (test + "_" + std::filesystem::path(shot).filename().string()),
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::string settings() const {
        std::ifstream in(writableFolder() + "UserDefault.json");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool stored(const std::string& key, const std::string& value) const {
        // The text right after the colon is compared, with or without one space between, so a
        // number is passed bare. A missing settings file reads as empty text and gives false.
        const std::string text = settings();
        return text.find("\"" + key + "\": " + value) != std::string::npos ||
               text.find("\"" + key + "\":" + value) != std::string::npos;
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
    // Status 0 with no failure shot shows that the answer ended the game: had it run on past the 5
    // s wait, the last step would have failed the script.
    EXPECT_EQ(run.status, 0) << run.report();
    EXPECT_TRUE(run.failShot.empty()) << run.report();
    keep(run);
    // An id exists although nobody logged in, so the next check really asks the service instead of
    // stopping at an empty id.
    EXPECT_FALSE(deviceId().empty());
    EXPECT_FALSE(loggedIn());
}

TEST_F(Start, ForcedUpdateOpensTheStoreOrQuitsAndNeverLogsIn) {
    ASSERT_TRUE(admin({"update", "1.3.0", "http://127.0.0.1:1/store/app", "--force"}));
    // The 2 s after the answer give a wrongly continued start time to leave the loading screen
    // before the layers are checked.
    auto update = play("until alert \"Version 1.3.0 is available.\" 20\n"
                       "answer 1\n"
                       "wait 2\n"
                       "expect layer LoadingScene\n"
                       "expect-not layer MainScene\n"
                       "quit\n");
    ASSERT_EQ(update.status, 0) << update.report();
    EXPECT_NE(update.err.find("open http://127.0.0.1:1/store/app (forced update)"), std::string::npos)
        << update.report();

    // The staged update still stands in the service, so the second run meets the same alert and
    // takes the other answer.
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
    // The script quits at the resource loading text, without waiting for the lobby; the account
    // must exist by then.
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
    // The message is looked for again after 2 s, so one that only flashes by between attempts does
    // not pass.
    auto run = play("until text \"Network error..\" 20\n"
                    "wait 2\n"
                    "expect text \"Network error..\"\n"
                    "expect layer LoadingScene\n"
                    "shot network_error.png\n"
                    "quit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    keep(run);
}

TEST_F(Start, FreshStartUnpacksThePackagedLobbyAndASecondStartGoesStraightToTheLobby) {
    auto first = play("until layer MainScene 20\n"
                      "wait 1\n"
                      "shot lobby.png\n"
                      "quit\n");
    ASSERT_EQ(first.status, 0) << first.report();
    keep(first);
    EXPECT_TRUE(stored("lobby_ver", "2")) << settings();
    EXPECT_TRUE(std::filesystem::exists(writableFolder() + "data/machine1.png"));
    EXPECT_TRUE(std::filesystem::exists(writableFolder() + "data/machine_comingsoon.png"));

    auto second = play("until layer MainScene 20\nquit\n");
    ASSERT_EQ(second.status, 0) << second.report();
    // The count lives in the settings file, which both runs share, so the second start brings it
    // to 2.
    EXPECT_TRUE(stored("playcount", "2")) << settings();
}

TEST_F(Start, NewerLobbyIsDownloadedAndAFailedDownloadIsTriedAgainByATap) {
    ASSERT_TRUE(admin({"lobby-version", "3"}));
    // Just one failure is staged: the first download meets it, and the one started by the tap gets
    // through.
    ASSERT_TRUE(admin({"fail", "/static/downloads/machine.zip", "1", "500"}));
    // The second's wait before the tap shows that the game stays on the loading screen until the
    // player acts.
    auto run = play("until text \"Downloading update data failed. Tap to try again.\" 20\n"
                    "shot download_failed.png\n"
                    "wait 1\n"
                    "expect layer LoadingScene\n"
                    "tap 480 320\n"
                    "until layer MainScene 20\n"
                    "quit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    keep(run);
    EXPECT_TRUE(stored("lobby_ver", "3")) << settings();
    EXPECT_TRUE(std::filesystem::exists(writableFolder() + "data/machine1.png"));
}

TEST_F(Start, RewardOfferedAtStartIsAddedWithAllowAndSkippedWithLater) {
    ASSERT_TRUE(admin({"reward", "A welcome gift of 500 coins", "500"}));
    auto later = play("until alert \"A welcome gift of 500 coins\" 20\n"
                      "answer 2\n"
                      "until layer MainScene 20\n"
                      "quit\n");
    ASSERT_EQ(later.status, 0) << later.report();
    const std::string coinsBefore = account("coins");
    // std::stoll throws on an empty string, so the test stops here if the account has no coins to
    // compare with.
    ASSERT_FALSE(coinsBefore.empty());

    // Put off, an offer is gone; the next one is a new reward.
    ASSERT_TRUE(admin({"reward", "Another 700 coins", "700"}));
    auto allow = play("until alert \"Another 700 coins\" 20\n"
                      "answer 1\n"
                      "until layer MainScene 20\n"
                      "quit\n");
    ASSERT_EQ(allow.status, 0) << allow.report();
    // The rise must be exactly 700: if the 500 put off earlier were still paid out, it would be
    // 1200.
    EXPECT_EQ(std::stoll(account("coins")), std::stoll(coinsBefore) + 700);
}

TEST_F(Start, SalePopupOpensAfterTheLobbyAndItsBuyButtonBuysItsPack) {
    ASSERT_TRUE(admin({"event", "on", "3600"}));
    // The popup must be absent 0.3 s after the lobby appears and then come within 5 s, which pins
    // the order of the two.
    auto run = play("until layer MainScene 20\n"
                    "wait 0.3\n"
                    "expect-not layer ModalLayer\n"
                    "until layer ModalLayer 5\n"
                    "until frame btn_buy1.png 5\n"
                    "shot sale.png\n"
                    "tap frame btn_buy1.png\n"
                    "wait 1\n"
                    "expect layer ModalLayer\n"
                    "quit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    keep(run);
    // The desktop host bought the pack from the service's store and the service credited it: one of the
    // sale's three packs (300,000 or 800,000 coins, or 600 gems) is in the account.
    EXPECT_NE(run.err.find("I/SlotHost: purchase: credited"), std::string::npos) << run.report();
    // A new account's 20000 coins and 10 gems are taken off, leaving what the purchase added.
    const long long coins = std::stoll(account("coins")) - 20000;
    const long long gems = std::stoll(account("gems")) - 10;
    // Here != works as an exclusive or: 300000 coins and 0 gems pass, while 300000 coins with 600
    // gems, or nothing at all, fail.
    EXPECT_TRUE((coins == 300000 || coins == 800000) != (gems == 600))
        << coins << " coins, " << gems << " gems";
}

TEST_F(Start, SocialSessionTheHostRemembersLogsInWithItsToken) {
    // No run has made the folder yet, and an output stream does not create missing directories.
    std::filesystem::create_directories(writableFolder());
    // The host remembers the session's account by its social id, and opens it with that account's token.
    // Not the network's first account, which the login dialog would pick: the open session is kept.
    std::ofstream(writableFolder() + "social_session") << "100000000000002";
    auto run = play("until layer MainScene 20\nquit\n");
    ASSERT_EQ(run.status, 0) << run.report();
    // "dialog false" in the log shows that the session was opened without asking the player.
    EXPECT_NE(run.err.find("social login (dialog false): session open for Ben Osei"), std::string::npos)
        << run.report();
    EXPECT_EQ(account("facebook_id"), "100000000000002");
}

} // namespace
