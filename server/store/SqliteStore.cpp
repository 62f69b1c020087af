#include "server/store/SqliteSchema.h"
#include "server/store/SqliteTables.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace slotserver {

namespace {

class SqliteTx : public StoreTx {
public:
    explicit SqliteTx(SqliteConnection& db)
        : m_db(db), m_accounts(db), m_play(db), m_controls(db), m_inbox(db) {}
    AccountTable& accounts() override { return m_accounts; }
    PlayTable& play() override { return m_play; }
    ControlTable& controls() override { return m_controls; }
    InboxTable& inbox() override { return m_inbox; }
    bool failed() const override { return m_db.failed(); }

private:
    SqliteConnection& m_db;
    SqliteAccounts m_accounts;
    SqlitePlay m_play;
    SqliteControls m_controls;
    SqliteInbox m_inbox;
};

// One connection writes, behind a lock: writers of this process queue on the lock in order rather than
// on SQLite's busy handler, which sleeps and polls. The busy timeout still covers other processes (the
// admin command). Readers each take a connection of their own from a pool and never wait for a writer.
class SqliteStore : public Store {
public:
    SqliteStore(std::string path, std::unique_ptr<SqliteConnection> writer)
        : m_path(std::move(path)), m_writer(std::move(writer)) {}

    bool write(const std::function<bool(StoreTx&)>& work) override {
        std::lock_guard lock(m_writeLock);
        SqliteConnection& db = *m_writer;
        db.clearFailure();
        if (!db.exec("BEGIN IMMEDIATE")) {
            std::fprintf(stderr, "slotserver: cannot begin a transaction: %s\n", db.lastError().c_str());
            return false;
        }
        SqliteTx tx(db);
        const bool keep = work(tx) && !db.failed();
        if (keep && db.exec("COMMIT"))
            return true;
        if (db.failed())
            std::fprintf(stderr, "slotserver: transaction rolled back: %s\n", db.lastError().c_str());
        db.exec("ROLLBACK");
        return false;
    }

    bool read(const std::function<void(StoreTx&)>& work) override {
        std::unique_ptr<SqliteConnection> db = takeReader();
        if (!db)
            return false;
        db->clearFailure();
        bool ok = db->exec("BEGIN");
        if (ok) {
            SqliteTx tx(*db);
            work(tx);
            ok = !db->failed();
            db->exec("COMMIT");
        }
        giveBack(std::move(db));
        return ok;
    }

    bool integrityOk() override {
        std::unique_ptr<SqliteConnection> db = takeReader();
        if (!db)
            return false;
        bool ok = false;
        {
            SqliteStatement s(*db, "PRAGMA integrity_check");
            ok = s.step() && s.text(0) == "ok";
        }
        giveBack(std::move(db));
        return ok;
    }

private:
    std::unique_ptr<SqliteConnection> takeReader() {
        {
            std::lock_guard lock(m_poolLock);
            if (!m_readers.empty()) {
                std::unique_ptr<SqliteConnection> db = std::move(m_readers.back());
                m_readers.pop_back();
                return db;
            }
        }
        std::string error;
        std::unique_ptr<SqliteConnection> db = SqliteConnection::open(m_path, &error);
        if (!db)
            std::fprintf(stderr, "slotserver: %s\n", error.c_str());
        return db;
    }
    void giveBack(std::unique_ptr<SqliteConnection> db) {
        std::lock_guard lock(m_poolLock);
        m_readers.push_back(std::move(db));
    }

    std::string m_path;
    std::mutex m_writeLock;
    std::unique_ptr<SqliteConnection> m_writer;
    std::mutex m_poolLock;
    std::vector<std::unique_ptr<SqliteConnection>> m_readers;
};

} // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    std::unique_ptr<SqliteConnection> writer = SqliteConnection::open(path, &why);
    if (!writer)
        return nullptr;
    if (!migrateSchema(*writer, &why)) {
        why = path + ": " + why;
        return nullptr;
    }
    return std::make_unique<SqliteStore>(path, std::move(writer));
}

} // namespace slotserver
