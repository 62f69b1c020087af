// The session state keeps copies of its own: replacing a record stores an independent copy and
// releases the record held before.

#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "protocol/HttpUtil.h"

#include <gtest/gtest.h>

namespace {

using engine::RefPtr;
using engine::WeakRef;

// The session state is static and outlives a test, so it is reset on both sides: no test inherits
// records or leaves any behind.
class SessionState : public ::testing::Test {
protected:
    void SetUp() override { StaticVars::reset(); }
    void TearDown() override { StaticVars::reset(); }
};

// For each record member: the stored record is a copy, the old one is released, storing the stored
// record again is safe, and null clears the member.
template <class T>
void checkReplacement(RefPtr<T>& slot, void (*set)(const T*), void (*change)(T&), bool (*changed)(const T&)) {
    // slot refers to the static member itself and so shows the result of each set call. change
    // writes a recognisable value and changed looks for it.
    auto first = engine::makeRef(new T);
    set(first.get());
    // Stops here if nothing was stored, because the checks below dereference the slot.
    ASSERT_TRUE(slot);
    EXPECT_NE(slot.get(), first.get()) << "the stored record must be a copy";
    change(*first);
    EXPECT_FALSE(changed(*slot)) << "changing the reply's record must not reach the stored one";

    // A weak reference does not keep the record alive, so expired() tells whether the last owner
    // has let go of it.
    WeakRef<T> old(slot.get());
    auto second = engine::makeRef(new T);
    change(*second);
    set(second.get());
    EXPECT_TRUE(old.expired()) << "the old stored record must be released";
    EXPECT_TRUE(changed(*slot));
    // Dropping the source leaves the stored record as the only one, and it must keep its value.
    second = nullptr;
    EXPECT_TRUE(changed(*slot));

    // The setter is handed the record that the slot itself owns, so it must copy before it
    // releases the old one. The old object expires even here, because a fresh copy takes its
    // place.
    WeakRef<T> current(slot.get());
    set(slot.get());
    EXPECT_TRUE(current.expired());
    ASSERT_TRUE(slot);
    EXPECT_TRUE(changed(*slot));

    WeakRef<T> last(slot.get());
    set(nullptr);
    EXPECT_FALSE(slot);
    EXPECT_TRUE(last.expired());
}

TEST_F(SessionState, ReplacingARecordStoresAnIndependentCopyAndReleasesTheOld) {
    // The record type is spelled out because lambdas turn into function pointers only once T is
    // known; it could not be deduced from them.
    checkReplacement<UserPacket>(
        StaticVars::s_userPacket, &StaticVars::setUserPacket,
        [](UserPacket& u) {
            u.coins = 777;
            // A container is changed along with the plain number, so the copy is checked for both
            // kinds of member.
            u.freeSpins = {3};
        },
        [](const UserPacket& u) { return u.coins == 777 && u.freeSpins == std::vector<int>{3}; });
    checkReplacement<LobbyPacket>(
        StaticVars::s_lobbyPacket, &StaticVars::setLobbyPacket, [](LobbyPacket& l) { l.lobbyVersion = 9; },
        [](const LobbyPacket& l) { return l.lobbyVersion == 9; });
    checkReplacement<PromotionPacket>(
        StaticVars::s_promotionPacket, &StaticVars::setPromotionPacket,
        [](PromotionPacket& p) { p.openProbability = 40; },
        [](const PromotionPacket& p) { return p.openProbability == 40; });
    checkReplacement<EventPacket>(
        StaticVars::s_eventPacket, &StaticVars::setEventPacket, [](EventPacket& e) { e.productIds = {"p"}; },
        [](const EventPacket& e) { return e.productIds == std::vector<std::string>{"p"}; });
}

TEST_F(SessionState, TheMachineListIsReplacedAsAWhole) {
    // The second machine has type 3 but position 2, which tells a lookup by position from one by
    // type. It alone carries payouts and a bonus position with one fail icon.
    auto login = HttpUtil::getLoginUserPacket(R"({"theme_packet": [{"theme_type": "1"}, {"theme_type": "3",
        "theme_payout": [[1, 2]], "bonus_game_position": {"fail_icon": [{"x": 1, "y": 2}]}}]})");
    ASSERT_TRUE(login);
    StaticVars::setThemePackets(login->themes);
    ASSERT_EQ(StaticVars::s_themePacket.size(), 2u);
    std::vector<WeakRef<ThemePacket>> old;
    for (size_t i = 0; i < 2; ++i) {
        // The copy has to be deep: neither the machine nor its bonus layout may be the reply's
        // object. Two null layouts would fail the second check, so a layout is required even for
        // the first machine, whose JSON has none.
        EXPECT_NE(StaticVars::s_themePacket[i].get(), login->themes[i].get());
        EXPECT_NE(StaticVars::s_themePacket[i]->bonusGamePosition.get(),
                  login->themes[i]->bonusGamePosition.get());
        EXPECT_EQ(StaticVars::s_themePacket[i]->fields(), login->themes[i]->fields());
        // Weak references to the stored copies, kept to show further down that the next list
        // releases them.
        old.emplace_back(StaticVars::s_themePacket[i].get());
    }
    // Machine n is entry n - 1.
    EXPECT_EQ(StaticVars::themeForMachine(1)->themeType, 1);
    EXPECT_EQ(StaticVars::themeForMachine(2)->themeType, 3);
    // Numbers on either side of the range 1 to 2 give null and not a neighbouring entry.
    EXPECT_EQ(StaticVars::themeForMachine(0), nullptr);
    EXPECT_EQ(StaticVars::themeForMachine(3), nullptr);

    // The reply goes; the stored machines are unaffected, down to the bonus layout.
    login->themes[1]->bonusGamePosition->failIcons.clear();
    login = nullptr;
    EXPECT_EQ(StaticVars::themeForMachine(2)->themePayout, (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_EQ(StaticVars::themeForMachine(2)->bonusGamePosition->failIcons.size(), 1u);

    // A later login with fewer machines: every old entry released, the new ones in order.
    auto next = HttpUtil::getLoginUserPacket(R"({"theme_packet": [{"theme_type": "5"}]})");
    ASSERT_TRUE(next);
    StaticVars::setThemePackets(next->themes);
    for (const auto& w : old)
        EXPECT_TRUE(w.expired());
    ASSERT_EQ(StaticVars::s_themePacket.size(), 1u);
    EXPECT_EQ(StaticVars::themeForMachine(1)->themeType, 5);

    // Storing the stored list again keeps its content.
    StaticVars::setThemePackets(StaticVars::s_themePacket);
    // The list passed in was the stored one, so its entries had to be copied before the old ones
    // were let go.
    ASSERT_EQ(StaticVars::s_themePacket.size(), 1u);
    EXPECT_EQ(StaticVars::themeForMachine(1)->themeType, 5);
}

TEST_F(SessionState, ResetEmptiesEverything) {
    auto user = engine::makeRef(new UserPacket);
    StaticVars::setUserPacket(user.get());
    // Shows after the reset that the record was released, not merely unlinked from the member.
    WeakRef<UserPacket> stored(StaticVars::s_userPacket.get());
    StaticVars::setThemePackets({engine::makeRef(new ThemePacket)});
    // These values differ from the ones expected after the reset, so a member that the reset
    // forgot would show.
    StaticVars::s_maxBetInfo = {{1, 2}};
    StaticVars::s_limitLineInfo = {{1, 9}};
    StaticVars::s_freeCoinVisible = StaticVars::s_isMusicOn = StaticVars::s_isSoundOn = true;
    StaticVars::s_isNotificationOn = true;

    StaticVars::reset();
    EXPECT_TRUE(stored.expired());
    EXPECT_FALSE(StaticVars::s_userPacket || StaticVars::s_lobbyPacket || StaticVars::s_promotionPacket ||
                 StaticVars::s_eventPacket);
    EXPECT_TRUE(StaticVars::s_themePacket.empty());
    EXPECT_TRUE(StaticVars::s_maxBetInfo.empty());
    EXPECT_TRUE(StaticVars::s_limitLineInfo.empty());
    EXPECT_FALSE(StaticVars::s_freeCoinVisible || StaticVars::s_isMusicOn || StaticVars::s_isSoundOn ||
                 StaticVars::s_isNotificationOn);
}

TEST(SettingsKeys, TheLastBetKeyCarriesTheMachineNumber) {
    // The number is appended without padding, as the one-digit and two-digit cases show.
    EXPECT_EQ(SettingsKeys::lastBetKey(1), "last_bet_1");
    EXPECT_EQ(SettingsKeys::lastBetKey(23), "last_bet_23");
}

} // namespace
