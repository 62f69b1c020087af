#pragma once

#include "engine/RefPtr.h"
#include "protocol/Records.h"
#include "scenes/CommonLayer.h"

#include <vector>

class KvButtonSprite;

// The tab the shop opens on.
enum kShopTab : int {
    kShopTabCoins = 2001,
    kShopTabGems = 2002,
};

// The shop: coin and gem packs of the game service (request 11), one tab each, bought through the
// host's store. The first row of a tab is selected when it is built; the buy button buys the selected
// row. While a purchase is out, the buy and close buttons are disabled and the busy indicator turns;
// the host's answer refreshes the balance (CommonLayer::didPurchased) and enables them again.
class ShopLayer : public CommonLayer {
public:
    const char* className() const override { return "ShopLayer"; }
    static ShopLayer* create(kShopTab tab);
    // Sends request 11 and shows the panel; the tab is built when the reply comes.
    virtual bool initWithTab(kShopTab tab);
    virtual void didPurchased(engine::Ref* result);

    void initCoinsTab();
    void initGemsTab();
    void menuActionSelect(KvButtonSprite* row);
    void menuActionBuy(KvButtonSprite* button);
    void menuActionClose(KvButtonSprite* button);
    void onResponse_ShopData(ResponseData* response);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

    // The rows of the tab shown, top to bottom; children of the panel.
    std::vector<KvButtonSprite*> productRows;
    KvButtonSprite* selectedRow = nullptr; // one of productRows, or none
    // Every product of the reply, in reply order; a row's tag is its product's index here + 1.
    std::vector<engine::RefPtr<ProductPacket>> products;
    kShopTab tab = kShopTabCoins;

private:
    void buildTab(kShopTab shown);
    void setBuyButtonsEnabled(bool enabled);
    bool m_purchasing = false; // a purchase is out: a tab built meanwhile keeps buy and close disabled
};
