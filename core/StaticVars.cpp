/*
 * Defines the process-wide session state and the operations that swap it. The single-record
 * setters share one helper, which stores a copy or, for null, empties the slot. The bet tables and
 * flags have no setter here and are written directly. Since everything is static, reset() has to
 * name each member to bring it back to its load-time value.
 */
#include "core/StaticVars.h"

engine::RefPtr<UserPacket> StaticVars::s_userPacket;
engine::RefPtr<LobbyPacket> StaticVars::s_lobbyPacket;
engine::RefPtr<PromotionPacket> StaticVars::s_promotionPacket;
engine::RefPtr<EventPacket> StaticVars::s_eventPacket;
std::vector<engine::RefPtr<ThemePacket>> StaticVars::s_themePacket;
std::vector<BetInfoPacket> StaticVars::s_maxBetInfo;
std::vector<BetInfoPacket> StaticVars::s_limitLineInfo;
bool StaticVars::s_freeCoinVisible = false;
bool StaticVars::s_isMusicOn = false;
bool StaticVars::s_isSoundOn = false;
bool StaticVars::s_isNotificationOn = false;

namespace {

// The copy is taken before the old record goes, so storing the stored record again is safe.
template <class T> void replace(engine::RefPtr<T>& slot, const T* record) {
    engine::RefPtr<T> fresh = record ? record->copy() : nullptr;
    slot = std::move(fresh);
}

} // namespace

void StaticVars::setUserPacket(const UserPacket* record) {
    replace(s_userPacket, record);
}
void StaticVars::setLobbyPacket(const LobbyPacket* record) {
    replace(s_lobbyPacket, record);
}
void StaticVars::setPromotionPacket(const PromotionPacket* record) {
    replace(s_promotionPacket, record);
}
void StaticVars::setEventPacket(const EventPacket* record) {
    replace(s_eventPacket, record);
}

void StaticVars::setThemePackets(const std::vector<engine::RefPtr<ThemePacket>>& themes) {
    // Copies first: themes may be the stored list itself or share its entries.
    std::vector<engine::RefPtr<ThemePacket>> fresh;
    fresh.reserve(themes.size());
    // A null entry becomes a default record instead of being skipped, because position is
    // identity: dropping entry 2 of 5 would turn machines 3 to 5 into 2 to 4.
    for (const auto& theme : themes)
        fresh.push_back(theme ? theme->copy() : engine::makeRef(new ThemePacket));
    s_themePacket.clear();
    s_themePacket = std::move(fresh);
}

// The pointer is borrowed from the list, and setThemePackets() or reset() drops the reference
// behind it.
ThemePacket* StaticVars::themeForMachine(int machine) {
    // Zero must be refused before the subtraction below, where it would wrap to a huge index.
    if (machine < 1 || static_cast<size_t>(machine) > s_themePacket.size())
        return nullptr;
    return s_themePacket[static_cast<size_t>(machine) - 1].get();
}

void StaticVars::reset() {
    s_userPacket = nullptr;
    s_lobbyPacket = nullptr;
    s_promotionPacket = nullptr;
    s_eventPacket = nullptr;
    s_themePacket.clear();
    s_maxBetInfo.clear();
    s_limitLineInfo.clear();
    s_freeCoinVisible = false;
    s_isMusicOn = false;
    s_isSoundOn = false;
    s_isNotificationOn = false;
}
