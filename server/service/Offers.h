#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// The shop's packs, the sale event, the cross-promotion offer and games, and the review reward
// (server/offers.json). Fixed once the service has started.
struct Product {
    std::string id; // the store id is "<bundle id>.<id>"
    int type = 0;   // 0 coins, 1 gems
    int64_t value = 0;
    int64_t bonus = 0;
    std::string price; // as the shop shows it
    int sale = 0;      // badge: 1 popular, 2 best
    bool listed = true;

    int64_t amount() const { return value + bonus; }
};

struct EventButton {
    std::string frame; // sprite-frame name in the game's sheets
    double x = 0;
    double y = 0;
};

struct SaleEvent {
    int id = 0;
    std::string picture;               // a file under the service's pictures
    std::vector<std::string> products; // product ids, one per button
    std::vector<EventButton> buttons;
};

struct PromotedGame {
    std::string gameId;
    std::string title;
    std::string icon;   // a file under the service's pictures
    std::string reward; // "\n" (backslash, n) breaks its line in the list
    int64_t rewardCoins = 0;
    std::string urlScheme; // application names, joined by ","
};

struct PromotionOffer {
    std::string gameId;
    std::string picture;
    int openProbability = 0;
};

inline constexpr int kProductCoins = 0;
inline constexpr int kProductGems = 1;

struct Offers {
    std::vector<Product> products;
    SaleEvent event;
    PromotionOffer promotion;
    std::vector<PromotedGame> games;
    std::string reviewText;
    int64_t reviewCoins = 0;
    int leaderboardSize = 50;

    // The product a store id names for a bundle id ("com.kvgames.slots.coins_1"); null when none.
    const Product* product(std::string_view bundleId, std::string_view storeId) const;
    const Product* productById(std::string_view id) const;
    const PromotedGame* game(std::string_view gameId) const;
    static std::string storeId(std::string_view bundleId, const Product& product);
};

// Reads and checks the file: products with an id, a kind, an amount and a price; an event whose
// products exist and whose buttons match them one for one; games with distinct ids, and the promoted
// game among them. False, with the reason in *error, otherwise.
bool loadOffers(const std::string& path, Offers* out, std::string* error);
bool parseOffers(const std::string& text, Offers* out, std::string* error);

} // namespace slotserver
