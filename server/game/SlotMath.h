#pragma once

#include "server/game/Catalogue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

class Random;

// What a spin stops on: symbol numbers per reel, top row first.
using Grid = std::array<std::array<int, kRows>, kReels>;

// One paying line.
struct LineWin {
    int line = 0;               // 1 to 30
    int symbol = 0;             // the symbol the line pays for (a wild line pays as the wild)
    int count = 0;              // matching symbols from the left
    std::vector<int> positions; // window positions of those symbols, reel 1 first
    int64_t pay = 0;            // coins, already times the line bet; 0 for the jackpot line
    bool jackpot = false;       // five real JACKPOT symbols on a jackpot machine
};

struct Evaluation {
    std::vector<LineWin> wins; // in line order
    std::vector<int> scatterPositions;
    std::vector<int> bonusPositions; // of the bonus symbols on the lines that start the bonus game
    int64_t linePay = 0;
    int64_t scatterPay = 0;
    bool bonusGame = false;
    bool jackpot = false;
    int freeSpins = 0; // awarded by the scatters; none in a spin that starts the bonus game
};

// Pays a grid on the first `lines` pay lines at `lineBet` coins per line, by the rules the pay table
// shows: every symbol but scatter and bonus pays left to right, the highest win per line only; the
// wild stands for any symbol but scatter and bonus; scatters pay anywhere and three or more give free
// spins; three or more bonus symbols on an active line start the bonus game; five JACKPOT symbols on
// an active line of a jackpot machine win the pot (a five made with wilds pays as four).
Evaluation evaluate(const Catalogue& catalogue, const Machine& machine, const Grid& grid, int lines,
                    int lineBet);

// A random stop on every reel.
Grid drawGrid(const Machine& machine, Random& random);

// "1,2,3,...": 15 symbol numbers, reel by reel, top row first.
std::string gridText(const Grid& grid);
std::optional<Grid> parseGrid(std::string_view text);

} // namespace slotserver
