/*
 * Shows a playing card as a sprite that starts on its back and swaps to its face in place. Suit
 * and rank are set at creation, so the card can be judged before it is turned; turning changes the
 * picture and the turned flag.
 */
#include "bonus/DoubleGameCard.h"

#include "engine/TextureCache.h"

using namespace engine;

namespace {
constexpr const char* kBack = "cards/double_card.png";
constexpr const char* kFaces[] = {"", "cards/spade_%d.png", "cards/diamond_%d.png", "cards/heart_%d.png",
                                  "cards/clover_%d.png"};
} // namespace

DoubleGameCard* DoubleGameCard::create(const Card& card) {
    auto* c = new DoubleGameCard;
    if (!c->init() || !c->showImage(kBack)) {
        c->release();
        return nullptr;
    }
    c->suit = card.suit;
    c->rank = card.rank;
    c->autorelease();
    return c;
}

bool DoubleGameCard::showImage(const std::string& file) {
    Texture2D* texture = TextureCache::shared().addImage(file);
    if (!texture)
        return false;
    setTexture(texture);
    setTextureRect(Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
    return true;
}

void DoubleGameCard::turn() {
    if (suit < DoubleUpRules::kSuitSpade || suit > DoubleUpRules::kSuitClover)
        return;
    char file[64];
    std::snprintf(file, sizeof file, kFaces[suit], rank);
    // A face that fails to load leaves the picture and the flag as they were, so a card already
    // turned stays turned.
    m_turned = showImage(file) || m_turned;
}
