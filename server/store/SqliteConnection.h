#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace slotserver {

class SqliteConnection;

// One prepared statement in use: values are bound by position (from 1) and only ever as parameters.
// Reset when it goes, so the cached statement is ready for its next use. A failure marks the
// connection's transaction failed.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bindNull(int index);

    // True while a row is available; false at the end or on failure.
    bool step();
    // Runs a statement that returns no rows; true when it ran.
    bool run();

    int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    SqliteConnection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
};

// A connection with its prepared statements kept for reuse. Used by one thread at a time.
class SqliteConnection {
public:
    ~SqliteConnection();
    // Opens the file in WAL mode with a busy timeout; null with *error on failure.
    static std::unique_ptr<SqliteConnection> open(const std::string& path, std::string* error);

    sqlite3* handle() const { return m_db; }
    // Runs statements without parameters (the schema); true when all ran.
    bool exec(const char* sql);
    // Runs one statement without parameters from the statement cache (transaction control, run on every
    // request, so it is prepared once); `sql` must be a string literal. True when it ran.
    bool run(const char* sql);

    // Transaction state: a failed statement marks it; begin() clears it.
    void markFailed(const char* what);
    bool failed() const { return m_failed; }
    void clearFailure() { m_failed = false; }
    const std::string& lastError() const { return m_lastError; }

private:
    friend class SqliteStatement;
    SqliteConnection() = default;
    sqlite3_stmt* prepared(const char* sql);

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements; // keyed by the SQL text's address
    bool m_failed = false;
    std::string m_lastError;
};

} // namespace slotserver
