/*
 * Builds a board of shuffled treasure chests and plays it one tap at a time until enough traps
 * have been opened. init lays out the artwork and leaves every chest disabled with its
 * TreasureData attached; beginGame, through next, enables them. A tap disables the board again,
 * settles the chest through TreasureRules::open, raises the trap count or the total, draws the
 * outcome and finishes in next or endGame. These steps share boxes, failCount and the total kept
 * by the base class.
 */
#include "bonus/TreasureGameLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bonus/BonusRules.h"
#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/Payloads.h"
#include "protocol/SlotRecords.h"

using namespace engine;

namespace {

// Depths among the children of contentNode: chests lie over the score bars and under the
// foreground and the fail icons.
constexpr int kZScoreBar = 1, kZRunningTotal = 2, kZChest = 2, kZForeground = 10, kZFailIcon = 10;
// Depths inside one chest, where the label is drawn over the revealed item.
constexpr int kZRevealed = 1, kZValueLabel = 2;
constexpr Vec2 kForegroundAt{490, 214};
constexpr float kRevealFadeTime = 0.5f;
constexpr float kLabelFadeTime = 0.5f;
constexpr float kChestFrameTime = 0.1f;
// Machine 11 throws the revealed item out of its chest.
constexpr float kThrowFadeTime = 0.2f, kThrowTime = 0.5f;

// The machines that open their chests their own way.
constexpr int kAnimatedChestMachine = 3;
constexpr int kSlotPictureMachine = 6;
constexpr int kThrowingMachine = 11;

constexpr const char* kSuccessSound = "sounds/bonus_success.mp3";
constexpr const char* kFailSound = "sounds/bonus_fail.mp3";

constexpr BonusGameLayer::StartPopupStyle kStartPopup = {20, true};
constexpr BonusGameLayer::EndPopupStyle kEndPopup = {20, 3.0f, false};

// A pattern with one placeholder may leave b at 0, because printf ignores surplus arguments. Names
// longer than 127 characters are cut.
std::string frameName(const char* pattern, int a, int b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Callers take a null result to mean that the machine has no such picture, and fall back to
// another one or skip the step.
SpriteFrame* frame(const std::string& name) {
    return SpriteFrameCache::shared().spriteFrameByName(name);
}

} // namespace

TreasureData* TreasureData::create(const TreasureItem& item, int slot) {
    auto* d = new TreasureData;
    d->score = item.score;
    d->slot = slot;
    d->itemNumber = item.itemNumber;
    d->isFail = item.isFail;
    d->autorelease();
    return d;
}

TreasureGameLayer* TreasureGameLayer::create(GameScene* scene, int themeId) {
    // Checked before anything is built, because init follows bonusGamePosition and buildItems
    // indexes the prize rows without checks of their own.
    if (!refusalFor(themeId, BonusRules::kBonusGameTypeTreasure).empty())
        return nullptr;
    auto* layer = new TreasureGameLayer;
    if (!layer->init(scene, themeId)) {
        // The layer is not autoreleased yet at this point, so the reference from new has to be
        // dropped by hand.
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

int TreasureGameLayer::gameKind() const {
    return Payload::kBonusGameKindTreasure;
}

bool TreasureGameLayer::init(GameScene* scene, int machine) {
    if (!BonusGameLayer::init(scene, machine))
        return false;
    boxes.clear();
    failCount = 0;
    const ThemePacket* record = theme();
    const BonusGamePosition& position = *record->bonusGamePosition;

    // This picture is a file in the writable folder, not a cached sprite frame, and the board is
    // complete without it.
    const std::string foreground =
        FileUtils::shared().getWritablePath() + frameName("data/bonus_bg_%d_2.png", themeId);
    if (FileUtils::shared().isFileExist(foreground))
        if (Sprite* s = Sprite::create(foreground)) {
            s->setPosition(kForegroundAt);
            contentNode->addChild(s, kZForeground);
        }
    if (Sprite* s = Sprite::createWithSpriteFrameName(frameName("bonus_score_bg_%d.png", themeId))) {
        s->setPosition(position.totalWinBg);
        contentNode->addChild(s, kZScoreBar);
    }
    if (KvNumberSprite* number = KvNumberSprite::create(kNumberTypeBonusBlue, "0", false)) {
        // menuActionItemTap finds the number again by this tag; if it could not be created, the
        // game still plays without a visible total.
        number->setTag(kTagRunningTotal);
        number->setPosition(position.totalWinNum);
        contentNode->addChild(number, kZRunningTotal);
    }
    if (Sprite* s = Sprite::createWithSpriteFrameName(frameName("bonus_fail_bg_%d.png", themeId))) {
        s->setPosition(position.failBg);
        contentNode->addChild(s, kZScoreBar);
    }

    // The items arrive shuffled and item j goes to position j, so the shuffle alone decides where
    // the traps lie.
    const std::vector<TreasureItem> items = TreasureRules::buildItems(record->bonusGameScore);
    for (int j = 0; j < TreasureRules::kChestCount; ++j) {
        // A cover of the chest's own is preferred to the shared one: chest 2 of machine 5 tries
        // bonus_item_close_5_2.png, then bonus_item_close_5.png.
        std::string cover = frameName("bonus_item_close_%d_%d.png", themeId, j + 1);
        if (!frame(cover))
            cover = frameName("bonus_item_close_%d.png", themeId);
        KvButtonSprite* chest = KvButtonSprite::createWithSpriteFrameName(
            this, cover, &TreasureGameLayer::menuActionItemTap, kButtonTypeDarken);
        if (!chest)
            return false; // a missing chest could hold the second trap
        // No chest can be tapped until beginGame calls next.
        chest->setEnable(false);
        if (themeId == kThrowingMachine)
            chest->setAnchorPoint({0.5f, 0});
        chest->setPosition(position.itemPositions[j]);
        // Slots count from 1 to match the picture names, so the record's arrays are read with slot
        // - 1.
        chest->setUserObject(TreasureData::create(items[j], j + 1));
        contentNode->addChild(chest, kZChest);
        boxes.push_back(chest);
    }

    showStartPopup(kStartPopup);
    return true;
}

// The cast relies on init attaching nothing but TreasureData to a chest. A null chest gives null.
TreasureData* TreasureGameLayer::dataOf(KvButtonSprite* chest) {
    return chest ? static_cast<TreasureData*>(chest->getUserObject()) : nullptr;
}

void TreasureGameLayer::menuActionItemTap(KvButtonSprite* chest) {
    TreasureData* d = dataOf(chest);
    // Two fingers can complete taps on two chests in one frame; only an enabled, closed chest opens.
    if (!d || d->opened || !chest->isEnable())
        return;
    // The whole board closes before the outcome is worked out. next reopens the chests that are
    // still unopened; endGame leaves them all closed.
    for (KvButtonSprite* b : boxes)
        b->setEnable(false);

    // A value chest can still become a trap at this moment, so score and isFail are copied back
    // for the total, the picture and the label to agree. Item 5 worth 200 with a roll of 30 comes
    // back with score 0 and isFail set, and counts as a trap below.
    TreasureItem item{d->score, d->itemNumber, d->isFail};
    TreasureRules::open(item);
    d->score = item.score;
    d->isFail = item.isFail;
    d->opened = true;

    if (d->isFail) {
        playEffect(kFailSound);
        ++failCount;
        // failCount is already raised, so the first trap uses icons[0]. Traps beyond the record's
        // icon points are counted without an icon.
        const auto& icons = theme()->bonusGamePosition->failIcons;
        if (failCount <= int(icons.size()))
            if (Sprite* icon =
                    Sprite::createWithSpriteFrameName(frameName("bonus_fail_icon_%d.png", themeId))) {
                icon->setPosition(icons[failCount - 1]);
                contentNode->addChild(icon, kZFailIcon);
            }
    } else {
        playEffect(kSuccessSound);
        addToTotal(d->score);
    }
    showChestPicture(chest, *d);
    showValueLabel(chest, *d);
    if (auto* number = static_cast<KvNumberSprite*>(contentNode->getChildByTag(kTagRunningTotal)))
        number->setNumberWithAnimate(std::to_string(total()));

    // Turned value chests count here too, so the game can end with both built-in traps still
    // closed. Those two traps also guarantee an end by the ninth chest at the latest.
    if (failCount >= TreasureRules::kTrapsToEnd)
        endGame();
    else
        next();
}

// Machines 3 and 6 show the outcome on the chest's own sprite; the others open the chest and fade
// an item in as its child. A missing picture skips its step and the game goes on.
void TreasureGameLayer::showChestPicture(KvButtonSprite* chest, const TreasureData& d) {
    const std::string revealed = d.isFail ? frameName("bonus_item_fail_%d.png", themeId)
                                          : frameName("bonus_item_%d_%d.png", themeId, d.itemNumber);
    if (themeId == kAnimatedChestMachine) {
        std::vector<SpriteFrame*> frames;
        // The opened chest comes first and the content second, 0.1 s each; a frame that is not in
        // the cache is left out of the sequence.
        for (const std::string& name : {frameName("bonus_item_open_%d.png", themeId), revealed})
            if (SpriteFrame* f = frame(name))
                frames.push_back(f);
        if (!frames.empty())
            chest->runAction(Animate::create(Animation::create(frames, kChestFrameTime)));
        return;
    }
    if (themeId == kSlotPictureMachine) {
        // Numbered by chest position, not by item: item 7 in chest 4 shows bonus_item_6_4.png.
        const std::string picture = d.isFail ? frameName("bonus_item_fail_%d_%d.png", themeId, d.slot)
                                             : frameName("bonus_item_%d_%d.png", themeId, d.slot);
        if (frame(picture))
            chest->setSpriteFrame(picture);
        return;
    }
    const std::string open = themeId == kThrowingMachine
                                 ? frameName("bonus_item_open_%d_%d.png", themeId, d.slot)
                                 : frameName("bonus_item_open_%d.png", themeId);
    if (frame(open))
        chest->setSpriteFrame(open);
    Sprite* item = Sprite::createWithSpriteFrameName(revealed);
    if (!item)
        return;
    const Size size = chest->getContentSize();
    // A child's position is relative to its parent, so half the chest's size centres the item on
    // it.
    item->setPosition(size.width / 2, size.height / 2);
    item->setOpacity(0);
    chest->addChild(item, kZRevealed);
    if (themeId == kThrowingMachine) {
        const BonusGamePosition& position = *theme()->bonusGamePosition;
        // The item starts invisible at zero size. The three actions run together: it is opaque
        // after 0.2 s and reaches its scale and resting point after 0.5 s.
        item->setScale(0);
        item->runAction(Spawn::create({FadeTo::create(kThrowFadeTime, 255),
                                       ScaleTo::create(kThrowTime, position.itemScales[d.slot - 1]),
                                       MoveTo::create(kThrowTime, position.itemMoves[d.slot - 1])}));
    } else {
        item->runAction(FadeTo::create(kRevealFadeTime, 255));
    }
}

void TreasureGameLayer::showValueLabel(KvButtonSprite* chest, const TreasureData& d) {
    const Vec2 at = theme()->bonusGamePosition->itemScorePositions[d.slot - 1];
    // The score decides, not isFail, so a value chest whose prize is 0 gets the fail label as
    // well.
    if (d.score < 1) {
        if (Sprite* fail = Sprite::createWithSpriteFrameName(frameName("bonus_win_%d_fail.png", themeId))) {
            fail->setPosition(at);
            fail->setOpacity(0);
            fail->runAction(FadeTo::create(kLabelFadeTime, 255));
            chest->addChild(fail, kZValueLabel);
        }
        return;
    }
    // The first argument is a name prefix for the digits, such as bonus_win_5_ on machine 5.
    KvNumberSprite* number =
        KvNumberSprite::create(frameName("bonus_win_%d_", themeId), std::to_string(d.score), false);
    if (!number)
        return;
    number->setPosition(at);
    chest->addChild(number, kZValueLabel);
    // The fade runs on each digit sprite, not on the number that holds them.
    for (const auto& digit : number->getChildren()) {
        digit->setOpacity(0);
        digit->runAction(FadeTo::create(kLabelFadeTime, 255));
    }
}

void TreasureGameLayer::next() {
    // Opened chests stay disabled for good. Each entry of boxes has its data from init, so the
    // result of dataOf is used unchecked.
    for (KvButtonSprite* b : boxes)
        if (!dataOf(b)->opened)
            b->setEnable(true);
}

void TreasureGameLayer::endGame() {
    // After a tap the chests are disabled already; the loop gives a direct call the same closed
    // board.
    for (KvButtonSprite* b : boxes)
        b->setEnable(false);
    showEndPopup(kEndPopup);
}
