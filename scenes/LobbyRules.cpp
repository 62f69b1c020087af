/*
 * Steps the lobby's clocks and the bonus state in the caller's own variables, keeping none here:
 * tickBonus makes a bonus collectable, beginCollect claims it, and finishCollect restarts the
 * countdown or allows another try.
 */
#include "scenes/LobbyRules.h"

#include <cstdio>

namespace LobbyRules {

std::string formatCountdown(float seconds) {
    int s = seconds > 0 ? static_cast<int>(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

BonusState initialBonusState(float bonusDate) {
    return bonusDate > 0 ? BonusState::CountingDown : BonusState::Collectable;
}

BonusTick tickBonus(float& bonusDate, BonusState& state) {
    BonusTick tick;
    if (bonusDate > 0) {
        bonusDate -= 1;
        // The cast drops the fraction: a step from 2 to 1 still shows 00:00:01, one from 1.5 to
        // 0.5 shows nothing.
        tick.showCountdown = static_cast<int>(bonusDate) > 0 && state == BonusState::CountingDown;
    } else if (state == BonusState::CountingDown) {
        state = BonusState::Collectable;
        tick.becomesCollectable = true;
    }
    return tick;
}

bool beginCollect(float bonusDate, BonusState& state) {
    if (bonusDate > 0 || state != BonusState::Collectable)
        return false;
    state = BonusState::Collecting;
    return true;
}

bool collectsWithWheel(int collectCount) {
    return collectCount == kWheelCollectCount;
}

BonusState finishCollect(bool accepted) {
    return accepted ? BonusState::CountingDown : BonusState::Collectable;
}

bool isBonusBarFull(int bar, int collectCount) {
    return bar < collectCount;
}

SaleTick tickSale(float& dailyEvent, bool hasCountdown) {
    dailyEvent -= 1;
    // Judged after the step: 2 becomes 1 and still shows, 1 becomes 0 and is removed.
    if (static_cast<int>(dailyEvent) < 1)
        return SaleTick::Remove;
    return hasCountdown ? SaleTick::Show : SaleTick::Create;
}

bool saleOpensByItself(uint32_t random) {
    return random % 100 <= 29;
}

bool promotionOpens(int openProbability, uint32_t random) {
    // The remainder runs from 0 to 99, so 0 never opens and 100 always does.
    return static_cast<int>(random % 100) < openProbability;
}

} // namespace LobbyRules
