// The overlays as a player opens them: the settings, the shop and the list of other games from the
// lobby, the shop from a machine, against a fresh reference service and the desktop host. The
// screenshots are kept in the build folder (e2e-shots/overlays/) for people to look at.
#include "E2eHarness.h"

#include <rapidjson/document.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Centres of the settings panel's buttons on the screen: the panel (570 x 490) sits at the centre.
constexpr const char* kSettingsClose = "729 537";
constexpr const char* kMusicSwitch = "618.5 361";
constexpr const char* kNotificationSwitch = "618.5 233";
constexpr const char* kSettingsLogin = "618.5 429";
// The social screen's panel (748 x 480) sits at (480, 280): its tabs stand on its top edge, the first
// row of a list comes 15 points below the list's top.
constexpr const char* kInviteTab = "449 546";
constexpr const char* kInboxTab = "655 546";
constexpr const char* kSocialClose = "816 566";
constexpr const char* kFirstGift = "734 461.5";
constexpr const char* kFirstCollect = "656 461.5";
constexpr const char* kFirstCheck = "154.5 468";
constexpr const char* kSendInvites = "480 78";

class Overlays : public e2e::E2eTest {
protected:
    static void keep(const e2e::GameRun& run) {
        const fs::path to = fs::path(SLOT_BIN_DIR).parent_path() / "e2e-shots" / "overlays";
        std::error_code ec;
        fs::create_directories(to, ec);
        for (const auto& shot : run.shots)
            fs::copy_file(shot, to / fs::path(shot).filename(), fs::copy_options::overwrite_existing, ec);
    }
    // The purchase logs the game keeps (its "pCache" setting), as they are on disk.
    std::string cachedLogs() const {
        std::ifstream in(writableFolder() + "UserDefault.json");
        rapidjson::Document settings;
        settings.Parse(std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        if (!settings.IsObject() || !settings.HasMember("pCache") || !settings["pCache"].IsString())
            return "";
        return settings["pCache"].GetString();
    }
    std::string device() const {
        std::ifstream file(writableFolder() + "device_id");
        std::string id;
        std::getline(file, id);
        return id;
    }
    // The account's coins as the service keeps them; -1 when it cannot say.
    long long servedCoins() const {
        std::string account;
        if (!admin({"show", device()}, &account))
            return -1;
        const std::string key = "\"coins\":\"";
        const size_t at = account.find(key);
        return at == std::string::npos ? -1 : std::atoll(account.c_str() + at + key.size());
    }
    // Another process does what is waited for, and tells nobody: it is looked at every 20 ms.
    static bool waitFor(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string notifications() const {
        std::ifstream in(writableFolder() + "notifications.txt");
        if (!in)
            return "(none)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Overlays, SettingsShopAndOtherGamesFromTheLobby) {
    const std::string script = std::string(R"(
until layer MainScene 60
wait 1.5
tap frame btn_setting.png
until layer SettingLayer 5
wait 0.6
shot settings.png
tap )") + kMusicSwitch + R"(
wait 0.3
tap )" + kNotificationSwitch + R"(
wait 0.5
shot settings_switched.png
tap )" + kSettingsClose + R"(
wait 0.5
expect-not layer SettingLayer
tap frame btn_buy.png
until layer ShopLayer 5
until frame btn_buy1.png 10
wait 0.6
shot shop_coins.png
tap frame shop_tab_gems.png
wait 0.5
expect frame shop_tab_gems_dis.png
shot shop_gems.png
tap frame btn_close.png
wait 0.5
expect-not layer ShopLayer
tap frame moxbay_promo/btn_gamelist.png
until layer KvGameList 5
wait 1.5
shot gamelist.png
tap frame moxbay_promo/gamelist_btn_close.png
wait 0.5
expect-not layer KvGameList
expect layer MainScene
quit
)";
    auto run = play(script);
    keep(run);
    ASSERT_EQ(run.status, 0) << run.report();
    EXPECT_EQ(run.shots.size(), 5u) << run.report();
    // Notifications switched off: the host cancelled the bonus notification and keeps none.
    EXPECT_NE(run.err.find("local notifications cancelled"), std::string::npos) << run.report();
    EXPECT_EQ(notifications(), "");

    // The next start reads the switches back; notifications on again schedule the bonus one.
    auto again = play(std::string(R"(
until layer MainScene 60
wait 1
tap frame btn_setting.png
until layer SettingLayer 5
wait 0.6
shot settings_after_restart.png
tap )") + kNotificationSwitch +
                      R"(
wait 0.5
quit
)");
    keep(again);
    ASSERT_EQ(again.status, 0) << again.report();
    const std::string pending = notifications();
    EXPECT_NE(pending.find("\tBONUS COINS available now to collect!\n"), std::string::npos) << pending;
    EXPECT_EQ(std::count(pending.begin(), pending.end(), '\n'), 1) << pending;
}

// The social screen of a player of the test social network: logged in from the settings, friends who
// play get a gift, a friend is invited through the host's dialog, and the inbox's coin message is
// collected.
TEST_F(Overlays, SocialScreenAfterALoginFromTheSettings) {
    const std::vector<std::string> ava = {"--host-property", "socialToken=tok-ava-7c1e4f"};
    auto login = play(std::string(R"(
until layer MainScene 60
wait 1
tap frame btn_setting.png
until layer SettingLayer 5
wait 0.6
tap )") + kSettingsLogin + R"(
until layer LoadingScene 10
until layer MainScene 60
quit
)",
                      ava);
    ASSERT_EQ(login.status, 0) << login.report();
    EXPECT_NE(login.err.find("social login (dialog true): session open"), std::string::npos)
        << login.report();
    std::ifstream file(writableFolder() + "device_id");
    std::string device, account;
    std::getline(file, device);
    ASSERT_TRUE(admin({"show", device}, &account));
    ASSERT_NE(account.find("\"facebook_id\":\"100000000000001\""), std::string::npos) << account;
    ASSERT_TRUE(admin({"inbox", device, "coin", "2500", "100000000000002"}));

    auto run = play(std::string(R"(
until layer MainScene 60
wait 1.5
tap frame btn_social.png
until layer SocialLayer 5
until frame btn_gift.png 15
wait 1.5
shot social_friends.png
tap )") + kFirstGift + R"(
wait 1.5
shot social_gift_sent.png
tap )" + kInviteTab + R"(
until frame btn_check.png 15
wait 1.5
shot social_invite.png
tap )" + kFirstCheck + R"(
wait 0.3
tap )" + kSendInvites + R"(
wait 1
shot social_invited.png
tap )" + kInboxTab + R"(
until frame btn_collect.png 15
wait 1.5
shot social_inbox.png
tap )" + kFirstCollect + R"(
wait 1.5
shot social_collected.png
tap )" + kSocialClose + R"(
wait 0.5
expect-not layer SocialLayer
quit
)",
                    ava);
    keep(run);
    ASSERT_EQ(run.status, 0) << run.report();
    EXPECT_NE(run.err.find("to [100000000000002,]: invited [100000000000002]"), std::string::npos)
        << run.report();
    ASSERT_TRUE(admin({"show", device}, &account));
    EXPECT_NE(account.find("\"coins\":\"22500\""), std::string::npos) << account;
}

// A purchase cut short after the service credited it: the service holds the purchase log's post back,
// the game is frozen meanwhile, the service credits the pack, and the game is killed before the reply
// could make the host forget the log. The next start replays the log; the service knows the order and
// credits nothing more, and the log is gone.
TEST_F(Overlays, APurchaseCutShortAfterTheCreditIsReplayedAtTheNextStartAndCreditedOnce) {
    auto installed = play("until layer MainScene 60\nquit\n");
    ASSERT_EQ(installed.status, 0) << installed.report();
    const long long before = servedCoins();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(admin({"delay", "/order/setPaylog", "3000"}));

    const std::string run = folder() + "cut/";
    fs::create_directories(run);
    std::ofstream(run + "play.txt") << R"(until layer MainScene 60
wait 1.5
tap frame btn_buy.png
until layer ShopLayer 5
until frame btn_buy1.png 10
wait 0.6
tap frame btn_buy1.png
until text "a text no screen shows" 120
)";
    testsupport::ChildProcess game;
    ASSERT_TRUE(game.start({e2e::slotgameExecutable(), "--headless", "--config", configPath(), "--script",
                            run + "play.txt", "--seed", "20260101"},
                           {}, run, run + "game.log"));
    // The host keeps the log, then posts it; the post itself cannot be seen from here, and the service
    // holds it for 3 s: half a second is ample for it to be on its way.
    ASSERT_TRUE(waitFor([&] { return cachedLogs().find("receipt=") != std::string::npos; }, 60))
        << game.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(game.signal(SIGSTOP));
    ASSERT_TRUE(waitFor([&] { return servedCoins() == before + 10000; }, 30))
        << "the service did not credit the first pack (10,000 coins): " << servedCoins() << "\n"
        << game.out();
    ASSERT_TRUE(game.signal(SIGKILL));
    game.wait(10);
    const std::string kept = cachedLogs();
    ASSERT_NE(kept.find("receipt="), std::string::npos) << "the killed game's log is gone";
    ASSERT_TRUE(admin({"delay", "/order/setPaylog", "0"}));

    auto again = play("until layer MainScene 60\nwait 1.5\nshot replayed.png\nquit\n");
    keep(again);
    ASSERT_EQ(again.status, 0) << again.report();
    EXPECT_EQ(cachedLogs(), "");
    EXPECT_EQ(servedCoins(), before + 10000);
}

TEST_F(Overlays, TheMachinesShopAndSettingsButtonsOpenTheirOverlays) {
    // The settings button sits in the window's margin, there when the margin is wide enough (1136 x 640).
    auto run = play(std::string(R"(
until layer MainScene 60
wait 1
tap frame data/machine1.png
until layer GameScene 30
wait 1.5
tap 368 610
until layer ShopLayer 5
until frame btn_buy1.png 10
wait 0.6
shot machine_shop.png
tap frame btn_close.png
wait 0.5
expect-not layer ShopLayer
expect layer GameScene
tap 1000 610
until layer SettingLayer 5
wait 0.6
shot machine_settings.png
tap )" + std::string(kSettingsClose) +
                                R"(
wait 0.5
expect-not layer SettingLayer
expect layer GameScene
quit
)"));
    keep(run);
    ASSERT_EQ(run.status, 0) << run.report();
}

} // namespace
