/*
 * Builds the answers: ok() and refuse() make a JSON object that opens with result_packet, while
 * plain() and httpError() involve no JSON. Only refuse() sets the refused flag, and its HTTP
 * status stays 200.
 */
#include "server/router/Reply.h"

namespace slotserver {

namespace {
void result(JsonOut& j, int status, const std::string& message) {
    j.key("result_packet").beginObject().memberInt("status", status).member("message", message).endObject();
}
} // namespace

Reply Reply::ok(const std::function<void(JsonOut&)>& members) {
    return ok("ok", members);
}

Reply Reply::ok(const std::string& message, const std::function<void(JsonOut&)>& members) {
    JsonOut j;
    j.beginObject();
    result(j, kStatusOk, message);
    // Calling an empty std::function would throw, so it is skipped. The callback writes into the
    // still open top-level object and must close what it opens.
    if (members)
        members(j);
    j.endObject();
    Reply r;
    r.body = j.str();
    return r;
}

Reply Reply::refuse(int status, const std::string& message) {
    JsonOut j;
    j.beginObject();
    result(j, status, message);
    j.endObject();
    Reply r;
    r.body = j.str();
    r.refused = true;
    return r;
}

Reply Reply::plain(std::string text, std::string contentType) {
    Reply r;
    r.body = std::move(text);
    r.contentType = std::move(contentType);
    return r;
}

Reply Reply::httpError(int status) {
    Reply r;
    r.httpStatus = status;
    r.contentType = "text/plain";
    return r;
}

} // namespace slotserver
