/*
 * Turns the offers JSON into an Offers object and looks up products and promoted games in it.
 * loadOffers reads the file and hands its text to parseOffers, which fills a local object section
 * by section and moves it to the caller only after every check has passed, so a failure leaves the
 * caller's offers as they were. The order of sections matters: the event names products and the
 * promotion names a game, so those lists must be read first. Readers for nested objects share one
 * error string, in which the first problem found stays.
 */
#include "server/service/Offers.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <iterator>
#include <set>

namespace slotserver {

namespace {

using Value = rapidjson::Value;

// Reads members of one object; the first problem is kept with where it was found.
struct Reader {
    // A reference into the parsed document, so a Reader must not outlive it.
    const Value& object;
    // The path put before each message, empty at the top and extended by at().
    std::string where;
    std::string* error;

    // Always returns false, so a check can report and leave in one statement. As only the first
    // message is kept, a caller may add a general one after a precise one without hiding it.
    bool fail(const std::string& what) const {
        if (error->empty())
            *error = where + what;
        return false;
    }
    // A value that is not an object yields null, because FindMember may only be called on objects.
    // A product written as 5 is thus reported as "product 1: id is missing".
    const Value* member(const char* key) const {
        if (!object.IsObject())
            return nullptr;
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }
    bool text(const char* key, std::string* out, bool required = true) const {
        const Value* v = member(key);
        if (!v)
            return !required || fail(std::string(key) + " is missing");
        if (!v->IsString() || (required && v->GetStringLength() == 0))
            return fail(std::string(key) + " must be a non-empty string");
        out->assign(v->GetString(), v->GetStringLength());
        return true;
    }
    // Both bounds are included. A missing member, a fraction such as 5.0 and a number too large
    // for 64 bits all get the same message.
    bool integer(const char* key, int64_t min, int64_t max, int64_t* out) const {
        const Value* v = member(key);
        if (!v || !v->IsInt64() || v->GetInt64() < min || v->GetInt64() > max)
            return fail(std::string(key) + " must be an integer from " + std::to_string(min) + " to " +
                        std::to_string(max));
        *out = v->GetInt64();
        return true;
    }
    bool number(const char* key, double* out) const {
        const Value* v = member(key);
        if (!v || !v->IsNumber())
            return fail(std::string(key) + " must be a number");
        *out = v->GetDouble();
        return true;
    }
    // A missing member takes the fallback, but one of another type is an error: 0 does not pass
    // for false.
    bool flag(const char* key, bool fallback, bool* out) const {
        const Value* v = member(key);
        if (!v) {
            *out = fallback;
            return true;
        }
        if (!v->IsBool())
            return fail(std::string(key) + " must be true or false");
        *out = v->GetBool();
        return true;
    }
    // Adds one step to the path. From the event's reader, "button 2" gives messages such as
    // "event: button 2: x must be a number".
    Reader at(const Value& inner, const std::string& name) const {
        return {inner, where + name + ": ", error};
    }
};

bool readProduct(const Reader& r, Product* p) {
    int64_t type = 0, sale = 0;
    if (!r.text("id", &p->id) || !r.integer("type", 0, 1, &type) ||
        !r.integer("value", 1, 1'000'000'000, &p->value) ||
        !r.integer("bonus", 0, 1'000'000'000, &p->bonus) || !r.text("price", &p->price) ||
        !r.integer("sale", 0, 2, &sale) || !r.flag("listed", true, &p->listed))
        return false;
    // The ranges checked above, 0 to 1 and 0 to 2, make these casts lossless.
    p->type = static_cast<int>(type);
    p->sale = static_cast<int>(sale);
    return true;
}

// The offers passed in must already hold their products, since the event's ids are looked up
// there.
bool readEvent(const Reader& r, const Offers& offers, SaleEvent* e) {
    int64_t id = 0;
    if (!r.integer("id", 1, 1'000'000, &id) || !r.text("picture", &e->picture))
        return false;
    e->id = static_cast<int>(id);
    const Value* products = r.member("products");
    const Value* buttons = r.member("buttons");
    if (!products || !products->IsArray() || products->Empty())
        return r.fail("products must be a non-empty array of product ids");
    // Buttons and products belong together by position, so their numbers must match.
    if (!buttons || !buttons->IsArray() || buttons->Size() != products->Size())
        return r.fail("buttons must be an array with one button per product");
    for (const Value& p : products->GetArray()) {
        if (!p.IsString() || !offers.productById(p.GetString()))
            return r.fail("products names a product the offers do not have");
        e->products.emplace_back(p.GetString());
    }
    for (rapidjson::SizeType i = 0; i < buttons->Size(); ++i) {
        EventButton b;
        const Reader br = r.at((*buttons)[i], "button " + std::to_string(i + 1));
        if (!br.text("frame", &b.frame) || !br.number("x", &b.x) || !br.number("y", &b.y))
            return false;
        e->buttons.push_back(b);
    }
    return true;
}

bool readGame(const Reader& r, PromotedGame* g) {
    return r.text("game_id", &g->gameId) && r.text("title", &g->title) && r.text("icon", &g->icon) &&
           r.text("reward", &g->reward) && r.integer("reward_coins", 0, 1'000'000'000, &g->rewardCoins) &&
           r.text("url_scheme", &g->urlScheme);
}

} // namespace

// The result points into the products vector and is valid only until that vector changes. The
// first match is the only one, as parseOffers refuses duplicate ids.
const Product* Offers::productById(std::string_view id) const {
    for (const Product& p : products) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

std::string Offers::storeId(std::string_view bundleId, const Product& product) {
    return std::string(bundleId) + "." + product.id;
}

// Undoes storeId. With the bundle id "a.b", "a.b.c1" has the prefix and a dot at index 3, and "c1"
// is looked up. "a.b." is too short, and "a.bxc1" has no dot there, so both give null.
const Product* Offers::product(std::string_view bundleId, std::string_view storeId) const {
    // The length test must come first: it guarantees that the index read last exists and that at
    // least one character is left for the product id.
    if (bundleId.empty() || storeId.size() <= bundleId.size() + 1 ||
        storeId.substr(0, bundleId.size()) != bundleId || storeId[bundleId.size()] != '.')
        return nullptr;
    return productById(storeId.substr(bundleId.size() + 1));
}

const PromotedGame* Offers::game(std::string_view gameId) const {
    for (const PromotedGame& g : games) {
        if (g.gameId == gameId)
            return &g;
    }
    return nullptr;
}

bool parseOffers(const std::string& text, Offers* out, std::string* error) {
    // Needed because Reader::fail keeps text it finds: an old message would hide the new one.
    error->clear();
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        *error = std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                 " at offset " + std::to_string(doc.GetErrorOffset());
        return false;
    }
    const Reader top{doc, "", error};
    Offers o;
    const Value* products = top.member("products");
    if (!products || !products->IsArray() || products->Empty())
        return top.fail("products must be a non-empty array");
    std::set<std::string> ids;
    for (rapidjson::SizeType i = 0; i < products->Size(); ++i) {
        Product p;
        if (!readProduct(top.at((*products)[i], "product " + std::to_string(i + 1)), &p))
            return false;
        if (!ids.insert(p.id).second)
            return top.fail("product id " + p.id + " is listed twice");
        o.products.push_back(p);
    }
    const Value* event = top.member("event");
    // One branch serves both cases. If readEvent failed, its own message is already kept, and
    // "event is missing" shows only when there was no event at all.
    if (!event || !readEvent(top.at(*event, "event"), o, &o.event))
        return top.fail("event is missing");

    const Value* games = top.member("games");
    if (!games || !games->IsArray())
        return top.fail("games must be an array");
    for (rapidjson::SizeType i = 0; i < games->Size(); ++i) {
        PromotedGame g;
        if (!readGame(top.at((*games)[i], "game " + std::to_string(i + 1)), &g))
            return false;
        // Must run before the push below, or each game would find itself.
        if (o.game(g.gameId))
            return top.fail("game id " + g.gameId + " is listed twice");
        o.games.push_back(g);
    }

    const Value* promotion = top.member("promotion");
    int64_t probability = 0;
    if (!promotion)
        return top.fail("promotion is missing");
    const Reader pr = top.at(*promotion, "promotion");
    if (!pr.text("game_id", &o.promotion.gameId) || !pr.text("picture", &o.promotion.picture) ||
        !pr.integer("open_probability", 0, 100, &probability))
        return false;
    o.promotion.openProbability = static_cast<int>(probability);
    // Checked so that the promotion's game id can be found with game() later.
    if (!o.game(o.promotion.gameId))
        return pr.fail("game_id is not one of the games");

    const Value* review = top.member("review");
    if (!review)
        return top.fail("review is missing");
    const Reader rr = top.at(*review, "review");
    if (!rr.text("text", &o.reviewText) || !rr.integer("coins", 1, 1'000'000'000, &o.reviewCoins))
        return false;
    int64_t size = 0;
    if (!top.integer("leaderboard_size", 1, 1000, &size))
        return false;
    o.leaderboardSize = static_cast<int>(size);
    *out = std::move(o);
    return true;
}

bool loadOffers(const std::string& path, Offers* out, std::string* error) {
    // Binary mode keeps line endings as they are, so the offset in a parse error matches the
    // file's bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "offers " + path + ": cannot be read";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The path is put before parseOffers' message, giving for example "offers <path>: promotion is
    // missing".
    if (!parseOffers(text, out, error)) {
        *error = "offers " + path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace slotserver
