#pragma once

#include "protocol/Records.h"

#include <vector>

// The machine's bet and line rules: what the player's level allows, where the bet starts, how the
// plus, minus and bet-max buttons move it. Plain functions of the session's tables, so the scene's
// buttons only apply what these return.
namespace BetRules {

// Walks the line table in order and stops at the first entry above the player's level or above the
// machine's line limit: the value of the last entry passed, 0 when the first entry already stops.
int maxLines(const std::vector<BetInfoPacket>& limitLineInfo, int level, int themeLimitLine);

// Jackpot machines: the one fixed cost. Others: 1, then the value of every bet-table entry whose
// level is at most the player's, in list order (every entry is checked, the walk does not stop).
std::vector<int> betTable(const std::vector<BetInfoPacket>& maxBetInfo, int level, bool jackpot,
                          int fixedCost);

// Where the bet starts on entering a machine: the first entry, raised to the machine's minimum and
// then replaced by the stored last bet when it is one of the table's entries. Neither applies on a
// jackpot machine, nor when free spins are waiting or the account has no free-spin counter for the
// machine (`freeSpinsEntry` < 0).
int initialBet(const std::vector<int>& table, bool jackpot, int freeSpinsEntry, int themeBetMin,
               int storedLastBet);

// The next larger entry; a bet that is not in the table, or is the last entry, stays.
int betPlus(const std::vector<int>& table, int bet);
// The entry before; the first entry stays; a bet that is not in the table becomes the largest entry.
int betMinus(const std::vector<int>& table, int bet);

struct Choice {
    int bet = 0;
    int lines = 0;
};
// Bet max: every allowed line at the largest bet; with too few coins the largest bet they cover, else
// the smallest bet on as many lines as they cover, else the largest bet on every line anyway (which
// then sends the player to the shop).
Choice betMax(const std::vector<int>& table, int maxLines, long long coins, bool jackpot);

// The account's free spins for the machine (1-based); -1 when the list has no entry for it.
int freeSpinsEntry(const UserPacket& user, int machine);

// Bar percentage (exp - minExp) / (maxExp - minExp) x 100, within 0 to 100; 0 for an empty range.
float expPercent(const UserPacket& user);

} // namespace BetRules
