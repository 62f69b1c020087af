#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace slotserver {

// Symbol numbers by role; 1 to 9 are the ordinary symbols.
inline constexpr int kSymbolCount = 13;
inline constexpr int kTopSymbol = 10; // the JACKPOT symbol on jackpot machines
inline constexpr int kScatter = 11;
inline constexpr int kWild = 12;
inline constexpr int kBonusSymbol = 13;
inline constexpr int kReels = 5;
inline constexpr int kRows = 3;
inline constexpr int kMostOfAKind = 5;

// theme_type and bonus_game_type values the game knows.
inline constexpr int kThemeJackpot = 3;
inline constexpr int kBonusMatch = 1;
inline constexpr int kBonusLadder = 2;
inline constexpr int kBonusTreasure = 3;
// A pay-table value that stands for the progressive jackpot ("$$$" on the pay table).
inline constexpr int kJackpotPayout = 1000000000;

struct LevelStep {
    int level = 0;
    int value = 0;
};

// One slot machine.
struct Machine {
    int number = 0; // 1-based; the catalogue lists them in order
    std::string name;
    int themeType = 0;
    int bonusGameType = 0;
    int limitLine = 0;
    int betMin = 1;
    int openLevel = 1;
    int fixedCost = 0;                          // jackpot machines: the one bet, covering every line
    int64_t jackpotSeed = 0;                    // the pot after a win
    int jackpotGrowthPermille = 0;              // of each spin's cost, added to the pot
    std::array<std::vector<int>, kReels> reels; // symbol numbers, read downwards and round
    std::vector<std::vector<int>> payout;       // per symbol, coins per line bet for 1 to 5 of a kind
    std::vector<std::vector<int>> bonusScore;
    std::string bonusLayoutJson; // the machine's "bonus_game_position", as JSON text
    double measuredReturn = 0;   // over 10^7 spins at the most lines and bet 1 (README)

    bool isJackpot() const { return themeType == kThemeJackpot; }
    // The bet per line a spin pays with: the jackpot machines' fixed cost covers every line.
    int lineBet(int bet) const { return isJackpot() ? fixedCost / limitLine : bet; }
    // The finishBonusGame kind of this machine's bonus game (1 ladder, 2 match, 3 treasure).
    int bonusClaimKind() const;
    // The most the bonus game can pay before the bet unit: the sum its best picks collect.
    int64_t bonusMostTotal() const;
    // The most a claim can carry for a game started at `bet`, as the device computes the amount.
    int64_t bonusMostAmount(int bet) const;
    int pay(int symbol, int count) const; // payout entry; 0 outside the table
};

struct Catalogue {
    int64_t startCoins = 0;
    int64_t startGems = 0;
    int startLevel = 1;
    int maxLevel = 1;
    int64_t expStep = 1;      // level L starts at expStep * L * (L - 1)
    int64_t levelUpBonus = 0; // reaching level L pays levelUpBonus * L
    int bonusInterval = 600;  // seconds between periodic bonuses
    int ordinaryBonus = 200;  // what the lobby's bonus button claims
    std::vector<int> wheelPrizes;
    std::vector<LevelStep> maxBet;    // "bet_data" "max_bet"
    std::vector<LevelStep> limitLine; // "bet_data" "limit_line"
    std::array<int, 3> freeSpins{};   // awarded for 3, 4 and 5 scatters
    std::vector<Machine> machines;

    const Machine* machine(int number) const;
    int64_t levelStart(int level) const; // "min_exp"; level + 1's start is "max_exp"
    int levelForExp(int64_t exp) const;
    int64_t levelBonus(int level) const { return levelUpBonus * level; }
    // The bets the game offers at a level: 1, then every max_bet value the level reached.
    std::vector<int> betTable(int level) const;
    // The most lines the game lets the player use on a machine at a level (the game's own walk).
    int maxLines(int level, const Machine& machine) const;
};

// Reads and checks a catalogue file: every machine complete, consistent and playable. False, with the
// reason in *error, for anything the game could not run.
bool loadCatalogue(const std::string& path, Catalogue* out, std::string* error);
bool parseCatalogue(const std::string& text, Catalogue* out, std::string* error);

} // namespace slotserver
