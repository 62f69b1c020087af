/*
 * Builds the ladder's board and header once in init, then runs the climb by opening one row of
 * buttons at a time. The boxes' contents are settled before the first tap and travel as LadderData
 * on their buttons. beginGame calls nextLine to open the bottom row; a tap reveals the row, asks
 * LadderRules::pick for the gain, and either calls nextLine again or ends the game. currentRow and
 * the buttons' enabled state together decide which taps count, so both have to change in step.
 */
#include "bonus/LadderGameLayer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bonus/BonusRules.h"
#include "engine/IntervalActions.h"
#include "engine/LabelBMFont.h"
#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/Payloads.h"
#include "protocol/ScrambledInt.h"
#include "protocol/SlotRecords.h"

#include <algorithm>

using namespace engine;

namespace {

constexpr float kHeaderY = 582;
struct HeaderSprite {
    const char* frame;
    float x;
};
constexpr HeaderSprite kHeader[] = {
    {"bonus_lucky.png", 136.5f},
    {"bonus_skull.png", 823.5f},
    {"bonus_total.png", 480},
};
constexpr float kTotalLabelX = 310;
constexpr float kTotalNumberX = 430;
constexpr Color3B kTotalLabelColor{208, 208, 208};

// Box (column c, row r from 0 at the bottom) centres.
constexpr float kBoxX0 = 65, kBoxDX = 139;
constexpr float kBoxY0 = 64.5f, kBoxDY = 129;

constexpr int kZHeader = 1, kZHeaderText = 2;
constexpr int kZBoxBackground = 1, kZBox = 2, kZParticle = 3;

constexpr Color3B kClosedColor{100, 100, 100};
constexpr Color3B kGrey{128, 128, 128};
constexpr float kRowPulseTime = 0.5f, kRowPulseScale = 1.2f;

constexpr const char* kSkullIcon = "bonus_skull_icon.png";
constexpr const char* kLuckyCoin = "bonus_lucky_coin.png";
constexpr const char* kSkullParticle = "particle_bumb.plist";
constexpr const char* kSuccessSound = "sounds/bonus_success.mp3";
constexpr const char* kFailSound = "sounds/bonus_fail.mp3";

constexpr BonusGameLayer::StartPopupStyle kStartPopup = {20, true};
constexpr BonusGameLayer::EndPopupStyle kEndPopup = {10, 2.0f, true};

// A pattern with a single %d uses a and ignores b. Text beyond 127 characters is cut off.
std::string frameName(const char* pattern, int a, int b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

bool hasFrame(const std::string& name) {
    return SpriteFrameCache::shared().spriteFrameByName(name) != nullptr;
}

// Column 6, row 3 gives (899, 451.5), so the top row's centres still lie below the header at y
// 582.
Vec2 boxAt(int column, int row) {
    return {kBoxX0 + kBoxDX * column, kBoxY0 + kBoxDY * row};
}

} // namespace

LadderData* LadderData::create(const LadderBox& box) {
    auto* d = new LadderData;
    d->score = box.score;
    d->isLucky = box.isLucky;
    d->isFail = box.isFail;
    d->autorelease();
    return d;
}

// The refusal check comes before init because init builds the board by indexing the prize table
// directly. An empty refusal means the theme is accepted. When init fails, the layer is released
// here and the caller gets null.
LadderGameLayer* LadderGameLayer::create(GameScene* scene, int themeId) {
    if (!refusalFor(themeId, BonusRules::kBonusGameTypeLadder).empty())
        return nullptr;
    auto* layer = new LadderGameLayer;
    if (!layer->init(scene, themeId)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

int LadderGameLayer::gameKind() const {
    return Payload::kBonusGameKindLadder;
}

bool LadderGameLayer::init(GameScene* scene, int machine) {
    if (!BonusGameLayer::init(scene, machine))
        return false;
    // Row -1 means no row is open yet. The first nextLine raises it to 0, and menuActionItemTap
    // turns taps away until then.
    rows.clear();
    currentRow = -1;

    for (const HeaderSprite& h : kHeader)
        if (Sprite* s = Sprite::createWithSpriteFrameName(h.frame)) {
            s->setPosition(h.x, kHeaderY);
            contentNode->addChild(s, kZHeader);
        }
    if (LabelBMFont* label = LabelBMFont::create("Total :", "Verdana-bold-30.fnt")) {
        label->setColor(kTotalLabelColor);
        label->setAnchorPoint({0, 0.5f});
        label->setPosition(kTotalLabelX, kHeaderY);
        contentNode->addChild(label, kZHeaderText);
    }
    if (KvNumberSprite* number = KvNumberSprite::create(kNumberTypeBonusRed, "0", false)) {
        number->setTag(kTagTotal);
        number->setAnchorPoint({0, 0.5f});
        number->setPosition(kTotalNumberX, kHeaderY);
        contentNode->addChild(number, kZHeaderText);
    }

    // One background picture shared by all rows is preferred; without it each row uses its own,
    // numbered from 1 at the bottom, so r = 0 asks for the name ending in _1.
    const std::string sharedBox = frameName("bonus_box_%d.png", themeId);
    const auto board = LadderRules::buildBoard(theme()->bonusGameScore);
    for (int r = 0; r < LadderRules::kRowCount; ++r) {
        std::vector<KvButtonSprite*> row;
        for (int c = 0; c < LadderRules::kColumnCount; ++c) {
            const std::string boxFrame =
                hasFrame(sharedBox) ? sharedBox : frameName("bonus_box_%d_%d.png", themeId, r + 1);
            if (Sprite* background = Sprite::createWithSpriteFrameName(boxFrame)) {
                background->setPosition(boxAt(c, r));
                contentNode->addChild(background, kZBoxBackground);
            }
            KvButtonSprite* box = KvButtonSprite::createWithSpriteFrameName(
                this, frameName("bonus_item_%d_%d.png", themeId, r + 1), &LadderGameLayer::menuActionItemTap,
                kButtonTypeDarken);
            if (!box)
                return false; // a board with a hole could not be climbed
            // Boxes start disabled and darkened; nextLine enables them a row at a time.
            box->setEnable(false);
            box->setColor(kClosedColor);
            // The button at column c carries board[r][c], and row receives the buttons in the same
            // order, so an index into rows[r] is also the box's column.
            box->setUserObject(LadderData::create(board[r][c]));
            box->setPosition(boxAt(c, r));
            contentNode->addChild(box, kZBox);
            row.push_back(box);
        }
        rows.push_back(std::move(row));
    }

    showStartPopup(kStartPopup);
    return true;
}

// The cast has no run-time check, so it holds only for buttons that init gave a LadderData. A null
// button gives null.
LadderData* LadderGameLayer::dataOf(KvButtonSprite* box) {
    return box ? static_cast<LadderData*>(box->getUserObject()) : nullptr;
}

void LadderGameLayer::showIcon(KvButtonSprite* box, const char* frame) {
    box->setSpriteFrame(frame);
    box->setColor(kGrey);
}

// Opens the row above the current one and disables the boxes of every other row. After the fourth
// row currentRow becomes 4, which matches no row: all boxes end up disabled and the game ends.
void LadderGameLayer::nextLine() {
    ++currentRow;
    for (int r = 0; r < int(rows.size()); ++r)
        for (KvButtonSprite* box : rows[r]) {
            if (r == currentRow) {
                box->setColor(colors::white);
                box->setEnable(true);
                // The two scalings take half a second each and finish at 1.0, so the box returns
                // to its normal size.
                box->runAction(Sequence::create(
                    {ScaleTo::create(kRowPulseTime, kRowPulseScale), ScaleTo::create(kRowPulseTime, 1.0f)}));
            } else {
                box->setEnable(false);
            }
        }
    if (currentRow == LadderRules::kRowCount)
        endGame();
}

// Handles one pick: the tapped box is found in the open row, its gain is computed, the whole row
// is revealed, and then the climb goes on or stops.
void LadderGameLayer::menuActionItemTap(KvButtonSprite* tapped) {
    // Two fingers can complete taps on two boxes in one frame; only a box of the open row is a pick.
    if (currentRow < 0 || currentRow >= int(rows.size()) || !tapped || !tapped->isEnable())
        return;
    const std::vector<KvButtonSprite*>& row = rows[currentRow];
    const auto it = std::find(row.begin(), row.end(), tapped);
    if (it == row.end())
        return;
    const LadderData* picked = dataOf(tapped);
    // The copy keeps the row's order, so the tapped button's position in row is also its index for
    // LadderRules::pick.
    std::vector<LadderBox> boxes;
    for (KvButtonSprite* b : row)
        boxes.push_back(dataOf(b)->box());
    const LadderRules::Pick pick = LadderRules::pick(boxes, size_t(it - row.begin()));

    // A skull adds nothing, so the total stays at what earlier rows gave. The loop shows what the
    // other boxes held before endGame closes the board.
    if (picked->isFail) {
        playEffect(kFailSound);
        tapped->setSpriteFrame(kSkullIcon);
        if (ParticleSystem* bang = ParticleSystem::create(kSkullParticle)) {
            bang->setAutoRemoveOnFinish(true);
            bang->setPosition(tapped->getPosition());
            contentNode->addChild(bang, kZParticle);
        }
        // A coin has a positive score, while skulls and lucky coins carry 0, so the score test
        // picks out the coins.
        for (KvButtonSprite* b : row) {
            const LadderData* d = dataOf(b);
            if (d->score > 0 && b != tapped) {
                b->setColor(kGrey);
                revealValue(b, d->score, true);
            } else if (d->isLucky) {
                showIcon(b, kLuckyCoin);
            } else if (d->isFail) {
                showIcon(b, kSkullIcon);
            }
        }
        endGame();
    } else if (picked->isLucky) {
        playEffect(kSuccessSound);
        tapped->setSpriteFrame(kLuckyCoin);
        // The row's coins are revealed with false as the last argument, like a picked coin,
        // because the lucky coin collects them too.
        for (KvButtonSprite* b : row) {
            const LadderData* d = dataOf(b);
            if (d->score > 0)
                revealValue(b, d->score, false);
            else if (d->isFail)
                showIcon(b, kSkullIcon);
        }
        // The gain goes in before nextLine, because on the fourth row nextLine goes straight on to
        // endGame and its popup. A row with coins 5, 10 and 20 adds 35.
        addToTotal(pick.gained);
        nextLine();
    } else {
        playEffect(kSuccessSound);
        revealValue(tapped, picked->score, false);
        // The coins that were passed over are greyed and revealed with true, which sets them apart
        // from the one that was won.
        for (KvButtonSprite* b : row) {
            if (b == tapped)
                continue;
            const LadderData* d = dataOf(b);
            if (d->score > 0) {
                b->setColor(kGrey);
                revealValue(b, d->score, true);
            } else if (d->isFail) {
                showIcon(b, kSkullIcon);
            } else if (d->isLucky) {
                showIcon(b, kLuckyCoin);
            }
        }
        // The selected picture is optional, and the box keeps its current one when the frame is
        // absent. The name uses currentRow + 1, so it has to be built before nextLine moves the
        // row on.
        const std::string selected = frameName("bonus_item_%d_%d_sel.png", themeId, currentRow + 1);
        if (hasFrame(selected))
            tapped->setSpriteFrame(selected);
        addToTotal(pick.gained);
        nextLine();
    }
    // Reached after all three outcomes; after a skull it shows the same total again. If init could
    // not create the number, the lookup gives null and the update is skipped.
    if (auto* number = static_cast<KvNumberSprite*>(contentNode->getChildByTag(kTagTotal)))
        number->setNumberWithAnimate(std::to_string(total()));
}

// Reached from a skull or from nextLine after the fourth row. Disabling every box also stops a
// second tap in the same frame, since menuActionItemTap checks isEnable. The closed colour
// replaces the colours set during the reveal.
void LadderGameLayer::endGame() {
    for (const auto& row : rows)
        for (KvButtonSprite* box : row) {
            box->setColor(kClosedColor);
            box->setEnable(false);
        }
    showEndPopup(kEndPopup);
}
