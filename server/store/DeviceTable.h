#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// A device's push registration; the token is "" while its notifications are switched off.
struct PushRow {
    std::string deviceId;
    std::string token;
    std::string bundleId;
    std::string language;
    std::string appVersion;
    int64_t at = 0;
};

// What the service knows of devices: push tokens, the games of the cross-promotion service each one
// registered (installed), and the promotions each one followed.
class DeviceTable {
public:
    virtual ~DeviceTable() = default;
    virtual bool setPushToken(const PushRow& row) = 0;
    virtual std::optional<PushRow> pushToken(std::string_view deviceId) = 0;

    // Notes that the game runs on the device; true also when it was noted before.
    virtual bool registerGame(std::string_view deviceId, std::string_view gameId, int64_t at) = 0;
    virtual bool hasGame(std::string_view deviceId, std::string_view gameId) = 0;

    // Notes that the device followed a promotion of the game; the first time counts.
    virtual bool recordPromotion(std::string_view deviceId, std::string_view gameId, int64_t at) = 0;
    // Promoted games the device followed, then registered, and that have not been rewarded yet.
    virtual std::vector<std::string> rewardablePromotions(std::string_view deviceId) = 0;
    // False when that promotion was rewarded already, or on failure.
    virtual bool markPromotionRewarded(std::string_view deviceId, std::string_view gameId, int64_t userId,
                                       int64_t at) = 0;
};

} // namespace slotserver
