#pragma once

#include "server/router/JsonOut.h"
#include "server/service/ServiceContext.h"

namespace slotserver {

// The parts of the login reply that describe the game rather than the player.
void writeLobbyData(JsonOut& j, ServiceContext& context, StoreTx& tx);   // "lobby_data"
void writeThemePacket(JsonOut& j, ServiceContext& context, StoreTx& tx); // "theme_packet"
void writeBetData(JsonOut& j, const Catalogue& catalogue);               // "bet_data"

// The archive version the login announces for a machine: the test controls' or the default; 0 (never
// download) when the archive is not there to be served.
int themeVersion(ServiceContext& context, StoreTx& tx, int machine);

} // namespace slotserver
