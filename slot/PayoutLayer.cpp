/*
 * Builds a pop-up panel and shows one page of content on it at a time. initPayoutLayer makes the
 * lasting parts (panel, page dots, arrows, close button) once. setPage throws away the content of
 * the page before and builds that of the current one, and the two arrow handlers change `page` and
 * then call setPage. Page content goes through addItem, which records it in pageItems so that the
 * next setPage can find and remove it. The machine's number, held in themeId, decides which page
 * comes first and whose pay values are read, so it has to be set before either is asked for.
 */
#include "slot/PayoutLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelTTF.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchDispatcher.h"
#include "slot/GameScene.h"
#include "slot/SlotSprite.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kBackdropOpacity = 100;
constexpr int kZPanel = 1;
constexpr int kZOnPanel = 2;
constexpr int kTouchPriority = -128;

constexpr float kDotX = 323.5f, kDotY = 40;
constexpr float kLeftX = 200, kRightX = 547, kArrowY = 40;
constexpr float kCloseX = 732, kCloseY = 478;
constexpr float kPopInSeconds = 0.3f;

constexpr const char* kFont = "Arial Rounded MT Bold";
constexpr engine::Color3B kTextColour = {73, 73, 73};
constexpr engine::Color3B kBlack = {0, 0, 0};
constexpr float kTitleX = 373.5f, kTitleY = 439;

struct Text {
    const char* text;
    float size;
    bool topLeft; // anchored top left and left-aligned; otherwise centred
    float x, y;
};
constexpr Text kJackpotTexts[] = {
    {"- The Progressive Jackpot value will continue\n to increase until there is any user who wins\n the "
     "JACKPOT. It will then get reset.",
     18, true, 300, 354},
    {"- The number of active pay lines and bet is\n always MAX BET to play the Progressive\n Jackpot Slot.",
     18, true, 300, 267},
    {"- 5 JACKPOT symbols on active pay line wins \n the Progressive Jackpot Prize!", 18, true, 300, 180},
};
constexpr Text kSpecialTexts[] = {
    {"3 or more Bonus symbols\non an active pay line activates\ntheBonus mini game!", 15, false, 138, 126},
    {"3 or more Scatter symbols\nanywhere will activate\nFree Spins", 15, false, 373.5f, 126},
    {"Wild symbol is used to\nsubstitute any other\nsymbol except\nBonus or Scatter", 15, false, 609, 126},
};
constexpr Text kRuleTexts[] = {
    {"- All symbols pay left to right except\n Sctter & Bonus", 18, true, 30, 390},
    {"- Only the highest win is paid on each\n pay line.", 18, true, 30, 330},
    {"- Scatter & Bonus wins are paid in\n addition to active pay line wins.", 18, true, 30, 270},
    {"- All wins are multiplied by their per\n line bet, The higher the bet, the more\n you win!", 18, true,
     30, 210},
};

// Page 2: ten symbols on two rows, 10 to 6 above and 5 to 1 below, each with its values underneath.
constexpr float kPayoutX = 106, kPayoutStepX = 134, kPayoutY = 354, kPayoutStepY = 170;
constexpr float kPayoutSymbolHeight = 90;
// The x is the left edge of the value lines, 50 points left of their symbol's centre. The y is the
// top of the first line, about level with the lower edge of a 90-point symbol centred at 354.
constexpr float kPayoutTextX = 56, kPayoutTextY = 310, kPayoutTextStep = 15;
constexpr float kPayoutTextSize = 18;

// Page 1: the jackpot symbol and its smaller prizes.
constexpr float kJackpotPictureX = 155, kJackpotPictureY = 252;
constexpr float kJackpotPrizeY = 126;
// Symbol numbers count from 1, so this one is read from index 9 of the pay table.
constexpr int kJackpotSymbol = 10;

// Page 3: bonus, scatter and wild side by side.
struct Special {
    float x;
    const char* heading;
    int symbol;
};
// The x values repeat those of kSpecialTexts, which puts each text under its symbol; move both
// together.
constexpr Special kSpecials[] = {
    {138, "text_bonus.png", 13}, {373.5f, "text_scatter.png", 11}, {609, "text_wild.png", 12}};
constexpr float kSpecialHeadingY = 369, kSpecialSymbolY = 255.5f, kSpecialSymbolHeight = 120;
constexpr float kShadowXs[] = {253.5f, 493.5f};
constexpr float kShadowY = 240;

// Page 4: the pay-line pattern of the machine's line limit.
constexpr float kPatternX = 540, kPatternY = 230;

// Fixed pictures exist as frames and as loose images.
engine::Sprite* picture(const char* name) {
    // The frame cache is asked first and the loose image is the fallback. The result can be null:
    // initPayoutLayer checks for that, and addItem ignores it.
    if (engine::SpriteFrameCache::shared().spriteFrameByName(name))
        return engine::Sprite::createWithSpriteFrameName(name);
    return engine::Sprite::create(name);
}

std::string payoutValue(int value) {
    // Only the exact marker value becomes "$$$"; 999999999 would still be written as a number.
    return value == PayoutLayer::kJackpotPayout ? "$$$" : std::to_string(value);
}

} // namespace

PayoutLayer* PayoutLayer::create(GameScene* scene) {
    auto* layer = new PayoutLayer;
    // A layer that fails to initialise is not in the autorelease pool yet, so it is deleted
    // directly. One that succeeds is handed out autoreleased: the caller has to add it to a parent
    // or retain it to keep it.
    if (!layer->initPayoutLayer(scene)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool PayoutLayer::isJackpotMachine() const {
    // An unknown machine counts as one without a jackpot, so its table starts at the payouts and
    // has three dots.
    const ThemePacket* t = StaticVars::themeForMachine(themeId);
    return t && t->themeType == GameScene::kThemeTypeJackpot;
}

bool PayoutLayer::initPayoutLayer(GameScene* scene) {
    if (!scene || !CommonLayer::init())
        return false;
    gameScene = scene;
    // Must come before isJackpotMachine, firstPage and setPage, which all look the machine up by
    // this number.
    themeId = scene->getThemeId();
    setOpacity(kBackdropOpacity);

    // The panel is the one picture the layer can't do without, as everything else is placed on it.
    // A missing dot, arrow or close button is just left out.
    background = picture("paytable_bg.png");
    if (!background)
        return false;
    background->setPosition(GameScene::kCentreX, GameScene::kCentreY);
    contentNode->addChild(background, kZPanel);

    const bool jackpot = isJackpotMachine();
    const int dots = jackpot ? 4 : 3;
    // Whole-number division: four dots stand 33 apart (323.5 to 422.5) and three stand 50 apart
    // (323.5 to 423.5), so both rows are centred near the title's x of 373.5.
    const int step = 100 / (jackpot ? 3 : 2);
    for (int i = 0; i < dots; ++i)
        if (engine::Sprite* dot = engine::Sprite::createWithSpriteFrameName("payout_page_1.png")) {
            dot->setPosition(kDotX + float(i * step), kDotY);
            background->addChild(dot, kZOnPanel);
            pageDots.push_back(dot);
        }

    leftButton = KvButtonSprite::createWithSpriteFrameName(this, "btn_payout_left.png",
                                                           &PayoutLayer::menuActionLeft, kButtonTypeBounce);
    rightButton = KvButtonSprite::createWithSpriteFrameName(this, "btn_payout_right.png",
                                                            &PayoutLayer::menuActionRight, kButtonTypeBounce);
    if (leftButton) {
        leftButton->setPosition(kLeftX, kArrowY);
        background->addChild(leftButton, kZOnPanel);
    }
    if (rightButton) {
        rightButton->setPosition(kRightX, kArrowY);
        background->addChild(rightButton, kZOnPanel);
    }

    // Replaces the header's default, so a jackpot machine opens at page 1 and others at page 2.
    // The panel and the dots have to exist by now, because setPage adds to the one and updates the
    // other.
    page = firstPage();
    setPage();

    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            this, "btn_close.png", &PayoutLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kCloseX, kCloseY);
        background->addChild(close, kZOnPanel);
    }

    // The panel starts at nothing and its children grow with it. Fade and scaling run side by
    // side: the fade takes 0.3 s, the scaling 0.35 s, overshooting to 1.1 and dipping to 0.95. The
    // last step has to end at 1.0, since that scale stays.
    background->setScale(0);
    background->runAction(engine::Spawn::create({
        engine::FadeIn::create(kPopInSeconds),
        engine::Sequence::create({
            engine::ScaleTo::create(0.15f, 1.1f),
            engine::ScaleTo::create(0.1f, 0.95f),
            engine::ScaleTo::create(0.1f, 1.0f),
        }),
    }));
    return true;
}

void PayoutLayer::addItem(engine::Node* node, float x, float y) {
    // Null is accepted so that callers can pass on the result of picture() or a create call
    // unchecked; the item is then missing from the page.
    if (!node)
        return;
    node->setPosition(x, y);
    background->addChild(node, kZOnPanel);
    pageItems.push_back(node);
}

void PayoutLayer::addText(const char* text, float size, bool topLeft, float x, float y) {
    engine::LabelTTF* label =
        topLeft ? engine::LabelTTF::create(text, kFont, size, {}, engine::TextAlignment::Left)
                : engine::LabelTTF::create(text, kFont, size);
    if (!label)
        return;
    // With this anchor x and y name the upper left corner and the text grows down and to the
    // right. Without it they name the centre.
    if (topLeft)
        label->setAnchorPoint({0, 1});
    label->setColor(kTextColour);
    addItem(label, x, y);
}

void PayoutLayer::setPage() {
    // Removal can free the nodes, as pageItems holds plain pointers. The list is therefore emptied
    // at once, and no pointer to a page item may be kept across a call of setPage.
    for (engine::Node* node : pageItems)
        node->removeFromParentAndCleanup(true);
    pageItems.clear();

    // Dots count from 0 at the machine's first page. The rules page (4) lights dot 3 on a jackpot
    // machine and dot 2 on the others, whose first page is 2.
    const int shown = page - firstPage();
    for (size_t i = 0; i < pageDots.size(); ++i)
        pageDots[i]->setDisplayFrameWithName(int(i) == shown ? "payout_page_2.png" : "payout_page_1.png");

    const ThemePacket* t = StaticVars::themeForMachine(themeId);
    // Turns a symbol number counted from 1 into its pay entry: symbol 10 needs at least ten
    // entries and gets index 9. Null means no record or no entry, and the pages then show without
    // those values. The pointer leads into the machine's record and is used only within this call.
    auto payoutOf = [&](int symbol) -> const std::vector<int>* {
        return t && symbol >= 1 && size_t(symbol) <= t->themePayout.size()
                   ? &t->themePayout[size_t(symbol) - 1]
                   : nullptr;
    };

    switch (page) {
    case kPageJackpot: {
        addItem(picture("text_jackpot.png"), kTitleX, kTitleY);
        addItem(picture("jackpot_l.png"), kJackpotPictureX, kJackpotPictureY);
        // "5 - $$$  4 - x  3 - y" from the second and third values from the end; a shorter entry
        // leaves the missing prizes at 0.
        const std::vector<int>* values = payoutOf(kJackpotSymbol);
        const size_t n = values ? values->size() : 0;
        // With the values {0, 20, 100, 1000000000}, n is 4, so four of a kind reads index 2 (100)
        // and three reads index 1 (20). The last value is not read, since the text for five is
        // fixed.
        const int four = n >= 2 ? (*values)[n - 2] : 0;
        const int three = n >= 3 ? (*values)[n - 3] : 0;
        char prizes[96];
        std::snprintf(prizes, sizeof prizes, "5 - $$$  4 - %d  3 - %d", four, three);
        // Made here and not through addText, which would give it the grey text colour.
        if (engine::LabelTTF* label = engine::LabelTTF::create(prizes, kFont, 18)) {
            label->setColor(kBlack);
            addItem(label, kJackpotPictureX, kJackpotPrizeY);
        }
        for (const Text& text : kJackpotTexts)
            addText(text.text, text.size, text.topLeft, text.x, text.y);
        break;
    }
    case kPagePayouts: {
        addItem(picture("text_payouts.png"), kTitleX, kTitleY);
        for (int i = 0; i < 10; ++i) {
            // Symbols run downwards from 10 while places run left to right: i = 7 gives symbol 3
            // in column 2 of row 1, at x 106 + 268 = 374 and y 354 - 170 = 184.
            const int symbol = 10 - i;
            const float column = float(i % 5), row = float(i / 5);
            if (engine::Sprite* s =
                    engine::Sprite::createWithSpriteFrameName(SlotSprite::frameName(themeId, symbol, 0))) {
                // Scaling by height alone keeps the proportions, 0.6 for a symbol 150 high. The
                // check avoids a division by zero.
                if (s->getContentSize().height > 0)
                    s->setScale(kPayoutSymbolHeight / s->getContentSize().height);
                addItem(s, kPayoutX + kPayoutStepX * column, kPayoutY - kPayoutStepY * row);
            }
            const std::vector<int>* values = payoutOf(symbol);
            if (!values)
                continue;
            // From the five-of-a-kind value backwards; a value of 0 or less leaves its line empty.
            for (size_t j = 0; j < values->size(); ++j) {
                // Values are stored with the highest count last. {10, 50, 200} gives "5 - 200",
                // then "4 - 50" and "3 - 10", each 15 points lower. The position follows j, so a
                // skipped value leaves a gap and the others keep their places.
                const int value = (*values)[values->size() - 1 - j];
                if (value <= 0)
                    continue;
                const std::string text = std::to_string(5 - int(j)) + " - " + payoutValue(value);
                engine::LabelTTF* label =
                    engine::LabelTTF::create(text, kFont, kPayoutTextSize, {}, engine::TextAlignment::Left);
                if (!label)
                    continue;
                label->setAnchorPoint({0, 1});
                label->setColor(kBlack);
                addItem(label, kPayoutTextX + kPayoutStepX * column,
                        kPayoutTextY - kPayoutStepY * row - kPayoutTextStep * float(j));
            }
        }
        break;
    }
    case kPageSpecials: {
        addItem(picture("text_specials.png"), kTitleX, kTitleY);
        for (float x : kShadowXs)
            addItem(picture("v_shadow.png"), x, kShadowY);
        for (const Special& special : kSpecials) {
            addItem(picture(special.heading), special.x, kSpecialHeadingY);
            if (engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(
                    SlotSprite::frameName(themeId, special.symbol, 0))) {
                if (s->getContentSize().height > 0)
                    s->setScale(kSpecialSymbolHeight / s->getContentSize().height);
                addItem(s, special.x, kSpecialSymbolY);
            }
        }
        for (const Text& text : kSpecialTexts)
            addText(text.text, text.size, text.topLeft, text.x, text.y);
        break;
    }
    case kPageRules: {
        addItem(picture("text_gamerules.png"), kTitleX, kTitleY);
        for (const Text& text : kRuleTexts)
            addText(text.text, text.size, text.topLeft, text.x, text.y);
        char pattern[32];
        // A machine without a record asks for "patterns_0.png". The buffer has room for any 32-bit
        // number: 9 + 11 + 4 characters and the end mark make 25.
        std::snprintf(pattern, sizeof pattern, "patterns_%d.png", t ? t->themeLimitLine : 0);
        addItem(engine::Sprite::create(pattern), kPatternX, kPatternY);
        break;
    }
    default:
        break;
    }
}

void PayoutLayer::menuActionLeft(engine::Ref*) {
    // The lower bound is the machine's own first page, so a machine without a jackpot can't reach
    // page 1. At either end a press does nothing; the pages don't wrap round.
    if (page > firstPage()) {
        --page;
        setPage();
    }
}

void PayoutLayer::menuActionRight(engine::Ref*) {
    if (page < kPageRules) {
        ++page;
        setPage();
    }
}

void PayoutLayer::menuActionClose(engine::Ref*) {
    // Removal may drop the last reference to the layer, so nothing here may use a member after it.
    removeFromParentAndCleanup(true);
}

void PayoutLayer::onEnter() {
    // Modal, so that a button made on the machine while the table is open (the sale button when a sale
    // starts) is kept from touches too, and not only those registered before the table.
    engine::Director::shared().getTouchDispatcher().addModalDelegate(this, kTouchPriority);
    CommonLayer::onEnter();
}

void PayoutLayer::onExit() {
    // The counterpart of onEnter: without it the dispatcher would keep an entry for a layer that
    // has left the stage.
    engine::Director::shared().getTouchDispatcher().removeDelegate(this);
    CommonLayer::onExit();
}

bool PayoutLayer::touchBegan(engine::Touch* touch) {
    if (!getParent())
        return false;
    // boundingBox is in the parent's coordinates, so the touch is converted to the parent's space
    // and not to the layer's own. The box tested is the layer's, not the panel's.
    const engine::Vec2 point = getParent()->convertToNodeSpace(touch->getLocation());
    return boundingBox().containsPoint(point);
}
