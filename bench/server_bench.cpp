// The reference service's spin under load: 16 clients, each its own account, spin over loopback HTTP
// (enciphered payloads, the whole spin transaction, the JSON reply) against the same number of bare
// SQLite transactions of the same shape (debit, credit, history row), without HTTP, from 16 threads
// on a database set up the same way, in the same run. The counters give both rates, their ratio
// (goal: at least 0.5) and the spins' p50 and p99 latency (goal: p99 under 10 ms).

#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "server/service/SlotService.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;
constexpr int kSpinsPerClient = 250;
// 16 x 250 = 4000 spins, and as many bare transactions, in each benchmark iteration.
constexpr int kTotal = kClients * kSpinsPerClient;

// The payload is base64 text before it is enciphered with the current configuration's key and
// vector. Since it is handed on as a C string, a zero byte would cut it short.
std::string encipher(const std::string& payload) {
    const GameConfig& c = GameConfig::current();
    return EncryptUtil::Encrypt(EncryptUtil::base64_encode(payload.c_str()), c.cipherKey, c.cipherIv);
}

// "...":"value" out of a reply, for the two login members the spins need.
std::string member(const std::string& body, const std::string& key) {
    // The match needs a quoted value and no space around the colon. In {"user_id":"42"} the
    // pattern is found at 1 and is 11 characters long, so the value starts at 12 and ends before
    // the quote at 14. A missing member gives an empty string.
    const std::string quoted = "\"" + key + "\":\"";
    const size_t at = body.find(quoted);
    if (at == std::string::npos)
        return {};
    const size_t start = at + quoted.size();
    return body.substr(start, body.find('"', start) - start);
}

// One side's result: wall time for all clients together, and failures that the caller adds up. The
// latencies stay empty for the bare transactions.
struct Run {
    double seconds = 0;
    std::vector<double> latenciesMs;
    int failures = 0;
};

Run spinOverHttp(const fs::path& folder) {
    slotserver::ServiceOptions o = slotserver::ServiceOptions::defaults();
    o.dbPath = (folder / "spins.db").string();
    // The port is not fixed here; the clients ask service.port() for it once the service has
    // started.
    o.port = 0;
    o.seed = 1;
    o.cataloguePath = SLOT_SOURCE_DIR "/server/catalogue.json";
    o.socialPath = SLOT_SOURCE_DIR "/server/fixtures/social.json";
    slotserver::SlotService service(o);
    std::string error;
    Run run;
    if (!service.start(&error)) {
        std::fprintf(stderr, "bench_server: %s\n", error.c_str());
        // A service that does not start counts as every spin failed, so the benchmark ends with an
        // error.
        run.failures = kTotal;
        return run;
    }
    std::vector<std::string> payloadHead(kClients);
    std::vector<std::string> codes(kClients);
    // The logins run one after another before the clock starts. Each client's own name gives it
    // its own account, and the reply supplies the user id and check code for its spin payload. A
    // login without a response leaves both strings empty.
    for (int c = 0; c < kClients; ++c) {
        httplib::Client client("127.0.0.1", service.port());
        auto res =
            client.Post("/slot/login/loginUser",
                        "loginInfo=" + encipher("bench-" + std::to_string(c) + "::m::1::en::b::1.2.0::"),
                        "application/x-www-form-urlencoded");
        if (!res)
            continue;
        payloadHead[c] = member(res->body, "user_id") + "::1::10::1::";
        codes[c] = member(res->body, "check_code");
    }
    // Sized before the threads start: each thread writes only to its own element, so no lock is
    // needed as long as the outer vector does not grow.
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop goes on changing it; everything else is by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", service.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true); // as the game's transport (libcurl) sends
            // Enciphered once, before the start signal, and sent unchanged for each spin, so the
            // client's ciphering is in neither the latencies nor the total time.
            const std::string body = "playInfo=" + encipher(payloadHead[c] + codes[c]);
            latencies[c].reserve(kSpinsPerClient);
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kSpinsPerClient; ++i) {
                const auto start = Clock::now();
                auto res = client.Post("/slot/play/playResult", body, "application/x-www-form-urlencoded");
                // The latency is recorded before the reply is checked, so failed spins are among
                // the percentiles too.
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (!res || res->status != 200 || res->body.find("\"status\":0") == std::string::npos)
                    ++failures;
            }
        });
    }
    // All clients are connected to the start line first: the clock is read once every thread has
    // its body ready, then go releases them together. The time runs until the slowest client has
    // finished.
    while (ready < kClients)
        std::this_thread::yield();
    const auto start = Clock::now();
    go = true;
    for (std::thread& t : threads)
        t.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& l : latencies)
        run.latenciesMs.insert(run.latenciesMs.end(), l.begin(), l.end());
    run.failures = failures;
    return run;
}

// The same shape of transaction on a bare database: the service's settings (WAL, NORMAL syncing) and
// its way of queueing writers (one lock, then BEGIN IMMEDIATE), prepared statements kept.
Run bareTransactions(const fs::path& folder) {
    const std::string path = (folder / "bare.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE accounts(user_id INTEGER PRIMARY KEY, coins INTEGER NOT NULL);"
        "CREATE TABLE spins(id INTEGER PRIMARY KEY, user_id INTEGER, cost INTEGER, win INTEGER, grid TEXT);",
        nullptr, nullptr, nullptr);
    // Ids 1 to 16, with coins to spare: 250 debits of 10 and credits of i % 7, which add up to
    // 745, take an account from 20000 to 18245.
    for (int c = 0; c < kClients; ++c)
        sqlite3_exec(db, ("INSERT INTO accounts VALUES(" + std::to_string(c + 1) + ", 20000)").c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_stmt* debit = nullptr;
    sqlite3_stmt* credit = nullptr;
    sqlite3_stmt* history = nullptr;
    sqlite3_prepare_v2(db, "UPDATE accounts SET coins = coins - ?2 WHERE user_id = ?1", -1, &debit, nullptr);
    sqlite3_prepare_v2(db, "UPDATE accounts SET coins = coins + ?2 WHERE user_id = ?1", -1, &credit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO spins(user_id, cost, win, grid) VALUES(?1, 10, ?2, ?3)", -1, &history,
                       nullptr);
    // All threads share one connection and its three statements, so this lock must cover the whole
    // transaction: another thread's BEGIN inside it would fail, and its bindings would overwrite
    // these.
    std::mutex writer;
    Run run;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < kSpinsPerClient; ++i) {
                std::lock_guard lock(writer);
                bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
                // The debit takes 10 and the credit gives 0 to 6. After a failure the remaining
                // steps are skipped, but each statement is still reset, which SQLite requires
                // before it can be bound again.
                for (sqlite3_stmt* s : {debit, credit}) {
                    sqlite3_bind_int64(s, 1, c + 1);
                    sqlite3_bind_int64(s, 2, s == debit ? 10 : i % 7);
                    ok = ok && sqlite3_step(s) == SQLITE_DONE;
                    sqlite3_reset(s);
                }
                sqlite3_bind_int64(history, 1, c + 1);
                sqlite3_bind_int64(history, 2, i % 7);
                // SQLITE_STATIC spares a copy of the text, which is allowed because a literal
                // lives as long as the program.
                sqlite3_bind_text(history, 3, "1,2,3,4,5,6,7,8,9,10,11,12,13,1,2", -1, SQLITE_STATIC);
                ok = ok && sqlite3_step(history) == SQLITE_DONE;
                sqlite3_reset(history);
                ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Read before the clean-up, so closing the database is not in the time.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.failures = failures;
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    for (sqlite3_stmt* s : {debit, credit, history})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return run;
}

// Takes a copy because it sorts. The index is p times the count, rounded down: of 12000 values p50
// is the one at 6000 and p99 the one at 11880. The cap keeps p = 1 inside the list, and an empty
// list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void BM_SpinsAgainstBareTransactions(benchmark::State& state) {
    double spinSeconds = 0, bareSeconds = 0;
    std::vector<double> latencies;
    int failures = 0;
    for (auto _ : state) {
        // The process id keeps runs going on at the same time apart, and clearing the folder gives
        // each iteration new databases. The two sides run one after the other, so they do not
        // compete.
        const fs::path folder = fs::temp_directory_path() / ("bench-server-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const Run spins = spinOverHttp(folder);
        const Run bare = bareTransactions(folder);
        fs::remove_all(folder);
        // The rates use only these inner times; the benchmark's own time column also holds the
        // logins, the set-up and the deleting.
        spinSeconds += spins.seconds;
        bareSeconds += bare.seconds;
        latencies.insert(latencies.end(), spins.latenciesMs.begin(), spins.latenciesMs.end());
        failures += spins.failures + bare.failures;
    }
    if (failures > 0)
        state.SkipWithError("some spins or transactions failed");
    const double n = static_cast<double>(state.iterations()) * kTotal;
    state.counters["spins_per_s"] = n / spinSeconds;
    state.counters["bare_tx_per_s"] = n / bareSeconds;
    // The count is the same on both sides, so the ratio of the rates is the inverse ratio of the
    // times: 1 s bare against 2 s of spins gives 0.5, just on the goal.
    state.counters["spins/bare"] = bareSeconds / spinSeconds;
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
// Three iterations are fixed, so the library does not choose the count. Real time is used because
// the work is done in other threads, which the main thread's CPU time would miss.
BENCHMARK(BM_SpinsAgainstBareTransactions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
