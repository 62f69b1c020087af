// The transport against the command-line tools, on a loopback server in the same process:
//  - download, MD5 check and unpacking of a 50 MB artwork archive through startAsyncDownloadAndUnzip,
//    against curl + md5sum -c + unzip on the same archive from the same server;
//  - 200 API exchanges started at once (one worker each) until the last completion has run on the
//    main thread, against one `curl --parallel` process making the same 200 POSTs.
// Each iteration runs ours and the reference back to back; the counters give the reference's time
// and the ratio ours / reference (below 1: ours is faster).

#include "KvLib/KvHttpClient.h"
#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn, so the shell and the tools it starts get this process's environment,
// including the PATH that finds curl and unzip.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also used as curl's --parallel-max, so that both sides may have all the exchanges in flight at
// once.
constexpr int kApiExchanges = 200;

// A plain HTTP/1.1 file server on 127.0.0.1: one thread per connection, bodies from memory, the
// request body read and ignored. Small enough to cost both clients the same.
class StaticServer {
public:
    // A failed socket, bind or listen does not throw: m_port stays -1 and ok() returns false, so
    // ask ok() before using url().
    explicit StaticServer(std::map<std::string, std::string> files) : m_files(std::move(files)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port was left at 0, which makes the kernel pick a free port; getsockname then reads
        // back which one. The backlog of 512 leaves room for the 200 connections that arrive
        // together.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(m_listen, 512) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
        // Started in the constructor body, when the members declared below m_thread, which the
        // loop uses, are already built.
        m_thread = std::thread([this] { acceptLoop(); });
    }
    // The order matters. Joining the accept thread first means no further connection can be
    // counted; only then can a count of zero be final. The detached connection threads use m_files
    // and m_mutex through this, so the object must outlive them.
    ~StaticServer() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listen);
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_connections == 0; });
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    bool ok() const { return m_port > 0; }

private:
    void acceptLoop() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms timeout lets the loop look at m_stopping regularly; a blocking accept
            // would hold up the destructor until another client connected.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            {
                // Counted before the thread exists, so the destructor cannot see zero while a
                // connection is accepted but not yet running.
                std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            std::thread([this, fd] {
                serve(fd);
                ::close(fd);
                // The lock is held through notify_all: the destructor cannot get out of its wait
                // and destroy m_idle while this thread is still using it.
                std::lock_guard lock(m_mutex);
                if (--m_connections == 0)
                    m_idle.notify_all();
            }).detach();
        }
    }
    // Answers a single request and returns; the caller closes the socket, which matches the
    // "Connection: close" in the reply.
    void serve(int fd) {
        std::string head;
        char buf[4096];
        size_t end;
        // Searches the whole text again after each read, so a blank line split across two reads is
        // still found. Afterwards, end is the offset of that blank line.
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            head.append(buf, static_cast<size_t>(n));
        }
        size_t bodyLength = 0;
        // The name is matched in exactly this spelling, and only before the blank line, so body
        // text cannot pass for a header. 16 is the length of "Content-Length: "; without the
        // header the body counts as empty.
        if (size_t at = head.find("Content-Length: "); at != std::string::npos && at < end)
            bodyLength = std::stoul(head.substr(at + 16));
        // The last read of the head may already have brought part of the body: with end = 150 and
        // 200 bytes in head, 200 - 150 - 4 = 46 body bytes are here. The rest is drained before
        // replying, because closing a socket with unread input can reset the connection and lose
        // the reply.
        for (size_t have = head.size() - end - 4; have < bodyLength;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            have += static_cast<size_t>(n);
        }
        // The path lies between the first two spaces. "GET /archives/theme9.zip HTTP/1.1" has them
        // at 3 and 24, so 20 characters are taken from offset 4. The method is not looked at, so
        // GET and POST get the same answer.
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        auto it = m_files.find(head.substr(sp1 + 1, sp2 - sp1 - 1));
        const std::string status = it == m_files.end() ? "404 Not Found" : "200 OK";
        // Bound by reference so the 50 MB archive is not copied per request. m_notFound exists for
        // this: both branches must name a lasting string, or the expression would create a
        // temporary copy.
        const std::string& body = it == m_files.end() ? m_notFound : it->second;
        const std::string reply = "HTTP/1.1 " + status +
                                  "\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        sendAll(fd, reply.data(), reply.size()) && sendAll(fd, body.data(), body.size());
    }
    static bool sendAll(int fd, const char* data, size_t n) {
        while (n > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error return; otherwise SIGPIPE would end the whole
            // benchmark process.
            ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // Read by the connection threads without a lock, which holds only as long as nothing changes
    // it after construction.
    std::map<std::string, std::string> m_files;
    const std::string m_notFound;
    int m_listen = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    // Guarded by m_mutex.
    int m_connections = 0;
};

// About 50 MB of artwork-like entries: already compressed pictures do not shrink, so neither does
// the archive.
std::string makeArchive(const std::string& scratch) {
    // The archive is built on disk and read back, so the folder of scratch must exist; Engine's
    // constructor creates it. The file is removed before returning.
    zipFile zf = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    // A fixed seed gives the same entry contents on each run. x is not reset between entries, so
    // the pictures differ from each other.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    std::string entry(2500 * 1000, '\0');
    for (int i = 0; i < 20; ++i) {
        for (size_t j = 0; j < entry.size(); j += 8) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            // The min keeps the last copy inside the buffer if the size is not a multiple of 8;
            // 2,500,000 is one, so here each copy writes the full 8 bytes.
            std::memcpy(&entry[j], &x, std::min<size_t>(8, entry.size() - j));
        }
        zip_fileinfo info{};
        const std::string name = "theme_art_" + std::to_string(i) + ".png";
        // Stored as deflate at level 1 even though the data does not shrink, so that both
        // unpackers have to inflate.
        zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1);
        zipWriteInFileInZip(zf, entry.data(), static_cast<unsigned>(entry.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    std::ifstream in(scratch, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return bytes;
}

// Runs a shell command line; true when it exits with 0.
bool runShell(const std::string& command) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    // A shell killed by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The headless engine the completions run in, and the node that receives them.
class Sink : public engine::Node {
public:
    // done counts failures too, so that a waiting loop ends either way; succeeded needs a record
    // with data. Plain ints are enough because completions run on the thread that reads them.
    void onDone(KvURL* record) {
        ++done;
        if (record && !record->data.empty())
            ++succeeded;
    }
    int done = 0;
    int succeeded = 0;
};

struct Engine {
    // The process id keeps the folders of benchmarks running at the same time apart.
    fs::path folder = fs::temp_directory_path() / ("transport-bench-" + std::to_string(::getpid()));
    engine::RefPtr<Sink> sink = engine::makeRef(new Sink);

    Engine() {
        engine::setMainThread();
        engine::setLogToStderr(false); // the unpacking logs every entry
        fs::create_directories(folder);
        engine::FileUtils::shared().setWritablePath((folder / "writable").string() + "/");
        engine::Director& d = engine::Director::shared();
        d.reset();
        d.runWithScene(engine::Scene::create());
        d.getRunningScene()->addChild(sink);
    }
    ~Engine() {
        engine::Director::shared().reset();
        engine::setLogToStderr(true);
        fs::remove_all(folder);
    }
    // Frames as fast as completions need them, until `done` holds.
    template <class Done> bool frameUntil(Done done, double limitSeconds = 120) {
        // The condition is tested before the first frame and after each one; false means the limit
        // passed first.
        const auto start = Clock::now();
        while (!done()) {
            if (seconds(Clock::now() - start) > limitSeconds)
                return false;
            engine::Director::shared().drawScene(1.0f / 60);
            // This pause is part of our measured time: a completion can wait about 200
            // microseconds for the next frame.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

void BM_DownloadCheckUnzip50MB(benchmark::State& state) {
    // Declared before the server, so it is destroyed after it: the connections have ended by the
    // time the folder is removed.
    Engine eng;
    const std::string archive = makeArchive((eng.folder / "scratch.zip").string());
    const std::string md5 = KvHttpClient::getMD5(archive.data(), archive.size());
    StaticServer server({{"/archives/theme9.zip", archive}});
    if (!server.ok()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string dataFolder = engine::FileUtils::shared().getWritablePath() + "data/";
    const fs::path refFolder = eng.folder / "reference";
    const std::string refArchive = (refFolder / "theme9.zip").string();
    // The steps are joined with &&, so any failure fails the whole line. curl's -f turns an HTTP
    // error into a failing exit code, and md5sum -c expects the two spaces between hash and file
    // name.
    const std::string pipeline = "mkdir -p '" + refFolder.string() + "' && curl -sf -o '" + refArchive +
                                 "' '" + server.url("/archives/theme9.zip") + "' && echo '" + md5 + "  " +
                                 refArchive + "' | md5sum -c --quiet && unzip -o -q '" + refArchive +
                                 "' -d '" + refFolder.string() + "' && rm '" + refArchive + "'";
    double ours = 0, reference = 0;
    for (auto _ : state) {
        // Both outputs are cleared before the clock starts, so files from the previous round can
        // neither slow the unpacking nor satisfy the check below.
        fs::remove_all(dataFolder);
        fs::remove_all(refFolder);
        const int before = eng.sink->done;
        auto start = Clock::now();
        KvHttpClient::sharedInstance()->startAsyncDownloadAndUnzip(
            engine::CallFuncO::create(eng.sink.get(), &Sink::onDone), server.url("/archives/theme9.zip"),
            nullptr, md5, nullptr);
        if (!eng.frameUntil([&] { return eng.sink->done > before; })) {
            state.SkipWithError("download did not finish");
            return;
        }
        const double t = seconds(Clock::now() - start);
        // A completion alone does not prove success, as onDone counts failures as well. This is
        // the last of the 20 entries, numbered from 0, and it is looked for after the time has
        // been taken.
        if (!fs::exists(dataFolder + "theme_art_19.png")) {
            state.SkipWithError("archive not unpacked");
            return;
        }
        start = Clock::now();
        if (!runShell(pipeline)) {
            state.SkipWithError("curl + md5sum + unzip failed");
            return;
        }
        const double r = seconds(Clock::now() - start);
        // Only our time goes to the library; the reference shows up in the counters.
        state.SetIterationTime(t);
        ours += t;
        reference += r;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
    // The mean in milliseconds: 2.5 s over 5 iterations gives 500. The ratio below divides the two
    // sums, so long iterations weigh more than in a mean of ratios.
    state.counters["pipeline_ms"] = reference / static_cast<double>(state.iterations()) * 1000;
    state.counters["ours/pipeline"] = ours / reference;
}

void BM_Concurrent200Api(benchmark::State& state) {
    Engine eng;
    const std::string reply = R"({"result_packet":{"status":0,"message":""},"user_packet":{"user_id":"77"}})";
    StaticServer server({{"/slot/play/playResult", reply}});
    if (!server.ok()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string url = server.url("/slot/play/playResult");
    const std::string body = "playInfo=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    std::string reference = "curl -sSf --no-progress-meter --parallel --parallel-max " +
                            std::to_string(kApiExchanges) + " -d '" + body + "'";
    // An -o applies to one URL only, so each transfer needs its own pair.
    for (int i = 0; i < kApiExchanges; ++i)
        reference += " -o /dev/null '" + url + "'";

    double ours = 0, pipeline = 0;
    for (auto _ : state) {
        // The sink counts on across iterations, so each round is measured as a difference from
        // these values.
        const int before = eng.sink->done, okBefore = eng.sink->succeeded;
        auto start = Clock::now();
        for (int i = 0; i < kApiExchanges; ++i)
            KvHttpClient::sharedInstance()->startAsyncLoad(
                engine::CallFuncO::create(eng.sink.get(), &Sink::onDone), nullptr, url, body, nullptr, 30);
        if (!eng.frameUntil([&] { return eng.sink->done - before == kApiExchanges; })) {
            state.SkipWithError("not every exchange completed");
            return;
        }
        const double t = seconds(Clock::now() - start);
        if (eng.sink->succeeded - okBefore != kApiExchanges) {
            state.SkipWithError("an exchange failed");
            return;
        }
        // Drained between the two timed stretches, so the cost falls into neither.
        engine::AutoreleasePool::current().drain();
        start = Clock::now();
        if (!runShell(reference)) {
            state.SkipWithError("curl --parallel failed");
            return;
        }
        const double r = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        ours += t;
        pipeline += r;
    }
    state.counters["curl_parallel_ms"] = pipeline / static_cast<double>(state.iterations()) * 1000;
    state.counters["ours/curl"] = ours / pipeline;
}

// UseManualTime makes the library report the SetIterationTime values instead of the whole loop
// body, which also holds the reference run and the clean-up.
BENCHMARK(BM_DownloadCheckUnzip50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Concurrent200Api)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
