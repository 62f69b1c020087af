#pragma once

#include <cstdint>
#include <string>

// The lobby's rules that need no screen: the countdown text, the periodic bonus's clock and states,
// the sale countdown, and the chances drawn when the lobby is shown. The lobby (MainScene) applies
// them to its nodes; the account record (StaticVars::s_userPacket) stays the one owner of the two
// timers, which these functions count down in place.
namespace LobbyRules {

// "%02d:%02d:%02d" of the whole seconds: 3725 -> "01:02:05". Negative times show as "00:00:00".
std::string formatCountdown(float seconds);

// ---- Periodic bonus ---------------------------------------------------------------------------

inline constexpr int kBonusCoins = 200;        // coins of an ordinary collection
inline constexpr int kWheelCollectCount = 5;   // collections since the last wheel: the next is the wheel
inline constexpr int kBonusBarCount = 5;       // bars under the countdown
inline constexpr uint8_t kDimBarOpacity = 100; // a bar not yet earned

enum class BonusState {
    CountingDown, // disabled, showing the countdown and the bars
    Collectable,  // enabled, waiting for the player
    Collecting,   // disabled: the request is out or the wheel is open
};

// How a lobby built with this account shows its bonus button.
BonusState initialBonusState(float bonusDate);

// What one second of the bonus clock asks of the screen.
struct BonusTick {
    bool showCountdown = false;      // show formatCountdown(bonusDate) on the countdown
    bool becomesCollectable = false; // drop the countdown and bars, show the collect face, enable
};

// One second: a positive bonusDate counts down by 1 (its countdown showing while the whole seconds are
// still above 0); a bonusDate at or below 0 turns a counting-down button collectable on the next tick.
// Only a counting-down button changes state: a collection in progress stays disabled.
BonusTick tickBonus(float& bonusDate, BonusState& state);

// The bonus button was pressed: true when a collection starts (state becomes Collecting). Nothing
// starts while the bonus is not due or the button is not collectable (a second tap while the first
// collection is out).
bool beginCollect(float bonusDate, BonusState& state);

// Whether the collection that starts now is the wheel instead of the ordinary request.
bool collectsWithWheel(int collectCount);

// The end of a collection: a reply that was accepted starts the countdown again (from the reply's
// bonusDate, which may already be due); one that failed makes the button collectable again, so the
// player can retry.
BonusState finishCollect(bool accepted);

// Bar i shows full for each bonus collected since the last wheel.
bool isBonusBarFull(int bar, int collectCount);

// ---- Sale ---------------------------------------------------------------------------------------

enum class SaleTick {
    Remove, // the sale is over: take the sale button away
    Show,   // show formatCountdown(dailyEvent) on the sale countdown
    Create, // a sale started after the lobby was built: create the button (if missing) and countdown
};

// One second of the sale clock: dailyEvent counts down by 1, then its whole seconds decide.
SaleTick tickSale(float& dailyEvent, bool hasCountdown);

// ---- Chances, each decided by one random number ---------------------------------------------------

inline constexpr int kReviewMinPlayCount = 4; // application starts before the prompt may appear
// A review prompt on entering the lobby: after the third start, never once answered, 20 %. The random
// number is drawn (`draw()`) only when the first two hold.
template <class Draw> bool reviewPromptDue(int playCount, bool didReview, Draw draw) {
    return playCount >= kReviewMinPlayCount && !didReview && draw() % 100 <= 19;
}
// The sale button opens its popup by itself when the lobby is built: 30 %.
bool saleOpensByItself(uint32_t random);
// The promotion popup when the lobby is built: openProbability percent.
bool promotionOpens(int openProbability, uint32_t random);

} // namespace LobbyRules
