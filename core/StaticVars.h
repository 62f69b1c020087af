#pragma once

#include "engine/RefPtr.h"
#include "protocol/Records.h"
#include "protocol/SlotRecords.h"

#include <vector>

// The process-wide session state: copies of the login reply's records and the mirrors of a few
// stored settings. Main thread only.
//
// Every record member holds a copy of its own. A handler that keeps a record from a reply replaces
// the stored one through the helpers below, which store a copy and release the old record, so the
// stored state never shares an object with a reply that is about to be released.
class StaticVars {
public:
    static engine::RefPtr<UserPacket> s_userPacket;
    static engine::RefPtr<LobbyPacket> s_lobbyPacket;
    static engine::RefPtr<PromotionPacket> s_promotionPacket;
    static engine::RefPtr<EventPacket> s_eventPacket;
    static std::vector<engine::RefPtr<ThemePacket>> s_themePacket; // machine n is entry n - 1
    // Written by the login-reply parser; ascending level, as the service sends them.
    static std::vector<BetInfoPacket> s_maxBetInfo;
    static std::vector<BetInfoPacket> s_limitLineInfo;
    static bool s_freeCoinVisible;
    static bool s_isMusicOn;
    static bool s_isSoundOn;
    static bool s_isNotificationOn;

    // Each stores a copy of record (none for null) and releases the record it held before.
    static void setUserPacket(const UserPacket* record);
    static void setLobbyPacket(const LobbyPacket* record);
    static void setPromotionPacket(const PromotionPacket* record);
    static void setEventPacket(const EventPacket* record);
    // Releases every stored machine and stores a copy of each of themes, in order.
    static void setThemePackets(const std::vector<engine::RefPtr<ThemePacket>>& themes);

    // Machine n (counted from 1), or null outside the list.
    static ThemePacket* themeForMachine(int machine);

    // Back to the state at load: no records, empty tables, every flag false (tests, restarts).
    static void reset();
};
