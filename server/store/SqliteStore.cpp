#include "server/store/SqliteSchema.h"
#include "server/store/SqliteTables.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace slotserver {

namespace {

class SqliteTx : public StoreTx {
public:
    explicit SqliteTx(SqliteConnection& db)
        : m_db(db), m_accounts(db), m_play(db), m_controls(db), m_inbox(db), m_social(db), m_orders(db),
          m_rewards(db), m_devices(db) {}
    AccountTable& accounts() override { return m_accounts; }
    PlayTable& play() override { return m_play; }
    ControlTable& controls() override { return m_controls; }
    InboxTable& inbox() override { return m_inbox; }
    SocialTable& social() override { return m_social; }
    OrderTable& orders() override { return m_orders; }
    RewardTable& rewards() override { return m_rewards; }
    DeviceTable& devices() override { return m_devices; }
    bool failed() const override { return m_db.failed(); }

private:
    SqliteConnection& m_db;
    SqliteAccounts m_accounts;
    SqlitePlay m_play;
    SqliteControls m_controls;
    SqliteInbox m_inbox;
    SqliteSocial m_social;
    SqliteOrders m_orders;
    SqliteRewards m_rewards;
    SqliteDevices m_devices;
};

// One connection writes, on a thread of its own. Writers hand it their work and wait: it takes every
// piece of work waiting, runs each inside a savepoint of one transaction (so each piece is all or
// nothing, and the pieces run one after the other, never interleaved) and commits them together; only
// then does any writer hear that its change is stored. One commit for many requests is what lets
// parallel requests go faster than a commit each; a writer of another process (the admin command)
// still waits its turn through the busy timeout. Readers each take a connection of their own from a
// pool and never wait for the writer.
class SqliteStore : public Store {
public:
    SqliteStore(std::string path, std::unique_ptr<SqliteConnection> writer,
                std::unique_ptr<SqliteConnection> checkpointer)
        : m_path(std::move(path)), m_writer(std::move(writer)), m_checkpointer(std::move(checkpointer)),
          m_thread([this] { writeLoop(); }), m_checkpoints([this] { checkpointLoop(); }) {}

    ~SqliteStore() override {
        {
            std::lock_guard lock(m_queueLock);
            m_stopping = true;
        }
        m_queued.notify_all();
        m_stopWaiting.notify_all();
        m_thread.join();
        m_checkpoints.join();
    }

    bool write(const std::function<bool(StoreTx&)>& work) override {
        Job job;
        job.work = &work;
        std::unique_lock lock(m_queueLock);
        m_queue.push_back(&job);
        m_queued.notify_one();
        job.finished.wait(lock, [&job] { return job.done; });
        return job.stored;
    }

    bool read(const std::function<void(StoreTx&)>& work) override {
        std::unique_ptr<SqliteConnection> db = takeReader();
        if (!db)
            return false;
        db->clearFailure();
        bool ok = db->run("BEGIN");
        if (ok) {
            SqliteTx tx(*db);
            work(tx);
            ok = !db->failed();
            db->run("COMMIT");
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
    struct Job {
        const std::function<bool(StoreTx&)>* work;
        bool done = false;
        bool stored = false;
        std::condition_variable finished;
    };
    static constexpr size_t kMostPerCommit = 256;
    static constexpr std::chrono::milliseconds kCheckpointEvery{200};

    void writeLoop() {
        std::vector<Job*> batch;
        for (;;) {
            {
                std::unique_lock lock(m_queueLock);
                m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return; // stopping, and every writer answered
                const size_t n = std::min(m_queue.size(), kMostPerCommit);
                batch.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
                m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
            }
            runBatch(batch);
            // Each writer is woken alone: the others keep waiting for their own batch undisturbed.
            std::lock_guard lock(m_queueLock);
            for (Job* job : batch) {
                job->done = true;
                job->finished.notify_one();
            }
        }
    }

    void runBatch(const std::vector<Job*>& batch) {
        SqliteConnection& db = *m_writer;
        db.clearFailure();
        if (!db.run("BEGIN IMMEDIATE")) {
            std::fprintf(stderr, "slotserver: cannot begin a transaction: %s\n", db.lastError().c_str());
            return; // every job stays unstored
        }
        for (Job* job : batch) {
            db.clearFailure();
            if (!db.run("SAVEPOINT job")) {
                job->stored = false;
                continue;
            }
            SqliteTx tx(db);
            const bool keep = (*job->work)(tx) && !db.failed();
            if (db.failed())
                std::fprintf(stderr, "slotserver: a change was rolled back: %s\n", db.lastError().c_str());
            if (!keep)
                db.run("ROLLBACK TO job");
            job->stored = db.run("RELEASE job") && keep;
        }
        db.clearFailure();
        if (!db.run("COMMIT")) {
            std::fprintf(stderr, "slotserver: a commit failed: %s\n", db.lastError().c_str());
            db.run("ROLLBACK");
            for (Job* job : batch)
                job->stored = false;
        }
    }

    // Copies the log into the database file now and then, on a connection of its own: done by the writer
    // at a commit, as SQLite would, the copy and its disk flush would hold up every waiting request.
    void checkpointLoop() {
        std::unique_lock lock(m_queueLock);
        while (!m_stopWaiting.wait_for(lock, kCheckpointEvery, [this] { return m_stopping; })) {
            lock.unlock();
            m_checkpointer->run("PRAGMA wal_checkpoint(PASSIVE)");
            lock.lock();
        }
    }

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
    std::unique_ptr<SqliteConnection> m_writer;
    std::unique_ptr<SqliteConnection> m_checkpointer;
    std::mutex m_queueLock;
    std::condition_variable m_queued;      // the writer's: work is waiting
    std::condition_variable m_stopWaiting; // the checkpointer's: the store is closing
    std::vector<Job*> m_queue;
    bool m_stopping = false;
    std::thread m_thread; // the threads last: they start once everything above exists
    std::thread m_checkpoints;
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
    std::unique_ptr<SqliteConnection> checkpointer = SqliteConnection::open(path, &why);
    if (!checkpointer || !writer->exec("PRAGMA wal_autocheckpoint=0"))
        return nullptr;
    return std::make_unique<SqliteStore>(path, std::move(writer), std::move(checkpointer));
}

} // namespace slotserver
