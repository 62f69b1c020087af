/*
 * Puts all the service's requests on one router by calling each group's register function in turn,
 * with the router as the only thing they share here.
 */
#include "server/routes/RouteGroups.h"

#include "server/router/Router.h"

namespace slotserver {

// One line per group of requests, each in routes/<Group>Routes.cpp.
void registerAccountRoutes(Router& router);
void registerPlayRoutes(Router& router);
void registerNoticeRoutes(Router& router);
void registerStaticRoutes(Router& router);
void registerLobbyRoutes(Router& router);
void registerRewardRoutes(Router& router);
void registerSocialRoutes(Router& router);
void registerShopRoutes(Router& router);
void registerPromotionRoutes(Router& router);

// A new group needs its declaration above and a call here; with the declaration alone it builds
// but its requests are not registered.
void registerAllRoutes(Router& router) {
    registerAccountRoutes(router);
    registerPlayRoutes(router);
    registerNoticeRoutes(router);
    registerStaticRoutes(router);
    registerLobbyRoutes(router);
    registerRewardRoutes(router);
    registerSocialRoutes(router);
    registerShopRoutes(router);
    registerPromotionRoutes(router);
}

} // namespace slotserver
