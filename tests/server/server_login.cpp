// Logins through the game's own client: guests by device id, social accounts by access token, and
// what the login reply tells the game.

#include "ServerTest.h"

#include "core/StaticVars.h"
#include "server/router/Reply.h"

namespace servertest {
namespace {

class Login : public ServerTest {};

// The device id is all that login passes here, so it alone has to lead the second call back to the
// first account. The values checked on the first reply are the starting state of a new guest.
TEST_F(Login, AGuestIsCreatedAtItsFirstLoginAndFoundAgainAtTheNext) {
    engine::RefPtr<UserPacket> first = login("device-a");
    ASSERT_TRUE(first);
    EXPECT_GT(first->userId, 0);
    EXPECT_EQ(first->level, 1);
    EXPECT_EQ(first->coins, 20000);
    EXPECT_EQ(first->gems, 10);
    EXPECT_EQ(first->facebookId, "");
    EXPECT_EQ(first->userCode.size(), 9u);
    EXPECT_EQ(first->checkCode.size(), 16u);
    // The two checks give the level a range that is not empty and put the new account at or above
    // its lower end; the upper end is not compared with exp.
    EXPECT_LT(first->minExp, first->maxExp);
    EXPECT_GE(first->exp, first->minExp);
    // Comparing whole vectors fixes the length as well: eleven zeros would fail just as a nonzero
    // entry does.
    EXPECT_EQ(first->freeSpins, std::vector<int>(12, 0));
    EXPECT_LE(first->bonusDate, 0.0f) << "a new player collects the first bonus at once";

    engine::RefPtr<UserPacket> again = login("device-a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userId, first->userId);
    EXPECT_NE(again->checkCode, first->checkCode) << "every login issues a new check code";

    engine::RefPtr<UserPacket> other = login("device-b");
    ASSERT_TRUE(other);
    EXPECT_NE(other->userId, first->userId);
}

TEST_F(Login, TheReplyDescribesTheLobbyTheMachinesAndTheBetTables) {
    engine::RefPtr<ResponsePacket> p = request(kRequestLoginUser, loginPayload("device-c"));
    ASSERT_TRUE(ok(p));
    ASSERT_TRUE(p->lobby);
    EXPECT_EQ(p->lobby->lobbyVersion, 2) << "the lobby archive that ships with the game";
    EXPECT_EQ(p->lobby->themeCount, 12);
    // The checksum comes from the running service's own file context, so a changed archive needs
    // no new constant here, while the version above is written out and does.
    EXPECT_EQ(p->lobby->lobbyImageChecksum, *service.service().context().files.archiveMd5("machine.zip"));
    EXPECT_EQ(p->lobby->lobbyImageUrl, service.baseUrl() + "/static/downloads/machine.zip");
    EXPECT_TRUE(p->freeCoinVisible);
    ASSERT_EQ(p->themes.size(), 12u);
    // The list counts from 0 and follows the theme numbers, so index 6 is the machine whose
    // archive is theme7.zip.
    const ThemePacket& sphinx = *p->themes[6];
    EXPECT_EQ(sphinx.themeType, 3);
    EXPECT_EQ(sphinx.fixedCost, 500);
    EXPECT_EQ(sphinx.jackpotCoin, 500000);
    EXPECT_EQ(sphinx.themeVersion, 1);
    EXPECT_EQ(sphinx.themeUrl, service.baseUrl() + "/static/downloads/theme7.zip");
    EXPECT_EQ(sphinx.jackpotLastPrize, "none yet");
    EXPECT_EQ(sphinx.themePayout.size(), 13u);
    // This is the last entry of the tenth of thirteen rows; 1000000000 still fits a signed 32-bit
    // int, whose limit is 2147483647.
    EXPECT_EQ(sphinx.themePayout[9].back(), 1000000000);
    EXPECT_EQ(sphinx.bonusGamePosition->itemPositions.size(), 18u);
    // The bet tables are read from the client's statics instead of the packet. Calling front() on
    // an empty container is undefined, so both emptiness checks are ASSERTs that end the test
    // first.
    ASSERT_FALSE(StaticVars::s_maxBetInfo.empty());
    EXPECT_EQ(StaticVars::s_maxBetInfo.front(), (BetInfoPacket{1, 2}));
    ASSERT_FALSE(StaticVars::s_limitLineInfo.empty());
    EXPECT_EQ(StaticVars::s_limitLineInfo.front(), (BetInfoPacket{1, 10}));
}

// The order of the logins matters: device-d needs its guest account before the token arrives
// there, because the social login is compared with that guest's userId.
TEST_F(Login, ASocialTokenLinksTheDevicesGuestAccount) {
    engine::RefPtr<UserPacket> guest = login("device-d");
    ASSERT_TRUE(guest);
    engine::RefPtr<UserPacket> social = login("device-d", "tok-ava-7c1e4f");
    ASSERT_TRUE(social);
    EXPECT_EQ(social->userId, guest->userId) << "the guest account becomes the player's";
    EXPECT_EQ(social->facebookId, "100000000000001");
    EXPECT_EQ(social->facebookName, "Ava Hart");
    EXPECT_EQ(social->facebookPic, service.baseUrl() + "/static/pictures/social_100000000000001.png");
    httplib::Client pictures("127.0.0.1", service.port());
    // Get takes a path, so the base URL is cut off and /static/pictures/social_100000000000001.png
    // remains.
    auto picture = pictures.Get(social->facebookPic.substr(service.baseUrl().size()).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    // A PNG file starts with one non-text byte, and the letters follow at offsets 1 to 3.
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");

    engine::RefPtr<UserPacket> elsewhere = login("device-e", "tok-ava-7c1e4f");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->userId, guest->userId) << "the same player on another device";
    // The first player has just used device-e, so a different userId here shows that the token
    // decides over the device.
    engine::RefPtr<UserPacket> secondPlayer = login("device-e", "tok-ben-2d9a60");
    ASSERT_TRUE(secondPlayer);
    EXPECT_NE(secondPlayer->userId, guest->userId);
    EXPECT_EQ(secondPlayer->facebookId, "100000000000002");
}

TEST_F(Login, AnUnknownTokenOrAnEmptyDeviceIsRefusedAndCreatesNothing) {
    // The social network's players have their accounts from the start; nothing may follow them.
    auto accounts = [this] {
        // Counts accounts by asking for user ids 1, 2, 3 and so on until one is not found. With
        // three accounts, id 4 fails and n is 3. This works only while ids run from 1 without a
        // gap.
        int n = 0;
        std::string json;
        std::string error;
        while (service.admin().show(std::to_string(n + 1), &json, &error))
            ++n;
        return n;
    };
    const int before = accounts();
    EXPECT_EQ(status(request(kRequestLoginUser, loginPayload("device-f", "tok-nobody"))),
              slotserver::kStatusUnknownToken);
    EXPECT_EQ(status(request(kRequestLoginUser, loginPayload(""))), slotserver::kStatusBadFields);
    std::string json;
    std::string error;
    // show finds an account by device id as well as by user id. This lookup catches one tied to
    // device-f, and the count below catches one created under another key.
    EXPECT_FALSE(service.admin().show("device-f", &json, &error));
    EXPECT_EQ(accounts(), before) << "no account was created at all";
}

TEST_F(Login, TheServerCheckCarriesTheNoticesTheControlsSet) {
    // Parses the raw reply because the test has to tell an absent notice from an empty one, and
    // HasMember answers that.
    auto check = [this] {
        engine::RefPtr<ResponsePacket> p =
            request(kRequestCheckMaintainanceData, std::string("lang=en&bundle_id=") + kBundle);
        EXPECT_TRUE(ok(p));
        rapidjson::Document doc;
        if (p)
            doc.Parse(p->rawJson.data());
        return doc;
    };
    rapidjson::Document plain = check();
    EXPECT_FALSE(plain.HasMember("maintain_notice"));
    EXPECT_FALSE(plain.HasMember("update_notice"));

    std::string error;
    ASSERT_TRUE(service.admin().maintenance("Back at noon", &error)) << error;
    ASSERT_TRUE(service.admin().update("1.3.0", "http://store/app", true, &error)) << error;
    rapidjson::Document noticed = check();
    ASSERT_TRUE(noticed.HasMember("maintain_notice"));
    EXPECT_STREQ(noticed["maintain_notice"]["notice"].GetString(), "Back at noon");
    ASSERT_TRUE(noticed.HasMember("update_notice"));
    EXPECT_STREQ(noticed["update_notice"]["version"].GetString(), "1.3.0");
    EXPECT_STREQ(noticed["update_notice"]["url"].GetString(), "http://store/app");
    // The flag goes in as the bool true and reaches the game as the text "1".
    EXPECT_STREQ(noticed["update_notice"]["force_upgrade"].GetString(), "1");

    // Passing std::nullopt withdraws a notice, and the member then has to disappear from the reply
    // instead of staying with empty text.
    ASSERT_TRUE(service.admin().maintenance(std::nullopt, &error));
    ASSERT_TRUE(service.admin().update(std::nullopt, "", false, &error));
    EXPECT_FALSE(check().HasMember("maintain_notice"));
}

} // namespace
} // namespace servertest
