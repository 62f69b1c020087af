#pragma once

namespace slotserver {

class Router;

// Every group of requests the service answers; see routes/RouteGroups.cpp.
void registerAllRoutes(Router& router);

} // namespace slotserver
