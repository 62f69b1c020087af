/*
 * Remembers which gifts were sent on which day and ranks the accounts that have a social id.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

bool SqliteSocial::recordGift(std::string_view fromSocialId, std::string_view toSocialId, int64_t day,
                              int64_t at) {
    // The key is sender, receiver and day. On day 10 a second gift from the same sender to the
    // same friend gets false; the friend's gift back, or one on day 11, gets true.
    SqliteStatement s(m_db, "INSERT OR IGNORE INTO gifts_sent(from_social_id, to_social_id, day, at) "
                            "VALUES(?1, ?2, ?3, ?4)");
    s.bind(1, fromSocialId).bind(2, toSocialId).bind(3, day).bind(4, at);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

bool SqliteSocial::giftSent(std::string_view fromSocialId, std::string_view toSocialId, int64_t day) {
    SqliteStatement s(
        m_db, "SELECT 1 FROM gifts_sent WHERE from_social_id = ?1 AND to_social_id = ?2 AND day = ?3");
    s.bind(1, fromSocialId).bind(2, toSocialId).bind(3, day);
    return s.step();
}

std::vector<LeaderRow> SqliteSocial::leaders(int limit) {
    std::vector<LeaderRow> rows;
    // Equal level and exp fall back to the lower user id, the account created earlier, so the
    // order is stable between calls. SQLite takes a negative limit as no limit.
    SqliteStatement s(m_db, "SELECT name, picture, level, exp FROM accounts WHERE social_id IS NOT NULL "
                            "ORDER BY level DESC, exp DESC, user_id ASC LIMIT ?1");
    s.bind(1, limit);
    while (s.step()) {
        LeaderRow r;
        r.name = s.text(0);
        r.picture = s.text(1);
        r.level = static_cast<int>(s.integer(2));
        r.exp = s.integer(3);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace slotserver
