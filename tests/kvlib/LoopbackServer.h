#pragma once

// Servers on 127.0.0.1 for the transport and API tests, each on a free port and its own threads, gone
// with the test that made them.

#include <httplib.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Holds server handlers until the test opens it, so that exchanges are provably in flight. A held
// handler gives up after `limit` on its own, so no server can hang a test.
class Gate {
public:
    // True when opened, false when the limit passed first.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_opened.wait_for(lock, limit, [this] { return m_open; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    // Holds the handlers that arrive from now on again.
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    int arrived() const {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened, m_changed;
    bool m_open = false;
    int m_arrived = 0;
};

// What a handler saw of one request.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string contentType;
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server)) {
        m_server->set_keep_alive_max_count(1);
    }
    ~LoopbackServer() { stop(); }

    httplib::Server& http() { return *m_server; }
    Gate& gate() { return m_gate; }

    // Binds a free port and starts serving. False when the server could not start.
    bool start() {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server->is_running();
    }
    void stop() {
        m_gate.open();
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

    // Handlers call this to let the test see what arrived.
    void note(const httplib::Request& req) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type")});
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    Gate m_gate;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

// A bare TCP server for peers that do not speak HTTP properly. Every connection is handed to
// `serve(fd, stopping)` on a thread of its own; the handler owns nothing, the server closes the socket.
class RawServer {
public:
    using Handler = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit RawServer(Handler serve) : m_serve(std::move(serve)) {}
    ~RawServer() { stop(); }

    bool start() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listen < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return false;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
        return true;
    }
    void stop() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (auto& t : m_connections)
            t.join();
        m_connections.clear();
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // Helpers for handlers.
    static void readRequestHead(int fd) {
        std::string head;
        char buf[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            head.append(buf, static_cast<size_t>(n));
        }
    }
    static bool sendAll(int fd, const char* data, size_t n) {
        while (n > 0) {
            ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    static void waitUntil(const std::atomic<bool>& stopping) {
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    void acceptLoop() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            m_connections.emplace_back([this, fd] {
                m_serve(fd, m_stopping);
                ::close(fd);
            });
        }
    }

    Handler m_serve;
    int m_listen = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::vector<std::thread> m_connections; // accept thread only, until stop() joins it
};

} // namespace testsupport
