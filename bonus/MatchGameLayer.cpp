/*
 * Lays out the covered items in init and then runs a loop of tap, uncover, count and check until
 * one kind has been opened three times. Each button carries its item as MatchData, while
 * kindCounts holds how many of each kind are open. beginGame calls next, which enables the covered
 * items; a tap disables them all, settles the item's kind and calls next again. The kind can still
 * change at the moment of uncovering, so the counts, the stored data and the picture all have to
 * use the value that comes out of MatchRules::uncover.
 */
#include "bonus/MatchGameLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "bonus/BonusRules.h"
#include "engine/IntervalActions.h"
#include "engine/Random.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/Payloads.h"
#include "protocol/SlotRecords.h"

#include <algorithm>

using namespace engine;

namespace {

constexpr int kZBoxBackground = 1, kZBox = 2, kZItemPicture = 1, kZWinPicture = 10;
constexpr float kFadeTime = 0.5f;
constexpr Color3B kDimmed{100, 100, 100};

// Machines whose covers come in several pictures: 2 shows one of five at random, 7 one of three, and
// 7's open picture matches its cover.
constexpr int kRandomCoverMachine = 2, kRandomCoverCount = 5;
constexpr int kMatchedCoverMachine = 7, kMatchedCoverCount = 3;

constexpr BonusGameLayer::StartPopupStyle kStartPopup = {5, false};
constexpr BonusGameLayer::EndPopupStyle kEndPopup = {10, 3.0f, false};

std::string frameName(const char* pattern, int a, int b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

bool hasFrame(const std::string& name) {
    return SpriteFrameCache::shared().spriteFrameByName(name) != nullptr;
}

// Makes a sprite centred on a parent of size `on` that fades from invisible to opaque in half a
// second. It is not added to the parent here, and a missing frame gives null.
Sprite* fadingIn(const std::string& frame, const Size& on, int tag) {
    Sprite* s = Sprite::createWithSpriteFrameName(frame);
    if (!s)
        return nullptr;
    s->setTag(tag);
    s->setPosition(on.width / 2, on.height / 2);
    s->setOpacity(0);
    s->runAction(FadeTo::create(kFadeTime, 255));
    return s;
}

} // namespace

MatchData* MatchData::create(const MatchItem& item, int coverVariant) {
    auto* d = new MatchData;
    d->score = item.score;
    d->kind = item.kind;
    d->coverVariant = coverVariant;
    d->autorelease();
    return d;
}

// The record has to pass the refusal check before init, which reads its prize table and item
// points directly. A layer whose init fails is released and null is returned.
MatchGameLayer* MatchGameLayer::create(GameScene* scene, int themeId) {
    if (!refusalFor(themeId, BonusRules::kBonusGameTypeMatch).empty())
        return nullptr;
    auto* layer = new MatchGameLayer;
    if (!layer->init(scene, themeId)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

int MatchGameLayer::gameKind() const {
    return Payload::kBonusGameKindMatch;
}

bool MatchGameLayer::init(GameScene* scene, int machine) {
    if (!BonusGameLayer::init(scene, machine))
        return false;
    boxes.clear();
    kindCounts = {};

    const ThemePacket* record = theme();
    const std::vector<MatchItem> items = MatchRules::buildItems(record->bonusGameScore);
    const auto& points = record->bonusGamePosition->itemPositions;
    // With 15 points, the last 3 of the 18 shuffled items are left out, so some kinds may have
    // fewer than three items on the board.
    const size_t count = std::min(points.size(), items.size()); // one item per point; extra points stay empty
    const std::string boxFrame = frameName("bonus_box_%d.png", themeId);
    for (size_t j = 0; j < count; ++j) {
        if (hasFrame(boxFrame))
            if (Sprite* background = Sprite::createWithSpriteFrameName(boxFrame)) {
                background->setPosition(points[j]);
                contentNode->addChild(background, kZBoxBackground);
            }
        // The variant is stored with the item so that the open picture can match the cover later.
        // It stays 0 where no match is needed, including for the random covers of machine 2.
        int variant = 0;
        std::string cover;
        if (themeId == kRandomCoverMachine) {
            cover = frameName("bonus_item_close_%d_%d.png", themeId,
                              int(Random::shared().next() % kRandomCoverCount) + 1);
        } else if (themeId == kMatchedCoverMachine) {
            // The remainder is 0 to 2, so the variant runs from 1 to 3, as the frame names expect.
            variant = int(Random::shared().next() % kMatchedCoverCount) + 1;
            cover = frameName("bonus_item_close_%d_%d.png", themeId, variant);
        } else {
            cover = frameName("bonus_item_close_%d.png", themeId);
        }
        KvButtonSprite* box = KvButtonSprite::createWithSpriteFrameName(
            this, cover, &MatchGameLayer::menuActionItemTap, kButtonTypeDarken);
        if (!box)
            return false; // a missing item could hold the third of a kind
        box->setPosition(points[j]);
        // Items stay disabled until beginGame calls next.
        box->setEnable(false);
        box->setUserObject(MatchData::create(items[j], variant));
        contentNode->addChild(box, kZBox);
        boxes.push_back(box);
    }

    showStartPopup(kStartPopup);
    return true;
}

MatchData* MatchGameLayer::dataOf(KvButtonSprite* box) {
    return box ? static_cast<MatchData*>(box->getUserObject()) : nullptr;
}

// Opens one item and settles its kind before handing over to next, which either ends the game or
// enables the remaining covered items.
void MatchGameLayer::menuActionItemTap(KvButtonSprite* box) {
    MatchData* d = dataOf(box);
    // Two fingers can complete taps on two items in one frame; only an enabled, covered item opens.
    if (!d || d->opened || !box->isEnable())
        return;
    // Every item is disabled first, so a second tap completing in the same frame fails the
    // isEnable test above.
    for (KvButtonSprite* b : boxes)
        b->setEnable(false);
    box->setSpriteFrame(themeId == kMatchedCoverMachine
                            ? frameName("bonus_item_open_%d_%d.png", themeId, d->coverVariant)
                            : frameName("bonus_item_open_%d.png", themeId));
    d->opened = true;

    // uncover works on a copy and may change both kind and score. Both are written back because
    // endGame finds the winners by kind and takes the prize from score.
    MatchItem item{d->score, d->kind};
    const int kind = MatchRules::uncover(item, theme()->bonusGameScore);
    d->kind = item.kind;
    d->score = item.score;
    // Kinds count from 1 and the array from 0, so kind 4 is counted in entry 3.
    ++kindCounts[kind - 1];

    if (Sprite* picture = fadingIn(frameName("bonus_item_%d_%d.png", themeId, kind), box->getContentSize(),
                                   kTagItemPicture))
        box->addChild(picture, kZItemPicture);
    next();
}

// Serves both as the start of play and as the step after each tap. With all counts at 0 there is
// no winner, so the first call enables the whole board. Opened items are passed over and stay
// disabled.
void MatchGameLayer::next() {
    if (const int kind = MatchRules::winningKind(kindCounts)) {
        endGame(kind);
        return;
    }
    for (KvButtonSprite* b : boxes)
        if (!dataOf(b)->opened)
            b->setEnable(true);
}

// Shows the three winning items and dims the rest. An item that turned into the winning kind when
// uncovered counts as a winner, because its stored kind was updated.
void MatchGameLayer::endGame(int winner) {
    for (KvButtonSprite* b : boxes) {
        b->setEnable(false);
        const MatchData* d = dataOf(b);
        if (d->opened && d->kind == winner) {
            // The win picture is chosen by the prize value, not the kind, and is left out when
            // there is no such frame.
            const std::string win = frameName("bonus_win_%d_%d.png", themeId, d->score);
            if (hasFrame(win))
                if (Sprite* s = fadingIn(win, b->getContentSize(), kNodeTagInvalid))
                    b->addChild(s, kZWinPicture);
            setTotal(d->score); // the three winners carry the same value
        } else {
            b->setColor(kDimmed);
            // Covered items have no picture child yet, so for them only the cover is dimmed.
            if (Node* picture = b->getChildByTag(kTagItemPicture))
                picture->setColor(kDimmed);
        }
    }
    showEndPopup(kEndPopup);
}
