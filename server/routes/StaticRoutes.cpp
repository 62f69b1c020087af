// Files and pages: the generated archives and pictures under /static/, and a small page for each
// store, review and social page address of the configuration, so that opening one shows something.

#include "server/router/Router.h"
#include "server/routes/RouteSupport.h"
#include "server/service/ServiceContext.h"

namespace slotserver {

namespace {

std::string pathOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? std::string() : url.substr(slash);
}

} // namespace

void registerStaticRoutes(Router& router) {
    router.addPrefix(Service::Root, "/static/",
                     [](ServiceContext& context, std::string_view method, std::string_view rest) {
                         if (method != "GET" && method != "HEAD")
                             return Reply::httpError(405);
                         auto bytes = context.files.read(rest);
                         if (!bytes)
                             return Reply::httpError(404);
                         return Reply::plain(std::move(*bytes), StaticFiles::contentType(rest));
                     });

    // The configured pages, each under its own address.
    struct Page {
        std::string url;
        std::string title;
    };
    const GameConfig& c = router.context().config;
    const Page pages[] = {
        {c.storeUrls.android, "Store page (Android)"},
        {c.storeUrls.ios, "Store page (iOS)"},
        {c.storeUrls.amazon, "Store page (Amazon)"},
        {c.reviewUrls.android, "Review page (Android)"},
        {c.reviewUrls.ios, "Review page (iOS)"},
        {c.reviewUrls.amazon, "Review page (Amazon)"},
        {c.socialPageUrl, "Social page"},
    };
    for (const Page& p : pages) {
        const std::string path = pathOf(p.url);
        if (path.empty() || path == "/")
            continue;
        router.addPrefix(Service::Root, path,
                         [title = p.title](ServiceContext&, std::string_view, std::string_view rest) {
                             return rest.empty() ? htmlPage(title) : Reply::httpError(404);
                         });
    }
}

} // namespace slotserver
