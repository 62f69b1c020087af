#pragma once

#include <vector>

// The double-up card game's rules: the deck, what a guess wins, what a retry costs and how the shown
// amount catches up with the stake.
struct Card {
    int suit = 0; // 1 spade, 2 diamond, 3 heart, 4 clover
    int rank = 0; // 1..10

    bool operator==(const Card&) const = default;
};

namespace DoubleUpRules {

inline constexpr int kSuitSpade = 1;
inline constexpr int kSuitDiamond = 2;
inline constexpr int kSuitHeart = 3;
inline constexpr int kSuitClover = 4;
inline constexpr int kRankCount = 10;
inline constexpr int kDeckSize = 20;     // of the 40 cards made, the first 20 after the shuffle stay
inline constexpr int kCountedRounds = 5; // after the fifth counted card the win is taken
inline constexpr int kFirstRetryPrice = 1;

inline bool isBlack(int suit) {
    return suit == kSuitSpade || suit == kSuitClover;
}

// A new deck: 40 cards, suits in the order diamond, clover, heart, spade, each with ranks 1 to 10,
// shuffled (BonusRules::shuffle) and cut to the first 20. The top card is the last.
std::vector<Card> buildDeck();

// The guesses, by the tag of their button.
enum Guess { kGuessBlack = 701, kGuessRed, kGuessDiamond, kGuessClover, kGuessHeart, kGuessSpade };
// What the guess multiplies the stake by when `card` is turned: 2 for a matching colour, 4 for a
// matching suit, 0 for a miss (and for a tag that is no guess).
int factor(int guessTag, const Card& card);

// The stake after a matching guess; an amount past the int range stays at its largest value rather than
// wrap round into a loss.
int multiplyStake(int stake, int factor);

// The retry price after one more card: tripled while below 81, then doubled (1, 3, 9, 27, 81, 162 ...).
int nextRetryPrice(int price);

// One step of the amount label towards the stake, for a remaining difference d > 0.
int countUpStep(int d);

// What the service is told: the final stake minus the spin's win (-win when it was lost).
long long netGain(int finalStake, int spinWin);

} // namespace DoubleUpRules
