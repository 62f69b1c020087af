/*
 * Stores the test controls in two tables: named settings, and one row per path holding both its
 * failures and its delay. The setters insert or update in place, touching only their own columns,
 * so a failure and a delay on the same path are set independently. Failures are then used up one
 * at a time by takeFailure.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

std::optional<std::string> SqliteControls::setting(std::string_view name) {
    SqliteStatement s(m_db, "SELECT value FROM settings WHERE name = ?1");
    s.bind(1, name);
    // No row gives nullopt, so a setting stored as "" stays distinct from one that was never set.
    if (s.step())
        return s.text(0);
    return std::nullopt;
}

std::map<std::string, std::string> SqliteControls::settings() {
    std::map<std::string, std::string> all;
    SqliteStatement s(m_db, "SELECT name, value FROM settings");
    while (s.step())
        all.emplace(s.text(0), s.text(1));
    return all;
}

bool SqliteControls::setSetting(std::string_view name, std::string_view value) {
    SqliteStatement s(m_db, "INSERT INTO settings(name, value) VALUES(?1, ?2) "
                            "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    return s.bind(1, name).bind(2, value).run();
}

bool SqliteControls::clearSetting(std::string_view name) {
    SqliteStatement s(m_db, "DELETE FROM settings WHERE name = ?1");
    // True also when there was no such setting: deleting nothing is not an error.
    return s.bind(1, name).run();
}

std::vector<FaultRow> SqliteControls::faults() {
    std::vector<FaultRow> rows;
    // A row whose failures are used up and that has no delay stays in the table but is left out
    // here. The column order matches FaultRow's fields, which are filled by position.
    SqliteStatement s(m_db, "SELECT path, fail_count, fail_status, delay_ms FROM faults "
                            "WHERE fail_count > 0 OR delay_ms > 0");
    while (s.step())
        rows.push_back({s.text(0), static_cast<int>(s.integer(1)), static_cast<int>(s.integer(2)),
                        static_cast<int>(s.integer(3))});
    return rows;
}

bool SqliteControls::setFailure(std::string_view path, int count, int status) {
    SqliteStatement s(m_db, "INSERT INTO faults(path, fail_count, fail_status) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(path) DO UPDATE SET fail_count = excluded.fail_count, "
                            "fail_status = excluded.fail_status");
    return s.bind(1, path).bind(2, count).bind(3, status).run();
}

bool SqliteControls::setDelay(std::string_view path, int ms) {
    SqliteStatement s(m_db, "INSERT INTO faults(path, delay_ms) VALUES(?1, ?2) "
                            "ON CONFLICT(path) DO UPDATE SET delay_ms = excluded.delay_ms");
    return s.bind(1, path).bind(2, ms).run();
}

bool SqliteControls::takeFailure(std::string_view path) {
    // Test and decrement are one statement, so two connections cannot both take the last failure.
    // With a count of 2, two calls return true and the third changes no row and returns false. The
    // path must equal the stored one exactly.
    SqliteStatement s(m_db,
                      "UPDATE faults SET fail_count = fail_count - 1 WHERE path = ?1 AND fail_count > 0");
    return s.bind(1, path).run() && sqlite3_changes(m_db.handle()) == 1;
}

} // namespace slotserver
