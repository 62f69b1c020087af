/*
 * Tracks rewards in one row per user, kind and reward, where a time of 0 in offered_at or
 * claimed_at means it has not happened. offer and claim each answer true only for the call that
 * made the change, so the caller can act on true without a find first.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

std::optional<RewardRow> SqliteRewards::find(int64_t userId, std::string_view kind, std::string_view reward) {
    SqliteStatement s(m_db, "SELECT offered_at, claimed_at FROM reward_claims "
                            "WHERE user_id = ?1 AND kind = ?2 AND reward = ?3");
    s.bind(1, userId).bind(2, kind).bind(3, reward);
    if (!s.step())
        return std::nullopt;
    RewardRow r;
    r.userId = userId;
    r.kind = std::string(kind);
    r.reward = std::string(reward);
    r.offeredAt = s.integer(0);
    r.claimedAt = s.integer(1);
    return r;
}

bool SqliteRewards::offer(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) {
    // If the reward was already claimed without an offer, its row exists, so this gets false and
    // offered_at stays 0.
    SqliteStatement s(m_db, "INSERT OR IGNORE INTO reward_claims(user_id, kind, reward, offered_at) "
                            "VALUES(?1, ?2, ?3, ?4)");
    s.bind(1, userId).bind(2, kind).bind(3, reward).bind(4, at);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

bool SqliteRewards::claim(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) {
    // Offered or not (the review reward is claimed without an offer the service makes), once.
    SqliteStatement s(m_db,
                      "INSERT INTO reward_claims(user_id, kind, reward, claimed_at) VALUES(?1, ?2, ?3, ?4) "
                      "ON CONFLICT(user_id, kind, reward) DO UPDATE SET claimed_at = ?4 "
                      "WHERE claimed_at = 0");
    // Offered at 100 and claimed at 150, the row holds 100 and 150 and the claim gets true. A
    // claim at 160 meets the conflict, fails the WHERE, changes no row and gets false. at must not
    // be 0, or the reward would stay claimable.
    s.bind(1, userId).bind(2, kind).bind(3, reward).bind(4, at);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

} // namespace slotserver
