/*
 * Holds the database schema as a list of SQL steps and brings a database up to the last of them.
 * migrateSchema takes the write lock, reads the version stored in the file, runs the steps that
 * are still due, writes the new version and commits. Tables and version number change in the same
 * transaction, so a file is never left between two versions. openSqliteStore runs this on the
 * writer connection before it opens the checkpointer or starts any thread, so the table classes
 * can count on every table being there.
 */
#include "server/store/SqliteSchema.h"

#include <iterator>

namespace slotserver {

namespace {

// Step n brings version n - 1 to version n. Steps are never edited once landed: a change of schema
// is a new step at the end.
const char* const kSteps[] = {
    // 1: accounts and their ledger, play, test controls, inbox.
    R"sql(
CREATE TABLE accounts(
    user_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_code TEXT NOT NULL DEFAULT '',
    device_id TEXT UNIQUE,
    social_id TEXT UNIQUE,
    name TEXT NOT NULL DEFAULT '',
    picture TEXT NOT NULL DEFAULT '',
    check_code TEXT NOT NULL DEFAULT '',
    level INTEGER NOT NULL,
    exp INTEGER NOT NULL,
    coins INTEGER NOT NULL,
    gems INTEGER NOT NULL,
    starting_coins INTEGER NOT NULL,
    collect_count INTEGER NOT NULL DEFAULT 0,
    bonus_due_at INTEGER NOT NULL DEFAULT 0,
    daily_event_end INTEGER NOT NULL DEFAULT 0,
    level_up_bonus INTEGER NOT NULL DEFAULT 0,
    pending_bonus_kind INTEGER NOT NULL DEFAULT 0,
    pending_bonus_cap INTEGER NOT NULL DEFAULT 0,
    pending_double INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL);
CREATE TABLE ledger(
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id),
    delta INTEGER NOT NULL,
    reason TEXT NOT NULL,
    at INTEGER NOT NULL);
CREATE INDEX ledger_by_user ON ledger(user_id);
CREATE TABLE free_spins(
    user_id INTEGER NOT NULL REFERENCES accounts(user_id),
    machine INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(user_id, machine)) WITHOUT ROWID;
CREATE TABLE spins(
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id),
    machine INTEGER NOT NULL,
    lines INTEGER NOT NULL,
    bet INTEGER NOT NULL,
    cost INTEGER NOT NULL,
    win INTEGER NOT NULL,
    grid TEXT NOT NULL,
    free INTEGER NOT NULL,
    at INTEGER NOT NULL);
CREATE INDEX spins_by_user ON spins(user_id);
CREATE TABLE jackpots(
    machine INTEGER PRIMARY KEY,
    pot INTEGER NOT NULL,
    last_prize INTEGER NOT NULL DEFAULT 0,
    last_win_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE next_spins(
    id INTEGER PRIMARY KEY,
    machine INTEGER NOT NULL,
    grid TEXT NOT NULL);
CREATE TABLE settings(
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE faults(
    path TEXT PRIMARY KEY,
    fail_count INTEGER NOT NULL DEFAULT 0,
    fail_status INTEGER NOT NULL DEFAULT 500,
    delay_ms INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE inbox(
    id INTEGER PRIMARY KEY,
    to_social_id TEXT NOT NULL,
    from_social_id TEXT NOT NULL DEFAULT '',
    from_name TEXT NOT NULL DEFAULT '',
    from_picture TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL,
    message TEXT NOT NULL DEFAULT '',
    coins INTEGER NOT NULL DEFAULT 0,
    spins INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL);
CREATE INDEX inbox_by_recipient ON inbox(to_social_id);
)sql",
    // 2: the history and the ledger are only ever read whole (the tests, the kill check); an index by
    // user cost every spin two more pages to write.
    R"sql(
DROP INDEX spins_by_user;
DROP INDEX ledger_by_user;
)sql",
    // 3: gifts between friends, credited store orders, rewards offered and claimed, and what is known of
    // devices (push tokens, the games each registered, the promotions each followed).
    R"sql(
CREATE TABLE gifts_sent(
    from_social_id TEXT NOT NULL,
    to_social_id TEXT NOT NULL,
    day INTEGER NOT NULL,
    at INTEGER NOT NULL,
    PRIMARY KEY(from_social_id, to_social_id, day)) WITHOUT ROWID;
CREATE TABLE orders(
    order_id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES accounts(user_id),
    bundle_id TEXT NOT NULL,
    product_id TEXT NOT NULL,
    coins INTEGER NOT NULL,
    gems INTEGER NOT NULL,
    at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE reward_claims(
    user_id INTEGER NOT NULL REFERENCES accounts(user_id),
    kind TEXT NOT NULL,
    reward TEXT NOT NULL,
    offered_at INTEGER NOT NULL DEFAULT 0,
    claimed_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(user_id, kind, reward)) WITHOUT ROWID;
CREATE TABLE push_tokens(
    device_id TEXT PRIMARY KEY,
    token TEXT NOT NULL,
    bundle_id TEXT NOT NULL,
    language TEXT NOT NULL,
    app_version TEXT NOT NULL,
    at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE device_games(
    device_id TEXT NOT NULL,
    game_id TEXT NOT NULL,
    at INTEGER NOT NULL,
    PRIMARY KEY(device_id, game_id)) WITHOUT ROWID;
CREATE TABLE promotion_follows(
    device_id TEXT NOT NULL,
    game_id TEXT NOT NULL,
    at INTEGER NOT NULL,
    rewarded_user INTEGER NOT NULL DEFAULT 0,
    rewarded_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(device_id, game_id)) WITHOUT ROWID;
)sql",
};

} // namespace

// The version is simply the number of steps, so adding a step to the end of kSteps raises it with
// no other edit. With the three steps above it is 3.
int currentSchemaVersion() {
    return static_cast<int>(std::size(kSteps));
}

// error is written without a null check, so the caller must pass a string; openSqliteStore puts in
// one of its own when it was given none.
bool migrateSchema(SqliteConnection& db, std::string* error) {
    // IMMEDIATE takes the write lock before the version is read. If two processes open the same
    // file, the second gets the lock only after the first is done, and then reads the raised
    // version and has no step to run. With a plain BEGIN both could read the old version and try
    // the same steps.
    if (!db.exec("BEGIN IMMEDIATE")) {
        *error = "cannot lock the database: " + db.lastError();
        return false;
    }
    // SQLite reports user_version 0 for a new database, which makes every step due.
    int version = 0;
    {
        SqliteStatement s(db, "PRAGMA user_version");
        if (s.step())
            version = static_cast<int>(s.integer(0));
    }
    // Turned away before anything is changed, as this code cannot know what later steps did to the
    // tables. An equal version passes and runs no step.
    if (version > currentSchemaVersion()) {
        db.exec("ROLLBACK");
        *error = "the database has schema version " + std::to_string(version) +
                 ", newer than this service's " + std::to_string(currentSchemaVersion());
        return false;
    }
    // The index is one less than the step's number: a file at version 1 starts at kSteps[1], which
    // is step 2, then runs step 3. A message about kSteps[1] therefore says step 2.
    for (int step = version; step < currentSchemaVersion(); ++step) {
        if (!db.exec(kSteps[step])) {
            *error = "schema step " + std::to_string(step + 1) + " failed: " + db.lastError();
            // Undoes the earlier steps of this run as well, so the next start begins again from
            // the version the file had. The message is built first, because the rollback is one
            // more statement on the connection and could replace its last error.
            db.exec("ROLLBACK");
            return false;
        }
    }
    // The pragma takes no parameter; the value is our own number.
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(currentSchemaVersion());
    // user_version lives in the database file and obeys the transaction, so a rollback takes it
    // back together with the tables. A COMMIT that fails can leave the transaction open, hence the
    // ROLLBACK below.
    if (!db.exec(setVersion.c_str()) || !db.exec("COMMIT")) {
        *error = "cannot record the schema version: " + db.lastError();
        db.exec("ROLLBACK");
        return false;
    }
    // The connection goes on to serve as the store's writer and should not carry a failure over
    // from here.
    db.clearFailure();
    return true;
}

} // namespace slotserver
