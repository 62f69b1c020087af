#pragma once

#include "server/game/SlotMath.h"

#include <cstdint>

namespace slotserver {

// One spin, paid by the normal rules: what it costs, what it pays, and the pot after it. The same
// code serves the spin request and the simulator.
struct SpinPlay {
    Evaluation evaluation;
    int64_t cost = 0;       // lines x bet, the fixed cost on jackpot machines, 0 for a free spin
    int64_t totalScore = 0; // line and scatter wins, plus the pot when it is won
    int64_t jackpotWon = 0;
};

// `pot` is the machine's progressive pot (jackpot machines only): it grows by the spin's share of its
// cost, and is paid out and started again from the seed when the spin wins it.
SpinPlay playGrid(const Catalogue& catalogue, const Machine& machine, const Grid& grid, int lines, int bet,
                  bool free, int64_t& pot);

// The total a bonus game pays, before the bet unit, when its picks are made at random as a player who
// cannot see the boxes would: the device's own rules (shuffles, traps, kinds that change).
int64_t playBonusAtRandom(const Machine& machine, Random& random);

} // namespace slotserver
