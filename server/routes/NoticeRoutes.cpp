// Notices: the server check that opens every session (maintenance and application updates, as the
// test controls set them).

#include "server/router/Router.h"
#include "server/routes/RouteSupport.h"

namespace slotserver {

namespace {

// The settings are copied in one read, so both notices reflect the same state. With neither notice
// set, the reply holds only its result.
Reply checkMaintainanceData(ServiceContext& context, const Request&) {
    std::map<std::string, std::string> settings;
    if (!context.store->read([&](StoreTx& tx) { settings = tx.controls().settings(); }))
        return Reply::refuse(kStatusUnavailable, "the service could not read its notices");
    // Null means not set; a setting stored as an empty text still produces its notice. The
    // pointers lead into settings, which must stay unchanged while they are used.
    auto get = [&settings](const char* name) -> const std::string* {
        auto it = settings.find(name);
        return it == settings.end() ? nullptr : &it->second;
    };
    const std::string* maintenance = get(setting::kMaintenance);
    const std::string* version = get(setting::kUpdateVersion);
    return Reply::ok([&](JsonOut& j) {
        if (maintenance)
            j.key("maintain_notice").beginObject().member("notice", *maintenance).endObject();
        // The version alone decides whether there is an update notice. With version 2.1 and no
        // other setting, it says "Version 2.1 is available." with an empty url and force_upgrade
        // "0".
        if (version) {
            const std::string* url = get(setting::kUpdateUrl);
            const std::string* force = get(setting::kUpdateForce);
            j.key("update_notice").beginObject();
            j.member("notice", "Version " + *version + " is available.");
            j.member("url", url ? *url : "");
            j.member("version", *version);
            j.member("force_upgrade", force && *force == "1" ? "1" : "0");
            j.endObject();
        }
    });
}

} // namespace

void registerNoticeRoutes(Router& router) {
    // Both form keys must be present, though their values may be empty; otherwise the router
    // refuses before the handler runs.
    router.add({Service::Game,
                "/notice/checkMaintainanceData",
                Body::Form,
                "",
                {{{"lang", FieldKind::Text}, {"bundle_id", FieldKind::Text}}},
                checkMaintainanceData});
}

} // namespace slotserver
