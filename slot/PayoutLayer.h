#pragma once

#include "scenes/CommonLayer.h"

#include <vector>

namespace engine {
class Sprite;
}
class GameScene;
class KvButtonSprite;

// The pay table of a machine, over the machine: a panel of up to four pages (jackpot rules, symbol
// payouts, special symbols, game rules) flipped with two arrows. The values come from the machine's
// pay table; the texts and pictures are fixed.
class PayoutLayer : public CommonLayer {
public:
    const char* className() const override { return "PayoutLayer"; }

    static PayoutLayer* create(GameScene* gameScene);
    virtual bool initPayoutLayer(GameScene* gameScene);

    void setPage();
    void menuActionLeft(engine::Ref* button);
    void menuActionRight(engine::Ref* button);
    void menuActionClose(engine::Ref* button);

    int getPage() const { return page; }
    engine::Sprite* getBackground() const { return background; }
    const std::vector<engine::Node*>& getPageItems() const { return pageItems; }
    const std::vector<engine::Sprite*>& getPageDots() const { return pageDots; }

    static constexpr int kPageJackpot = 1;
    static constexpr int kPagePayouts = 2;
    static constexpr int kPageSpecials = 3;
    static constexpr int kPageRules = 4;
    static constexpr int kJackpotPayout = 1000000000; // shown as "$$$"

    // The machine sits underneath: every touch inside the layer is taken here first.
    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

private:
    bool isJackpotMachine() const;
    int firstPage() const { return isJackpotMachine() ? kPageJackpot : kPagePayouts; }
    void addItem(engine::Node* node, float x, float y);
    void addText(const char* text, float size, bool topLeft, float x, float y);

    engine::Sprite* background = nullptr; // the panel; page content is its child
    KvButtonSprite* leftButton = nullptr;
    KvButtonSprite* rightButton = nullptr;
    std::vector<engine::Node*> pageItems; // children of the panel
    int page = kPagePayouts;
    GameScene* gameScene = nullptr; // the machine that opened the table; it holds this layer
    int themeId = 0;
    std::vector<engine::Sprite*> pageDots;
};
