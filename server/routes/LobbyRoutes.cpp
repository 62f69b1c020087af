// What the lobby asks for besides the account: the sale event (in the login and on its own), the sync
// every 30 seconds, and the push token of the settings' notification switch.

#include "server/router/Router.h"
#include "server/routes/OfferSupport.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"

namespace slotserver {

namespace {

constexpr size_t kLoginBundle = 4; // the login payload's bundle id

Reply unknownBundle(std::string_view bundleId) {
    return Reply::refuse(kStatusUnknownBundle,
                         "no build of the game has the bundle id " + std::string(bundleId));
}

// The sale popup. The request names no player, so it describes the sale to whoever asks: only players
// whose account shows a sale (daily_event) ask.
Reply checkEvent(ServiceContext& context, const Request& r) {
    const std::string& bundleId = r.text(1);
    if (!platformOfBundle(context.config, bundleId))
        return unknownBundle(bundleId);
    return Reply::ok([&](JsonOut& j) { writeEventNotice(j, context, bundleId); });
}

// The four members the lobby reads at the top level; "message_count" follows the inbox like msg_count.
Reply syncLobbyData(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    Reply reply = unknownUser(userId);
    const bool read = context.store->read([&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return;
        std::map<int, int64_t> pots;
        for (const JackpotRow& row : tx.play().jackpots())
            pots[row.machine] = row.pot;
        reply = Reply::ok([&](JsonOut& j) {
            j.memberTextInt("message_count", a->socialId.empty() ? 0 : tx.inbox().count(a->socialId));
            j.memberTextInt("bonus_date", std::max<int64_t>(0, a->bonusDueAt - context.now()));
            j.memberTextInt("daily_event", dailyEventLeft(context, tx, *a));
            j.key("jackpot_packet").beginArray();
            for (const Machine& m : context.catalogue.machines) {
                if (!m.isJackpot())
                    continue;
                auto it = pots.find(m.number);
                j.beginObject();
                j.memberTextInt("theme_id", m.number);
                j.memberTextInt("theme_jackpot_reward", it == pots.end() ? m.jackpotSeed : it->second);
                j.endObject();
            }
            j.endArray();
        });
    });
    if (!read)
        return Reply::refuse(kStatusUnavailable, "the service could not read the account");
    return reply;
}

// The token is "" while the player has notifications switched off: kept so, nothing is sent then.
Reply setApnsToken(ServiceContext& context, const Request& r) {
    PushRow row;
    row.deviceId = r.text(0);
    row.token = r.text(1);
    row.bundleId = r.text(2);
    row.language = r.text(3);
    row.appVersion = r.text(4);
    row.at = context.now();
    if (row.deviceId.empty())
        return Reply::refuse(kStatusBadFields, "the device id is empty");
    return inTransaction(context, [&](StoreTx& tx) {
        if (!tx.devices().setPushToken(row))
            return Reply::refuse(kStatusUnavailable, "the push token could not be stored");
        return Reply::ok();
    });
}

// The login carries the sale while the player's account shows one, so its picture is fetched at login.
void eventSection(ServiceContext& context, StoreTx& tx, const Request& login, const AccountRow& a,
                  JsonOut& j) {
    const std::string& bundleId = login.text(kLoginBundle);
    if (platformOfBundle(context.config, bundleId) && dailyEventLeft(context, tx, a) > 0)
        writeEventNotice(j, context, bundleId);
}

// The cross-promotion offer, while the test controls run it.
void promotionSection(ServiceContext& context, StoreTx& tx, const Request& login, const AccountRow&,
                      JsonOut& j) {
    const std::optional<std::string> on = tx.controls().setting(setting::kPromotion);
    const char* platform = platformOfBundle(context.config, login.text(kLoginBundle));
    if (!on || *on != "on" || !platform)
        return;
    const PromotionOffer& p = context.offers.promotion;
    j.key("promotion_packet").beginObject();
    j.member("picture", context.pictureUrl(p.picture));
    j.member("url", gameStoreUrl(context, p.gameId, platform));
    j.member("promotion_game_id", p.gameId);
    j.memberTextInt("open_probability", p.openProbability);
    j.endObject();
}

} // namespace

void registerLobbyRoutes(Router& router) {
    router.add({Service::Game,
                "/notice/checkEvent",
                Body::Form,
                "",
                {{{"lang", FieldKind::Text}, {"bundle_id", FieldKind::Text}}},
                checkEvent});
    router.add({Service::Game,
                "/user/syncLobbyData",
                Body::Form,
                "",
                {{{"user_id", FieldKind::Number}}},
                syncLobbyData});
    router.add({Service::Game,
                "/push/setApnsToken",
                Body::Enciphered,
                "apnsInfo",
                {{{"device id", FieldKind::Text},
                  {"push token", FieldKind::Text},
                  {"bundle id", FieldKind::Text},
                  {"device language", FieldKind::Text},
                  {"app version", FieldKind::Text}}},
                setApnsToken});
    router.addLoginSection(eventSection);
    router.addLoginSection(promotionSection);
}

} // namespace slotserver
