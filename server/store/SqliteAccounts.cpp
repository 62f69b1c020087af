/*
 * Keeps player accounts and their coin ledger in SQLite. The lookups share one column list and one
 * row reader, so an account looks the same whichever key found it. A new account starts with its
 * balance equal to its starting coins and no ledger rows; after that, write() moves the balance
 * and adds the matching ledger row, which keeps balance = starting coins + ledger sum. The device
 * and social ids are changed by link() alone once the account exists.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

namespace {

// The order is fixed by readAccount, which reads by position: a column added or moved here needs
// the same change there. The ifnull calls turn the NULL stored for a missing id back into "".
#define ACCOUNT_COLUMNS                                                                                      \
    "user_id, user_code, ifnull(device_id, ''), ifnull(social_id, ''), name, picture, check_code, level, "   \
    "exp, coins, gems, starting_coins, collect_count, bonus_due_at, daily_event_end, level_up_bonus, "       \
    "pending_bonus_kind, pending_bonus_cap, pending_double, created_at"

AccountRow readAccount(const SqliteStatement& s) {
    AccountRow a;
    a.userId = s.integer(0);
    a.userCode = s.text(1);
    a.deviceId = s.text(2);
    a.socialId = s.text(3);
    a.name = s.text(4);
    a.picture = s.text(5);
    a.checkCode = s.text(6);
    a.level = static_cast<int>(s.integer(7));
    a.exp = s.integer(8);
    a.coins = s.integer(9);
    a.gems = s.integer(10);
    a.startingCoins = s.integer(11);
    a.collectCount = static_cast<int>(s.integer(12));
    a.bonusDueAt = s.integer(13);
    a.dailyEventEnd = s.integer(14);
    a.levelUpBonus = s.integer(15);
    a.pendingBonusKind = static_cast<int>(s.integer(16));
    a.pendingBonusCap = s.integer(17);
    a.pendingDouble = s.integer(18);
    a.createdAt = s.integer(19);
    return a;
}

// Copies the row out while the statement is still on it; the caller's statement is reset as it
// returns. A failed step also ends as nullopt, told apart only by the connection's failed mark.
std::optional<AccountRow> first(SqliteStatement& s) {
    if (s.step())
        return readAccount(s);
    return std::nullopt;
}

// Unique columns hold NULL, not "", for "none", so any number of accounts can lack them.
void bindOptional(SqliteStatement& s, int index, const std::string& text) {
    if (text.empty())
        s.bindNull(index);
    else
        s.bind(index, text);
}

} // namespace

std::optional<AccountRow> SqliteAccounts::byId(int64_t userId) {
    SqliteStatement s(m_db, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE user_id = ?1");
    s.bind(1, userId);
    return first(s);
}

std::optional<AccountRow> SqliteAccounts::byDevice(std::string_view deviceId) {
    // An empty id finds nobody: accounts without a device hold NULL here, which no "=" matches.
    SqliteStatement s(m_db, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE device_id = ?1");
    s.bind(1, deviceId);
    return first(s);
}

std::optional<AccountRow> SqliteAccounts::bySocialId(std::string_view socialId) {
    SqliteStatement s(m_db, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE social_id = ?1");
    s.bind(1, socialId);
    return first(s);
}

int64_t SqliteAccounts::create(const AccountRow& row) {
    // ?8 appears twice, so coins and starting_coins both take row.startingCoins, and row.coins is
    // not used. The level-up and pending fields are not written either; they take the table's
    // defaults.
    SqliteStatement s(m_db,
                      "INSERT INTO accounts(device_id, social_id, name, picture, check_code, level, exp, "
                      "coins, gems, starting_coins, collect_count, bonus_due_at, daily_event_end, "
                      "created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?8, ?10, ?11, ?12, ?13)");
    bindOptional(s, 1, row.deviceId);
    bindOptional(s, 2, row.socialId);
    s.bind(3, row.name).bind(4, row.picture).bind(5, row.checkCode).bind(6, row.level).bind(7, row.exp);
    s.bind(8, row.startingCoins).bind(9, row.gems).bind(10, row.collectCount).bind(11, row.bonusDueAt);
    s.bind(12, row.dailyEventEnd).bind(13, row.createdAt);
    if (!s.run())
        return 0;
    // Read before another insert on this connection can replace it. The user code is built from
    // this id, hence the second statement: id 42 gives "KV0000042".
    const int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    // A code for people, shown in the settings: short, and never reused since ids are not.
    SqliteStatement code(m_db,
                         "UPDATE accounts SET user_code = printf('KV%07d', user_id) WHERE user_id = ?1");
    code.bind(1, id);
    return code.run() ? id : 0;
}

bool SqliteAccounts::write(AccountRow& row, int64_t coinDelta, std::string_view reason) {
    // The unique ids stay out: setting them, even to the same value, rewrites their index pages.
    SqliteStatement s(m_db, "UPDATE accounts SET name = ?4, picture = ?5, "
                            "check_code = ?6, level = ?7, exp = ?8, coins = coins + ?9, gems = ?10, "
                            "collect_count = ?11, bonus_due_at = ?12, daily_event_end = ?13, "
                            "level_up_bonus = ?14, pending_bonus_kind = ?15, pending_bonus_cap = ?16, "
                            "pending_double = ?17 WHERE user_id = ?1");
    s.bind(1, row.userId);
    s.bind(4, row.name).bind(5, row.picture).bind(6, row.checkCode).bind(7, row.level).bind(8, row.exp);
    s.bind(9, coinDelta).bind(10, row.gems).bind(11, row.collectCount).bind(12, row.bonusDueAt);
    s.bind(13, row.dailyEventEnd).bind(14, row.levelUpBonus).bind(15, row.pendingBonusKind);
    s.bind(16, row.pendingBonusCap).bind(17, row.pendingDouble);
    // An UPDATE that finds no account still runs without error, so the change count is what shows
    // an unknown user id. It must be read before the next statement replaces it.
    if (!s.run() || sqlite3_changes(m_db.handle()) != 1)
        return false;
    // A delta of 0 leaves no ledger row. That includes a credit save() cut to nothing: an account
    // at 2147483647 credited 500 arrives here with 0.
    if (coinDelta != 0) {
        SqliteStatement l(m_db, "INSERT INTO ledger(user_id, delta, reason, at) "
                                "VALUES(?1, ?2, ?3, CAST(strftime('%s') AS INTEGER))");
        l.bind(1, row.userId).bind(2, coinDelta).bind(3, reason);
        if (!l.run())
            return false;
        // Reached only when both statements ran. With 1000 coins and a delta of -250, the ledger
        // gains -250 and row.coins becomes 750.
        row.coins += coinDelta;
    }
    return true;
}

bool SqliteAccounts::link(const AccountRow& row) {
    // Both ids are written each time, so an empty one in row erases the stored one. Fill row from
    // the account before changing either.
    SqliteStatement s(m_db, "UPDATE accounts SET device_id = ?2, social_id = ?3 WHERE user_id = ?1");
    s.bind(1, row.userId);
    bindOptional(s, 2, row.deviceId);
    bindOptional(s, 3, row.socialId);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

int64_t SqliteAccounts::ledgerSum(int64_t userId) {
    // sum() over no rows is NULL, so an account with no ledger yet gives 0; a failed query gives 0
    // too.
    SqliteStatement s(m_db, "SELECT ifnull(sum(delta), 0) FROM ledger WHERE user_id = ?1");
    s.bind(1, userId);
    return s.step() ? s.integer(0) : 0;
}

} // namespace slotserver
