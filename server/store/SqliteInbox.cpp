/*
 * Stores messages addressed to a social id, each with the coins and spins it carries. add gives a
 * message its id, list and byId read whole rows through the shared readInbox, and remove deletes
 * by id and tells whether there was anything to delete.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

namespace {

// The order matters: readInbox takes the columns by position, so a column added or moved here must
// change there too. It is a macro so that it joins the neighbouring string literals.
#define INBOX_COLUMNS                                                                                        \
    "id, to_social_id, from_social_id, from_name, from_picture, type, message, coins, spins, created_at"

InboxRow readInbox(const SqliteStatement& s) {
    InboxRow m;
    m.id = s.integer(0);
    m.toSocialId = s.text(1);
    m.fromSocialId = s.text(2);
    m.fromName = s.text(3);
    m.fromPicture = s.text(4);
    m.type = s.text(5);
    m.message = s.text(6);
    m.coins = s.integer(7);
    m.spins = static_cast<int>(s.integer(8));
    m.createdAt = s.integer(9);
    return m;
}

} // namespace

int64_t SqliteInbox::add(const InboxRow& row) {
    SqliteStatement s(m_db, "INSERT INTO inbox(to_social_id, from_social_id, from_name, from_picture, type, "
                            "message, coins, spins, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind(1, row.toSocialId).bind(2, row.fromSocialId).bind(3, row.fromName).bind(4, row.fromPicture);
    s.bind(5, row.type).bind(6, row.message).bind(7, row.coins).bind(8, row.spins).bind(9, row.createdAt);
    // SQLite numbers these rows from 1, so 0 is free to mean that nothing was stored. The row id
    // is kept per connection and must be read before another insert on it.
    return s.run() ? sqlite3_last_insert_rowid(m_db.handle()) : 0;
}

int SqliteInbox::count(std::string_view toSocialId) {
    SqliteStatement s(m_db, "SELECT count(*) FROM inbox WHERE to_social_id = ?1");
    s.bind(1, toSocialId);
    // count(*) gives a row even for an empty inbox, so the fallback 0 is reached only when the
    // step itself fails.
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

std::vector<InboxRow> SqliteInbox::list(std::string_view toSocialId) {
    std::vector<InboxRow> rows;
    SqliteStatement s(m_db, "SELECT " INBOX_COLUMNS " FROM inbox WHERE to_social_id = ?1 ORDER BY id");
    s.bind(1, toSocialId);
    while (s.step())
        rows.push_back(readInbox(s));
    return rows;
}

std::optional<InboxRow> SqliteInbox::byId(int64_t id) {
    SqliteStatement s(m_db, "SELECT " INBOX_COLUMNS " FROM inbox WHERE id = ?1");
    s.bind(1, id);
    if (s.step())
        return readInbox(s);
    return std::nullopt;
}

bool SqliteInbox::remove(int64_t id) {
    SqliteStatement s(m_db, "DELETE FROM inbox WHERE id = ?1");
    // True only for the call that really deleted the message; a second call with the same id
    // changes no row and gets false.
    return s.bind(1, id).run() && sqlite3_changes(m_db.handle()) == 1;
}

} // namespace slotserver
