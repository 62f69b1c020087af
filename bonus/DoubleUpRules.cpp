/*
 * Works out deals, payouts and prices from its arguments and keeps no state between calls. The
 * caller holds the deck, stake and retry price and passes the latest values back in. A guess goes
 * through factor first, and multiplyStake then applies the result, so a factor of 0 empties the
 * stake.
 */
#include "bonus/DoubleUpRules.h"

#include "bonus/BonusRules.h"

#include <climits>

namespace DoubleUpRules {

namespace {
constexpr int kSuitOrder[] = {kSuitDiamond, kSuitClover, kSuitHeart, kSuitSpade};
constexpr int kRetryTripledBelow = 81;
} // namespace

std::vector<Card> buildDeck() {
    std::vector<Card> cards;
    for (int suit : kSuitOrder)
        for (int rank = 1; rank <= kRankCount; ++rank)
            cards.push_back({suit, rank});
    BonusRules::shuffle(cards);
    cards.resize(kDeckSize);
    return cards;
}

int factor(int guessTag, const Card& card) {
    switch (guessTag) {
    case kGuessBlack:
        return isBlack(card.suit) ? 2 : 0;
    case kGuessRed:
        return isBlack(card.suit) ? 0 : 2;
    case kGuessDiamond:
        return card.suit == kSuitDiamond ? 4 : 0;
    case kGuessClover:
        return card.suit == kSuitClover ? 4 : 0;
    case kGuessHeart:
        return card.suit == kSuitHeart ? 4 : 0;
    case kGuessSpade:
        return card.suit == kSuitSpade ? 4 : 0;
    default:
        return 0;
    }
}

int multiplyStake(int stake, int factor) {
    // The product is formed in 64 bits before the comparison: 1,500,000,000 x 2 overflows an int
    // but here becomes INT_MAX.
    const long long product = (long long)stake * factor;
    return product > INT_MAX ? INT_MAX : int(product);
}

int nextRetryPrice(int price) {
    const long long next = (long long)price * (price < kRetryTripledBelow ? 3 : 2);
    return next > INT_MAX ? INT_MAX : int(next);
}

// The step stays no larger than d, so the count cannot overshoot. From d = 1,250 it goes down by
// 300 to 950, then by 30 at a time.
int countUpStep(int d) {
    if (d > 100000)
        return 30000;
    if (d > 10000)
        return 3000;
    if (d > 1000)
        return 300;
    if (d > 100)
        return 30;
    if (d > 10)
        return 3;
    return 1;
}

long long netGain(int finalStake, int spinWin) {
    return (long long)finalStake - spinWin;
}

} // namespace DoubleUpRules
