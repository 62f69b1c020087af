/*
 * Works out what a pick game's win is worth on its machine and checks, before the game opens, that
 * the machine's record can feed it. The shown unit and the reported amount divide at different
 * moments, so they can disagree on jackpot machines. The check compares table lengths with the
 * counts the games need and answers with the first shortfall it meets; an empty string means the
 * game may start.
 */
#include "bonus/BonusRules.h"

#include "bonus/LadderRules.h"
#include "bonus/MatchRules.h"
#include "bonus/TreasureRules.h"

namespace BonusRules {

namespace {

bool isJackpot(int themeType, int themeLimitLine) {
    // A jackpot record without a line limit is refused before its game starts; here it only must not
    // divide by zero.
    return themeType == kJackpotThemeType && themeLimitLine > 0;
}

// Whether rows 0..count-1 of the table exist and each holds at least `columns` values.
bool hasRows(const std::vector<std::vector<int>>& table, size_t count, size_t columns) {
    // The row count comes first so that the loop can index table[r]. Longer tables and longer rows
    // pass, and their surplus is ignored.
    if (table.size() < count)
        return false;
    for (size_t r = 0; r < count; ++r)
        if (table[r].size() < columns)
            return false;
    return true;
}

} // namespace

int shownUnit(int bet, int themeType, int themeLimitLine) {
    return isJackpot(themeType, themeLimitLine) ? bet / themeLimitLine : bet;
}

long long reportedAmount(int total, int bet, int themeType, int themeLimitLine) {
    // Widened before multiplying: a total of 100000 at bet 50000 is 5000000000, more than a 32-bit
    // int holds.
    const long long product = (long long)total * bet;
    return isJackpot(themeType, themeLimitLine) ? product / themeLimitLine : product;
}

std::string refusal(const ThemeFields& theme, const BonusGamePositionFields& position, int themeId,
                    int bonusGameType) {
    // Tested before the game type because the line limit divides the amounts of a jackpot machine
    // whichever pick game it carries.
    if (theme.themeType == kJackpotThemeType && theme.themeLimitLine < 1)
        return "a jackpot machine without a line limit";
    const auto& score = theme.bonusGameScore;
    switch (bonusGameType) {
    case kBonusGameTypeLadder:
        if (!hasRows(score, LadderRules::kRowCount, LadderRules::kColumnCount))
            return "the ladder needs 4 prize rows of 7 values";
        return "";
    case kBonusGameTypeMatch:
        if (!hasRows(score, MatchRules::kKindCount, 1))
            return "the match game needs 6 prize rows";
        if (position.itemPositions.size() < size_t(MatchRules::kMinItemPoints))
            return "the match game needs 13 item positions";
        return "";
    case kBonusGameTypeTreasure: {
        const size_t chests = TreasureRules::kChestCount;
        if (!hasRows(score, TreasureRules::kValueItemCount, 1))
            return "the treasure game needs 7 prize rows";
        if (position.itemPositions.size() < chests || position.itemScorePositions.size() < chests)
            return "the treasure game needs 9 item and score positions";
        if (position.failIcons.size() < size_t(TreasureRules::kTrapsToEnd))
            return "the treasure game needs 2 trap icon positions";
        // Moves and scales are asked of machine 11 alone; other machines pass with both lists
        // empty.
        if (themeId == 11 && (position.itemMoves.size() < chests || position.itemScales.size() < chests))
            return "the treasure game of machine 11 needs 9 item moves and scales";
        return "";
    }
    default:
        return "no bonus game of this type";
    }
}

} // namespace BonusRules
