#pragma once

#include <array>
#include <vector>

// The match board: eighteen covered items, three of each of six kinds; the first kind uncovered three
// times wins its value.
struct MatchItem {
    int score = 0; // the kind's value
    int kind = 0;  // 1..6

    bool operator==(const MatchItem&) const = default;
};

namespace MatchRules {

inline constexpr int kKindCount = 6;
inline constexpr int kItemsPerKind = 3;
inline constexpr int kItemCount = kKindCount * kItemsPerKind;
// Kinds above this one are the high prizes; on uncovering, each turns into a low kind with this chance.
inline constexpr int kLastLowKind = 3;
inline constexpr int kTurnLowPercent = 60;
// With 13 items uncovered some kind has 3 (6 kinds x 2 = 12), so a board of at least 13 always ends.
inline constexpr int kMinItemPoints = 2 * kKindCount + 1;

using KindCounts = std::array<int, kKindCount>; // entry kind - 1

// The value of kind k: the first value of prize-table row k - 1.
int kindValue(const std::vector<std::vector<int>>& bonusGameScore, int kind);

// The 18 items, shuffled (at least 6 non-empty prize-table rows, BonusRules::refusal).
std::vector<MatchItem> buildItems(const std::vector<std::vector<int>>& bonusGameScore);

// Uncovering an item: a high kind becomes a random low kind, with that kind's value, 60 times in 100.
// Returns the item's kind after that.
int uncover(MatchItem& item, const std::vector<std::vector<int>>& bonusGameScore);

// The first kind (from 1 to 6) uncovered three times, or 0 while none is.
int winningKind(const KindCounts& counts);

} // namespace MatchRules
