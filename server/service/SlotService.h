#pragma once

#include "server/router/Reply.h"
#include "server/service/ServiceContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace slotserver {

class Router;

struct ServiceOptions {
    std::string configPath; // the game's configuration file (cipher key, addresses)
    std::string dbPath;     // created with its schema on first start
    int port = -1;          // -1: the port of the configured game-service address; 0: any free port
    std::optional<uint64_t> seed;
    std::string staticDir;        // the generated resources (archives under downloads/)
    std::string cataloguePath;    // the machines
    std::string offersPath;       // the shop, the sale event and the cross-promotion
    std::string socialPath;       // the test social network; "" for the configuration's
    const Clock* clock = nullptr; // the system clock when null
    bool listen = true;           // false: everything but the HTTP server, for handle() alone

    // The built-in places: the default configuration, the database and resources under the build folder,
    // the catalogue, offers and social fixture of the source tree.
    static ServiceOptions defaults();
};

// The reference game service and cross-promotion service in one: everything loaded, one router, and an
// HTTP server on 127.0.0.1 with a pool of threads. Requests run in parallel; each one's changes are
// one transaction of the store.
class SlotService {
public:
    explicit SlotService(ServiceOptions options);
    ~SlotService();
    SlotService(const SlotService&) = delete;
    SlotService& operator=(const SlotService&) = delete;

    // Loads the configuration, catalogue, social fixture and database, then binds. False, with the
    // reason in *error, when any of them fails; nothing keeps running then.
    bool start(std::string* error);
    // Stops accepting, lets requests in progress finish (a request the delay control holds answers 503
    // at once), and closes the database. Connections kept open between requests close within a second.
    void stop();

    int port() const { return m_port; }
    std::string baseUrl() const { return m_context.baseUrl; }
    ServiceContext& context() { return m_context; }
    Router& router() { return *m_router; }

    // One request without HTTP, exactly as the server would answer it.
    Reply handle(std::string_view method, std::string_view path, std::string_view body);

private:
    ServiceOptions m_options;
    SystemClock m_systemClock;
    ServiceContext m_context;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
    int m_port = 0;
};

// The port and path of an address such as "http://127.0.0.1:18080/slot"; port 80 when it names none.
bool splitServiceUrl(const std::string& url, int* port, std::string* path);

} // namespace slotserver
