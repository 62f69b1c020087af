#pragma once

#include "server/router/JsonOut.h"
#include "server/service/ServiceContext.h"

#include <string>
#include <string_view>

namespace slotserver {

// The store platform of one of the configured builds ("android", "ios", "amazon"); null for a bundle id
// the configuration does not name.
const char* platformOfBundle(const GameConfig& config, std::string_view bundleId);
bool isPlatform(std::string_view platform);

// The store page of a cross-promotion game on a platform (a page the service answers).
std::string gameStoreUrl(const ServiceContext& context, std::string_view gameId, std::string_view platform);

// "event_notice": the sale popup with the store ids of the bundle's event products.
void writeEventNotice(JsonOut& j, const ServiceContext& context, std::string_view bundleId);

} // namespace slotserver
