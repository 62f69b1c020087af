// The periodic bonus and the wheel through the game's own client: credited only when due, five
// ordinary collections, then one prize of the wheel's table, then the cycle starts again.

#include "ServerTest.h"

#include "server/router/Reply.h"

namespace servertest {
namespace {

// Plays the periodic bonus through the game's client while the test moves the service's clock by
// hand. The client names the amount it claims, and the service checks it against the time passed
// and the place in the cycle. The tests therefore depend on order: each accepted claim restarts a
// 600-second wait, and the fifth makes the next one the wheel's.
class PeriodicBonus : public ServerTest {
protected:
    engine::RefPtr<ResponsePacket> collect(int userId, int coins) {
        return request(kRequestResetBonusTime, std::to_string(userId) + "::" + std::to_string(coins));
    }
};

TEST_F(PeriodicBonus, FiveCollectionsThenTheWheelThenTheCycleAgain) {
    engine::RefPtr<UserPacket> player = login("collector");
    ASSERT_TRUE(player);
    int coins = player->coins;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        engine::RefPtr<ResponsePacket> p = collect(player->userId, 200);
        ASSERT_TRUE(ok(p)) << p->result->message;
        coins += 200;
        EXPECT_EQ(p->user->coins, coins);
        EXPECT_EQ(p->user->collectCount, n);
        EXPECT_EQ(p->user->bonusDate, 600.0f);
        EXPECT_EQ(status(collect(player->userId, 200)), slotserver::kStatusNotDue);
        // 599 and then 1 second pin the limit: refused one second early, due at exactly 600. The
        // last round leaves the clock there, so the sixth claim is due at once.
        service.clock().advance(599);
        EXPECT_EQ(status(collect(player->userId, 200)), slotserver::kStatusNotDue);
        service.clock().advance(1);
    }
    // The sixth is the wheel's: only one of its prizes.
    EXPECT_EQ(status(collect(player->userId, 250)), slotserver::kStatusClaimRefused);
    EXPECT_EQ(status(collect(player->userId, 5000)), slotserver::kStatusClaimRefused);
    engine::RefPtr<ResponsePacket> wheel = collect(player->userId, 3000);
    ASSERT_TRUE(ok(wheel));
    // The two refused claims neither added coins nor used up the turn at the wheel.
    EXPECT_EQ(wheel->user->coins, coins + 3000);
    EXPECT_EQ(wheel->user->collectCount, 0);
    EXPECT_EQ(wheel->user->bonusDate, 600.0f);

    service.clock().advance(600);
    EXPECT_EQ(status(collect(player->userId, 3000)), slotserver::kStatusClaimRefused)
        << "outside the wheel only the ordinary amount";
    engine::RefPtr<ResponsePacket> next = collect(player->userId, 200);
    ASSERT_TRUE(ok(next));
    EXPECT_EQ(next->user->collectCount, 1);
    EXPECT_EQ(status(collect(999, 200)), slotserver::kStatusUnknownUser);
}

TEST_F(PeriodicBonus, TheTimerIsTheSecondsLeftAtEachReply) {
    engine::RefPtr<UserPacket> player = login("waiter");
    ASSERT_TRUE(player);
    ASSERT_TRUE(ok(collect(player->userId, 200)));
    service.clock().advance(250);
    engine::RefPtr<UserPacket> later = login("waiter");
    ASSERT_TRUE(later);
    // 600 seconds less the 250 that passed.
    EXPECT_EQ(later->bonusDate, 350.0f);
    std::string error;
    ASSERT_TRUE(service.admin().set("waiter", "daily_event", 90, &error)) << error;
    EXPECT_EQ(account("waiter")->dailyEvent, 90.0f);
    ASSERT_TRUE(service.admin().event(true, 3600, &error)) << error;
    // Two ends compete, the account's own 90 seconds and the general event's 3600, and the later
    // one counts.
    EXPECT_EQ(account("waiter")->dailyEvent, 3600.0f) << "the running event lasts longer";
}

} // namespace
} // namespace servertest
