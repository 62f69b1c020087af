#include "overlays/ShopLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/CallFunc.h"
#include "engine/Sprite.h"
#include "overlays/OverlaySupport.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"

#include <string>

using namespace engine;

namespace {

// Tags on the panel and in the rows.
constexpr int kTagPanel = 5001;
constexpr int kTagAmount = 5003;
constexpr int kTagBonus = 5004;
constexpr int kTagTotal = 5005;
constexpr int kTagPrice = 5006;
constexpr int kTagStar = 5007;
constexpr int kTagBestBadge = 5008;
constexpr int kTagPopularBadge = 5009;
// The tags of the two buttons that setBuyButtonsEnabled looks up; the close button made in
// initWithTab has none.
constexpr int kTagBuyButton = 5010;
constexpr int kTagCloseButton = 5011;
constexpr int kTagIcon = 5012;

constexpr const char* kPanelImage = "shop_bg.png";
constexpr Vec2 kPanelPosition{480, 320};
constexpr int kPanelZ = 1;
constexpr const char* kCloseFrame = "btn_close.png";
constexpr Vec2 kClosePosition{830, 590};
constexpr int kCloseZ = 2;
constexpr const char* kBuyFrame = "btn_buy1.png";
constexpr Vec2 kBuyPosition{442, 75};
constexpr int kBuyZ = 5;

// The tab headers and the list's background, per tab: the tab shown is a plain sprite, the other a
// button that builds its tab.
constexpr int kTabHeaderZ = 1;
// Above the headers, so the list's background covers them where they overlap.
constexpr int kListBackgroundZ = 2;
// The header of the tab shown sits 20 points higher than the other one: the coins header is at y
// 555 on its own tab and at 535 on the gems tab.
struct TabLook {
    kShopTab tab;
    int productType; // the products listed on it
    const char* shownFrame;
    Vec2 shownPosition;
    const char* otherFrame;
    Vec2 otherPosition;
    void (ShopLayer::*otherHandler)();
    const char* listBackground;
};
constexpr Vec2 kListBackgroundPosition{442, 332};
// lookOf picks by position, so coins must stay first and gems second.
constexpr TabLook kTabs[] = {
    {kShopTabCoins,
     0,
     "shop_tab_coins_dis.png",
     {278, 555},
     "shop_tab_gems.png",
     {606, 535},
     &ShopLayer::initGemsTab,
     "shop_coins_bg.png"},
    {kShopTabGems,
     1,
     "shop_tab_gems_dis.png",
     {606, 555},
     "shop_tab_coins.png",
     {278, 535},
     &ShopLayer::initCoinsTab,
     "shop_gems_bg.png"},
};

// Rows: a button of the row frame each, stacked 62 points apart from the top one.
constexpr const char* kRowFrame = "btn_shop_item.png";
constexpr float kRowX = 442;
constexpr float kFirstRowY = 452;
constexpr float kRowStep = 62;
constexpr int kRowZ = 3;
constexpr int kRowTypeNoFeedback = kButtonTypeCustom;

constexpr const char* kPopularBadge = "shop_pop.png"; // saleType 1
constexpr const char* kBestBadge = "shop_best.png";   // saleType 2
constexpr float kBadgeScale = 0.8f;

constexpr const char* kNumberPrefix = "shop_";
constexpr int kNumberZ = 3;

// A row's look, unselected and selected: the badge, the amount, bonus, total and price numbers (the
// price is anchored on its left edge, the others on their right), their scale and colour.
struct RowLook {
    Vec2 badge;
    float amountX, bonusX, totalX, priceX;
    float y;
    float numberScale;
};
constexpr RowLook kUnselected{{20, 31}, 187, 367, 577, 619, 31, 0.7f};
constexpr RowLook kSelected{{42, 46.5f}, 212, 404, 628, 665, 46.5f, 0.85f};
constexpr Color3B kSelectedColour{254, 227, 96};
constexpr Color3B kFirstRowColour{252, 235, 155};
constexpr Color3B kOtherRowColour{255, 255, 255};
constexpr const char* kFirstRowSelectedFrame = "shop_bar2.png";
constexpr const char* kRowSelectedFrame = "shop_bar1.png";
constexpr const char* kStarFrame = "shop_star.png";
constexpr Vec2 kStarPosition{50, 46.5f};
constexpr const char* kCoinIcon = "coin.png";
constexpr const char* kGemIcon = "gem.png";
constexpr Vec2 kIconPosition{484, 46.5f};

const TabLook& lookOf(kShopTab tab) {
    return tab == kShopTabCoins ? kTabs[0] : kTabs[1];
}

// Rows are made unselected, hence the unselected scale. The colour is left to applyLook, which the
// first selection runs on the rows of the tab.
void addNumber(Node* row, const std::string& text, int tag, Vec2 anchor, Vec2 position) {
    KvNumberSprite* number = KvNumberSprite::create(kNumberPrefix, text, false);
    if (!number)
        return;
    number->setAnchorPoint(anchor);
    number->setPosition(position);
    number->setScale(kUnselected.numberScale);
    row->addChild(number, kNumberZ, tag);
}

// Moves and tints the row's badge and numbers for one of the two looks.
void applyLook(Node* row, const RowLook& look, const Color3B& colour) {
    // A row has one of the badges or neither, so a tag that is absent is passed over.
    for (int tag : {kTagPopularBadge, kTagBestBadge})
        if (Node* badge = row->getChildByTag(tag))
            badge->setPosition(look.badge);
    const std::pair<int, float> numbers[] = {{kTagAmount, look.amountX},
                                             {kTagBonus, look.bonusX},
                                             {kTagTotal, look.totalX},
                                             {kTagPrice, look.priceX}};
    for (auto [tag, x] : numbers) {
        if (Node* number = row->getChildByTag(tag)) {
            number->setPosition(x, look.y);
            number->setScale(look.numberScale);
            number->setColor(colour);
        }
    }
}

} // namespace

ShopLayer* ShopLayer::create(kShopTab tab) {
    auto* layer = new ShopLayer;
    if (!layer->initWithTab(tab)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ShopLayer::initWithTab(kShopTab shopTab) {
    if (!CommonLayer::init())
        return false;
    setOpacity(OverlaySupport::kBackdropOpacity);
    tab = shopTab;

    Sprite* panel = Sprite::create(kPanelImage);
    if (!panel)
        return false; // a veil without its panel could not even be closed
    panel->setPosition(kPanelPosition);
    contentNode->addChild(panel, kPanelZ, kTagPanel);
    // The way out until the reply arrives; buildTab then replaces it together with the rest of the
    // panel's contents.
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            this, kCloseFrame, &ShopLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kClosePosition);
        panel->addChild(close, kCloseZ);
    }
    OverlaySupport::popIn(panel);

    // No busy indicator for the product list: the panel is its own sign of waiting.
    HttpUtil::SharedUtil()->requestData(
        CallFuncO::create(this, &ShopLayer::onResponse_ShopData),
        Payload::getShopData(VelLibController::sharedController()->getBundleID()), kRequestGetShopData);
    return true;
}

void ShopLayer::onEnter() {
    OverlaySupport::enterModal(this);
    CommonLayer::onEnter();
}

void ShopLayer::onExit() {
    OverlaySupport::exitModal(this);
    CommonLayer::onExit();
}

bool ShopLayer::touchBegan(Touch* touch) {
    return OverlaySupport::touchInside(this, touch);
}

void ShopLayer::onResponse_ShopData(ResponseData* response) {
    // Null entries are dropped here, so buildTab can dereference each stored product. The products
    // are copied because the reply is released at the end of this method.
    if (isResponseOK(response))
        for (const RefPtr<ProductPacket>& product : response->packet->products)
            if (product)
                products.push_back(product->copy());
    // A failed reply shows an empty tab, and no error.
    if (tab == kShopTabCoins)
        initCoinsTab();
    else
        initGemsTab();
    releaseResponseData(response);
}

void ShopLayer::initCoinsTab() {
    buildTab(kShopTabCoins);
}

void ShopLayer::initGemsTab() {
    buildTab(kShopTabGems);
}

// Serves both for the first build and for a change of tab. `products` stays as it was filled, so
// changing tabs sends no new request.
void ShopLayer::buildTab(kShopTab shown) {
    Node* panel = contentNode->getChildByTag(kTagPanel);
    if (!panel)
        return;
    panel->removeAllChildrenWithCleanup(true);
    // Both refer to the rows just removed, so they are reset before anything can use them.
    productRows.clear();
    selectedRow = nullptr;

    const TabLook& look = lookOf(shown);
    if (Sprite* header = Sprite::createWithSpriteFrameName(look.shownFrame)) {
        header->setPosition(look.shownPosition);
        panel->addChild(header, kTabHeaderZ);
    }
    if (KvButtonSprite* other = KvButtonSprite::createWithSpriteFrameName(
            this, look.otherFrame, look.otherHandler, kButtonTypeSquash)) {
        other->setPosition(look.otherPosition);
        panel->addChild(other, kTabHeaderZ);
    }
    if (Sprite* background = Sprite::create(look.listBackground)) {
        background->setPosition(kListBackgroundPosition);
        panel->addChild(background, kListBackgroundZ);
    }

    // `products` holds both tabs' products in the reply's order. With product types 0, 1, 0 the
    // coins tab gets rows tagged 1 and 3 at y 452 and 390, and the gems tab one row tagged 2 at y
    // 452.
    for (size_t i = 0; i < products.size(); ++i) {
        const ProductPacket& product = *products[i];
        if (product.productType != look.productType)
            continue;
        KvButtonSprite* row = KvButtonSprite::createWithSpriteFrameName(
            this, kRowFrame, &ShopLayer::menuActionSelect, static_cast<kButtonType>(kRowTypeNoFeedback));
        if (!row)
            continue;
        // Counts the rows made so far rather than using `i`, so products of the other tab and rows
        // that could not be made leave no gap.
        const float n = static_cast<float>(productRows.size());
        row->setPosition(kRowX, kFirstRowY - kRowStep * n);
        // The product's place in the whole reply, so a row of either tab finds it again.
        row->setTag(static_cast<int>(i) + 1);
        panel->addChild(row, kRowZ);
        productRows.push_back(row);

        const char* badge = product.saleType == 1   ? kPopularBadge
                            : product.saleType == 2 ? kBestBadge
                                                    : nullptr;
        // Any other saleType leaves `badge` null, and the row gets no badge.
        if (Sprite* b = badge ? Sprite::createWithSpriteFrameName(badge) : nullptr) {
            b->setPosition(kUnselected.badge);
            b->setScale(kBadgeScale);
            row->addChild(b, 0, product.saleType == 1 ? kTagPopularBadge : kTagBestBadge);
        }
        // Widened before the addition, so the sum is not limited to the range of the fields' own
        // type.
        const long long total =
            static_cast<long long>(product.productValue) + static_cast<long long>(product.productBonusValue);
        addNumber(row, toScoreString(product.productValue), kTagAmount, {1, 0.5f},
                  {kUnselected.amountX, kUnselected.y});
        addNumber(row, toScoreString(product.productBonusValue), kTagBonus, {1, 0.5f},
                  {kUnselected.bonusX, kUnselected.y});
        addNumber(row, toScoreString(total), kTagTotal, {1, 0.5f}, {kUnselected.totalX, kUnselected.y});
        addNumber(row, product.productPrice, kTagPrice, {0, 0.5f}, {kUnselected.priceX, kUnselected.y});
    }

    if (KvButtonSprite* buy = KvButtonSprite::createWithSpriteFrameName(
            this, kBuyFrame, &ShopLayer::menuActionBuy, kButtonTypeBounce)) {
        buy->setPosition(kBuyPosition);
        panel->addChild(buy, kBuyZ, kTagBuyButton);
    }
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            this, kCloseFrame, &ShopLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kClosePosition);
        panel->addChild(close, kCloseZ, kTagCloseButton);
    }
    // The buttons just made replace those that menuActionBuy disabled, so they have to be disabled
    // in their turn while the purchase runs.
    if (m_purchasing)
        setBuyButtonsEnabled(false);

    // Comes last, when productRows is complete, since a selection restyles the whole list. An
    // empty tab leaves selectedRow null.
    if (!productRows.empty())
        productRows.front()->forceAction();
}

void ShopLayer::menuActionSelect(KvButtonSprite* row) {
    // A second press on the selected row changes nothing.
    if (!row || row == selectedRow)
        return;
    selectedRow = row;
    for (size_t i = 0; i < productRows.size(); ++i) {
        KvButtonSprite* r = productRows[i];
        // Taken off every row first; the selected one gets a new icon below.
        r->removeChildByTag(kTagIcon, true);
        if (r == row) {
            r->setSpriteFrame(i == 0 ? kFirstRowSelectedFrame : kRowSelectedFrame);
            // The tag is the product's index plus one. A tag of 0 would wrap to a huge index, fail
            // the bounds check and give the coin icon.
            const size_t index = static_cast<size_t>(r->getTag() - 1);
            const bool gems = index < products.size() && products[index]->productType != 0;
            if (Sprite* icon = Sprite::createWithSpriteFrameName(gems ? kGemIcon : kCoinIcon)) {
                icon->setPosition(kIconPosition);
                r->addChild(icon, 0, kTagIcon);
            }
            if (!r->getChildByTag(kTagStar))
                if (Sprite* star = Sprite::createWithSpriteFrameName(kStarFrame)) {
                    star->setPosition(kStarPosition);
                    r->addChild(star, 0, kTagStar);
                }
            applyLook(r, kSelected, kSelectedColour);
        } else {
            // Rows that were not selected before pass here too, so the first selection also gives
            // them their colour.
            r->setSpriteFrame(kRowFrame);
            r->removeChildByTag(kTagStar, true);
            applyLook(r, kUnselected, i == 0 ? kFirstRowColour : kOtherRowColour);
        }
    }
}

void ShopLayer::menuActionBuy(KvButtonSprite*) {
    // An empty tab has nothing to buy: the press is ignored. So is a second press taken in before the
    // first one greyed the button (two taps in one frame): until the store answers, one purchase.
    if (!selectedRow || m_purchasing)
        return;
    const size_t index = static_cast<size_t>(selectedRow->getTag() - 1);
    if (selectedRow->getTag() < 1 || index >= products.size())
        return;
    m_purchasing = true;
    setBuyButtonsEnabled(false);
    startIndicator();
    VelLibController::sharedController()->purchase(
        products[index]->productId, StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0,
        CallFuncO::create(this, &ShopLayer::didPurchased));
}

void ShopLayer::didPurchased(Ref* result) {
    CommonLayer::didPurchased(result);
    // Cleared so that a tab built from now on has its buttons enabled; the call below covers the
    // ones on show.
    m_purchasing = false;
    // Whatever the store said, the player can buy again or leave.
    setBuyButtonsEnabled(true);
}

void ShopLayer::menuActionClose(KvButtonSprite*) {
    // A close taken in with the buy press (two fingers, or a frame held up) comes after the purchase
    // went out: the shop stays for the store's answer, which alone credits the pack on the screen.
    if (m_purchasing)
        return;
    removeFromParentAndCleanup(true);
}

// Looks the buttons up by tag at each call, because buildTab makes new ones and a kept pointer
// would go stale.
void ShopLayer::setBuyButtonsEnabled(bool enabled) {
    Node* panel = contentNode->getChildByTag(kTagPanel);
    if (!panel)
        return;
    for (int tag : {kTagBuyButton, kTagCloseButton}) {
        if (enabled)
            setButtonEnableTrue(panel->getChildByTag(tag));
        else
            setButtonEnableFalse(panel->getChildByTag(tag));
    }
}
