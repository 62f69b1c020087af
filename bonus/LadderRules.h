#pragma once

#include <cstddef>
#include <vector>

// The ladder board: four rows of seven boxes, climbed from the bottom row, one pick per row.
struct LadderBox {
    int score = 0; // the coin value; 0 for a skull or a lucky coin
    bool isLucky = false;
    bool isFail = false; // a skull

    bool operator==(const LadderBox&) const = default;
};

namespace LadderRules {

inline constexpr int kRowCount = 4;
inline constexpr int kColumnCount = 7;
inline constexpr int kSkullValue = -1;
inline constexpr int kLuckyValue = -2;

// One prize-table value: -1 a skull, -2 a lucky coin, anything else a coin value.
LadderBox boxFromValue(int value);

// The board from the prize table (at least 4 rows of 7 values, BonusRules::refusal): row 0 is the
// bottom row; each row is shuffled on its own, so its values keep their row and only change column.
std::vector<std::vector<LadderBox>> buildBoard(const std::vector<std::vector<int>>& bonusGameScore);

struct Pick {
    int gained = 0;        // what the pick adds to the total
    bool endsGame = false; // a skull: the game ends with what was collected before
};
// Picking box `index` of `row`: a coin adds its value, a lucky coin every positive value of its row,
// a skull nothing and ends the game.
Pick pick(const std::vector<LadderBox>& row, size_t index);

} // namespace LadderRules
