#pragma once

#include "engine/Random.h"
#include "protocol/SlotRecords.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the three pick games (ladder, match, treasure) share besides their screens: the shuffle of
// their boxes, the amount they report and which machine records they can be played from.
namespace BonusRules {

// The machine record's `bonusGameType`.
inline constexpr int kBonusGameTypeMatch = 1;
inline constexpr int kBonusGameTypeLadder = 2;
inline constexpr int kBonusGameTypeTreasure = 3;

inline constexpr int kJackpotThemeType = 3;

// A shuffle is 3 to 12 rounds of a uniform permutation (for i = 1..n-1, swap i with random mod (i+1)),
// the round count drawn first. Every draw comes from the game's 32-bit source, so a seeded or scripted
// source gives the same board every time.
inline constexpr uint32_t kShuffleRoundsMin = 3;
inline constexpr uint32_t kShuffleRoundsSpread = 10;

template <class T> void shuffle(std::vector<T>& items) {
    engine::Random& random = engine::Random::shared();
    const uint32_t rounds = random.next() % kShuffleRoundsSpread + kShuffleRoundsMin;
    for (uint32_t round = 0; round < rounds; ++round)
        for (size_t i = 1; i < items.size(); ++i)
            std::swap(items[i], items[random.next() % (i + 1)]);
}

// The bet unit the end popup shows: the bet per line, divided by the line limit on jackpot machines
// (whose fixed bet pays for every line).
int shownUnit(int bet, int themeType, int themeLimitLine);
// What the service is told the player won: total x bet, and on jackpot machines (total x bet) /
// themeLimitLine, the product first. So total 5, bet 25 and limit 10 report 12 while the popup shows
// 5 x 2 = 10.
long long reportedAmount(int total, int bet, int themeType, int themeLimitLine);

// Why the machine's record cannot carry the bonus game of type `bonusGameType`, or "" when it can.
// A game is refused before it starts rather than read past the end of a short table: the ladder needs
// 4 rows of 7 values; the match 6 rows and at least 13 item points (fewer could leave every kind at
// two uncovered items, a game that never ends); the treasure 7 rows, 9 item and score points, 2 trap
// icons and, on machine 11, 9 moves and scales. A jackpot machine needs a line limit to divide by.
std::string refusal(const ThemeFields& theme, const BonusGamePositionFields& position, int themeId,
                    int bonusGameType);

} // namespace BonusRules
