#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// One played spin, kept in the history.
struct SpinRow {
    int64_t userId = 0;
    int machine = 0;
    int lines = 0;
    int bet = 0;
    int64_t cost = 0; // 0 for a free spin
    int64_t win = 0;
    std::string grid; // the 15 symbol numbers, reel by reel, top row first, joined by ","
    bool free = false;
    int64_t at = 0;
};

// A machine's progressive pot.
struct JackpotRow {
    int machine = 0;
    int64_t pot = 0;
    int64_t lastPrize = 0; // 0 while nobody has won it
    int64_t lastWinAt = 0;
};

class PlayTable {
public:
    virtual ~PlayTable() = default;
    // Free spins left per machine, entry machine - 1, for machines 1 to machineCount.
    virtual std::vector<int> freeSpins(int64_t userId, int machineCount) = 0;
    virtual bool setFreeSpins(int64_t userId, int machine, int count) = 0;
    // Outcomes queued by the test controls: the oldest for the machine is taken (and removed).
    virtual std::optional<std::string> takeNextSpin(int machine) = 0;
    virtual bool queueNextSpin(int machine, std::string_view grid) = 0;
    // The machine's pot; a machine never played starts at `seed`.
    virtual JackpotRow jackpot(int machine, int64_t seed) = 0;
    virtual bool saveJackpot(const JackpotRow& row) = 0;
    virtual std::vector<JackpotRow> jackpots() = 0;
    // Appends to the history; the new row's id, 0 on failure.
    virtual int64_t addSpin(const SpinRow& row) = 0;
    virtual int64_t spinCount(int64_t userId) = 0;
};

} // namespace slotserver
