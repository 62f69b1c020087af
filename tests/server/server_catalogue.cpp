// The catalogue as the game reads it from the login reply: the machine numbers the screens treat
// specially, complete bonus-game tables and layouts that fit the generated art, bet and line tables
// that start at the first level; and the pay rules on hand-made grids.

#include "ServerTest.h"

#include "core/StaticVars.h"
#include "server/game/Simulator.h"
#include "server/game/SlotMath.h"

#include <cmath>
#include <set>

#include <filesystem>

namespace servertest {
namespace {

using slotserver::Catalogue;
using slotserver::Grid;

// Checks the game's catalogue from two sides. One test logs in and measures the parsed machine
// tables and layouts against the art sizes below, together with the bet and line tables held in
// `StaticVars`. The others load the catalogue file directly and pass hand-made grids to `evaluate`
// or a seed to `simulate`, with no login in between. Expected pays are mostly looked up in the
// loaded machine, so tuning its numbers seldom needs a change here.
constexpr float kScreenW = 960, kScreenH = 640;
constexpr float kPopupW = 600, kPopupH = 400;      // bonus_start_popup_bg_%d.png, bonus_end_popup_bg_%d.png
constexpr float kItemW = 120, kItemH = 110;        // bonus_item_close_%d.png
constexpr float kFailBarW = 220, kFailBarH = 70;   // bonus_fail_bg_%d.png
constexpr float kTrapIconSize = 50;                // bonus_fail_icon_%d.png
constexpr float kStripLow = 184, kStripHigh = 244; // bonus_bg_%d_2.png, 60 high at y 214, over the chests

// Tests a single point, edges included. A picture centred on it may still reach past the border,
// so places where the whole picture must fit are checked with its half size.
bool inside(const engine::Point& p, float w, float h) {
    return p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
}

class CatalogueReply : public ServerTest {};

TEST_F(CatalogueReply, MachinesAreWhatTheScreensExpectAndFitTheArt) {
    engine::RefPtr<ResponsePacket> p = request(kRequestLoginUser, loginPayload("catalogue"));
    ASSERT_TRUE(ok(p));
    ASSERT_EQ(p->themes.size(), 12u);
    std::set<int> openLevels;
    for (size_t i = 0; i < p->themes.size(); ++i) {
        const int machine = static_cast<int>(i) + 1;
        SCOPED_TRACE("machine " + std::to_string(machine));
        const ThemePacket& t = *p->themes[i];
        const BonusGamePosition& b = *t.bonusGamePosition;
        // Comparing two truth values checks both directions: 7 and 12 are of type 3, and no other
        // machine is.
        EXPECT_EQ(t.themeType == 3, machine == 7 || machine == 12) << "jackpot machines 7 and 12";
        if (machine == 2 || machine == 7) {
            EXPECT_EQ(t.bonusGameType, 1) << "match";
        }
        if (machine == 3 || machine == 6 || machine == 11) {
            EXPECT_EQ(t.bonusGameType, 3) << "treasure";
        }
        EXPECT_TRUE(std::filesystem::exists(std::string(SLOT_RES_DIR) + "/patterns_" +
                                            std::to_string(t.themeLimitLine) + ".png"));
        EXPECT_LE(t.themeLimitLine, 30);
        EXPECT_EQ(t.themeVersion, 1);
        EXPECT_EQ(t.themeChecksum.size(), 32u);
        EXPECT_EQ(t.themePayout.size(), 13u);
        if (t.themeType == 3) {
            EXPECT_GT(t.fixedCost, 0);
            // The fixed cost has to split evenly over the lines, or the bet per line would not be
            // a whole number.
            EXPECT_EQ(t.fixedCost % t.themeLimitLine, 0);
            // Index 9 is symbol 10, and the last entry is its pay for five in a row.
            EXPECT_EQ(t.themePayout[9].back(), 1000000000) << "five JACKPOT symbols show $$$";
            EXPECT_GT(t.jackpotCoin, 0);
        }
        if (machine > 1 && t.themeOpenLevel > 1) {
            // `insert` reports false when an earlier machine already took this level. Machines
            // open from level 1 are left out, so they may share it.
            EXPECT_TRUE(openLevels.insert(t.themeOpenLevel).second) << "one machine per unlock popup";
        }

        // The bet floor is one of the bets the machine's first level offers.
        std::vector<int> bets{1};
        for (const BetInfoPacket& bet : StaticVars::s_maxBetInfo) {
            // Starting from a bet of 1, each row whose level is already reached at the machine's
            // opening adds its value.
            if (bet.level <= t.themeOpenLevel)
                bets.push_back(bet.value);
        }
        EXPECT_NE(std::find(bets.begin(), bets.end(), t.themeBetMin), bets.end());

        for (const engine::Point& q : {b.endButton, b.endRewardTotal, b.endRewardDetail})
            EXPECT_TRUE(inside(q, kPopupW, kPopupH));
        switch (t.bonusGameType) {
        case 2: // ladder: 4 rows of 7, the start button on its popup
            // The size checks are assertions because the lines after them index into the table,
            // and a short one would be read past its end.
            ASSERT_GE(t.bonusGameScore.size(), 4u);
            for (size_t r = 0; r < 4; ++r)
                EXPECT_GE(t.bonusGameScore[r].size(), 7u);
            EXPECT_TRUE(inside(b.startButton, kPopupW, kPopupH));
            break;
        case 1: // match: six kinds, low kinds first, 18 items on the screen
            ASSERT_GE(t.bonusGameScore.size(), 6u);
            EXPECT_LT(t.bonusGameScore[2][0], t.bonusGameScore[3][0]);
            ASSERT_EQ(b.itemPositions.size(), 18u);
            // The whole item must be visible: with 120 by 110 pixels its centre may lie from 60 to
            // 900 across and from 55 to 585 up.
            for (const engine::Point& q : b.itemPositions)
                EXPECT_TRUE(q.x >= kItemW / 2 && q.x <= kScreenW - kItemW / 2 && q.y >= kItemH / 2 &&
                            q.y <= kScreenH - kItemH / 2);
            break;
        case 3: // treasure: seven items, nine chests with their labels, two trap marks
            ASSERT_GE(t.bonusGameScore.size(), 7u);
            ASSERT_EQ(b.itemPositions.size(), 9u);
            EXPECT_EQ(b.itemScorePositions.size(), 9u);
            EXPECT_GE(b.failIcons.size(), 2u);
            if (machine == 11) {
                EXPECT_EQ(b.itemMoves.size(), 9u);
                EXPECT_EQ(b.itemScales.size(), 9u);
            }
            EXPECT_TRUE(inside(b.startButton, kPopupW, kPopupH));
            for (const engine::Point& q : {b.totalWinBg, b.totalWinNum, b.failBg})
                EXPECT_TRUE(inside(q, kScreenW, kScreenH));
            for (const engine::Point& q : b.failIcons) {
                // The entire icon must lie on the bar, so its centre may be at most 110 - 25 = 85
                // from the bar's centre sideways and 35 - 25 = 10 up or down.
                EXPECT_LE(std::abs(q.x - b.failBg.x) + kTrapIconSize / 2, kFailBarW / 2) << "on the trap bar";
                EXPECT_LE(std::abs(q.y - b.failBg.y) + kTrapIconSize / 2, kFailBarH / 2) << "on the trap bar";
            }
            for (const engine::Point& q : b.itemPositions) {
                // Machine 11 stands its chests on their bottom edge.
                const float low = machine == 11 ? q.y : q.y - kItemH / 2;
                const float high = low + kItemH;
                // A chest placed by its centre must have y at most 129 or at least 299; on machine
                // 11, placed by its bottom edge, at most 74 or at least 244.
                EXPECT_TRUE(high <= kStripLow || low >= kStripHigh) << "no chest under the foreground strip";
                EXPECT_TRUE(low >= 0 && high <= kScreenH);
            }
            // Label positions count from the chest's own corner, so they are held against the
            // item's size and not the screen's.
            for (const engine::Point& q : b.itemScorePositions)
                EXPECT_TRUE(inside(q, kItemW, kItemH)) << "on the chest";
            break;
        default:
            // A new type has to get its own checks here before the test passes again.
            ADD_FAILURE() << "bonus_game_type " << t.bonusGameType;
        }
    }
    ASSERT_FALSE(StaticVars::s_limitLineInfo.empty());
    EXPECT_EQ(StaticVars::s_limitLineInfo.front().level, 1) << "the first level has lines to play";
}

class PayRules : public ::testing::Test {
protected:
    // A failed assertion in `SetUp` keeps the test body from running, so no test works on an empty
    // catalogue.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(slotserver::loadCatalogue(std::string(SLOT_SOURCE_DIR) + "/server/catalogue.json",
                                              &catalogue, &error))
            << error;
    }
    // A grid whose middle row (line 1) is `middle`, every other cell a symbol that lines up with nothing.
    static Grid middleRow(const std::array<int, 5>& middle) {
        // The grid is indexed by reel first and row second, from the top; `g[r]` is one reel of
        // three cells.
        Grid g{};
        const int top[5] = {1, 2, 3, 4, 5};
        const int bottom[5] = {6, 7, 8, 1, 2};
        for (int r = 0; r < 5; ++r)
            g[r] = {top[r], middle[r], bottom[r]};
        return g;
    }
    Catalogue catalogue;
};

TEST_F(PayRules, EachLinePaysItsBestReadingWithTheWildStandingInForOrdinarySymbols) {
    const slotserver::Machine& m = *catalogue.machine(1);
    struct Case {
        std::array<int, 5> line;
        int symbol;
        int count;
    };
    const Case cases[] = {
        {{9, 12, 9, 9, 3}, 9, 4},    // a wild in the run
        {{12, 12, 5, 5, 5}, 5, 5},   // leading wilds take the first symbol
        {{12, 12, 12, 1, 4}, 12, 3}, // three wilds pay more than four 1s
        {{12, 11, 11, 9, 9}, 12, 1}, // no stand-in for a scatter: nothing pays
        {{13, 12, 13, 9, 9}, 13, 0}, // nor for a bonus symbol
        {{3, 3, 4, 3, 3}, 3, 2},     // left to right only
    };
    for (const Case& c : cases) {
        const slotserver::Evaluation e = slotserver::evaluate(catalogue, m, middleRow(c.line), 1, 2);
        // The expected pay comes from the machine's table. The third case additionally needs three
        // wilds to pay more than four 1s there, so a change of those two pays can turn it over.
        const int pays = c.count > 0 ? m.pay(c.symbol, c.count) : 0;
        if (pays == 0) {
            EXPECT_TRUE(e.wins.empty()) << c.line[0] << c.line[1] << c.line[2];
            continue;
        }
        ASSERT_EQ(e.wins.size(), 1u) << c.line[0] << c.line[1] << c.line[2];
        EXPECT_EQ(e.wins[0].symbol, c.symbol);
        EXPECT_EQ(e.wins[0].count, c.count);
        // One line is played at a bet of 2, hence the factor.
        EXPECT_EQ(e.wins[0].pay, pays * 2);
        EXPECT_EQ(e.wins[0].positions.size(), static_cast<size_t>(c.count));
    }
}

TEST_F(PayRules, BonusSymbolsAnywhereOnAnActiveLineStartTheGameAndTakeThePlaceOfFreeSpins) {
    const slotserver::Machine& m = *catalogue.machine(1);
    Grid g = middleRow({13, 1, 13, 2, 13});
    EXPECT_TRUE(slotserver::evaluate(catalogue, m, g, 1, 1).bonusGame);
    // Cells are numbered row by row, five to a row: the middle row starts at 5, so reels 0, 2 and
    // 4 give 5, 7 and 9.
    EXPECT_EQ(slotserver::evaluate(catalogue, m, g, 1, 1).bonusPositions, (std::vector<int>{5, 7, 9}));
    // The scatters go on the top and bottom rows and leave the three bonus symbols in place, so
    // both features are earned by the same grid.
    g[1][0] = 11; // plus three scatters
    g[3][2] = 11;
    g[4][0] = 11;
    const slotserver::Evaluation both = slotserver::evaluate(catalogue, m, g, 1, 1);
    EXPECT_TRUE(both.bonusGame);
    EXPECT_EQ(both.scatterPositions.size(), 3u);
    EXPECT_EQ(both.freeSpins, 0) << "the bonus game comes first";
    const Grid inactive = [] {
        Grid h = middleRow({1, 2, 3, 4, 5});
        h[0][0] = h[1][0] = h[2][0] = 13; // along the top row, line 2
        return h;
    }();
    EXPECT_FALSE(slotserver::evaluate(catalogue, m, inactive, 1, 1).bonusGame) << "line 2 is not played";
    EXPECT_TRUE(slotserver::evaluate(catalogue, m, inactive, 2, 1).bonusGame);
}

TEST_F(PayRules, OnlyFiveRealJackpotSymbolsWinThePot) {
    const slotserver::Machine& m = *catalogue.machine(7);
    const int lineBet = m.lineBet(m.fixedCost);
    const slotserver::Evaluation real =
        slotserver::evaluate(catalogue, m, middleRow({10, 10, 10, 10, 10}), 10, lineBet);
    EXPECT_TRUE(real.jackpot);
    const slotserver::Evaluation wild =
        slotserver::evaluate(catalogue, m, middleRow({10, 10, 12, 10, 10}), 10, lineBet);
    EXPECT_FALSE(wild.jackpot);
    ASSERT_EQ(wild.wins.size(), 1u);
    // A wild keeps the run going but does not make a fifth real symbol, so the line is paid as
    // four and the pot stays.
    EXPECT_EQ(wild.wins[0].count, 4);
    EXPECT_EQ(wild.wins[0].pay, m.pay(10, 4) * lineBet);
}

TEST_F(PayRules, TheSimulatorIsReproducibleFromItsSeed) {
    const slotserver::Machine& m = *catalogue.machine(3);
    const slotserver::SimulationReport a = slotserver::simulate(catalogue, m, 20000, 7);
    const slotserver::SimulationReport b = slotserver::simulate(catalogue, m, 20000, 7);
    const slotserver::SimulationReport c = slotserver::simulate(catalogue, m, 20000, 8);
    EXPECT_EQ(a.won, b.won);
    EXPECT_EQ(a.freeSpins, b.freeSpins);
    EXPECT_NE(a.won, c.won);
    // 20000 spins at 25 coins make 500000, however many free spins were won on the way.
    EXPECT_EQ(a.cost, 20000 * 25);
    // These returns belong to the loaded catalogue and are not computed from the three runs above.
    for (const slotserver::Machine& each : catalogue.machines) {
        EXPECT_GE(each.measuredReturn, 0.90) << each.number;
        EXPECT_LE(each.measuredReturn, 0.98) << each.number;
    }
}

} // namespace
} // namespace servertest
