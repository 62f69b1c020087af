#pragma once

#include <vector>

// The treasure board: nine closed chests, seven with coin values and two traps; the second trap opened
// ends the game.
struct TreasureItem {
    int score = 0;
    int itemNumber = 0; // 1..7 for a value chest, 0 for a trap
    bool isFail = false;

    bool operator==(const TreasureItem&) const = default;
};

namespace TreasureRules {

inline constexpr int kValueItemCount = 7;
inline constexpr int kTrapCount = 2;
inline constexpr int kChestCount = kValueItemCount + kTrapCount;
inline constexpr int kTrapsToEnd = 2;
// Item numbers above this one turn into a trap on opening with this chance.
inline constexpr int kLastSafeItem = 3;
inline constexpr int kTurnTrapPercent = 50;

// The nine chests, shuffled (at least 7 non-empty prize-table rows, BonusRules::refusal): item i
// holds the first value of row i - 1.
std::vector<TreasureItem> buildItems(const std::vector<std::vector<int>>& bonusGameScore);

// Opening a chest: a high item number turns into a trap (value 0) 50 times in 100. Returns whether the
// chest is a trap after that.
bool open(TreasureItem& item);

} // namespace TreasureRules
