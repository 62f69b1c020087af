// The purchase-log cache the host keeps through the bridge: stored in "pCache" on disk at once, every
// "&" written as ";amp;", and replayed to the game service at the next start.
#include "BridgeFixture.h"

#include "bridge/PaylogCache.h"
#include "bridge/VelLibController.h"
#include "engine/Director.h"
#include "engine/UserDefault.h"

#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Drives the purchase-log cache through both of its entrances, the host's callbacks and the
// bridge's own operations, and checks the result by loading "pCache" from disk again. Replay tests
// first start an HTTP server in this process, then put its address into the config, because the
// port is known only once the server is bound. They compare the recorded requests with the logs
// saved, and run a frame where the callback is bound to a node. The last test passes this
// process's environment to a separate writer process, kills it and replays the store it left
// behind.
extern char** environ;

using namespace bridgetest;

namespace {

// Keeps the JVM's SIGPIPE handler, which the server's construction replaces (the VM's JNI checks would
// report that).
class SigpipeKeeper {
public:
    // Passing no new action makes sigaction read the current handler without changing it.
    SigpipeKeeper() { sigaction(SIGPIPE, nullptr, &m_saved); }
    void restore() { sigaction(SIGPIPE, &m_saved, nullptr); }

private:
    struct sigaction m_saved {};
};

// The game service on 127.0.0.1, recording every request it gets.
class PaylogServer {
public:
    PaylogServer() {
        m_sigpipe.restore();
        m_server.Post("/slot/order/setPaylog", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"status\":0}", "application/json");
        });
        // The logger runs on the server's side while the test thread reads the list, so both take
        // the mutex.
        m_server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(req.method + " " + req.path + " " + req.body);
        });
        // Binding here, before the thread starts, lets baseUrl() give a port that already belongs
        // to this server.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop that comes before the listening loop starts would not end it.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~PaylogServer() {
        // Stopping makes listen_after_bind() return, so the join can finish. Destroying a thread
        // that is still joinable would terminate the test program.
        m_server.stop();
        m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/slot"; }
    // "METHOD path body" per request, in arrival order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Must stay declared before m_server: members are built in this order, so the handler is saved
    // before the server replaces it.
    SigpipeKeeper m_sigpipe;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class Paylog : public BridgeTest {
protected:
    std::string stored() const { return engine::UserDefault::shared().getStringForKey("pCache"); }
    // What the next start would read.
    std::string storedOnDisk() const {
        engine::UserDefault& store = engine::UserDefault::shared();
        // Setting the path again, even to the same file, loads the store afresh, so a value held
        // in memory but never written would show up as missing.
        store.setFilePath(store.getFilePath());
        return stored();
    }

    VelLibController* bridge = VelLibController::sharedController();
};

TEST_F(Paylog, AmpersandIsStoredEscapedAndReadBackAsItself) {
    hostSavePaylog("order_id=77&receipt=a+b&sig=c");
    // Each entry ends with a comma, the last one too, while the plus sign stays as it is.
    EXPECT_EQ(storedOnDisk(), "order_id=77;amp;receipt=a+b;amp;sig=c,");
    EXPECT_EQ(PaylogCache::entries(), std::vector<std::string>{"order_id=77&receipt=a+b&sig=c"});
}

TEST_F(Paylog, RemovingALogRemovesEveryCopyAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::string> saved;
        std::string removed;
        std::string left;
    };
    const Case cases[] = {
        {"saved twice, removed once", {"a=1&b=2", "a=1&b=2"}, "a=1&b=2", ""},
        {"others stay in order", {"x=1", "a=1&b=2", "y=2", "a=1&b=2"}, "a=1&b=2", "x=1,y=2,"},
        // A naive text removal of "id=2," would cut the end off "pid=2,".
        {"an entry ending in the same text stays", {"pid=2", "id=2"}, "id=2", "pid=2,"},
        {"an entry starting with the same text stays", {"id=2&x=1", "id=2"}, "id=2", "id=2;amp;x=1,"},
        {"removing what is not there changes nothing", {"x=1"}, "y=1", "x=1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so each starts from an empty cache.
        engine::UserDefault::shared().setStringForKey("pCache", "");
        for (const auto& log : c.saved)
            hostSavePaylog(log);
        // Entries are matched whole: with "pid=2,id=2," stored, removing "id=2" must leave
        // "pid=2,".
        hostRemovePaylog(c.removed);
        EXPECT_EQ(storedOnDisk(), c.left);
    }
}

TEST_F(Paylog, LogHoldingTheSeparatorIsStoredEscapedAndAnEmptyOneIsRefused) {
    hostSavePaylog("receipt={\"a\":1,\"b\":2}&sig=x");
    // A comma inside a log becomes ";comma;", which leaves the plain comma free to mark the end of
    // an entry.
    EXPECT_EQ(storedOnDisk(), "receipt={\"a\":1;comma;\"b\":2};amp;sig=x,");
    EXPECT_EQ(PaylogCache::entries(), std::vector<std::string>{"receipt={\"a\":1,\"b\":2}&sig=x"});
    hostRemovePaylog("receipt={\"a\":1,\"b\":2}&sig=x");
    EXPECT_EQ(storedOnDisk(), "");

    // Escapes next to text that looks like the other escape come back as they were sent.
    for (const std::string log : {"a&comma;", "x=1&comma;y", "p=&amp;,q"}) {
        // For example "a&comma;" is stored as "a;amp;comma;", where the last semicolon of the
        // first escape also seems to open a ";comma;". Decoding that one first would give "a;amp,"
        // instead of the log.
        hostSavePaylog(log);
        EXPECT_EQ(PaylogCache::entries(), std::vector<std::string>{log}) << log;
        hostRemovePaylog(log);
        EXPECT_EQ(storedOnDisk(), "") << log;
    }

    hostSavePaylog("kept=1");
    bridge->savePaylogCache("");
    EXPECT_EQ(storedOnDisk(), "kept=1,");
    EXPECT_TRUE(logContains("refused an empty purchase log"));
}

TEST_F(Paylog, LogSavedFromAnotherThreadIsOnDiskBeforeTheHostsCallReturns) {
    // No frame runs while the store's screen is in front: the save must not wait for one.
    engine::Director::shared().stopAnimation();
    hostSavePaylogFromOtherThread("order=9");
    EXPECT_EQ(storedOnDisk(), "order=9,");
    engine::Director::shared().startAnimation();
}

TEST_F(Paylog, BridgeOperationsAndHostCallbacksShareOneCache) {
    // Saves and removals are crossed: what the bridge saves the host removes, and the other way
    // round.
    bridge->savePaylogCache("n=1&m=2");
    hostSavePaylog("n=3");
    EXPECT_EQ(storedOnDisk(), "n=1;amp;m=2,n=3,");
    hostRemovePaylog("n=1&m=2");
    bridge->removePaylogCache("n=3");
    EXPECT_EQ(storedOnDisk(), "");
}

TEST_F(Paylog, ReplayResendsEveryLogThenEmptiesTheCacheAndCallsBack) {
    PaylogServer server;
    overrideConfig({{"gameServiceUrl", server.baseUrl()}});
    hostSavePaylog("order=1&sig=x");
    hostSavePaylog("order=2");

    bridge->restorePaylog(probeCallback());
    // The logs go out unescaped, in the order they were saved, one request each.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"POST /slot/order/setPaylog order=1&sig=x",
                                                           "POST /slot/order/setPaylog order=2"}));
    EXPECT_EQ(storedOnDisk(), "");
    EXPECT_EQ(probe->calls, 0) << "the callback runs as an action, on the next frame";
    frame();
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(Paylog, ReplayOfAnEmptyCacheSendsNothingAndStillCallsBack) {
    PaylogServer server;
    overrideConfig({{"gameServiceUrl", server.baseUrl()}});
    bridge->restorePaylog(probeCallback());
    frame();
    EXPECT_EQ(probe->calls, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Paylog, ReplayKeepsALogSavedWhileItRuns) {
    hostSavePaylog("order=1");
    std::vector<std::string> sent;
    // Replay works on the logs present when it begins. The one saved from inside the sender is
    // neither sent in this run nor wiped with "order=1" afterwards.
    PaylogCache::replay([&sent](const std::string& log) {
        sent.push_back(log);
        PaylogCache::save("order=2&late=1");
    });
    EXPECT_EQ(sent, std::vector<std::string>{"order=1"}) << "the late log waits for the next start";
    EXPECT_EQ(storedOnDisk(), "order=2;amp;late=1,");
}

TEST_F(Paylog, ReplayWithoutAServiceAddressKeepsTheCacheAndStillCallsBack) {
    // With no address nothing can be tried, so the cache is kept; an address that merely fails to
    // answer empties it.
    overrideConfig({{"gameServiceUrl", ""}});
    hostSavePaylog("order=4");
    bridge->restorePaylog(probeCallback());
    EXPECT_EQ(storedOnDisk(), "order=4,");
    EXPECT_TRUE(logContains("purchase logs kept"));
    frame();
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(Paylog, ReplayCallsBackACallbackBoundToNoNode) {
    PaylogServer server;
    overrideConfig({{"gameServiceUrl", server.baseUrl()}});
    int calls = 0;
    bridge->restorePaylog(engine::CallFunc::create([&calls] { ++calls; }));
    // No frame has run yet: without a node to run an action on, the callback is called before
    // restorePaylog returns.
    EXPECT_EQ(calls, 1);
}

TEST_F(Paylog, ReplayThatCannotReachTheServiceIsNotRetried) {
    std::string unreachable;
    {
        PaylogServer gone;
        // The server is gone at the end of this block, which leaves a well-formed address with
        // nobody listening.
        unreachable = gone.baseUrl();
    }
    overrideConfig({{"gameServiceUrl", unreachable}});
    hostSavePaylog("order=3");
    bridge->restorePaylog(probeCallback());
    EXPECT_EQ(storedOnDisk(), "");
    frame();
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(Paylog, LogSavedBeforeACrashIsResentAtTheNextStart) {
    std::string folder = tempDir() + "crashed/";
    std::filesystem::create_directories(folder);
    std::string storePath = folder + "UserDefault.json";

    // The game process: its host saves the log, then the process dies without any chance to clean up.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output must become the pipe before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string log = "order=9&receipt=r1&sig=z";
    char* argv[] = {const_cast<char*>("bridge_paylog_writer"), storePath.data(), log.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, SLOT_PAYLOG_WRITER_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or the read below would never see end of file if
    // the writer exits without printing.
    close(out[1]);
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        said += c;
    close(out[0]);
    // SIGKILL cannot be caught, so no destructor or exit handler in the writer can save anything
    // late. It is sent after the writer's line has been read.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(said, "saved\n") << "the writer did not get to save the log";
    // Shows the writer was still running when killed; a normal exit could have flushed the store.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The next start: a fresh load of the same store, then the replay.
    engine::UserDefault::shared().setFilePath(storePath);
    PaylogServer server;
    overrideConfig({{"gameServiceUrl", server.baseUrl()}});
    bridge->restorePaylog(probeCallback());
    // The body equals the original log, so the escaping survives the passage from one process to
    // another.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"POST /slot/order/setPaylog " + log});
    EXPECT_EQ(storedOnDisk(), "");
    frame();
    EXPECT_EQ(probe->calls, 1);
}

} // namespace
