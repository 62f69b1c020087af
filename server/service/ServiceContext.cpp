/*
 * Leaves an empty name or full address alone; "a.png" becomes baseUrl + "/static/pictures/a.png".
 */
#include "server/service/ServiceContext.h"

namespace slotserver {

std::string ServiceContext::pictureUrl(const std::string& picture) const {
    if (picture.empty() || picture.find("://") != std::string::npos)
        return picture;
    return staticUrl("pictures/" + picture);
}

} // namespace slotserver
