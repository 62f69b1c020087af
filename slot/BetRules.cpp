/*
 * Turns the level tables and the account record into bet and line limits, button steps and bar
 * values. Nothing is kept between calls: betTable builds the list that initialBet, betPlus,
 * betMinus and betMax then search by value. Entries are taken in list order, so the stepping
 * relies on the tables arriving sorted from small to large.
 */
#include "slot/BetRules.h"

#include <algorithm>

namespace BetRules {

int maxLines(const std::vector<BetInfoPacket>& limitLineInfo, int level, int themeLimitLine) {
    int lines = 0;
    for (const BetInfoPacket& entry : limitLineInfo) {
        if (entry.level > level || entry.value > themeLimitLine)
            break;
        lines = entry.value;
    }
    return lines;
}

std::vector<int> betTable(const std::vector<BetInfoPacket>& maxBetInfo, int level, bool jackpot,
                          int fixedCost) {
    if (jackpot)
        return {fixedCost};
    std::vector<int> table{1};
    for (const BetInfoPacket& entry : maxBetInfo)
        if (entry.level <= level)
            table.push_back(entry.value);
    return table;
}

int initialBet(const std::vector<int>& table, bool jackpot, int freeSpinsEntry, int themeBetMin,
               int storedLastBet) {
    int bet = table.empty() ? 0 : table.front();
    if (jackpot || freeSpinsEntry < 0 || freeSpinsEntry >= 1)
        return bet;
    if (bet < themeBetMin)
        bet = themeBetMin;
    if (std::find(table.begin(), table.end(), storedLastBet) != table.end())
        bet = storedLastBet;
    return bet;
}

int betPlus(const std::vector<int>& table, int bet) {
    auto it = std::find(table.begin(), table.end(), bet);
    if (it == table.end() || it + 1 == table.end())
        return bet;
    return *(it + 1);
}

int betMinus(const std::vector<int>& table, int bet) {
    if (table.empty())
        return bet;
    auto it = std::find(table.begin(), table.end(), bet);
    if (it == table.begin())
        return bet;
    return *(it - 1); // not found: end() - 1, the largest entry
}

Choice betMax(const std::vector<int>& table, int maxLines, long long coins, bool jackpot) {
    if (table.empty())
        return {0, maxLines};
    Choice choice{table.back(), maxLines};
    // The product is widened to long long before it is compared with the coins, so large bets
    // cannot overflow int.
    if (jackpot || coins >= (long long)choice.lines * choice.bet)
        return choice;
    // With 20 lines, bets 1, 5, 10 and 120 coins, 10 would cost 200 and is passed over, and 5
    // costs 100 and is chosen. With 12 coins no bet covers 20 lines, so the loop below settles on
    // 12 lines at bet 1.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (coins >= (long long)maxLines * *it)
            return {*it, maxLines};
    const int smallest = table.front();
    for (int n = maxLines - 1; n >= 1; --n)
        if (coins >= (long long)n * smallest)
            return {smallest, n};
    return choice;
}

int freeSpinsEntry(const UserPacket& user, int machine) {
    if (machine < 1 || size_t(machine) > user.freeSpins.size())
        return -1;
    return user.freeSpins[size_t(machine) - 1];
}

float expPercent(const UserPacket& user) {
    // Widened before subtracting. With minExp 100, maxExp 300 and exp 150 the result is 50 / 200,
    // or 25 percent.
    const long long range = (long long)user.maxExp - user.minExp;
    if (range <= 0)
        return 0;
    const float percent = float((long long)user.exp - user.minExp) / float(range) * 100;
    return std::clamp(percent, 0.0f, 100.0f);
}

} // namespace BetRules
