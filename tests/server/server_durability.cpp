// Durability under load: parallel spins on one account lose no update, a process killed in the middle
// of a load leaves an intact database whose balances equal their ledgers, and the schema is
// versioned.

#include "ServiceFixture.h"

#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "server/game/Catalogue.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <vector>

// Puts the service and its SQLite store under concurrent work, then checks the database file on
// its own terms instead of trusting the replies. The HTTP tests log in and spin with plain httplib
// clients, against either an in-process TestService or a spawned slotserver binary, and afterwards
// read balances, ledger and spin history straight from the file. A spawned process is started by
// startService and must be reaped through its pid, directly or by exitStatus, before its database
// is judged. The two Store tests leave HTTP out and drive the store directly. The variable
// declared here hands the test's own environment to the spawned process.
extern char** environ;

namespace {

// Base64 comes first and the cipher second. Key and IV come from the configuration in force, so
// logins and spins succeed only if the service deciphers with the same pair.
std::string encipher(const std::string& payload) {
    const GameConfig& c = GameConfig::current();
    return EncryptUtil::Encrypt(EncryptUtil::base64_encode(payload.c_str()), c.cipherKey, c.cipherIv);
}

// userId stays 0 when the login failed, which is why callers assert that it is above 0. The check
// code handed out at login must go back as the last field of each spin.
struct Player {
    int userId = 0;
    std::string checkCode;
};

// A client of its own per thread, as separate devices would be.
Player loginOver(httplib::Client& client, const std::string& prefix, const std::string& device) {
    // The payload ends with a separator, so its last field, the social token, is empty and the
    // login is a guest's: "shared-device" becomes
    // "shared-device::Pixel7::14::en::com.kvgames.slots::1.2.0::".
    auto res = client.Post((prefix + "/login/loginUser").c_str(),
                           "loginInfo=" + encipher(device + "::Pixel7::14::en::com.kvgames.slots::1.2.0::"),
                           "application/x-www-form-urlencoded");
    Player p;
    if (!res)
        return p;
    engine::RefPtr<ResponsePacket> reply = HttpUtil::getLoginUserPacket(res->body.c_str());
    if (reply && reply->result->status == 0) {
        p.userId = reply->user->userId;
        p.checkCode = reply->user->checkCode;
    }
    return p;
}

// One spin of 10 lines at bet 1; the parsed reply, or null when the exchange failed.
engine::RefPtr<ResponsePacket> spinOver(httplib::Client& client, const std::string& prefix, const Player& p) {
    auto res = client.Post((prefix + "/play/playResult").c_str(),
                           "playInfo=" + encipher(std::to_string(p.userId) + "::1::10::1::" + p.checkCode),
                           "application/x-www-form-urlencoded");
    // Null ends the client loops of the kill and stop tests. A non-null reply may still carry a
    // refusal in result->status, so the sixteen-thread test looks at that too.
    return res && res->status == 200 ? HttpUtil::getSlotResultPacket(res->body.c_str()) : nullptr;
}

// Holds the same balance by two routes: startingCoins + ledger, and startingCoins + spinNet +
// level bonuses. With 1000 starting coins, one spin that costs 10 and wins 25, and no level
// passed, both give 1015. The second route holds only for accounts whose coins change through
// spins and level bonuses alone, so other coin traffic must stay out of these tests.
struct Totals {
    int64_t coins = 0;
    int64_t startingCoins = 0;
    int64_t ledger = 0;
    int64_t spins = 0;
    int64_t spinNet = 0; // wins minus costs over the history
    int64_t spinCost = 0;
    int64_t exp = 0;
    int level = 0;
};

// Straight from the database file, as a fresh process would see it.
bool readTotals(const std::string& db, int userId, Totals* t, std::string* integrity) {
    sqlite3* h = nullptr;
    // Opened read-only and without the create flag, a missing file is an error here, not a new
    // empty database.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    // Runs a query for a single integer. No row counts as failure, so an unknown user fails at the
    // first account query, while the aggregates further down return a row even for a user without
    // spins.
    auto one = [h](const std::string& sql, int64_t* out) {
        sqlite3_stmt* s = nullptr;
        bool ok =
            sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
        if (ok)
            *out = sqlite3_column_int64(s, 0);
        // Needed on the failure path too, where finalizing a null statement does nothing. A
        // statement left open would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(s);
        return ok;
    };
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
    // An intact file gives the single row "ok"; a damaged one gives descriptions of problems, and
    // the first is enough to fail the test. The text belongs to the statement, so it is copied
    // before the finalize. Without a row the caller's string stays empty, which is not "ok"
    // either.
    if (sqlite3_step(s) == SQLITE_ROW)
        *integrity = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    const std::string id = std::to_string(userId);
    int64_t level = 0;
    // The chain stops at the first query that fails, leaving the later totals at 0. SQL's sum over
    // no rows is NULL, hence ifnull for an account with no ledger entries or spins; count(*) gives
    // 0 by itself.
    const bool ok = one("SELECT coins FROM accounts WHERE user_id = " + id, &t->coins) &&
                    one("SELECT starting_coins FROM accounts WHERE user_id = " + id, &t->startingCoins) &&
                    one("SELECT exp FROM accounts WHERE user_id = " + id, &t->exp) &&
                    one("SELECT level FROM accounts WHERE user_id = " + id, &level) &&
                    one("SELECT ifnull(sum(delta), 0) FROM ledger WHERE user_id = " + id, &t->ledger) &&
                    one("SELECT count(*) FROM spins WHERE user_id = " + id, &t->spins) &&
                    one("SELECT ifnull(sum(win - cost), 0) FROM spins WHERE user_id = " + id, &t->spinNet) &&
                    one("SELECT ifnull(sum(cost), 0) FROM spins WHERE user_id = " + id, &t->spinCost);
    t->level = static_cast<int>(level);
    sqlite3_close(h);
    return ok;
}

// What the levels passed paid, by the catalogue's rule.
int64_t levelBonuses(int level) {
    // The catalogue is loaded on the first call and reused, so a load failure is reported once, in
    // whichever test calls first.
    static const slotserver::Catalogue catalogue = [] {
        slotserver::Catalogue c;
        std::string error;
        EXPECT_TRUE(slotserver::loadCatalogue(SLOT_SOURCE_DIR "/server/catalogue.json", &c, &error)) << error;
        return c;
    }();
    int64_t sum = 0;
    // The starting level itself pays nothing. With startLevel 1, an account at level 4 has been
    // paid for levels 2, 3 and 4, and one still at level 1 gives 0.
    for (int l = catalogue.startLevel + 1; l <= level; ++l)
        sum += catalogue.levelBonus(l);
    return sum;
}

// Starts the service as its own process on a free port of 127.0.0.1 with database `db`; the port its
// listening line names, 0 when it did not start.
int startService(const std::string& db, pid_t* pid) {
    const std::string binary = std::string(SLOT_BIN_DIR) + "/slotserver";
    // out[0] is the end read here, out[1] the end that becomes the service's standard output.
    int out[2];
    if (pipe(out) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {
        binary, "--port",   "0",
        "--db", db,         "--seed",
        "5",    "--social", std::string(SLOT_SOURCE_DIR) + "/server/fixtures/social.json"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay unchanged and alive until
    // posix_spawn has returned.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the read below. While it is open, a
    // service that dies silently would never produce an end of file and fgets would wait forever.
    close(out[1]);
    int port = 0;
    if (rc == 0) {
        // The line names the real port; a service that fails to start closes the pipe instead.
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        if (in && std::fgets(line, sizeof line, in))
            std::sscanf(line, "listening on http://127.0.0.1:%d", &port);
        if (in)
            std::fclose(in);
    } else {
        close(out[0]);
    }
    return port;
}

// The process's wait status once it has ended; -1 when it is still running after `limit`, and it is
// then killed, so a service that does not stop fails the test instead of holding it up.
int exitStatus(pid_t pid, std::chrono::seconds limit) {
    // waitpid has no time limit of its own, so it runs on a second thread and the future supplies
    // the limit.
    std::future<int> ended = std::async(std::launch::async, [pid] {
        int status = 0;
        return waitpid(pid, &status, 0) == pid ? status : -1;
    });
    if (ended.wait_for(limit) == std::future_status::ready)
        return ended.get();
    kill(pid, SIGKILL);
    // Waits for the killed process to be reaped, so no zombie or waiting thread is left. The -1
    // returned next cannot pass for a clean exit: its low seven bits are all set, and WIFEXITED
    // needs them to be zero.
    ended.get();
    return -1;
}

// Sends 16 * 25 = 400 spins at one account at once. All 400 must be answered with status 0 and
// found in the history, and the account's coins and experience must agree with that history.
TEST(Durability, SixteenThreadsSpinningOneAccountLoseNoUpdate) {
    testsupport::TestService service;
    ASSERT_TRUE(service.started()) << service.error();
    const std::string prefix = service.service().context().gamePrefix;
    httplib::Client first("127.0.0.1", service.port());
    const Player player = loginOver(first, prefix, "shared-device");
    ASSERT_GT(player.userId, 0);

    constexpr int kThreads = 16;
    constexpr int kSpinsEach = 25;
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", service.port());
            for (int i = 0; i < kSpinsEach; ++i) {
                engine::RefPtr<ResponsePacket> reply = spinOver(client, prefix, player);
                if (reply && reply->result->status == 0)
                    ++answered;
                else
                    ++failed;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(answered.load(), kThreads * kSpinsEach);

    // Stopping first means that the totals, which take several separate queries, are read while
    // nothing writes.
    service.service().stop();
    Totals t;
    std::string integrity;
    ASSERT_TRUE(readTotals(service.dbPath(), player.userId, &t, &integrity));
    EXPECT_EQ(integrity, "ok");
    EXPECT_EQ(t.spins, kThreads * kSpinsEach);
    EXPECT_EQ(t.coins, t.startingCoins + t.ledger);
    // Catches an update lost between threads. If two spins costing 10 and winning nothing both
    // start from 1000 coins and one overwrites the other, the account shows 990 while the history
    // adds up to 980.
    EXPECT_EQ(t.coins, t.startingCoins + t.spinNet + levelBonuses(t.level)) << "every spin's change landed";
    // A second running total on the same account: each coin staked is worth one point of
    // experience, counted from 0.
    EXPECT_EQ(t.exp, t.spinCost);
}

// The service as its own process, killed with SIGKILL while eight clients spin.
TEST(Durability, AServiceKilledUnderLoadRestartsWithAnIntactDatabaseAndBalancesEqualToLedgers) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // database.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("slotkill-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string db = folder + "/kill.db";

    pid_t pid = 0;
    const int port = startService(db, &pid);
    ASSERT_GT(port, 0);
    std::vector<Player> players;
    {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 4; ++i) {
            players.push_back(loginOver(client, "/slot", "killed-device-" + std::to_string(i)));
            ASSERT_GT(players.back().userId, 0);
        }
    }
    constexpr int kClients = 8;
    constexpr int kSpinsBeforeTheKill = 200;
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{kClients};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The index is captured by value because the loop variable moves on while the thread runs.
        // Eight clients share four accounts, c % 4, so clients 0 and 4 spin the same one and each
        // account has two competing writers.
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            // Short limits let a client notice soon that the service is gone; its failed exchange
            // then returns null and ends the loop.
            client.set_connection_timeout(2);
            client.set_read_timeout(2);
            while (!stop && spinOver(client, "/slot", players[static_cast<size_t>(c) % players.size()]))
                ++answered;
            --running; // stopped, or the service is gone
        });
    }
    // The second condition ends the wait if every client has stopped early; without it the test
    // would spin here forever.
    while (answered < kSpinsBeforeTheKill && running > 0)
        std::this_thread::yield();
    // The kill comes before stop is set, so that it lands while clients are still sending. waitpid
    // then makes sure that the process is gone before anyone reads or reopens its database.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    stop = true;
    for (std::thread& t : clients)
        t.join();
    // Checked only after the joins: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable would terminate the whole program.
    ASSERT_GE(answered.load(), kSpinsBeforeTheKill) << "the clients stopped before the kill";
    EXPECT_TRUE(WIFSIGNALED(status));

    int64_t spins = 0;
    for (const Player& p : players) {
        Totals t;
        std::string integrity;
        ASSERT_TRUE(readTotals(db, p.userId, &t, &integrity));
        EXPECT_EQ(integrity, "ok");
        EXPECT_EQ(t.coins, t.startingCoins + t.ledger) << "user " << p.userId;
        EXPECT_EQ(t.coins, t.startingCoins + t.spinNet + levelBonuses(t.level)) << "user " << p.userId;
        spins += t.spins;
    }
    // A lower bound, because a spin can be stored without its answer getting out before the kill,
    // and clients may have had more than 200 answers by then.
    EXPECT_GE(spins, kSpinsBeforeTheKill) << "every answered spin was kept";

    const int again = startService(db, &pid);
    ASSERT_GT(again, 0) << "the service starts again on the same database";
    {
        httplib::Client client("127.0.0.1", again);
        // The same device must get its old user id back, which shows that the account was found
        // again and not created anew.
        EXPECT_EQ(loginOver(client, "/slot", "killed-device-0").userId, players[0].userId);
    }
    kill(pid, SIGTERM);
    status = exitStatus(pid, std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM stops it cleanly";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// SIGTERM and SIGINT stop the service whatever it is doing: just started, holding a request in the
// delay control, answering clients that spin, keeping connections open between requests.
TEST(Durability, SigtermAndSigintStopTheServiceWhateverItIsDoing) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("slotstop-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string db = folder + "/stop.db";
    constexpr std::chrono::seconds kLimit{30}; // far beyond a stop's need, far below the 10-minute delay
    // Both passes use the same database file, so the second starts with the accounts and controls
    // that the first left behind.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // At once: a signal may come as soon as the listening line is out.
        for (int i = 0; i < 10; ++i) {
            pid_t pid = 0;
            // Each start reopens the file that the previous stop left, so a stop that spoiled the
            // database would show up here as well.
            ASSERT_GT(startService(db, &pid), 0);
            kill(pid, signal);
            const int status = exitStatus(pid, kLimit);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "start " << i;
        }

        pid_t pid = 0;
        const int port = startService(db, &pid);
        ASSERT_GT(port, 0);
        // A connection kept open after its request, as the game's client keeps it.
        httplib::Client idle("127.0.0.1", port);
        // This client sends nothing more but stays in scope until the end of the pass, so the stop
        // has to succeed with its idle connection still open.
        idle.set_keep_alive(true);
        const Player player = loginOver(idle, "/slot", "stopped-device");
        ASSERT_GT(player.userId, 0);
        // Sets the delay from another process, by way of the database file, while the service is
        // running. The value is in milliseconds: 600000 is ten minutes.
        const std::string admin = std::string(SLOT_BIN_DIR) + "/slotserver admin --db " + db +
                                  " delay checkMaintainanceData 600000";
        ASSERT_EQ(std::system(admin.c_str()), 0);
        std::thread held([port] {
            httplib::Client client("127.0.0.1", port);
            // Longer than the 600 seconds of the delay, so the client does not give up first and
            // the request is still pending when the signal arrives.
            client.set_read_timeout(std::chrono::seconds(700));
            client.Post("/slot/notice/checkMaintainanceData", "lang=en&bundle_id=com.kvgames.slots",
                        "application/x-www-form-urlencoded");
        });
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        // Must equal the number of spinner threads started below; if it were higher, the wait for
        // 40 answers could not end once they had all failed.
        std::atomic<int> running{4};
        std::vector<std::thread> spinners;
        for (int c = 0; c < 4; ++c) {
            spinners.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_read_timeout(std::chrono::seconds(5));
                while (!stop && spinOver(client, "/slot", player))
                    ++answered;
                --running;
            });
        }
        while (answered < 40 && running > 0)
            std::this_thread::yield();
        kill(pid, signal);
        const int status = exitStatus(pid, kLimit);
        // By now the process has ended, by itself or killed by exitStatus, so its connections are
        // closed. That is what lets the held request and the spinners return and the joins finish.
        stop = true;
        held.join();
        for (std::thread& t : spinners)
            t.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string integrity;
        Totals t;
        ASSERT_TRUE(readTotals(db, player.userId, &t, &integrity));
        EXPECT_EQ(integrity, "ok");
        EXPECT_EQ(t.coins, t.startingCoins + t.ledger);
        // Takes the delay away again, since the control is stored in the database that the next
        // pass reuses.
        ASSERT_EQ(std::system((std::string(SLOT_BIN_DIR) + "/slotserver admin --db " + db +
                               " delay checkMaintainanceData 0")
                                  .c_str()),
                  0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Sixteen threads share one Store, and each change writes two rows. A callback that returns false
// must leave neither row behind, whatever the other threads are writing at the time.
TEST(Store, ChangesMadeAtOnceAreEachAllOrNothing) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("slotbatch-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string error;
    std::unique_ptr<slotserver::Store> store = slotserver::openSqliteStore(folder + "/batch.db", &error);
    ASSERT_TRUE(store) << error;
    constexpr int kThreads = 16;
    constexpr int kEach = 40;
    std::atomic<int> reported{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and step make the name unique, such as "3.8", so no change overwrites
                // another's rows and the final count is exact.
                const std::string name = std::to_string(t) + "." + std::to_string(i);
                // Every other change writes two rows and then gives up: neither may remain.
                const bool keep = i % 2 == 0;
                // keep stands last in the chain, so a change that gives up does so after both rows
                // are written and there is something to undo.
                const bool stored = store->write([&](slotserver::StoreTx& tx) {
                    return tx.controls().setSetting(name, "a") &&
                           tx.controls().setSetting(name + ".b", "b") && keep;
                });
                // Counts both right outcomes: a kept change reported as stored and an abandoned
                // one reported as not stored.
                if (stored == keep)
                    ++reported;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(reported.load(), kThreads * kEach);
    std::map<std::string, std::string> all;
    store->read([&](slotserver::StoreTx& tx) { all = tx.controls().settings(); });
    // Half of the 16 * 40 = 640 changes are kept, 320, and with two rows each that makes 640
    // again.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach)); // two rows for each kept change
    for (const auto& [name, value] : all) {
        const size_t dot = name.find('.');
        // Works for both rows of a change: "3.8" and "3.8.b" give "8" and "8.b" after the first
        // dot, and stoi stops at the second dot. An odd number would be a row from an abandoned
        // change.
        EXPECT_EQ(std::stoi(name.substr(dot + 1)) % 2, 0) << name;
    }
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(Store, ADatabaseFromAnOlderSchemaIsBroughtUpToDateWithItsDataAndOneFromANewerIsRefused) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("slotschema-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string db = folder + "/schema.db";
    std::string error;
    {
        // The inner scope closes the store before the file is altered through a separate
        // connection below.
        std::unique_ptr<slotserver::Store> store = slotserver::openSqliteStore(db, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(
            store->write([](slotserver::StoreTx& tx) { return tx.controls().setSetting("kept", "yes"); }));
    }
    sqlite3* h = nullptr;
    // The file as the second version of the schema left it: without the tables the third one adds.
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // user_version is a number that SQLite keeps in the file for the application. Lowering it
    // along with the drops makes the file pass for an old one, while the "kept" row stays in
    // place.
    ASSERT_EQ(sqlite3_exec(h,
                           "DROP TABLE gifts_sent; DROP TABLE orders; DROP TABLE reward_claims;"
                           "DROP TABLE push_tokens; DROP TABLE device_games; DROP TABLE promotion_follows;"
                           "PRAGMA user_version=2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    {
        std::unique_ptr<slotserver::Store> store = slotserver::openSqliteStore(db, &error);
        ASSERT_TRUE(store) << error;
        std::optional<std::string> kept;
        store->read([&](slotserver::StoreTx& tx) { kept = tx.controls().setting("kept"); });
        // An empty optional compares unequal to "yes", so a lost row fails the check without
        // throwing.
        EXPECT_EQ(kept, "yes");
        // Proves the upgrade by using it: the write can succeed only if the table it needs exists
        // again.
        EXPECT_TRUE(store->write(
            [](slotserver::StoreTx& tx) { return tx.social().recordGift("100000000000001", "2", 1, 1); }))
            << "the third version's tables were not made";
        EXPECT_TRUE(store->integrityOk());
    }
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    {
        sqlite3_stmt* version = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
        // The current schema version, to be raised here whenever the schema gets a new one.
        EXPECT_EQ(sqlite3_column_int(version, 0), 3);
        sqlite3_finalize(version);
    }
    // Any number above the current version would do; it stands for a file written by a later
    // schema.
    sqlite3_exec(h, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    EXPECT_FALSE(slotserver::openSqliteStore(db, &error));
    // The error text is checked too, so that a failure to open for some other reason does not
    // count as the refusal.
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
