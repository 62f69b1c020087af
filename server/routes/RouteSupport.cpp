/*
 * Helpers the route handlers share: one runs a handler's work as a single store transaction, the
 * others build common replies and format numbers and times. A handler cancels its transaction just
 * by returning a refusal.
 */
#include "server/routes/RouteSupport.h"

namespace slotserver {

Reply inTransaction(ServiceContext& context, const std::function<Reply(StoreTx&)>& work) {
    Reply reply;
    const bool kept = context.store->write([&](StoreTx& tx) {
        reply = work(tx);
        return !reply.refused;
    });
    // Checked before kept, so the caller gets the handler's own reason and not the general storage
    // message.
    if (reply.refused)
        return reply;
    if (!kept)
        return Reply::refuse(kStatusUnavailable,
                             "the service could not store this; nothing changed, try again");
    return reply;
}

Reply unknownUser(int64_t userId) {
    return Reply::refuse(kStatusUnknownUser, "no account has user id " + std::to_string(userId));
}

namespace {

// Works in a single pass over the input, so the ampersands of the entities it writes are not
// escaped again.
std::string escapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

Reply htmlPage(const std::string& title) {
    return Reply::plain(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
            "</title></head><body><h1>" + escapeHtml(title) +
            "</h1><p>This page stands in for the real one on the reference service.</p></body></html>\n",
        "text/html; charset=utf-8");
}

std::string groupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Puts a comma wherever a multiple of three digits remains: 1234567 gets one before index
        // 1 (6 left) and index 4 (3 left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string elapsedText(int64_t seconds) {
    auto unit = [](int64_t n, const char* name) {
        return std::to_string(n) + " " + name + (n == 1 ? "" : "s");
    };
    // Also catches negative spans. Longer ones round down, so 7199 seconds read "1 hour".
    if (seconds < 60)
        return "just now";
    if (seconds < 3600)
        return unit(seconds / 60, "minute");
    if (seconds < 86400)
        return unit(seconds / 3600, "hour");
    return unit(seconds / 86400, "day");
}

} // namespace slotserver
