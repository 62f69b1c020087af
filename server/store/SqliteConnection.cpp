/*
 * Wraps a SQLite handle and a cache of prepared statements. A SqliteStatement borrows a cached
 * statement, takes its bindings, is stepped or run, and hands it back reset when destroyed. Errors
 * don't throw: they set the connection's failed flag and last message, and the calls after a
 * failed prepare do nothing, so a caller can chain binds and look at the result once.
 */
#include "server/store/SqliteConnection.h"

#include <memory>

namespace slotserver {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql)
    : m_connection(connection), m_statement(connection.prepared(sql)) {}

SqliteStatement::~SqliteStatement() {
    if (m_statement) {
        // Reset ends the query and the read it holds open, but keeps the bound values; clearing
        // them stops a later use that leaves out a parameter from seeing this one's.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    if (m_statement && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        m_connection.markFailed("bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call. Binds
    // must come before the first step; SQLite refuses them on a statement under way.
    if (m_statement && sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                                         SQLITE_TRANSIENT) != SQLITE_OK)
        m_connection.markFailed("bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (m_statement && sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        m_connection.markFailed("bind");
    return *this;
}

bool SqliteStatement::step() {
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // The caller sees false both here and at the end of the rows; only the failed mark tells a
    // cut-off list from a complete one.
    if (rc != SQLITE_DONE)
        m_connection.markFailed("step");
    return false;
}

bool SqliteStatement::run() {
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    m_connection.markFailed("run");
    return false;
}

int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The text is fetched before its size, because fetching may convert the value and change its
    // length. NULL reads as ""; isNull tells the two apart.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_statement, column))) : std::string();
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqliteConnection::~SqliteConnection() {
    // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
    // ones.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close(m_db);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string& path, std::string* error) {
    std::unique_ptr<SqliteConnection> c(new SqliteConnection);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite usually hands back a handle even when opening fails; it supplies the message, and the
    // destructor of c closes it.
    if (sqlite3_open_v2(path.c_str(), &c->m_db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = "cannot open " + path + ": " + (c->m_db ? sqlite3_errmsg(c->m_db) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(c->m_db, kBusyTimeoutMs);
    // WAL lets readers go on while one writer commits; NORMAL syncing loses nothing when the process
    // dies, only on a power cut, and a commit then costs no disk flush.
    if (!c->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;")) {
        if (error)
            *error = "cannot set up " + path + ": " + c->lastError();
        return nullptr;
    }
    c->clearFailure();
    return c;
}

bool SqliteConnection::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_failed = true;
        m_lastError = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SqliteConnection::run(const char* sql) {
    SqliteStatement s(*this, sql);
    return s.run();
}

void SqliteConnection::markFailed(const char* what) {
    m_failed = true;
    m_lastError = std::string(what) + ": " + sqlite3_errmsg(m_db);
}

sqlite3_stmt* SqliteConnection::prepared(const char* sql) {
    // Found by the pointer, not by the characters. SQL built in a buffer could reuse an address
    // and get another query's statement, so pass literals. Two live SqliteStatements from the same
    // literal would share one cursor.
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        markFailed("prepare");
        return nullptr;
    }
    // Only successes are cached, so a statement that failed to prepare is tried again on its next
    // use.
    m_statements.emplace(sql, statement);
    return statement;
}

} // namespace slotserver
