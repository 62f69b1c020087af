#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"

#include <string>
#include <vector>

// Machine and spin records: how each slot machine is configured (login reply) and the outcome of one
// spin. Built like the account records (protocol/Records.h): plain `...Fields` members, deep `copy()`.

struct BonusGamePositionFields {
    engine::Point startButton;
    engine::Point totalWinBg;
    engine::Point totalWinNum;
    engine::Point failBg;
    std::vector<engine::Point> failIcons;
    // The four item lists come from the same "item" array but are filled independently: an item that
    // lacks a pair is left out of that list only, so the lists may differ in length.
    std::vector<engine::Point> itemPositions;
    std::vector<engine::Point> itemMoves;
    std::vector<float> itemScales;
    std::vector<engine::Point> itemScorePositions;
    engine::Point endButton;
    engine::Point endRewardTotal;
    engine::Point endRewardDetail;

    bool operator==(const BonusGamePositionFields&) const = default;
};

// Layout of a machine's bonus game ("bonus_game_position"), in design points.
class BonusGamePosition : public engine::Ref, public BonusGamePositionFields {
public:
    engine::RefPtr<BonusGamePosition> copy() const;
    const BonusGamePositionFields& fields() const { return *this; }
};

struct ThemeFields {
    int themeVersion = 0;
    std::string themeChecksum;
    int themeType = 0; // 1 bonus game, 2 scatter, 3 jackpot, 4 high roller, 5 wild
    int fixedCost = 0;
    std::string themeUrl;
    std::string jackpotLastPrize;
    std::string jackpotLastWinDay;
    int bonusGameType = 0;
    int themeLimitLine = 0;
    int themeBetMin = 1;
    int themeOpenLevel = 0;
    long long jackpotCoin = 0;
    std::vector<std::vector<int>> bonusGameScore;
    std::vector<std::vector<int>> themePayout;

    bool operator==(const ThemeFields&) const = default;
};

// One slot machine ("theme_packet" element); machine number = index + 1.
class ThemePacket : public engine::Ref, public ThemeFields {
public:
    ThemePacket();
    engine::RefPtr<ThemePacket> copy() const;
    const ThemeFields& fields() const { return *this; }

    // Never null: a machine without a bonus layout has the all-default one. The copy gets its own.
    engine::RefPtr<BonusGamePosition> bonusGamePosition;
};

struct SlotResultFields {
    int wildCount = 0;
    int bonusCount = 0; // 1 or more starts the machine's bonus game
    int winCount = 0;
    int totalScore = 0;
    bool levelUp = false;
    long long jackpotCoin = 0;
    long long jackpotRewardCoin = 0;
    bool isGetJackpot = false;
    // winLines, winImageCount and winPoint run in parallel: entry i of each describes win i.
    std::vector<int> winLines;
    std::vector<int> winImageCount;
    std::vector<int> bonusPoint;
    std::vector<int> scatterPoint;
    std::vector<std::vector<int>> winPoint;
    std::vector<std::vector<int>> resultData; // one list per reel, top row first
    std::string jackpotLastPrize;
    std::string jackpotLastWinDay;

    bool operator==(const SlotResultFields&) const = default;
};

// Outcome of one spin ("slot_packet").
class SlotResultPacket : public engine::Ref, public SlotResultFields {
public:
    engine::RefPtr<SlotResultPacket> copy() const;
    const SlotResultFields& fields() const { return *this; }
};
