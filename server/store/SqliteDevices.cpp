/*
 * Keeps what is known of a device: its one push token, the games it registered and the promotions
 * it followed. A promotion becomes rewardable once the same device and game stand in both
 * device_games and promotion_follows, whichever row came first. rewardablePromotions finds those
 * pairs, and markPromotionRewarded closes each of them once.
 */
#include "server/store/SqliteTables.h"

namespace slotserver {

bool SqliteDevices::setPushToken(const PushRow& row) {
    // The device id is the key, so a device has one row and a new token replaces every field of
    // it. The times are not compared: the last call wins, even with a smaller at.
    SqliteStatement s(m_db, "INSERT INTO push_tokens(device_id, token, bundle_id, language, app_version, at) "
                            "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(device_id) DO UPDATE SET token = ?2, "
                            "bundle_id = ?3, language = ?4, app_version = ?5, at = ?6");
    s.bind(1, row.deviceId).bind(2, row.token).bind(3, row.bundleId).bind(4, row.language);
    s.bind(5, row.appVersion).bind(6, row.at);
    return s.run();
}

std::optional<PushRow> SqliteDevices::pushToken(std::string_view deviceId) {
    SqliteStatement s(m_db, "SELECT token, bundle_id, language, app_version, at FROM push_tokens "
                            "WHERE device_id = ?1");
    s.bind(1, deviceId);
    if (!s.step())
        return std::nullopt;
    PushRow r;
    r.deviceId = std::string(deviceId);
    r.token = s.text(0);
    r.bundleId = s.text(1);
    r.language = s.text(2);
    r.appVersion = s.text(3);
    r.at = s.integer(4);
    return r;
}

bool SqliteDevices::registerGame(std::string_view deviceId, std::string_view gameId, int64_t at) {
    // A repeat keeps the first row and its time and is no failure, so true means the pair is
    // stored, not that it is new. recordPromotion works the same way.
    SqliteStatement s(m_db, "INSERT OR IGNORE INTO device_games(device_id, game_id, at) VALUES(?1, ?2, ?3)");
    s.bind(1, deviceId).bind(2, gameId).bind(3, at);
    return s.run();
}

bool SqliteDevices::hasGame(std::string_view deviceId, std::string_view gameId) {
    SqliteStatement s(m_db, "SELECT 1 FROM device_games WHERE device_id = ?1 AND game_id = ?2");
    s.bind(1, deviceId).bind(2, gameId);
    return s.step();
}

bool SqliteDevices::recordPromotion(std::string_view deviceId, std::string_view gameId, int64_t at) {
    SqliteStatement s(m_db,
                      "INSERT OR IGNORE INTO promotion_follows(device_id, game_id, at) VALUES(?1, ?2, ?3)");
    s.bind(1, deviceId).bind(2, gameId).bind(3, at);
    return s.run();
}

std::vector<std::string> SqliteDevices::rewardablePromotions(std::string_view deviceId) {
    std::vector<std::string> games;
    // rewarded_at = 0 stands for not yet rewarded. The join drops followed games the device has
    // not registered; the game id settles the order of promotions followed at the same time.
    SqliteStatement s(m_db, "SELECT p.game_id FROM promotion_follows p JOIN device_games g "
                            "ON g.device_id = p.device_id AND g.game_id = p.game_id "
                            "WHERE p.device_id = ?1 AND p.rewarded_at = 0 ORDER BY p.at, p.game_id");
    s.bind(1, deviceId);
    while (s.step())
        games.push_back(s.text(0));
    return games;
}

bool SqliteDevices::markPromotionRewarded(std::string_view deviceId, std::string_view gameId, int64_t userId,
                                          int64_t at) {
    // The test on rewarded_at makes this a one-time change: a second call matches no row and gets
    // false, as does a promotion never followed. It holds only if at is not 0, since 0 would leave
    // the row rewardable.
    SqliteStatement s(m_db, "UPDATE promotion_follows SET rewarded_user = ?3, rewarded_at = ?4 "
                            "WHERE device_id = ?1 AND game_id = ?2 AND rewarded_at = 0");
    s.bind(1, deviceId).bind(2, gameId).bind(3, userId).bind(4, at);
    return s.run() && sqlite3_changes(m_db.handle()) == 1;
}

} // namespace slotserver
