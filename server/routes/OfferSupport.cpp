/*
 * Turns bundle ids, platform names and offer data into what the store needs: a build's platform,
 * the address of a promoted game's page and the JSON of the sale popup. The functions hold no
 * state and read it all from the configuration or context they are given.
 */
#include "server/routes/OfferSupport.h"

namespace slotserver {

const char* platformOfBundle(const GameConfig& config, std::string_view bundleId) {
    // Returning here keeps a build whose configured id is blank from matching a request that names
    // no bundle.
    if (bundleId.empty())
        return nullptr;
    if (bundleId == config.iosBundleId)
        return "ios";
    if (bundleId == config.amazonBundleId)
        return "amazon";
    if (bundleId == config.bundleId)
        return "android";
    return nullptr;
}

bool isPlatform(std::string_view platform) {
    return platform == "android" || platform == "ios" || platform == "amazon";
}

std::string gameStoreUrl(const ServiceContext& context, std::string_view gameId, std::string_view platform) {
    return context.baseUrl + context.storePrefix + "/games/" + std::string(gameId) + "/" +
           std::string(platform);
}

void writeEventNotice(JsonOut& j, const ServiceContext& context, std::string_view bundleId) {
    const SaleEvent& e = context.offers.event;
    j.key("event_notice").beginObject();
    j.member("picture", context.pictureUrl(e.picture));
    j.key("product_id").beginArray();
    for (const std::string& id : e.products)
        j.text(Offers::storeId(bundleId, *context.offers.productById(id)));
    j.endArray();
    j.memberTextInt("id", e.id);
    j.key("button_position").beginArray();
    for (const EventButton& b : e.buttons)
        j.beginObject().key("x").number(b.x).key("y").number(b.y).endObject();
    j.endArray();
    // Runs parallel to button_position: both walk the same list, so entry i of each belongs to one
    // button.
    j.key("button_name").beginArray();
    for (const EventButton& b : e.buttons)
        j.text(b.frame);
    j.endArray();
    j.endObject();
}

} // namespace slotserver
