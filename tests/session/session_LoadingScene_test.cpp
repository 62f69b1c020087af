// The loading scene's start sequence against loopback services and the session test host.

#include "SessionFixture.h"

#include "Archive.h"
#include "KvLib/KvHttpClient.h"
#include "bridge/VelLibController.h"
#include "core/GameApp.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "protocol/EncryptUtil.h"
#include "scenes/LoadingScene.h"

#include <filesystem>

#include <algorithm>

namespace {

using sessiontest::Alert;
using sessiontest::Seen;
using sessiontest::SessionTest;

// The fixture's standard login reply for this request, for handlers that want to change only some
// of the replies.
std::string FakeServiceLogin(const Seen& s) {
    return sessiontest::FakeService::loginReply(s);
}
// A login that succeeds for player 77 but names no linked social account. For a player with a
// social session this is what sets off the logout and second login.
std::string UnlinkedLogin() {
    return R"({"result_packet":{"status":0},"user_packet":{"user_id":"77","facebook_id":""}})";
}

// The service's endpoints, roughly in the order a start calls them. The fake service's counts,
// replies and failures are all kept by these paths.
constexpr const char* kCheck = "/slot/notice/checkMaintainanceData";
constexpr const char* kLogin = "/slot/login/loginUser";
constexpr const char* kRewardInfo = "/slot/notice/getRewardInfo";
constexpr const char* kSetReward = "/slot/notice/setRewardFromGame";
constexpr const char* kUserGame = "/promo/promotion/setUserGame";
constexpr const char* kPaylog = "/slot/order/setPaylog";
constexpr const char* kCheckEvent = "/slot/notice/checkEvent";
constexpr const char* kPromotionReward = "/slot/promotion/setPromotionReward";

constexpr const char* kOk = R"({"result_packet":{"status":0,"message":""}})";

TEST_F(SessionTest, FreshStartRunsTheWholeSequenceAndOpensTheLobby) {
    // Two purchases whose confirmation never came, cached by the host.
    VelLibController::sharedController()->savePaylogCache("order=1&sig=a");
    VelLibController::sharedController()->savePaylogCache("order=2&sig=b");
    // The purchases have to be cached before this call, because their replay is the first thing
    // the start sequence sends.
    startGame();
    ASSERT_EQ(screenClass(), "LoadingScene");
    EXPECT_EQ(screen()->getTag(), 1001);
    EXPECT_EQ(status(), "Loading...");

    // Nothing is asked before the intro has played for 1.5 s.
    frames(89);
    // 1.5 s are 90 frames at 60 a second, so after 89 the service must still have seen nothing.
    EXPECT_TRUE(service.seen().empty());

    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    EXPECT_EQ(screen()->getTag(), 1002);
    // The lobby asks for a promotion reward as it is built.
    ASSERT_TRUE(runUntil([&] { return service.count(kPromotionReward) > 0; }));

    const std::vector<Seen> all = service.seen();
    std::vector<std::string> order;
    for (const Seen& s : all)
        order.push_back(s.path);
    // The registration is not waited for, so it may arrive anywhere after the replay.
    std::erase(order, std::string(kUserGame));
    // Both purchases go out before the server check, and each later step waits for the one before
    // it. This list fixes that order.
    EXPECT_EQ(order,
              (std::vector<std::string>{kPaylog, kPaylog, kCheck, kLogin, kRewardInfo, kPromotionReward}));
    EXPECT_EQ(all[0].body, "order=1&sig=a");
    EXPECT_EQ(all[1].body, "order=2&sig=b");
    // Both confirmations were delivered, so the cache must be empty; entries left in it would be
    // sent again at the next start.
    EXPECT_EQ(engine::UserDefault::shared().getStringForKey(SettingsKeys::kPaylogCache), "");

    ASSERT_EQ(service.count(kUserGame), 1u);
    EXPECT_EQ(service.seen(kUserGame)[0].payload, "device-0042::889987969");
    // The body is a form field and payload is its content in readable form, so the field's name is
    // checked separately, as a prefix.
    EXPECT_EQ(service.seen(kUserGame)[0].body.rfind("userGameInfo=", 0), 0u);
    EXPECT_EQ(service.seen(kCheck)[0].body, "lang=en&bundle_id=com.kvgames.slots");
    // Every space of the login payload is gone; no social session, so the token is empty.
    EXPECT_EQ(service.seen(kLogin)[0].payload,
              "device-0042::DeskTop3000::6.1lts::en::com.kvgames.slots::1.2.0::");
    EXPECT_EQ(service.seen(kRewardInfo)[0].payload, "77::1.2.0::en::com.kvgames.slots");

    ASSERT_NE(StaticVars::s_userPacket, nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->userId, 77);
    EXPECT_EQ(StaticVars::s_userPacket->coins, 1000);
    EXPECT_TRUE(StaticVars::s_freeCoinVisible);
    EXPECT_EQ(StaticVars::s_themePacket.size(), 2u);
}

TEST(VersionTest, PartsCompareAsNumbersWithMissingPartsAsZero) {
    struct Case {
        const char* version;
        const char* app;
        bool newer;
    };
    // In "1.10" against "1.2.0" the second parts are compared as 10 and 2, so the first is newer,
    // although a comparison as text would say the opposite. "1.2" reads as 1.2.0 and is equal,
    // which is not newer. An empty version counts as 0.0.0 and so never asks for an update.
    const Case cases[] = {
        {"1.2.1", "1.2.0", true},    {"1.10", "1.2.0", true},  {"1.2.0", "1.2.0", false},
        {"1.1.9", "1.2.0", false},   {"1.10", "1.9.5", true},  {"1.2", "1.2.0", false},
        {"1.2", "1.1.9", true},      {"1.2", "1.10.0", false}, {"2", "1.99.99", true},
        {"1.2.0.9", "1.2.0", false}, // a fourth part is ignored
        {"", "1.2.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(c.version, c.app), c.newer) << c.version << " against " << c.app;
}

TEST_F(SessionTest, MaintenanceNoticeEndsTheGameAndWinsOverAnUpdate) {
    // Carries both notices, and the update is a forced one with a far higher version. Even so,
    // only the maintenance alert may open.
    service.reply(kCheck, R"({"result_packet":{"status":0},"maintain_notice":{"notice":"Back at noon"},
        "update_notice":{"notice":"New!","url":"http://store/app","version":"9.0.0","force_upgrade":"1"}})");
    startGame();
    ASSERT_TRUE(waitForAlert());
    const std::vector<Alert> alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "");
    EXPECT_EQ(alerts[0].message, "Back at noon");
    // An alert with a single button has it in the second place and leaves the first empty, so the
    // answer below is button 2.
    EXPECT_EQ(alerts[0].first, "");
    EXPECT_EQ(alerts[0].second, "OK");
    answerAlert(2);
    // The quit status has no value until the game asks to end, so having one is the event to wait
    // for; 0 is a normal exit.
    ASSERT_TRUE(runUntil([&] { return GameApp::quitStatus().has_value(); }, 1));
    EXPECT_EQ(GameApp::quitStatus(), 0);
    // One more second, in which a start sequence that had gone on behind the alert would send its
    // login.
    frames(60);
    EXPECT_EQ(service.count(kLogin), 0u);
}

TEST_F(SessionTest, UpdateNoticeOffersTheStoreAndOnlyAnOptionalOneGoesOnToTheLogin) {
    struct Case {
        const char* name;
        const char* force;
        const char* version;
        int button;         // 0: no alert is shown
        const char* second; // the alert's second button
        bool opensStore;
        bool quits;
        bool logsIn;
    };
    // "Update" opens the store and leaves the game waiting, whether forced or not. The second
    // button quits when the update is forced and goes on to the login when it is optional. In the
    // last row the version equals the application's 1.2.0, so the force flag has no effect and no
    // alert appears.
    const Case cases[] = {
        {"forced, Update", "1", "1.3.0", 1, "Quit", true, false, false},
        {"forced, Quit", "1", "1.3.0", 2, "Quit", false, true, false},
        {"optional, Update", "0", "1.2.1", 1, "Later", true, false, false},
        {"optional, Later", "0", "1.2.1", 2, "Later", false, false, true},
        {"not newer", "1", "1.2.0", 0, "", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a complete start of its own, so the screen of the previous one is thrown
        // away first.
        engine::Director::shared().reset();
        // Without this, the quit status of "forced, Quit" would still be set in the cases after
        // it.
        GameApp::clearQuit();
        // Reading the host's calls also empties the list, so the result is dropped here on
        // purpose. Otherwise the store opened in the first case would be counted again in the
        // second, which expects none.
        hostCalls();
        const size_t loginsBefore = service.count(kLogin);
        service.reply(
            kCheck,
            std::string(R"({"result_packet":{"status":0},"update_notice":{"notice":"A new version",)") +
                R"("url":"http://store.example/app","version":")" + c.version + R"(","force_upgrade":")" +
                c.force + R"("}})");
        startGame();
        if (c.button > 0) {
            ASSERT_TRUE(waitForAlert());
            const std::vector<Alert> alerts = openAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title, "Update");
            EXPECT_EQ(alerts[0].message, "A new version");
            EXPECT_EQ(alerts[0].first, "Update");
            EXPECT_EQ(alerts[0].second, c.second);
            answerAlert(c.button);
        }
        // A login can be waited for, but its absence cannot, so the other cases run for a second
        // and then check that nothing was sent.
        if (c.logsIn)
            ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
        else
            frames(60);
        EXPECT_EQ(service.count(kLogin) - loginsBefore, c.logsIn ? 1u : 0u);
        EXPECT_EQ(GameApp::quitStatus(), c.quits ? std::optional<int>(0) : std::nullopt);
        const std::vector<std::string> calls = hostCalls();
        // The host logs the address together with the force flag, so this also checks that the
        // flag is passed on as the service sent it.
        const std::string open =
            std::string("openURL(http://store.example/app|") + (*c.force == '1' ? "true" : "false") + ")";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), open), c.opensStore ? 1 : 0);
    }
}

TEST_F(SessionTest, SixFailuresOverTheServerCheckAndTheLoginEndInNetworkError) {
    // The failures of both steps add up: 3 checks and 3 logins make the 6 that end the start. The
    // successful check in between does not reset the count, or the login would be tried more often
    // than three times.
    service.failNext(kCheck, 3);
    service.failNext(kLogin, 3);
    startGame();
    ASSERT_TRUE(runUntil([&] { return status() == "Network error.."; }));
    // Three failed checks and the one that passed; three failed logins and no more.
    EXPECT_EQ(service.count(kCheck), 4u);
    EXPECT_EQ(service.count(kLogin), 3u);
    // Two seconds more, to show that the error is final and no retry is still under way.
    frames(120);
    EXPECT_EQ(service.count(kLogin), 3u);
    EXPECT_EQ(service.count(kRewardInfo), 0u);
    EXPECT_EQ(screenClass(), "LoadingScene");
    EXPECT_EQ(status(), "Network error..");
}

TEST_F(SessionTest, ALoginThatFailsAndThenPassesIsRetriedAtOnce) {
    // One failure in each of two steps stays well below the limit of six, so each request is sent
    // exactly twice and the lobby opens.
    service.failNext(kLogin, 1);
    service.failNext(kRewardInfo, 1);
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    EXPECT_EQ(service.count(kLogin), 2u);
    EXPECT_EQ(service.count(kRewardInfo), 2u);
}

TEST_F(SessionTest, GuestLogsInOnceThoughTheSilentSessionRestoreCallsBackToo) {
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    // The lobby is already open, but a second callback could still start another login. These
    // frames give it time to show up in the counts.
    frames(30);
    EXPECT_EQ(service.count(kLogin), 1u);
    EXPECT_EQ(service.count(kRewardInfo), 1u);
    const std::vector<std::string> calls = hostCalls();
    // FBLogin(false) restores a session silently and FBLogin(true) may open the dialog. A guest
    // gets the silent attempt once and must never see the dialog.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FBLogin(false)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FBLogin(true)"), 0);
}

TEST_F(SessionTest, RememberedSocialSessionLogsInWithItsToken) {
    setHostFlag("rememberedSession", true);
    // The space is deliberate: the payload below must carry the token as "tok42", since spaces are
    // removed from the social token as well.
    setHostText("socialToken", "tok 42");
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    frames(30);
    ASSERT_EQ(service.count(kLogin), 1u);
    EXPECT_EQ(service.seen(kLogin)[0].payload,
              "device-0042::DeskTop3000::6.1lts::en::com.kvgames.slots::1.2.0::tok42");
    ASSERT_NE(StaticVars::s_userPacket, nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->facebookId, "fb-77");
    const std::vector<std::string> calls = hostCalls();
    // Both calls are expected here: the silent restore comes first, and once it has found the
    // session the login itself goes through FBLogin(true).
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FBLogin(false)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FBLogin(true)"), 1);
}

TEST_F(SessionTest, SocialPlayerWithoutALinkedIdIsLoggedOutAndInAgain) {
    setHostFlag("rememberedSession", true);
    setHostText("socialToken", "tok42");
    // The handler below holds a reference to this counter, so it has to outlive every login of the
    // test.
    int logins = 0;
    service.on(kLogin, [&logins](const Seen& s) {
        // The first social login finds no linked player.
        const std::string reply = FakeServiceLogin(s);
        // The count goes up with each request: the first gets the reply without a linked id, later
        // ones the standard reply, which carries fb-77.
        return sessiontest::Reply{200, ++logins == 1 ? UnlinkedLogin() : reply};
    });
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    frames(30);
    // Exactly two: the rejected login and the one after the logout. A higher count would mean that
    // the cycle repeats.
    EXPECT_EQ(service.count(kLogin), 2u);
    const std::vector<std::string> calls = hostCalls();
    // The search below starts from this position, so an FBLogin(true) made before the logout
    // cannot satisfy it.
    const auto logout = std::find(calls.begin(), calls.end(), "FBLogout()");
    ASSERT_NE(logout, calls.end());
    // After the logout the login dialog opens again before the second login.
    EXPECT_NE(std::find(logout, calls.end(), "FBLogin(true)"), calls.end());
    for (const Seen& s : service.seen(kLogin))
        EXPECT_TRUE(s.payload.ends_with("::tok42")) << s.payload;
    EXPECT_EQ(StaticVars::s_userPacket->facebookId, "fb-77");
}

// The login reply's lobby record.
std::string lobbyData(int version, const std::string& url, const std::string& checksum) {
    // The numbers are sent as quoted text, the way the service's records carry them, so the client
    // has to convert them.
    return R"("lobby_data":{"lobby_version":")" + std::to_string(version) + R"(","theme_count":"12",)" +
           R"("lobby_image_checksum":")" + checksum + R"(","lobby_image_url":")" + url + R"("})";
}

// Adds a lobby archive to the fake service and a login reply that announces it. The archive is
// held as bytes, so the same content can be served, replaced by something else, and used to work
// out the checksum.
class LobbyArtwork : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        archive = testsupport::makeArchive(
            {{"machine1.png", "lobby art"}, {"machine_comingsoon.png", "soon"}}, tempDir() + "scratch.zip");
        // An empty archive would make the later download checks fail for a misleading reason, so
        // the test stops here.
        ASSERT_FALSE(archive.empty());
        service.serveFile("lobby3.zip", archive);
    }
    void loginWithLobby(int version, const std::string& checksum) {
        const std::string data = lobbyData(version, service.url("/files/lobby3.zip"), checksum);
        // The handler runs long after this function has returned, so it keeps its own copy of the
        // record.
        service.on(kLogin, [data](const Seen& s) {
            return sessiontest::Reply{200, sessiontest::FakeService::loginReply(s, data)};
        });
    }
    // Always the checksum of the intact archive, whatever the service is serving at the moment.
    // That is how a test gets a mismatch: it swaps the served file and leaves the announced
    // checksum alone.
    std::string md5() const { return KvHttpClient::getMD5(archive.data(), archive.size()); }
    std::string dataFile(const std::string& name) const {
        return engine::FileUtils::shared().getWritablePath() + "data/" + name;
    }
    std::string archive;
};

TEST_F(LobbyArtwork, PackagedArchiveForVersionTwoADownloadForANewerOneAndNothingWhenUpToDate) {
    struct Case {
        const char* name;
        int stored;
        int version;
        bool downloads;
        int storedAfter;
        const char* unpacked; // a file of the archive that must be in data/ afterwards, or null
    };
    // The stored version decides what is fetched. From 0 to 2 the application's own machine.zip is
    // enough; version 3 is downloaded, from a fresh install as well as from 2; with 3 already
    // stored nothing is done. The file names tell the sources apart: machine1.png is in the served
    // archive, machine12.png is not.
    const Case cases[] = {
        {"fresh install, version 2", 0, 2, false, 2, "machine12.png"},
        {"fresh install, version 3", 0, 3, true, 3, "machine1.png"},
        {"version 2 stored, version 3", 2, 3, true, 3, "machine1.png"},
        {"up to date", 3, 3, false, 3, nullptr},
    };
    const std::string packaged = engine::FileUtils::shared().fullPathForFilename("machine.zip");
    ASSERT_TRUE(engine::FileUtils::shared().isFileExist(packaged));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Director::shared().reset();
        // Empties data/ first, so a file found there afterwards was unpacked in this case and not
        // left by an earlier one.
        std::filesystem::remove_all(dataFile(""));
        engine::UserDefault::shared().setIntegerForKey(SettingsKeys::kLobbyVersion, c.stored);
        // The service counts over the whole test, so each case compares against its own starting
        // figure.
        const size_t downloadsBefore = service.count("/files/lobby3.zip");
        loginWithLobby(c.version, md5());
        startGame();
        ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
        EXPECT_EQ(service.count("/files/lobby3.zip") - downloadsBefore, c.downloads ? 1u : 0u);
        EXPECT_EQ(storedInt(SettingsKeys::kLobbyVersion), c.storedAfter);
        if (c.unpacked) {
            EXPECT_TRUE(std::filesystem::exists(dataFile(c.unpacked)));
        }
        ASSERT_NE(StaticVars::s_lobbyPacket, nullptr);
        EXPECT_EQ(StaticVars::s_lobbyPacket->lobbyVersion, c.version);
        // The application's own archive stays for the next fresh start.
        EXPECT_TRUE(std::filesystem::exists(packaged));
        // Only the unpacked files may remain in data/, not a copy of the archive.
        EXPECT_FALSE(std::filesystem::exists(dataFile("machine.zip")));
    }
}

TEST_F(LobbyArtwork, FailedDownloadSaysSoStoresNothingAndIsTriedAgainByATap) {
    struct Case {
        const char* name;
        bool exchangeFails; // else the checksum does not match the first time
    };
    // The download can fail in two ways: the request itself fails, or it succeeds with content
    // that does not match the announced checksum. Both must end in the same message and leave the
    // same state.
    for (const Case c : {Case{"exchange", true}, Case{"checksum", false}}) {
        SCOPED_TRACE(c.name);
        engine::Director::shared().reset();
        engine::UserDefault::shared().setIntegerForKey(SettingsKeys::kLobbyVersion, 0);
        std::filesystem::remove_all(dataFile(""));
        const size_t before = service.count("/files/lobby3.zip");
        const size_t rewardChecksBefore = service.count(kRewardInfo);
        if (c.exchangeFails)
            service.failNext("/files/lobby3.zip", 1);
        else
            service.serveFile("lobby3.zip", "not the archive");
        loginWithLobby(3, md5());
        startGame();
        ASSERT_TRUE(
            runUntil([&] { return status() == "Downloading update data failed. Tap to try again."; }));
        // The version is stored only after a successful unpack. Were it stored earlier, the next
        // start would think the artwork up to date and never fetch it.
        EXPECT_EQ(storedInt(SettingsKeys::kLobbyVersion), 0);
        // The start stops at the failed download, so the reward check that follows it must not
        // have been sent.
        EXPECT_EQ(service.count(kRewardInfo), rewardChecksBefore);
        frames(60);
        EXPECT_EQ(service.count("/files/lobby3.zip") - before, 1u); // nothing retries by itself

        // Serves the intact archive again before the tap, so the second try can succeed. After a
        // failed exchange this changes nothing, as the file was never replaced.
        service.serveFile("lobby3.zip", archive);
        tap(480, 320);
        // Read directly after the tap, with no wait: the message has to change at once to show
        // that the tap was taken.
        EXPECT_EQ(status(), "Downloading update data...");
        ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
        // One failed download and one good one, so the tap started exactly one new attempt.
        EXPECT_EQ(service.count("/files/lobby3.zip") - before, 2u);
        EXPECT_EQ(storedInt(SettingsKeys::kLobbyVersion), 3);
        EXPECT_TRUE(std::filesystem::exists(dataFile("machine1.png")));
    }
}

TEST_F(SessionTest, RewardOfferClaimedWithAllowOrSkippedWithLater) {
    struct Case {
        const char* name;
        const char* offer; // the reward_packet member of the reward-info reply
        int button;        // 0: no alert
        bool claimFails;
        bool claims;
        int coins;
    };
    // Each login starts the player at 1000 coins, and a successful claim adds 500. "Later" sends
    // no claim at all, while a failed claim is sent once, not repeated, and leaves 1000. An offer
    // needs both the flag and a description: with either missing, the lobby opens without an
    // alert.
    const Case cases[] = {
        {"Allow", R"({"has_reward":"1","description":"500 coins for you"})", 1, false, true, 1500},
        {"Later", R"({"has_reward":"1","description":"500 coins for you"})", 2, false, false, 1000},
        // A claim that fails still opens the lobby, without the reward.
        {"Allow, claim fails", R"({"has_reward":"1","description":"500 coins for you"})", 1, true, true,
         1000},
        {"nothing pending", R"({"has_reward":"0","description":"none"})", 0, false, false, 1000},
        {"no description", R"({"has_reward":"1"})", 0, false, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Director::shared().reset();
        const size_t claimsBefore = service.count(kSetReward);
        // The offer is a complete object, so the brace added at the end closes the reply around
        // it.
        service.reply(kRewardInfo,
                      std::string(R"({"result_packet":{"status":0},"reward_packet":)") + c.offer + "}");
        if (c.claimFails)
            service.failNext(kSetReward, 1);
        startGame();
        if (c.button) {
            ASSERT_TRUE(waitForAlert());
            const std::vector<Alert> alerts = openAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title, "Reward");
            EXPECT_EQ(alerts[0].message, "500 coins for you");
            EXPECT_EQ(alerts[0].first, "Allow");
            EXPECT_EQ(alerts[0].second, "Later");
            // The start waits for the answer: the lobby must not open behind the alert.
            EXPECT_EQ(screenClass(), "LoadingScene");
            answerAlert(c.button);
        }
        ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
        EXPECT_EQ(service.count(kSetReward) - claimsBefore, c.claims ? 1u : 0u);
        if (c.claims) {
            // Earlier cases may have claimed too, so only the latest request is looked at. It
            // begins with the id of the player who gets the reward.
            EXPECT_EQ(service.seen(kSetReward).back().payload, "77::1::1.2.0::en::com.kvgames.slots");
        }
        EXPECT_EQ(StaticVars::s_userPacket->coins, c.coins);
    }
}

} // namespace
