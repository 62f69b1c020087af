#pragma once

// The request router: finds a request's route by its path, takes its body apart (an enciphered
// payload split at "::", or a form text), checks every field, and only then calls the route's
// handler, so a handler never sees a payload that does not decode, a wrong number of fields or a
// number field that is not a number. Those get a refusal that names what was wrong.
//
// Adding a group of requests: write routes/<Group>Routes.cpp with a `register<Group>Routes(Router&)`
// that adds the group's routes (and its login-reply sections), and add one line for it in
// routes/RouteGroups.cpp. Nothing else needs to change.

#include "server/router/JsonOut.h"
#include "server/router/Reply.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

struct ServiceContext;
struct AccountRow;
class StoreTx;

// Which of the service's address prefixes a route lives under.
enum class Service {
    Game,      // the path of the configured game-service address ("/slot")
    Promotion, // the path of the configured cross-promotion address ("/promo")
    Root,      // no prefix: static files and the store and review pages
};

enum class Body {
    Enciphered, // "<parameter>=" + the enciphered payload, split at "::"
    Form,       // a plain form text; the fields are the values of the named keys
    Raw,        // the whole body as it came (the purchase log)
};

enum class FieldKind {
    Number, // a 32-bit decimal integer
    Text,   // clean text (isCleanText), possibly empty
};

struct Field {
    const char* name;
    FieldKind kind;
};
using FieldList = std::vector<Field>;

// A request whose fields passed their checks.
class Request {
public:
    const std::string& path() const { return m_path; }
    std::string_view body() const { return m_body; }
    // Which of the route's field lists matched (0 for routes with one).
    size_t form() const { return m_form; }
    size_t fieldCount() const { return m_fields.size(); }
    const std::string& text(size_t i) const { return m_fields.at(i); }
    // Only for fields declared Number, which are known to parse.
    int number(size_t i) const { return static_cast<int>(m_numbers.at(i)); }

private:
    friend class Router;
    std::string m_path;
    std::string_view m_body;
    size_t m_form = 0;
    std::vector<std::string> m_fields;
    std::vector<int64_t> m_numbers;
};

using Handler = std::function<Reply(ServiceContext&, const Request&)>;

struct Route {
    Service service = Service::Game;
    std::string path; // after the service's prefix: "/play/playResult"
    Body body = Body::Enciphered;
    std::string parameter;        // Enciphered: the form key that carries the payload ("playInfo")
    std::vector<FieldList> forms; // accepted field lists, told apart by their length
    Handler handler;
};

// Answers every request whose path starts with `prefix` and no route took (static files, pages).
using PrefixHandler = std::function<Reply(ServiceContext&, std::string_view method, std::string_view rest)>;

// Adds members of its own to the login reply (the sale event, the promotion); the request is the login's.
using LoginSection =
    std::function<void(ServiceContext&, StoreTx&, const Request&, const AccountRow&, JsonOut&)>;

class Router {
public:
    explicit Router(ServiceContext& context);
    ServiceContext& context() { return m_context; }

    void add(Route route);
    void addPrefix(Service service, std::string prefix, PrefixHandler handler);
    void addLoginSection(LoginSection section);
    const std::vector<LoginSection>& loginSections() const { return m_loginSections; }

    // The whole path a route answers on.
    std::string fullPath(Service service, std::string_view path) const;

    // One request, without HTTP: the test controls' failures and delays, then the route.
    Reply handle(std::string_view method, std::string_view path, std::string_view body);
    // The same without the test controls (for callers that applied them already).
    Reply dispatch(std::string_view method, std::string_view path, std::string_view body);

private:
    bool parse(const Route& route, std::string_view body, Request* request, Reply* refusal) const;

    ServiceContext& m_context;
    std::map<std::string, Route, std::less<>> m_routes;
    std::vector<std::pair<std::string, PrefixHandler>> m_prefixes;
    std::vector<LoginSection> m_loginSections;
};

} // namespace slotserver
