#pragma once

#include "protocol/GameConfig.h"
#include "server/game/Catalogue.h"
#include "server/service/Clock.h"
#include "server/service/Offers.h"
#include "server/service/Random.h"
#include "server/service/SocialFixture.h"
#include "server/service/StaticFiles.h"
#include "server/service/StopSignal.h"
#include "server/store/Store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace slotserver {

class Router;

// What every handler works with. Everything but the store, the random source, the clock and the stop
// signal is fixed once the service has started, so handlers on many threads read it without locks.
struct ServiceContext {
    GameConfig config;
    Catalogue catalogue;
    Offers offers;
    SocialFixture social;
    StaticFiles files;
    std::unique_ptr<Store> store;
    std::unique_ptr<Random> random;
    const Clock* clock = nullptr;
    Router* router = nullptr;
    StopSignal stopping;
    std::string baseUrl;         // "http://127.0.0.1:PORT", once the port is bound
    std::string gamePrefix;      // the path of the configured game-service address, "/slot"
    std::string promotionPrefix; // the path of the configured cross-promotion address, "/promo"
    std::string storePrefix;     // the path of the configured store address, "/store"

    int64_t now() const { return clock->now(); }
    // Address of a file the service hands out ("downloads/theme5.zip").
    std::string staticUrl(std::string_view relative) const {
        return baseUrl + "/static/" + std::string(relative);
    }
    // A picture named by the social fixture: a full address as it is, a file name under our pictures.
    std::string pictureUrl(const std::string& picture) const;
};

// Settings the test controls write (slotserver admin) and the service reads on every request.
namespace setting {
inline constexpr const char* kMaintenance = "maintenance";      // the notice text
inline constexpr const char* kUpdateVersion = "update.version"; // "1.3.0"
inline constexpr const char* kUpdateUrl = "update.url";
inline constexpr const char* kUpdateForce = "update.force"; // "1" or "0"
inline constexpr const char* kRewardText = "reward.text";   // the start-up reward
inline constexpr const char* kRewardCoins = "reward.coins";
inline constexpr const char* kEventEnd = "event.end";  // when the sale event ends, epoch seconds
inline constexpr const char* kPromotion = "promotion"; // "on" while a promotion runs
inline constexpr const char* kLobbyVersion = "lobby.version";
inline constexpr const char* kThemeVersionPrefix = "theme.version."; // + machine number
} // namespace setting

// Versions the login reply announces unless the test controls set others: the lobby archive that
// ships with the game (2 unpacks it, no download) and version 1 of every machine archive, which the
// packaged machines already have and the others download.
inline constexpr int kDefaultLobbyVersion = 2;
inline constexpr int kDefaultThemeVersion = 1;

} // namespace slotserver
