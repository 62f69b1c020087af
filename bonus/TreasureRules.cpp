/*
 * Fills the treasure board with value and trap items in random order, and settles at opening
 * whether a value item turns into a trap.
 */
#include "bonus/TreasureRules.h"

#include "bonus/BonusRules.h"

namespace TreasureRules {

std::vector<TreasureItem> buildItems(const std::vector<std::vector<int>>& bonusGameScore) {
    std::vector<TreasureItem> items;
    for (int i = 0; i < kValueItemCount; ++i)
        items.push_back({bonusGameScore[i][0], i + 1, false});
    for (int i = 0; i < kTrapCount; ++i)
        items.push_back({0, 0, true});
    BonusRules::shuffle(items);
    return items;
}

bool open(TreasureItem& item) {
    // Built-in traps have number 0 and skip the roll. Item 4 turns on a roll of 49 and keeps its
    // score on 50.
    if (item.itemNumber > kLastSafeItem && int(engine::Random::shared().next() % 100) < kTurnTrapPercent) {
        item.score = 0;
        item.isFail = true;
    }
    return item.isFail;
}

} // namespace TreasureRules
