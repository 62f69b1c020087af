/*
 * Estimates what a machine pays by playing paid spins in memory and counting the results. Each
 * paid spin draws a grid, has playGrid price it, adds a randomly played bonus game, and works off
 * the free spins it left before the next paid spin starts. One Random and one pot run through the
 * whole simulation, so the order of the draws decides the result for a given seed. formatReport
 * turns the finished counts into text.
 */
#include "server/game/Simulator.h"

#include "server/game/Spin.h"
#include "server/service/Random.h"

#include <algorithm>
#include <cstdio>

namespace slotserver {

SimulationReport simulate(const Catalogue& c, const Machine& m, int64_t spins, uint64_t seed, int lines,
                          int bet) {
    Random random(seed);
    SimulationReport r;
    r.lines = m.isJackpot() ? 1 : (lines > 0 ? std::min(lines, m.limitLine) : m.limitLine);
    r.bet = m.isJackpot() ? m.fixedCost : bet;
    int64_t pot = m.jackpotSeed;
    int freeLeft = 0;
    // A bonus game pays total x bet, divided by the lines on jackpot machines, as the device sends it.
    auto bonusAmount = [&](int64_t total) {
        // Multiplying before dividing keeps the precision: a total of 7 at a fixed cost of 50 on
        // 25 lines gives 350 / 25 = 14.
        const int64_t product = total * r.bet;
        return m.isJackpot() ? product / m.limitLine : product;
    };
    auto play = [&](bool free) {
        const Grid grid = drawGrid(m, random);
        const SpinPlay p = playGrid(c, m, grid, r.lines, r.bet, free, pot);
        int64_t win = p.totalScore;
        if (p.evaluation.bonusGame) {
            ++r.bonusGames;
            win += bonusAmount(playBonusAtRandom(m, random));
        }
        if (p.evaluation.freeSpins > 0) {
            if (!free)
                ++r.freeSpinSeries;
            // A free spin can award more, which join the same counter and keep the loop below
            // going; the series count moves on paid spins only.
            freeLeft += p.evaluation.freeSpins;
        }
        r.jackpots += p.jackpotWon > 0 ? 1 : 0;
        r.cost += p.cost;
        r.won += win;
        r.largestWin = std::max(r.largestWin, win);
        return win;
    };
    for (int64_t i = 0; i < spins; ++i) {
        ++r.paidSpins;
        if (play(false) > 0)
            ++r.hits;
        while (freeLeft > 0) {
            --freeLeft;
            ++r.freeSpins;
            play(true);
        }
    }
    return r;
}

std::string formatReport(const Machine& m, const SimulationReport& r) {
    // At least 1, so the rates below have a nonzero divisor.
    const double paid = static_cast<double>(std::max<int64_t>(r.paidSpins, 1));
    // An event that never came prints as 1 in 0.0.
    auto every = [&](int64_t n) { return n > 0 ? paid / static_cast<double>(n) : 0.0; };
    char text[1024];
    std::snprintf(text, sizeof text,
                  "machine %d (%s): %lld paid spins at %d line%s x %d, %lld free spins\n"
                  "return to player   %.4f\n"
                  "hit frequency      %.4f\n"
                  "free spins         1 in %.1f spins\n"
                  "bonus game         1 in %.1f spins\n"
                  "jackpots           %lld\n"
                  "largest win        %lld (%.1f x the spin's cost)\n",
                  m.number, m.name.c_str(), static_cast<long long>(r.paidSpins), r.lines,
                  r.lines == 1 ? "" : "s", r.bet, static_cast<long long>(r.freeSpins), r.returnToPlayer(),
                  static_cast<double>(r.hits) / paid, every(r.freeSpinSeries), every(r.bonusGames),
                  static_cast<long long>(r.jackpots), static_cast<long long>(r.largestWin),
                  static_cast<double>(r.largestWin) / (static_cast<double>(r.cost) / paid));
    return text;
}

} // namespace slotserver
