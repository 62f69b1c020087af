// The cross-promotion service: devices register the games they run, the list of other games tells
// which of them each device has, and following a promotion is noted (the reward comes once the
// promoted game registers the device; routes/RewardRoutes.cpp pays it). The desktop host asks the same
// registrations which games it can start, so a play button of the list always starts its game.

#include "server/router/Router.h"
#include "server/routes/OfferSupport.h"
#include "server/routes/RouteSupport.h"

#include <algorithm>

namespace slotserver {

namespace {

Reply setUserGame(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    const std::string& gameId = r.text(1);
    if (deviceId.empty() || gameId.empty())
        return Reply::refuse(kStatusBadFields, "the device id and the game id must not be empty");
    if (gameId != context.config.promotionGameId && !context.offers.game(gameId))
        return Reply::refuse(kStatusUnknownGame, "the cross-promotion service has no game " + gameId);
    return inTransaction(context, [&](StoreTx& tx) {
        if (!tx.devices().registerGame(deviceId, gameId, context.now()))
            return Reply::refuse(kStatusUnavailable, "the registration could not be stored");
        return Reply::ok();
    });
}

// Every game but the one asking, each with whether this device registered it.
Reply getGameList(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    const std::string& gameId = r.text(1);
    const std::string& platform = r.text(2);
    if (!isPlatform(platform))
        return Reply::refuse(kStatusBadFields, "the platform is android, ios or amazon, not " + platform);
    std::vector<bool> installed;
    const bool read = context.store->read([&](StoreTx& tx) {
        for (const PromotedGame& g : context.offers.games)
            installed.push_back(tx.devices().hasGame(deviceId, g.gameId));
    });
    if (!read)
        return Reply::refuse(kStatusUnavailable, "the service could not read the registrations");
    return Reply::ok([&](JsonOut& j) {
        j.key("game_packet").beginArray();
        for (size_t i = 0; i < context.offers.games.size(); ++i) {
            const PromotedGame& g = context.offers.games[i];
            if (g.gameId == gameId)
                continue;
            j.beginObject();
            j.member("game_title", g.title);
            j.member("icon_url", context.pictureUrl(g.icon));
            j.member("download_url", gameStoreUrl(context, g.gameId, platform));
            j.member("reward_description", g.reward);
            j.member("game_id", g.gameId);
            j.member("url_scheme", g.urlScheme);
            j.memberBool("isInstalled", installed[i]);
            j.endObject();
        }
        j.endArray();
    });
}

// Two forms: the lobby's promotion popup sends device :: promoted game; the list's install button
// device :: this game :: the listed game.
Reply setPromotionGame(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    const std::string& promoted = r.text(r.form() == 0 ? 1 : 2);
    if (deviceId.empty())
        return Reply::refuse(kStatusBadFields, "the device id is empty");
    if (!context.offers.game(promoted))
        return Reply::refuse(kStatusUnknownGame, "the cross-promotion service promotes no game " + promoted);
    return inTransaction(context, [&](StoreTx& tx) {
        if (!tx.devices().recordPromotion(deviceId, promoted, context.now()))
            return Reply::refuse(kStatusUnavailable, "the promotion could not be stored");
        return Reply::ok();
    });
}

// For the desktop host, which stands in for the phone's list of installed applications: the launch
// names of every game that registered the device, the same registrations getGameList reads.
Reply installedApplications(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    if (deviceId.empty())
        return Reply::refuse(kStatusBadFields, "the device id is empty");
    std::vector<const PromotedGame*> installed;
    const bool read = context.store->read([&](StoreTx& tx) {
        for (const PromotedGame& g : context.offers.games) {
            if (tx.devices().hasGame(deviceId, g.gameId))
                installed.push_back(&g);
        }
    });
    if (!read)
        return Reply::refuse(kStatusUnavailable, "the service could not read the registrations");
    return Reply::ok([&](JsonOut& j) {
        j.key("applications").beginArray();
        for (const PromotedGame* g : installed) {
            for (size_t start = 0; start <= g->urlScheme.size();) {
                const size_t comma = std::min(g->urlScheme.find(',', start), g->urlScheme.size());
                if (comma > start)
                    j.text(std::string_view(g->urlScheme).substr(start, comma - start));
                start = comma + 1;
            }
        }
        j.endArray();
    });
}

} // namespace

void registerPromotionRoutes(Router& router) {
    const FieldList device = {{"device id", FieldKind::Text}, {"game id", FieldKind::Text}};
    router.add({Service::Promotion,
                "/promotion/setUserGame",
                Body::Enciphered,
                "userGameInfo",
                {device},
                setUserGame});
    router.add({Service::Promotion,
                "/promotion/getGameList",
                Body::Enciphered,
                "gameListInfo",
                {{{"device id", FieldKind::Text},
                  {"game id", FieldKind::Text},
                  {"platform", FieldKind::Text},
                  {"language", FieldKind::Text}}},
                getGameList});
    router.add({Service::Promotion,
                "/promotion/setPromotionGame",
                Body::Enciphered,
                "promotionGameInfo",
                {{{"device id", FieldKind::Text}, {"promoted game id", FieldKind::Text}},
                 {{"device id", FieldKind::Text},
                  {"game id", FieldKind::Text},
                  {"listed game id", FieldKind::Text}}},
                setPromotionGame});

    ServiceContext& context = router.context();
    router.add({Service::Root,
                context.storePrefix + "/applications",
                Body::Form,
                "",
                {{{"device_id", FieldKind::Text}}},
                installedApplications});

    // The store page of each promoted game, per platform, so that opening one shows something.
    router.addPrefix(Service::Root, context.storePrefix + "/games/",
                     [](ServiceContext& c, std::string_view, std::string_view rest) {
                         const size_t slash = rest.find('/');
                         const PromotedGame* g = c.offers.game(rest.substr(0, slash));
                         if (!g || slash == std::string_view::npos || !isPlatform(rest.substr(slash + 1)))
                             return Reply::httpError(404);
                         return htmlPage(g->title + " in the store (" + std::string(rest.substr(slash + 1)) +
                                         ")");
                     });
}

} // namespace slotserver
