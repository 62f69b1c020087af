/*
 * Creates the shuffled items, settles an item's kind when it is opened and looks for a winner; the
 * counts themselves are kept by the caller.
 */
#include "bonus/MatchRules.h"

#include "bonus/BonusRules.h"

namespace MatchRules {

int kindValue(const std::vector<std::vector<int>>& bonusGameScore, int kind) {
    return bonusGameScore[kind - 1][0];
}

std::vector<MatchItem> buildItems(const std::vector<std::vector<int>>& bonusGameScore) {
    std::vector<MatchItem> items;
    for (int kind = 1; kind <= kKindCount; ++kind)
        for (int i = 0; i < kItemsPerKind; ++i)
            items.push_back({kindValue(bonusGameScore, kind), kind});
    BonusRules::shuffle(items);
    return items;
}

int uncover(MatchItem& item, const std::vector<std::vector<int>>& bonusGameScore) {
    engine::Random& random = engine::Random::shared();
    // Low kinds skip the draw. For a high kind, draws 0 to 59 of 0 to 99 turn it low, and the
    // second draw gives kind 1, 2 or 3.
    if (item.kind > kLastLowKind && int(random.next() % 100) < kTurnLowPercent) {
        item.kind = int(random.next() % kLastLowKind) + 1;
        item.score = kindValue(bonusGameScore, item.kind);
    }
    return item.kind;
}

// Called after each uncovering, it finds at most one full kind, since a single count has risen.
int winningKind(const KindCounts& counts) {
    for (int kind = 1; kind <= kKindCount; ++kind)
        if (counts[kind - 1] >= kItemsPerKind)
            return kind;
    return 0;
}

} // namespace MatchRules
