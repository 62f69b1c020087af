/*
 * Checks that the lobby's periodic sync carries the service's message count, bonus timer, sale
 * timer and jackpots into the shared user and theme packets and onto the screen. The first suite
 * stages replies on the fake service, which makes odd and broken answers possible; the second logs
 * in to the reference service and changes its state through the admin interface. In both, a test
 * advances lobby time in steps of a second while the HTTP exchange runs in real time, so it has to
 * wait for the exchange to end and then run a frame before looking at the lobby.
 */
#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/StaticVars.h"
#include "engine/LabelBMFont.h"
#include "ui/GalleryView.h"

#include <chrono>
#include <thread>

namespace {

using namespace lobbytest;

constexpr const char* kSync = "/slot/user/syncLobbyData";

class Sync : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        useFakeService();
    }
    // Runs the lobby's clock until the next sync has been answered.
    void nextSync() {
        // The count is taken first, so that a sync answered earlier in the same test does not end
        // the wait at once.
        const size_t before = service.count(kSync);
        ASSERT_TRUE(runUntilDt([&] { return service.count(kSync) > before; }, 40, 1.0f));
        frames(10); // the reply is handled
        // The service has counted the request before the client is done with the answer, so the
        // exchange must end too, and one more frame lets the main thread act on it.
        ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
        frame();
    }
    // The jackpot text shown on a machine, or an empty string when the machine or its label is not
    // there, so that a missing label fails the comparison instead of crashing the test.
    std::string pot(int machine) {
        ThemeSprite* t = item(machine);
        auto* label = t ? dynamic_cast<KvNumberSprite*>(t->getChildByTag(kTagJackpotLabel)) : nullptr;
        return label ? label->getString() : "";
    }
};

TEST_F(Sync, EveryThirtySecondsTheBadgeTimersAndJackpotsFollowTheService) {
    // Known starting values: no badge and no sale, and a bonus time far above the 300 that the
    // reply brings, so that the later checks can only pass through the sync.
    StaticVars::s_userPacket->msgCount = 0;
    StaticVars::s_userPacket->dailyEvent = 0;
    StaticVars::s_userPacket->bonusDate = 5000;
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_FALSE(lobby()->messageBadge);
    // Ids and amounts come both as texts and as numbers. Machine 12 is listed twice and the later
    // entry wins, with an amount that does not fit in 32 bits.
    service.reply(
        kSync, R"({"result_packet":{"status":0,"message":""},"message_count":"12","bonus_date":"300",)"
               R"("daily_event":"50","jackpot_packet":[{"theme_id":"7","theme_jackpot_reward":"5000000"},)"
               R"({"theme_id":12,"theme_jackpot_reward":"1"},{"theme_id":"99","theme_jackpot_reward":"7"},)"
               R"({"theme_id":"12","theme_jackpot_reward":"8000000000"}]})");
    nextSync();
    EXPECT_EQ(service.seen(kSync).back().body, "user_id=" + std::to_string(StaticVars::s_userPacket->userId));
    EXPECT_EQ(service.seen(kSync).back().method, "POST");
    EXPECT_EQ(StaticVars::s_userPacket->msgCount, 12);
    ASSERT_TRUE(lobby()->messageBadge);
    EXPECT_EQ(lobby()->messageCountLabel->getString(), "12");
    EXPECT_EQ(framed(lobby()->socialButton.get(), "socialmsg_bg2.png").size(), 1u);
    // The timer goes on counting down while nextSync runs its frames, so the check accepts a
    // little less than 300.
    EXPECT_LE(StaticVars::s_userPacket->bonusDate, 300);
    EXPECT_GT(StaticVars::s_userPacket->bonusDate, 280);
    EXPECT_EQ(pot(7), "$5,000,000");
    EXPECT_EQ(pot(12), "$8,000,000,000");
    // The packets are indexed from zero, so machine 12 is at 11.
    EXPECT_EQ(StaticVars::s_themePacket[11]->jackpotCoin, 8000000000LL);
    // The new sale brings its button on the next tick.
    frame(1.0f);
    EXPECT_NE(lobby()->contentNode->getChildByTag(kTagSaleButton), nullptr);

    // No messages, or a reply that is not OK, change nothing.
    for (const char* reply :
         {R"({"result_packet":{"status":0},"message_count":"0","bonus_date":"0","daily_event":"-4"})",
          R"({"result_packet":{"status":3},"message_count":"2","bonus_date":"9"})",
          R"({"result_packet":{"status":"0"},"message_count":"2"})", "not json", ""}) {
        // The first reply is OK but has no messages, and even its bonus date and sale time are
        // left unused. In the third the status is the text "0", which does not count as OK.
        service.reply(kSync, reply);
        const float bonusDate = StaticVars::s_userPacket->bonusDate;
        nextSync();
        EXPECT_EQ(StaticVars::s_userPacket->msgCount, 12) << reply;
        EXPECT_EQ(lobby()->messageCountLabel->getString(), "12") << reply;
        EXPECT_LT(StaticVars::s_userPacket->bonusDate, bonusDate) << "only counted down: " << reply;
        EXPECT_EQ(pot(7), "$5,000,000") << reply;
    }
}

} // namespace

namespace {

using namespace lobbytest;

using SyncFromTheService = LobbyTest;

// Both changes are made after the lobby is up, so the badge and the sale button can come only from
// a sync and not from the login.
TEST_F(SyncFromTheService, ANewMessageAndASaleStartedMeanwhileReachTheLobby) {
    ASSERT_TRUE(login("tok-ava-7c1e4f"));
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_FALSE(lobby()->messageBadge);
    EXPECT_EQ(lobby()->contentNode->getChildByTag(kTagSaleButton), nullptr);

    std::string error;
    ASSERT_TRUE(server.admin().inbox(kPlayer, "coin", 500, "", &error)) << error;
    ASSERT_TRUE(server.admin().event(true, 3600, &error)) << error;
    // Thirty seconds of lobby time, each answered in its second.
    for (int i = 0; i < 31; ++i) {
        frame(1.0f);
        // Lobby time must not run ahead of the network: each frame waits for its exchange, up to
        // 5000 sleeps of a millisecond, before the next second passes.
        for (int wait = 0; wait < 5000 && KvHttpTransport::runningExchanges() > 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame(1.0f);
    ASSERT_TRUE(lobby()->messageBadge) << "the sync brought the message count";
    EXPECT_EQ(lobby()->messageCountLabel->getString(), "1");
    // The sale was started with 3600, and the margin leaves room for the seconds that have run
    // since.
    EXPECT_GT(StaticVars::s_userPacket->dailyEvent, 3000);
    EXPECT_NE(lobby()->contentNode->getChildByTag(kTagSaleButton), nullptr) << "the sale's button came";
}

} // namespace
