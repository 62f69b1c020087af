#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slotserver {

// The most coins, and the most gems, an account holds: the game reads both balances as 32-bit numbers.
inline constexpr int64_t kMostBalance = 2147483647;

// One player's account.
struct AccountRow {
    int64_t userId = 0;
    std::string userCode;
    std::string deviceId; // the device whose guest login reaches this account; "" for none
    std::string socialId; // "" until a social login links it
    std::string name;
    std::string picture; // address of the player's picture; "" for none
    std::string checkCode;
    int level = 1;
    int64_t exp = 0;
    int64_t coins = 0;
    int64_t gems = 0;
    int64_t startingCoins = 0; // the balance is always this plus the sum of the account's ledger
    int collectCount = 0;      // periodic bonuses since the last wheel, 0-5
    int64_t bonusDueAt = 0;    // when the periodic bonus can be collected (seconds since the epoch)
    int64_t dailyEventEnd = 0; // when this account's sale event ends
    int64_t levelUpBonus = 0;  // what the last level-up paid
    // Results the device computes, each accepted once: the pick game a spin started (its
    // finishBonusGame kind 1-3 and the most it can pay), and the win that may be doubled.
    int pendingBonusKind = 0;
    int64_t pendingBonusCap = 0;
    int64_t pendingDouble = 0;
    int64_t createdAt = 0;
};

class AccountTable {
public:
    virtual ~AccountTable() = default;
    virtual std::optional<AccountRow> byId(int64_t userId) = 0;
    virtual std::optional<AccountRow> byDevice(std::string_view deviceId) = 0;
    virtual std::optional<AccountRow> bySocialId(std::string_view socialId) = 0;
    // A new account from row (userId and userCode are assigned); its balance starts at
    // row.startingCoins. The new user id, 0 on failure.
    virtual int64_t create(const AccountRow& row) = 0;
    // Writes every field of row except the balance and the device and social ids. The balance moves
    // only by coinDelta: the balance and the ledger row that explains it ("reason") change together,
    // and row.coins is updated to match. Neither balance passes kMostBalance, whatever credits it: a
    // credit adds only what fits (the ledger row says what was added), gems beyond it are cut to it.
    bool save(AccountRow& row, int64_t coinDelta = 0, std::string_view reason = {});
    // Binds the account to a device and a social id ("" for none): the ids the logins look it up by.
    virtual bool link(const AccountRow& row) = 0;
    virtual int64_t ledgerSum(int64_t userId) = 0;

protected:
    // save(), with the balances already kept in range.
    virtual bool write(AccountRow& row, int64_t coinDelta, std::string_view reason) = 0;
};

} // namespace slotserver
