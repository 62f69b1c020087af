// Spins and the results the device computes, through the game's own client: a queued outcome paid
// by the pay table, refusals that change nothing, scatters and free spins, bonus games and their
// claims, the double-up and the progressive jackpot.

#include "ServerTest.h"

#include "protocol/Payloads.h"
#include "server/router/Reply.h"

namespace servertest {
namespace {

using Grid15 = std::array<int, 15>; // reel by reel, top row first

// Only line 1 (the middle row) pays: five 9s; nothing else lines up.
constexpr Grid15 kFiveNinesOnLineOne = {1, 9, 6, 2, 9, 7, 3, 9, 8, 4, 9, 1, 5, 9, 2};
// Nothing pays on any line.
constexpr Grid15 kNoWin = {1, 6, 3, 2, 7, 4, 3, 8, 5, 4, 1, 6, 5, 2, 7};
// Three scatters (top of reel 1, middle of reel 3, bottom of reel 5), nothing else.
constexpr Grid15 kThreeScatters = {11, 6, 3, 2, 7, 4, 3, 11, 5, 4, 1, 6, 5, 2, 11};
// Bonus symbols on reels 1 to 3 of line 1.
constexpr Grid15 kBonusOnLineOne = {1, 13, 3, 2, 13, 4, 3, 13, 5, 4, 1, 6, 5, 2, 7};
// Five JACKPOT symbols on line 1.
constexpr Grid15 kJackpotOnLineOne = {1, 10, 6, 2, 10, 7, 3, 10, 8, 4, 10, 1, 5, 10, 2};

// Each test starts from a fresh login, whose reply supplies both the account and the machine list.
// The helpers send requests as that account, and the tests compare later replies with these login
// snapshots, so a test that needs the current stored state asks now() for it.
class Spin : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        engine::RefPtr<ResponsePacket> p = request(kRequestLoginUser, loginPayload("spinner"));
        ASSERT_TRUE(ok(p));
        player = p->user;
        themes = p->themes;
    }
    // The grid waits on this machine until a spin there is accepted, so each queue() is paired
    // with one successful spin(). The ASSERT leaves just this helper: the test is marked failed
    // but carries on.
    void queue(int machine, const Grid15& grid) {
        std::string error;
        ASSERT_TRUE(service.admin().nextSpin(machine, grid, &error)) << error;
    }
    // Writes the stored account directly and leaves the player member as it was at login. Expected
    // values after a set() therefore come from the numbers that were set, not from player.
    void set(const std::string& field, int64_t value) {
        std::string error;
        ASSERT_TRUE(service.admin().set(std::to_string(player->userId), field, value, &error)) << error;
    }
    // The payload order is user id, machine, lines, bet, check code. An empty code stands for the
    // player's own code, so the case table can leave it blank when something else is being
    // refused.
    engine::RefPtr<ResponsePacket> spin(int machine, int lines, int bet, const std::string& code = "") {
        const std::string payload = std::to_string(player->userId) + "::" + std::to_string(machine) +
                                    "::" + std::to_string(lines) + "::" + std::to_string(bet) +
                                    "::" + (code.empty() ? player->checkCode : code);
        return request(kRequestPlayResult, payload);
    }
    // The last field picks the kind of claim: 1 is the ladder game, 4 the double-up. In a
    // double-up the extra field is a change in gems, and coins may be negative for a loss.
    engine::RefPtr<ResponsePacket> finish(int coins, int extra, int kind) {
        return request(kRequestFinishBonusGame,
                       std::to_string(player->userId) + "::" + std::to_string(coins) +
                           "::" + std::to_string(extra) + "::" + std::to_string(kind));
    }
    engine::RefPtr<UserPacket> now() { return account(std::to_string(player->userId)); }
    int64_t spinsPlayed() {
        // Starts at -1 so that a read whose callback never ran can't pass for an account with no
        // spins.
        int64_t n = -1;
        service.service().context().store->read(
            [&](slotserver::StoreTx& tx) { n = tx.play().spinCount(player->userId); });
        return n;
    }
    // Machine and symbol count from 1, the tables from 0.
    int payout(int machine, int symbol, int count) const {
        const std::vector<int>& row =
            themes[static_cast<size_t>(machine - 1)]->themePayout[static_cast<size_t>(symbol - 1)];
        // Rows are read from their end because the last entry is five of a kind, whatever the
        // row's length. With five entries, a count of 5 reads index 4 and a count of 3 reads index
        // 2; with three entries, a count of 3 reads index 0. A count the row has no entry for
        // would wrap the unsigned index.
        return row[row.size() - 1 - static_cast<size_t>(5 - count)];
    }

    // Taken from the login reply. Its check code stays good for the whole test, because a spin
    // returns the same code.
    engine::RefPtr<UserPacket> player;
    std::vector<engine::RefPtr<ThemePacket>> themes;
};

TEST_F(Spin, AQueuedFiveOfAKindOnLineOnePaysTheTableTimesTheBet) {
    queue(1, kFiveNinesOnLineOne);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 2);
    ASSERT_TRUE(ok(p)) << p->result->message;
    const SlotResultPacket& s = *p->slotResult;
    // The table value is multiplied by the bet per line, 2, and not by the whole stake of 20.
    const int won = payout(1, 9, 5) * 2;
    EXPECT_GT(won, 0);
    EXPECT_EQ(s.totalScore, won);
    EXPECT_EQ(s.winLines, std::vector<int>{1});
    EXPECT_EQ(s.winImageCount, std::vector<int>{5});
    EXPECT_EQ(s.winPoint, (std::vector<std::vector<int>>{{5, 6, 7, 8, 9}}));
    // The reply groups symbols by reel and counts them from 0, so the queued first reel 1, 9, 6
    // comes back as 0, 8, 5.
    EXPECT_EQ(s.resultData,
              (std::vector<std::vector<int>>{{0, 8, 5}, {1, 8, 6}, {2, 8, 7}, {3, 8, 0}, {4, 8, 1}}));
    EXPECT_EQ(s.bonusCount, 0);
    EXPECT_FALSE(s.isGetJackpot);
    // Ten lines at 2 coins cost 20, and the same 20 is earned as experience.
    EXPECT_EQ(p->user->coins, 20000 - 20 + won);
    EXPECT_EQ(p->user->exp, 20);
    EXPECT_EQ(p->user->checkCode, player->checkCode);
    EXPECT_EQ(now()->fields(), p->user->fields()) << "the reply carries the whole stored account";
    EXPECT_EQ(spinsPlayed(), 1);
}

TEST_F(Spin, RefusedSpinsChangeNothing) {
    // Queued before the refusals so that the spin at the end can show the outcome is still
    // waiting. If a refused spin took it, that last spin would draw something else.
    queue(1, kFiveNinesOnLineOne);
    std::string error;
    struct Case {
        const char* what;
        int machine;
        int lines;
        int bet;
        std::string code;
        int status;
    };
    const Case cases[] = {
        {"wrong check code", 1, 10, 1, "0000000000000000", slotserver::kStatusWrongCheckCode},
        {"a bet level 1 does not offer", 1, 10, 20, "", slotserver::kStatusNotAllowed},
        {"more lines than level 1 allows", 1, 11, 1, "", slotserver::kStatusNotAllowed},
        {"no lines", 1, 0, 1, "", slotserver::kStatusNotAllowed},
        {"a machine that opens at level 3", 4, 10, 1, "", slotserver::kStatusNotAllowed},
        {"a jackpot machine's own bet only", 7, 10, 1, "", slotserver::kStatusNotAllowed},
        {"no such machine", 13, 10, 1, "", slotserver::kStatusUnknownMachine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status(spin(c.machine, c.lines, c.bet, c.code)), c.status);
    }
    set("coins", 9);
    // Ten lines at 1 coin cost 10, so a balance of 9 is one coin short.
    EXPECT_EQ(status(spin(1, 10, 1)), slotserver::kStatusNotEnoughCoins);
    // Built by hand because spin() puts in the logged-in player's id. The check code is a real
    // one, but it belongs to another id.
    EXPECT_EQ(status(request(kRequestPlayResult, "999::1::10::1::" + player->checkCode)),
              slotserver::kStatusUnknownUser);
    engine::RefPtr<UserPacket> after = now();
    EXPECT_EQ(after->coins, 9);
    EXPECT_EQ(after->exp, 0);
    EXPECT_EQ(spinsPlayed(), 0);

    set("coins", 20000);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 1);
    ASSERT_TRUE(ok(p));
    EXPECT_EQ(p->slotResult->winLines, std::vector<int>{1})
        << "the queued outcome was not used up by a refusal";
}

TEST_F(Spin, ThreeScattersGiveFreeSpinsAndTheNextSpinsCostNothing) {
    queue(1, kThreeScatters);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 5);
    ASSERT_TRUE(ok(p));
    // In row-by-row positions, the top of reel 1 is 0, the middle of reel 3 is 5 + 2 = 7 and the
    // bottom of reel 5 is 10 + 4 = 14.
    EXPECT_EQ(p->slotResult->scatterPoint, (std::vector<int>{0, 7, 14}));
    EXPECT_TRUE(p->slotResult->winLines.empty());
    // Scatters pay without a line, and are multiplied by the bet of 5 rather than by the stake of
    // 50.
    EXPECT_EQ(p->slotResult->totalScore, payout(1, 11, 3) * 5);
    // The counters are kept per machine, with machine 1 at index 0.
    ASSERT_EQ(p->user->freeSpins.size(), 12u);
    EXPECT_EQ(p->user->freeSpins[0], 8);
    const int coins = p->user->coins;
    EXPECT_EQ(coins, 20000 - 50 + payout(1, 11, 3) * 5);

    // A grid that pays nothing makes the unchanged balance proof that no stake was taken; a win
    // could hide the cost.
    queue(1, kNoWin);
    engine::RefPtr<ResponsePacket> free = spin(1, 10, 5);
    ASSERT_TRUE(ok(free));
    EXPECT_EQ(free->user->coins, coins) << "a free spin costs nothing";
    EXPECT_EQ(free->user->freeSpins[0], 7);
    EXPECT_EQ(free->user->exp, p->user->exp) << "and earns no experience";
}

TEST_F(Spin, BonusSymbolsStartTheBonusGameWhoseClaimIsCappedAndTakenOnce) {
    queue(1, kBonusOnLineOne);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 2);
    ASSERT_TRUE(ok(p));
    EXPECT_EQ(p->slotResult->bonusCount, 1);
    EXPECT_EQ(p->slotResult->bonusPoint, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(p->user->freeSpins[0], 0);
    const int coins = p->user->coins;
    // Machine 1 is a ladder: its best picks take the best box of each row, or a lucky coin's row.
    const auto& score = themes[0]->bonusGameScore;
    // Works out the highest honest claim per coin of bet. A row holding -2 gives the sum of its
    // positive boxes, other rows their largest box: 10, 20 and -2 add 30, while 10, 20 and 0 add
    // 20. Negative boxes count as nothing in the sum.
    int most = 0;
    for (size_t r = 0; r < 4; ++r) {
        int best = 0, all = 0;
        bool lucky = false;
        for (int v : score[r]) {
            best = std::max(best, v);
            all += std::max(v, 0);
            lucky = lucky || v == -2;
        }
        most += lucky ? std::max(best, all) : best;
    }
    // The spin was made at bet 2, so the cap is twice the ladder's best and one coin more is
    // refused. None of the three refusals here uses up the pending game, which is why the exact
    // maximum can still be claimed afterwards.
    EXPECT_EQ(status(finish(most * 2 + 1, 0, 1)), slotserver::kStatusClaimRefused);
    EXPECT_EQ(status(finish(100, 0, 2)), slotserver::kStatusNothingPending)
        << "the machine's game is a ladder";
    EXPECT_EQ(status(finish(-1, 0, 1)), slotserver::kStatusClaimRefused);
    EXPECT_EQ(now()->coins, coins);
    engine::RefPtr<ResponsePacket> claimed = finish(most * 2, 0, 1);
    ASSERT_TRUE(ok(claimed));
    EXPECT_EQ(claimed->user->coins, coins + most * 2);
    EXPECT_EQ(status(finish(10, 0, 1)), slotserver::kStatusNothingPending) << "once";

    // The first game was spent by its claim, so a second one is needed. Zero is a valid result,
    // unlike the -1 refused above.
    queue(1, kBonusOnLineOne);
    ASSERT_TRUE(ok(spin(1, 10, 2)));
    engine::RefPtr<ResponsePacket> skull = finish(0, 0, 1);
    EXPECT_TRUE(ok(skull)) << "a skull in the first row still reports 0";
}

TEST_F(Spin, ADoubleUpIsTakenOnceAfterAWinAndOnlyAsTheCardsCanEnd) {
    EXPECT_EQ(status(finish(10, 0, 4)), slotserver::kStatusNothingPending);
    queue(1, kFiveNinesOnLineOne);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 1);
    ASSERT_TRUE(ok(p));
    const int won = p->slotResult->totalScore;
    ASSERT_GT(won, 0);
    // The spin has already credited the win, so a claim is the net change on top of it. One right
    // colour makes 2x in all and claims the win once; two make 4x and claim it three times. A
    // claim of twice the win would mean 3x in all, which doubling can't reach.
    EXPECT_EQ(status(finish(won * 2, 0, 4)), slotserver::kStatusClaimRefused) << "no run of cards ends at 3x";
    // The account holds 10 gems, so spending 11 is one too many; the accepted claim below spends 3
    // and leaves 7.
    EXPECT_EQ(status(finish(won, -11, 4)), slotserver::kStatusClaimRefused)
        << "more gems than the player has";
    EXPECT_EQ(status(finish(won, 3, 4)), slotserver::kStatusClaimRefused) << "gems only go";
    engine::RefPtr<ResponsePacket> doubled = finish(won * 3, -3, 4); // two colours right, one retry
    ASSERT_TRUE(ok(doubled));
    EXPECT_EQ(doubled->user->coins, p->user->coins + won * 3);
    EXPECT_EQ(doubled->user->gems, 7);
    EXPECT_EQ(status(finish(won, 0, 4)), slotserver::kStatusNothingPending) << "once";

    queue(1, kFiveNinesOnLineOne);
    engine::RefPtr<ResponsePacket> again = spin(1, 10, 1);
    ASSERT_TRUE(ok(again));
    // Losing the double-up gives back what the spin had credited, so the claim is the win with a
    // minus sign.
    engine::RefPtr<ResponsePacket> lost = finish(-won, 0, 4);
    ASSERT_TRUE(ok(lost));
    EXPECT_EQ(lost->user->coins, again->user->coins - won);
}

// The game reads the balances as 32-bit numbers: whatever credits them, they stop at the top, and the
// ledger says what was really added.
TEST_F(Spin, TheBalanceStopsAtTheMostTheGameCanRead) {
    constexpr int64_t kMost = 2147483647;
    set("coins", kMost - 5);
    // The stake of 20 comes off first, leaving the balance 25 below the top. The win has to be at
    // least 25 for the balance to reach the limit.
    queue(1, kFiveNinesOnLineOne);
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 2);
    ASSERT_TRUE(ok(p));
    EXPECT_EQ(p->slotResult->totalScore, payout(1, 9, 5) * 2) << "the win is still shown";
    EXPECT_EQ(p->user->coins, kMost);
    const std::string id = std::to_string(player->userId);
    engine::RefPtr<ResponsePacket> bonus = request(kRequestResetBonusTime, id + "::200");
    ASSERT_TRUE(ok(bonus));
    EXPECT_EQ(bonus->user->coins, kMost);
    EXPECT_EQ(bonus->user->collectCount, 1) << "the collection itself counts";
    // With no win to refill it, the balance must drop by the whole stake, which shows that the
    // limit is not a fixed value the account sticks to.
    queue(1, kNoWin);
    engine::RefPtr<ResponsePacket> paid = spin(1, 10, 2);
    ASSERT_TRUE(ok(paid));
    EXPECT_EQ(paid->user->coins, kMost - 20) << "a spin's cost still comes off";
    int64_t ledger = -1;
    std::optional<slotserver::AccountRow> row;
    service.service().context().store->read([&](slotserver::StoreTx& tx) {
        row = tx.accounts().byId(player->userId);
        ledger = tx.accounts().ledgerSum(player->userId);
    });
    ASSERT_TRUE(row);
    // Had the ledger recorded the full win or the full timed bonus instead of the part that
    // fitted, the sum would come out above the stored balance.
    EXPECT_EQ(row->coins, row->startingCoins + ledger);
}

TEST_F(Spin, ASpinThatCrossesTheNextLevelRaisesItAndPaysItsBonus) {
    set("exp", 295); // level 2 starts at 300
    queue(1, kNoWin);
    // A stake of 10 earns 10 experience: 295 + 10 = 305, past the 300 where level 2 starts.
    engine::RefPtr<ResponsePacket> p = spin(1, 10, 1);
    ASSERT_TRUE(ok(p));
    EXPECT_TRUE(p->slotResult->levelUp);
    EXPECT_EQ(p->user->level, 2);
    EXPECT_EQ(p->user->exp, 305);
    EXPECT_EQ(p->user->minExp, 300);
    EXPECT_GT(p->user->maxExp, 305);
    EXPECT_EQ(p->user->levelUpBonus, 1000);
    EXPECT_EQ(p->user->coins, 20000 - 10 + 1000);
    queue(1, kNoWin);
    engine::RefPtr<ResponsePacket> next = spin(1, 15, 1);
    ASSERT_TRUE(ok(next)) << "level 2 plays 15 lines";
    EXPECT_FALSE(next->slotResult->levelUp);

    // The game shows one level-up (and one unlock) a spin: a spin whose experience would reach past the
    // next level stops just short of the one after, so level 13 and its machine are announced.
    set("level", 12);
    set("exp", 23399); // level 13 starts at 23,400, level 14 at 27,300
    set("coins", 20000);
    queue(1, kNoWin);
    // The stake of 30 x 200 = 6,000 would bring the experience to 29,399, beyond level 14's start
    // at 27,300. It is held at 27,299, the last value that still belongs to level 13.
    engine::RefPtr<ResponsePacket> big = spin(1, 30, 200);
    ASSERT_TRUE(ok(big));
    EXPECT_TRUE(big->slotResult->levelUp);
    EXPECT_EQ(big->user->level, 13);
    EXPECT_EQ(big->user->exp, 27299);
    EXPECT_EQ(big->user->maxExp, 27300);
    EXPECT_EQ(big->user->levelUpBonus, 6500);
    EXPECT_EQ(big->user->coins, 20000 - 6000 + 6500) << "the bonus shown is the bonus paid";
    EXPECT_EQ(themes[8]->themeOpenLevel, 13) << "the machine the level-up popup unlocks";
}

TEST_F(Spin, FiveJackpotSymbolsWinThePotWhichStartsAgainFromItsSeed) {
    set("level", 9);
    const ThemePacket& sphinx = *themes[6];
    queue(7, kJackpotOnLineOne);
    // The fixed cost is passed as the bet on a single line, so it is also the whole stake.
    engine::RefPtr<ResponsePacket> p = spin(7, 1, sphinx.fixedCost);
    ASSERT_TRUE(ok(p)) << p->result->message;
    const SlotResultPacket& s = *p->slotResult;
    // One percent of the stake joins the pot before the win is worked out. The integer division
    // drops any fraction of a coin.
    const long long pot = sphinx.jackpotCoin + sphinx.fixedCost * 10 / 1000; // grown by this spin first
    EXPECT_TRUE(s.isGetJackpot);
    EXPECT_EQ(s.jackpotRewardCoin, pot);
    EXPECT_EQ(s.totalScore, pot);
    EXPECT_EQ(s.winImageCount, std::vector<int>{5});
    EXPECT_EQ(s.winLines, std::vector<int>{1});
    // The reply already carries the restarted pot, while the prize that was won travels in
    // jackpotRewardCoin.
    EXPECT_EQ(s.jackpotCoin, sphinx.jackpotCoin);
    EXPECT_EQ(s.jackpotLastPrize, "$500,005");
    EXPECT_EQ(s.jackpotLastWinDay, "just now");
    EXPECT_EQ(p->user->coins, 20000 - sphinx.fixedCost + pot);

    // A second login reads the machine list again, showing that the last prize was kept by the
    // service and not just put in the spin's reply.
    engine::RefPtr<ResponsePacket> login = request(kRequestLoginUser, loginPayload("spinner"));
    ASSERT_TRUE(ok(login));
    EXPECT_EQ(login->themes[6]->jackpotLastPrize, "$500,005");
}

// --seed makes every draw reproducible: the check codes and the outcomes of a service started with the
// same seed are the same, and another seed's are not.
TEST(Seed, TheSameSeedDrawsTheSameCheckCodesAndOutcomes) {
    // Starts a service of its own for each call and returns the check code followed by 20 spin
    // results, 21 strings in all. The lambda returns a value, so the ASSERT macros can't be used
    // in it; EXPECT with an early return takes their place.
    auto draws = [](uint64_t seed) {
        testsupport::TestService::Options options;
        options.seed = seed;
        testsupport::TestService service(options);
        EXPECT_TRUE(service.started()) << service.error();
        std::vector<std::string> out;
        if (!service.started())
            return out;
        slotserver::SlotService& s = service.service();
        const std::string prefix = s.context().gamePrefix;
        const std::string login = Payload::loginUser("seeded", "Pixel7", "14", "en", kBundle, "1.2.0", "");
        // Hands the request straight to the service without a network, but still goes through the
        // client's own enciphering and reply parser. The temporary reply lives until the end of
        // the full expression, so the pointer from c_str() is valid while it is parsed.
        engine::RefPtr<ResponsePacket> p = HttpUtil::getLoginUserPacket(
            s.handle("POST", prefix + "/login/loginUser", "loginInfo=" + Payload::encipher(login))
                .body.c_str());
        EXPECT_TRUE(p && p->result->status == 0);
        if (!p || p->result->status != 0)
            return out;
        out.push_back(p->user->checkCode);
        for (int i = 0; i < 20; ++i) {
            const std::string spin = Payload::playResult(p->user->userId, 1, 10, 1, p->user->checkCode);
            engine::RefPtr<ResponsePacket> r = HttpUtil::getSlotResultPacket(
                s.handle("POST", prefix + "/play/playResult", "playInfo=" + Payload::encipher(spin))
                    .body.c_str());
            EXPECT_TRUE(r && r->result->status == 0);
            if (r)
                out.push_back(::testing::PrintToString(r->slotResult->resultData));
        }
        return out;
    };
    const std::vector<std::string> first = draws(3);
    // Checked before comparing: two runs that both failed early would give equal short lists and
    // look reproducible, and the first element is read below.
    ASSERT_EQ(first.size(), 21u);
    EXPECT_EQ(draws(3), first);
    const std::vector<std::string> other = draws(4);
    ASSERT_EQ(other.size(), 21u);
    EXPECT_NE(other[0], first[0]);
    EXPECT_NE(other, first);
}

} // namespace
} // namespace servertest
