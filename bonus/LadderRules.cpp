/*
 * Turns prize-table values into shuffled rows of boxes and computes what one pick yields, keeping
 * no state, so the caller tracks the open row and the total.
 */
#include "bonus/LadderRules.h"

#include "bonus/BonusRules.h"

namespace LadderRules {

LadderBox boxFromValue(int value) {
    if (value == kSkullValue)
        return {0, false, true};
    if (value == kLuckyValue)
        return {0, true, false};
    return {value, false, false};
}

// Rows and columns beyond the first 4 and 7 are ignored.
std::vector<std::vector<LadderBox>> buildBoard(const std::vector<std::vector<int>>& bonusGameScore) {
    std::vector<std::vector<LadderBox>> board;
    for (int r = 0; r < kRowCount; ++r) {
        std::vector<LadderBox> row;
        for (int c = 0; c < kColumnCount; ++c)
            row.push_back(boxFromValue(bonusGameScore[r][c]));
        BonusRules::shuffle(row);
        board.push_back(std::move(row));
    }
    return board;
}

Pick pick(const std::vector<LadderBox>& row, size_t index) {
    const LadderBox& box = row[index];
    if (box.isFail)
        return {0, true};
    if (!box.isLucky)
        return {box.score, false};
    // A row of 10, 20, a skull and the lucky coin gives 30, since the last two both score 0.
    int sum = 0;
    for (const LadderBox& b : row)
        if (b.score > 0)
            sum += b.score;
    return {sum, false};
}

} // namespace LadderRules
