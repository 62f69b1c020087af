/*
 * Turns a path and a body into a call of one handler. Registration fills the tables, and the login
 * sections are merely kept here for the login to run. handle() applies the test controls and goes
 * on to dispatch(), which tries the exact path, then the prefixes, then answers 404. For an exact
 * path, parse() either readies the Request or gives a refusal. The tables have no lock, so
 * registration must end before requests run on other threads.
 */
#include "server/router/Router.h"

#include "server/router/Payload.h"
#include "server/service/ServiceContext.h"

#include <chrono>

namespace slotserver {

namespace {

// parse() keeps numbers inside the range of a 32-bit int, so the cast in Request::number() loses
// nothing.
constexpr int64_t kIntMin = -2147483648LL;
constexpr int64_t kIntMax = 2147483647LL;
constexpr int kStoppingStatus = 503;

std::string fieldNames(const FieldList& fields) {
    std::string names;
    for (const Field& f : fields)
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // An empty suffix matches nothing, so a fault row without a path hits no request. The size
    // test must precede the subtraction, which would wrap around for a shorter text.
    return !suffix.empty() && text.size() >= suffix.size() &&
           text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

Router::Router(ServiceContext& context) : m_context(context) {}

void Router::add(Route route) {
    // The key is built before the route is moved from. A second route with the same full path
    // replaces the first.
    std::string path = fullPath(route.service, route.path);
    m_routes.insert_or_assign(std::move(path), std::move(route));
}

void Router::addPrefix(Service service, std::string prefix, PrefixHandler handler) {
    m_prefixes.emplace_back(fullPath(service, prefix), std::move(handler));
}

void Router::addLoginSection(LoginSection section) {
    m_loginSections.push_back(std::move(section));
}

std::string Router::fullPath(Service service, std::string_view path) const {
    switch (service) {
    case Service::Game:
        return m_context.gamePrefix + std::string(path);
    case Service::Promotion:
        return m_context.promotionPrefix + std::string(path);
    case Service::Root:
        break;
    }
    return std::string(path);
}

Reply Router::handle(std::string_view method, std::string_view path, std::string_view body) {
    // The test controls: a delay and then a failure for requests whose path ends with a chosen text.
    std::vector<FaultRow> faults;
    m_context.store->read([&](StoreTx& tx) { faults = tx.controls().faults(); });
    // Every matching row counts: two rows of 200 ms delay the request by 400 ms in all, and the
    // first failure taken ends it.
    for (const FaultRow& f : faults) {
        if (!endsWith(path, f.path))
            continue;
        // A service that stops answers at once what it held back.
        if (f.delayMs > 0 && !m_context.stopping.sleep(std::chrono::milliseconds(f.delayMs)))
            return Reply::httpError(kStoppingStatus);
        if (f.failCount > 0) {
            bool fail = false;
            int status = f.failStatus;
            // failCount comes from the copied rows and another request may have used it up since,
            // so takeFailure() decides inside the write.
            m_context.store->write([&](StoreTx& tx) { return fail = tx.controls().takeFailure(f.path); });
            if (fail)
                return Reply::httpError(status);
        }
    }
    return dispatch(method, path, body);
}

Reply Router::dispatch(std::string_view method, std::string_view path, std::string_view body) {
    auto it = m_routes.find(path);
    if (it == m_routes.end()) {
        for (const auto& [prefix, handler] : m_prefixes) {
            // Prefixes are tried in the order they were added, so a short one added early hides a
            // longer one that starts with it.
            if (path.substr(0, prefix.size()) == prefix)
                return handler(m_context, method, path.substr(prefix.size()));
        }
        return Reply::httpError(404);
    }
    const Route& route = it->second;
    Request request;
    request.m_path = std::string(path);
    // This is only a view, so the caller's text has to outlive the handler call.
    request.m_body = body;
    Reply refusal;
    if (!parse(route, body, &request, &refusal))
        return refusal;
    return route.handler(m_context, request);
}

bool Router::parse(const Route& route, std::string_view body, Request* request, Reply* refusal) const {
    if (route.body == Body::Raw)
        return true;
    std::vector<std::pair<std::string, std::string>> form;
    if (!parseForm(body, &form)) {
        *refusal = Reply::refuse(kStatusBadPayload, "the body is not a form text");
        return false;
    }
    // Finds the first pair with that key, so later duplicates are ignored. Null means the key is
    // missing, which differs from an empty value.
    auto value = [&form](std::string_view key) -> const std::string* {
        for (const auto& [name, v] : form) {
            if (name == key)
                return &v;
        }
        return nullptr;
    };

    std::vector<std::string> fields;
    if (route.body == Body::Enciphered) {
        const std::string* hex = value(route.parameter);
        if (!hex) {
            *refusal = Reply::refuse(kStatusBadPayload, route.parameter + " is missing");
            return false;
        }
        std::string payload;
        std::string why;
        if (!decodePayload(*hex, m_context.config.cipherKey, m_context.config.cipherIv, &payload, &why)) {
            *refusal = Reply::refuse(kStatusBadPayload, route.parameter + ": " + why);
            return false;
        }
        fields = splitFields(payload);
    }

    // The field list whose length matches; a form text names its fields, so it has one list.
    const FieldList* list = nullptr;
    // A payload takes the first list of its own length, so a second list of equal length would
    // never match. A form takes the first list at once, because its fields are collected only
    // afterwards.
    for (size_t i = 0; i < route.forms.size(); ++i) {
        if (route.body == Body::Form || route.forms[i].size() == fields.size()) {
            list = &route.forms[i];
            request->m_form = i;
            break;
        }
    }
    if (!list) {
        std::string expected;
        // A bonus claim with three fields is refused with "resetInfo needs 2 (user id, coins)
        // fields, not 3".
        for (const FieldList& f : route.forms)
            expected +=
                (expected.empty() ? "" : " or ") + std::to_string(f.size()) + " (" + fieldNames(f) + ")";
        const std::string& what = route.parameter.empty() ? route.path : route.parameter;
        *refusal = Reply::refuse(kStatusBadFields, what + " needs " + expected + " fields, not " +
                                                       std::to_string(fields.size()));
        return false;
    }
    if (route.body == Body::Form) {
        for (const Field& f : *list) {
            const std::string* v = value(f.name);
            if (!v) {
                *refusal = Reply::refuse(kStatusBadFields, std::string(f.name) + " is missing");
                return false;
            }
            fields.push_back(*v);
        }
    }

    // Both vectors have the same length, so one index serves both; the number of a text field
    // stays 0.
    request->m_numbers.assign(fields.size(), 0);
    for (size_t i = 0; i < list->size(); ++i) {
        const Field& f = (*list)[i];
        if (f.kind == FieldKind::Number) {
            if (!parseNumber(fields[i], kIntMin, kIntMax, &request->m_numbers[i])) {
                *refusal = Reply::refuse(kStatusBadFields, std::string(f.name) + " is not a number");
                return false;
            }
        } else if (!isCleanText(fields[i])) {
            *refusal = Reply::refuse(kStatusBadFields,
                                     std::string(f.name) + " holds a character the game never sends");
            return false;
        }
    }
    request->m_fields = std::move(fields);
    return true;
}

} // namespace slotserver
