// The start sequence in process against the reference service, staged with its test controls.

#include "ServiceFixture.h"
#include "SessionFixture.h"

#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "scenes/CommonLayer.h"

#include <filesystem>

namespace {

using sessiontest::Alert;

// The test host's device id, which the service's controls take as the player's name.
constexpr const char* kPlayer = "device-0042";

// Each test gets its own reference service, held in `server`, and a game configured to talk to it.
// A test stages the service through server.admin() before startGame(), lets the game run its start
// sequence, then compares what the game holds in StaticVars and on disk with what the service
// reports through account().
class ReferenceService : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Constructing the member has already tried to launch the service, so only the outcome is
        // checked here. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(server.started()) << server.error();
        std::string error;
        ASSERT_TRUE(server.useAsGameConfig(&error)) << error;
    }
    bool reachLobby() {
        return runUntil([&] { return screenClass() == "MainScene"; });
    }
    // A member of the player's account as the service keeps it.
    std::string account(const std::string& key) {
        // Asks the service anew on each call, so values read before and after a step can be
        // compared. The reply is searched as text: only a member written as "key":"value" is
        // found, and the first match counts. A miss gives an empty string, on which std::stoll
        // throws.
        std::string json, error;
        if (!server.admin().show(kPlayer, &json, &error))
            return "";
        const std::string quoted = "\"" + key + "\":\"";
        const size_t at = json.find(quoted);
        if (at == std::string::npos)
            return "";
        // In {"coins":"2500"} the match is at 1 and nine characters long, so the value starts at
        // 10; its closing quote is at 14, and 14 - 1 - 9 = 4 characters are returned.
        return json.substr(at + quoted.size(), json.find('"', at + quoted.size()) - at - quoted.size());
    }
    std::string dataFile(const std::string& name) const {
        return engine::FileUtils::shared().getWritablePath() + "data/" + name;
    }
    testsupport::TestService server;
};

TEST_F(ReferenceService, FreshStartKeepsTheLoginsRecordsAndClaimsTheStartUpReward) {
    std::string error;
    ASSERT_TRUE(server.admin().reward(std::string("A welcome gift"), 2500, &error)) << error;
    startGame();
    ASSERT_TRUE(waitForAlert());
    const std::vector<Alert> alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Reward");
    EXPECT_EQ(alerts[0].message, "A welcome gift");
    // Read while the alert is still unanswered, so the 2500 coins checked below can only come from
    // answering it.
    const long long before = std::stoll(account("coins"));
    answerAlert(1);
    ASSERT_TRUE(reachLobby());

    EXPECT_EQ(std::stoll(account("coins")), before + 2500);
    ASSERT_NE(StaticVars::s_userPacket, nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->coins, before + 2500);
    EXPECT_EQ(std::to_string(StaticVars::s_userPacket->userId), account("user_id"));
    EXPECT_EQ(StaticVars::s_themePacket.size(), 12u);
    ASSERT_NE(StaticVars::s_lobbyPacket, nullptr);
    // The service's lobby is the packaged one: unpacked, nothing downloaded.
    EXPECT_EQ(StaticVars::s_lobbyPacket->lobbyVersion, 2);
    EXPECT_EQ(storedInt(SettingsKeys::kLobbyVersion), 2);
    EXPECT_TRUE(std::filesystem::exists(dataFile("machine12.png")));
    EXPECT_FALSE(StaticVars::s_maxBetInfo.empty());
    EXPECT_FALSE(StaticVars::s_limitLineInfo.empty());
}

TEST_F(ReferenceService, NewerLobbyIsDownloadedWithTheServicesChecksum) {
    std::string error;
    ASSERT_TRUE(server.admin().lobbyVersion(3, &error)) << error;
    startGame();
    // Waiting for this text first proves that the download ran; reaching the lobby alone would
    // not.
    ASSERT_TRUE(runUntil([&] { return status() == "Downloading update data..."; }));
    ASSERT_TRUE(reachLobby());
    EXPECT_EQ(storedInt(SettingsKeys::kLobbyVersion), 3);
    EXPECT_TRUE(std::filesystem::exists(dataFile("machine1.png")));
    EXPECT_FALSE(std::filesystem::exists(dataFile("machine.zip"))); // unpacked, then deleted
}

TEST_F(ReferenceService, RunningSaleBringsItsPictureAndPopupHalfASecondAfterTheLobby) {
    std::string error;
    ASSERT_TRUE(server.admin().event(true, 3600, &error)) << error;
    startGame();
    ASSERT_TRUE(reachLobby());
    // The login brought the sale and its picture.
    ASSERT_NE(StaticVars::s_eventPacket, nullptr);
    const std::string picture = cachedImagePath(StaticVars::s_eventPacket->picture);
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(std::filesystem::exists(picture));
    // Absent now and present within the limit below: together they show that the popup follows the
    // lobby instead of arriving with it.
    EXPECT_EQ(screen()->getChildByTag(90000), nullptr);
    ASSERT_TRUE(runUntil([&] { return screen()->getChildByTag(90000) != nullptr; }, 3));
    shot("sale");
}

TEST_F(ReferenceService, FailedServerChecksAreRetriedWithTheSharedCounter) {
    std::string error;
    ASSERT_TRUE(server.admin().fail("/notice/checkMaintainanceData", 2, 500, &error)) << error;
    ASSERT_TRUE(server.admin().fail("/notice/getRewardInfo", 3, 500, &error)) << error;
    startGame();
    ASSERT_TRUE(reachLobby()); // five failures: the fifth retry still passed

    engine::Director::shared().reset();
    ASSERT_TRUE(server.admin().fail("/notice/checkMaintainanceData", 3, 500, &error)) << error;
    // This makes 3 + 3 = 6 failures against 2 + 3 = 5 in the first start. Neither check fails more
    // than three times by itself, so only a counter shared by both can tell the two starts apart.
    ASSERT_TRUE(server.admin().fail("/notice/getRewardInfo", 3, 500, &error)) << error;
    startGame();
    ASSERT_TRUE(runUntil([&] { return status() == "Network error.."; }));
}

} // namespace
