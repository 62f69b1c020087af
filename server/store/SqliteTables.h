/*
 * Declares one class per area of the store, each a thin layer that turns calls into SQL on a
 * connection it is given. SqliteTx builds all of them over the same connection, so what one piece
 * of work does through several areas is committed or rolled back together. The classes keep no
 * rows or other state between calls; whatever lasts is in the database.
 */
#pragma once

// The SQLite implementations of the store's areas, one source file each. Every value from outside
// reaches SQL only as a bound parameter.

#include "server/store/SqliteConnection.h"
#include "server/store/Store.h"

namespace slotserver {

// Unlike the other areas, this one overrides a private method of its base interface, so part of
// its work is entered through AccountTable.
class SqliteAccounts : public AccountTable {
public:
    explicit SqliteAccounts(SqliteConnection& db) : m_db(db) {}
    std::optional<AccountRow> byId(int64_t userId) override;
    std::optional<AccountRow> byDevice(std::string_view deviceId) override;
    std::optional<AccountRow> bySocialId(std::string_view socialId) override;
    int64_t create(const AccountRow& row) override;
    bool link(const AccountRow& row) override;
    int64_t ledgerSum(int64_t userId) override;

private:
    // Private here, so code that holds a SqliteAccounts cannot call it directly; the call has to
    // come through AccountTable. The row is not const, so an implementation may change the
    // caller's copy.
    bool write(AccountRow& row, int64_t coinDelta, std::string_view reason) override;
    // Not owned: the connection must outlive this object, as it must for every class below.
    // SqliteTx meets this by living only as long as one piece of work.
    SqliteConnection& m_db;
};

// Free spins and the spin history belong to a user. Jackpots and queued grids are kept by machine
// alone, so all players of a machine share them.
class SqlitePlay : public PlayTable {
public:
    explicit SqlitePlay(SqliteConnection& db) : m_db(db) {}
    std::vector<int> freeSpins(int64_t userId, int machineCount) override;
    bool setFreeSpins(int64_t userId, int machine, int count) override;
    std::optional<std::string> takeNextSpin(int machine) override;
    bool queueNextSpin(int machine, std::string_view grid) override;
    JackpotRow jackpot(int machine, int64_t seed) override;
    bool saveJackpot(const JackpotRow& row) override;
    std::vector<JackpotRow> jackpots() override;
    int64_t addSpin(const SpinRow& row) override;
    int64_t spinCount(int64_t userId) override;

private:
    SqliteConnection& m_db;
};

class SqliteControls : public ControlTable {
public:
    explicit SqliteControls(SqliteConnection& db) : m_db(db) {}
    std::optional<std::string> setting(std::string_view name) override;
    std::map<std::string, std::string> settings() override;
    bool setSetting(std::string_view name, std::string_view value) override;
    bool clearSetting(std::string_view name) override;
    std::vector<FaultRow> faults() override;
    bool setFailure(std::string_view path, int count, int status) override;
    bool setDelay(std::string_view path, int ms) override;
    bool takeFailure(std::string_view path) override;

private:
    SqliteConnection& m_db;
};

// Messages are found by the receiver's social id, not by user id. byId and remove go by the
// message id alone, so a caller that must know whose message it is has to look at toSocialId in
// the row.
class SqliteInbox : public InboxTable {
public:
    explicit SqliteInbox(SqliteConnection& db) : m_db(db) {}
    int64_t add(const InboxRow& row) override;
    int count(std::string_view toSocialId) override;
    std::vector<InboxRow> list(std::string_view toSocialId) override;
    std::optional<InboxRow> byId(int64_t id) override;
    bool remove(int64_t id) override;

private:
    SqliteConnection& m_db;
};

// leaders reads the accounts table, so a change to the columns of name, picture, level or exp
// there touches this class too.
class SqliteSocial : public SocialTable {
public:
    explicit SqliteSocial(SqliteConnection& db) : m_db(db) {}
    bool recordGift(std::string_view fromSocialId, std::string_view toSocialId, int64_t day,
                    int64_t at) override;
    bool giftSent(std::string_view fromSocialId, std::string_view toSocialId, int64_t day) override;
    std::vector<LeaderRow> leaders(int limit) override;

private:
    SqliteConnection& m_db;
};

// add is what decides whether an order is new: it gives true for the first insert of an order id
// and false for a repeat. byOrderId then tells what that first one credited.
class SqliteOrders : public OrderTable {
public:
    explicit SqliteOrders(SqliteConnection& db) : m_db(db) {}
    std::optional<OrderRow> byOrderId(std::string_view orderId) override;
    bool add(const OrderRow& row) override;

private:
    SqliteConnection& m_db;
};

// A claim needs no earlier offer, so a row may have a claim time and an offer time of 0.
class SqliteRewards : public RewardTable {
public:
    explicit SqliteRewards(SqliteConnection& db) : m_db(db) {}
    std::optional<RewardRow> find(int64_t userId, std::string_view kind, std::string_view reward) override;
    bool offer(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) override;
    bool claim(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) override;

private:
    SqliteConnection& m_db;
};

// The bool results differ in meaning. registerGame and recordPromotion give true for a repeat as
// well, while markPromotionRewarded gives true only once per device and game, so a payment has to
// depend on that one.
class SqliteDevices : public DeviceTable {
public:
    explicit SqliteDevices(SqliteConnection& db) : m_db(db) {}
    bool setPushToken(const PushRow& row) override;
    std::optional<PushRow> pushToken(std::string_view deviceId) override;
    bool registerGame(std::string_view deviceId, std::string_view gameId, int64_t at) override;
    bool hasGame(std::string_view deviceId, std::string_view gameId) override;
    bool recordPromotion(std::string_view deviceId, std::string_view gameId, int64_t at) override;
    std::vector<std::string> rewardablePromotions(std::string_view deviceId) override;
    bool markPromotionRewarded(std::string_view deviceId, std::string_view gameId, int64_t userId,
                               int64_t at) override;

private:
    SqliteConnection& m_db;
};

} // namespace slotserver
