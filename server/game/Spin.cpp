/*
 * Prices one spin and plays out bonus games with random picks. playGrid takes a grid already
 * drawn, lets evaluate find the wins, and updates the caller's pot. Bonus winnings are not in its
 * total: the evaluation only flags the game, and playBonusAtRandom is a separate call that chooses
 * the game by the machine's type.
 */
#include "server/game/Spin.h"

#include "server/service/Random.h"

#include <algorithm>
#include <array>
#include <vector>

namespace slotserver {

SpinPlay playGrid(const Catalogue& c, const Machine& m, const Grid& grid, int lines, int bet, bool free,
                  int64_t& pot) {
    SpinPlay p;
    // A jackpot machine's fixed cost buys every line at an equal share.
    const int paidLines = m.isJackpot() ? m.limitLine : lines;
    const int lineBet = m.lineBet(bet);
    p.cost = free ? 0 : (m.isJackpot() ? m.fixedCost : static_cast<int64_t>(lines) * bet);
    p.evaluation = evaluate(c, m, grid, paidLines, lineBet);
    if (m.isJackpot()) {
        // The pot grows before it is paid, so a winner also gets this spin's share: a cost of 300
        // at 10 permille adds 3. Free spins cost 0 and add nothing.
        pot += p.cost * m.jackpotGrowthPermille / 1000;
        if (p.evaluation.jackpot) {
            p.jackpotWon = pot;
            pot = m.jackpotSeed;
        }
    }
    p.totalScore = p.evaluation.linePay + p.evaluation.scatterPay + p.jackpotWon;
    return p;
}

namespace {

// The device's shuffle: 3 to 12 rounds of a uniform permutation.
template <class T> void deviceShuffle(std::vector<T>& items, Random& random) {
    const int rounds = random.below(10) + 3;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 1; i < items.size(); ++i)
            std::swap(items[i], items[static_cast<size_t>(random.below(static_cast<int>(i) + 1))]);
    }
}

// Climbs up to four rows with one pick of seven in each: -1 ends the game and keeps the total, -2
// takes the whole row. Clamping at 0 keeps these markers out of the sum.
int64_t ladder(const Machine& m, Random& random) {
    int64_t total = 0;
    for (size_t r = 0; r < 4; ++r) {
        const std::vector<int>& row = m.bonusScore[r];
        const int pick = row[static_cast<size_t>(random.below(7))];
        if (pick == -1)
            return total;
        if (pick == -2) {
            for (size_t c = 0; c < 7; ++c)
                total += std::max(row[c], 0);
        } else {
            total += std::max(pick, 0);
        }
    }
    return total;
}

int64_t match(const Machine& m, Random& random) {
    std::vector<int> kinds;
    for (int k = 1; k <= 6; ++k)
        kinds.insert(kinds.end(), 3, k);
    deviceShuffle(kinds, random);
    std::array<int, 7> seen{};
    for (int kind : kinds) {
        // A kind above 3 turns into 1, 2 or 3 in 60 of 100 draws.
        if (kind >= 4 && random.below(100) <= 59)
            kind = random.below(3) + 1;
        // Twelve cards can hold two of each of the six kinds, so the thirteenth at the latest
        // completes a three.
        if (++seen[static_cast<size_t>(kind)] == 3)
            return m.bonusScore[static_cast<size_t>(kind - 1)][0];
    }
    return 0;
}

int64_t treasure(const Machine& m, Random& random) {
    std::vector<int> chests{1, 2, 3, 4, 5, 6, 7, 0, 0}; // item numbers, 0 the two traps
    deviceShuffle(chests, random);
    int64_t total = 0;
    int traps = 0;
    for (int item : chests) {
        // An item above 3 becomes a trap in 50 of 100 draws. The second trap ends the game, and
        // the total so far is kept.
        if (item > 3 && random.below(100) <= 49)
            item = 0;
        if (item == 0) {
            if (++traps == 2)
                break;
        } else {
            total += m.bonusScore[static_cast<size_t>(item - 1)][0];
        }
    }
    return total;
}

} // namespace

int64_t playBonusAtRandom(const Machine& m, Random& random) {
    switch (m.bonusGameType) {
    case kBonusLadder:
        return ladder(m, random);
    case kBonusMatch:
        return match(m, random);
    case kBonusTreasure:
        return treasure(m, random);
    default:
        return 0;
    }
}

} // namespace slotserver
