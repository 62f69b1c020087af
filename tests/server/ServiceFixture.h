#pragma once

// The reference service for tests: started in this process on a free port of 127.0.0.1 with a fresh
// database in a temporary folder, a seed, and a clock the test moves by hand. Screen tests point the
// game's configuration at it and set it up with the same controls as `slotserver admin`.
//
// Link the library `service_fixture` (in the suite's extra.cmake):
//     target_link_libraries(<suite> PRIVATE service_fixture)

#include "server/admin/Admin.h"
#include "server/service/Clock.h"
#include "server/service/SlotService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

class TestService {
public:
    struct Options {
        uint64_t seed = 1;
        std::string staticDir; // the generated resources of the build when empty
        int64_t clockStart = 1'700'000'000;
    };

    TestService();
    explicit TestService(Options options);
    ~TestService(); // stops the service and removes its folder
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; } // why it did not start

    int port() const { return m_service->port(); }
    std::string baseUrl() const { return m_service->baseUrl(); } // "http://127.0.0.1:PORT"
    std::string gameServiceUrl() const;                          // ... + "/slot"
    std::string promotionServiceUrl() const;                     // ... + "/promo"
    std::string storeServiceUrl() const;                         // ... + "/store"
    const std::string& folder() const { return m_folder; }       // the temporary folder, ends with "/"
    std::string dbPath() const { return m_folder + "slotserver.db"; }

    // A copy of the game's configuration with the service and store addresses pointing here, written into
    // `folder` (the service's own folder when empty); its path.
    std::string writeGameConfig(const std::string& folder = "") const;
    // The same, loaded as the game's configuration in force (GameConfig::load).
    bool useAsGameConfig(std::string* error = nullptr) const;

    slotserver::Admin& admin() { return *m_admin; } // the test controls, as `slotserver admin` has them
    slotserver::ManualClock& clock() { return m_clock; }
    slotserver::SlotService& service() { return *m_service; }

private:
    std::string m_folder;
    slotserver::ManualClock m_clock;
    std::unique_ptr<slotserver::SlotService> m_service;
    std::unique_ptr<slotserver::Admin> m_admin;
    bool m_started = false;
    std::string m_error;
};

} // namespace testsupport
