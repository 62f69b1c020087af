#include "server/service/SlotService.h"

#include "server/router/Router.h"
#include "server/routes/RouteGroups.h"
#include "server/service/SocialPlayers.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>

#ifndef SLOTSERVER_SOURCE_DIR
#define SLOTSERVER_SOURCE_DIR "server"
#endif
#ifndef SLOTSERVER_BUILD_DIR
#define SLOTSERVER_BUILD_DIR "build"
#endif

namespace slotserver {

namespace {
constexpr int kThreads = 64;                  // more than any test or benchmark opens connections at once
constexpr size_t kLargestBody = 1 << 20;      // every request of the game is far smaller
constexpr size_t kKeepAliveRequests = 100000; // per connection
// How long a connection may stay open without a request. A stop waits for every open connection to
// end, so this is also the longest an idle one holds it up.
constexpr time_t kKeepAliveSeconds = 1;
} // namespace

ServiceOptions ServiceOptions::defaults() {
    ServiceOptions o;
    o.configPath = GameConfig::defaultPath();
    o.dbPath = std::string(SLOTSERVER_BUILD_DIR) + "/slotserver.db";
    o.staticDir = std::string(SLOTSERVER_BUILD_DIR) + "/res";
    o.cataloguePath = std::string(SLOTSERVER_SOURCE_DIR) + "/catalogue.json";
    o.offersPath = std::string(SLOTSERVER_SOURCE_DIR) + "/offers.json";
    return o;
}

bool splitServiceUrl(const std::string& url, int* port, std::string* path) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const size_t hostStart = scheme + 3;
    const size_t slash = url.find('/', hostStart);
    const std::string host =
        url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    *path = slash == std::string::npos ? std::string() : url.substr(slash);
    while (!path->empty() && path->back() == '/')
        path->pop_back();
    const size_t colon = host.rfind(':');
    *port = 80;
    if (colon != std::string::npos) {
        try {
            *port = std::stoi(host.substr(colon + 1));
        } catch (...) {
            return false;
        }
    }
    return *port >= 0 && *port <= 65535;
}

SlotService::SlotService(ServiceOptions options) : m_options(std::move(options)) {
    m_context.clock = m_options.clock ? m_options.clock : &m_systemClock;
}

SlotService::~SlotService() {
    stop();
}

bool SlotService::start(std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    if (!GameConfig::parseFile(m_options.configPath, &m_context.config, &why))
        return false;
    int configuredPort = 0;
    if (!splitServiceUrl(m_context.config.gameServiceUrl, &configuredPort, &m_context.gamePrefix)) {
        why = "config: gameServiceUrl is not an http address";
        return false;
    }
    int promotionPort = 0;
    if (!splitServiceUrl(m_context.config.promotionServiceUrl, &promotionPort, &m_context.promotionPrefix)) {
        why = "config: promotionServiceUrl is not an http address";
        return false;
    }
    if (!loadCatalogue(m_options.cataloguePath, &m_context.catalogue, &why))
        return false;
    if (!loadOffers(m_options.offersPath, &m_context.offers, &why))
        return false;
    // The store is optional: without an address of its own it answers under "/store".
    int storePort = 0;
    m_context.storePrefix = "/store";
    if (!m_context.config.storeServiceUrl.empty() &&
        !splitServiceUrl(m_context.config.storeServiceUrl, &storePort, &m_context.storePrefix)) {
        why = "config: storeServiceUrl is not an http address";
        return false;
    }
    if (m_context.config.storeKey.empty())
        std::fprintf(stderr, "slotserver: the configuration has no storeKey: every purchase is refused\n");
    const std::string social =
        !m_options.socialPath.empty() ? m_options.socialPath : m_context.config.socialFixture;
    if (social.empty()) {
        why = "no social fixture: the configuration names none and no --social was given";
        return false;
    }
    if (!m_context.social.load(social, &why))
        return false;
    std::string warning;
    m_context.files.load(m_options.staticDir, &warning);
    if (!warning.empty())
        std::fprintf(stderr, "slotserver: %s\n", warning.c_str());
    std::error_code ec;
    const std::filesystem::path dbFolder = std::filesystem::path(m_options.dbPath).parent_path();
    if (!dbFolder.empty())
        std::filesystem::create_directories(dbFolder, ec);
    m_context.store = openSqliteStore(m_options.dbPath, &why);
    if (!m_context.store)
        return false;
    if (!seedSocialPlayers(m_context, &why))
        return false;
    m_context.random = std::make_unique<Random>(m_options.seed ? *m_options.seed : Random::freshSeed());

    m_router = std::make_unique<Router>(m_context);
    m_context.router = m_router.get();
    registerAllRoutes(*m_router);

    if (!m_options.listen) {
        m_context.baseUrl = "http://127.0.0.1:0";
        return true;
    }
    m_http = std::make_unique<httplib::Server>();
    m_http->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    m_http->set_payload_max_length(kLargestBody);
    m_http->set_keep_alive_max_count(kKeepAliveRequests);
    m_http->set_keep_alive_timeout(kKeepAliveSeconds);
    // A reply goes out as two writes (head, then body): without this the body waits for the client's
    // delayed acknowledgement of the head, 40 ms on loopback.
    m_http->set_tcp_nodelay(true);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        Reply reply = m_router->handle(req.method, req.path, req.body);
        res.status = reply.httpStatus;
        if (!reply.body.empty())
            res.set_content(std::move(reply.body), reply.contentType);
    };
    m_http->Get(".*", serve);
    m_http->Post(".*", serve);
    // The library listens with a backlog of 5: clients that connect at once beyond it wait a whole SYN
    // retransmission (a second). The socket is caught as it is made and given a real backlog once bound.
    int listening = -1;
    m_http->set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });

    const int port = m_options.port < 0 ? configuredPort : m_options.port;
    if (port == 0) {
        m_port = m_http->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            why = "cannot bind a port on 127.0.0.1";
            return false;
        }
    } else if (m_http->bind_to_port("127.0.0.1", port)) {
        m_port = port;
    } else {
        why = "cannot bind 127.0.0.1:" + std::to_string(port) + " (is another service running?)";
        return false;
    }
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    m_context.baseUrl = "http://127.0.0.1:" + std::to_string(m_port);
    // A stop asked before the server runs would do nothing and leave it accepting for ever: start()
    // returns once it runs (or has already given up).
    m_thread = std::thread([this] {
        m_http->listen_after_bind();
        m_listenEnded = true;
    });
    while (!m_http->is_running() && !m_listenEnded)
        std::this_thread::yield();
    return true;
}

void SlotService::stop() {
    m_context.stopping.raise();
    if (m_http) {
        m_http->stop();
        if (m_thread.joinable())
            m_thread.join();
        m_http.reset();
    }
    m_context.store.reset();
}

Reply SlotService::handle(std::string_view method, std::string_view path, std::string_view body) {
    return m_router->handle(method, path, body);
}

} // namespace slotserver
