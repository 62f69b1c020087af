#pragma once

#include "server/game/Catalogue.h"

#include <cstdint>
#include <string>

namespace slotserver {

struct SimulationReport {
    int lines = 0;
    int bet = 0;
    int64_t paidSpins = 0;
    int64_t freeSpins = 0; // played on top, from the scatters
    int64_t cost = 0;
    int64_t won = 0;  // line, scatter, jackpot and bonus-game wins, free spins included
    int64_t hits = 0; // paid spins that won something
    int64_t freeSpinSeries = 0;
    int64_t bonusGames = 0;
    int64_t jackpots = 0;
    int64_t largestWin = 0; // one spin, its bonus game included

    double returnToPlayer() const {
        return cost > 0 ? static_cast<double>(won) / static_cast<double>(cost) : 0;
    }
};

// Plays `spins` paid spins (and the free spins they give) through the spin code, without HTTP or a
// database, at the machine's most lines (lines 0) and the given bet per line. Bonus games are played
// with random picks; the double-up is left out (the player's choice, and an even game).
SimulationReport simulate(const Catalogue& catalogue, const Machine& machine, int64_t spins, uint64_t seed,
                          int lines = 0, int bet = 1);

std::string formatReport(const Machine& machine, const SimulationReport& report);

} // namespace slotserver
