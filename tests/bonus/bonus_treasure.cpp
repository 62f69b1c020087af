// The treasure game on the stage with its machine's art.

#include "BonusFixture.h"

#include "bonus/TreasureGameLayer.h"
#include "engine/Random.h"
#include "protocol/ScrambledInt.h"

namespace {

using namespace bonustest;

// Item i holds the first value of row i - 1; item 5 holds 0.
const std::vector<std::vector<int>> kPrizes = {{10}, {20}, {30}, {40}, {0}, {60}, {70}};

// Builds a treasure machine's record, starts the game on the stage and opens chests by what they
// hold, so a test does not depend on which chest the game put an item in. The order is useMachine,
// start, then open or tapNode. Item 0 is a trap, and items 1 to 7 take their values from kPrizes.
class Treasure : public BonusTest {
protected:
    // Must run before start: it installs the machine, rewrites its record and sets the number that
    // start and the picture checks use. Calling it again switches the fixture to another machine
    // within one test.
    void useMachine(int machine) {
        installMachine(machine);
        this->machine = machine;
        // The seven prize rows and two traps fill nine chests, so each per-chest list here has
        // nine entries, while failIcons has two, one for each trap the game lasts.
        setMachine(machine, [&](ThemePacket& t) {
            t.bonusGameType = 3;
            t.themeType = 1;
            t.bonusGameScore = kPrizes;
            BonusGamePosition& p = *t.bonusGamePosition;
            p.startButton = {300, 60};
            p.totalWinBg = {200, 590};
            p.totalWinNum = {230, 590};
            p.failBg = {760, 590};
            p.failIcons = {{730, 590}, {790, 590}};
            p.itemPositions = points(9, 80, 100, 330);
            // On the chest: its value under it, machine 11's item thrown above it.
            p.itemScorePositions.assign(9, {60, 18});
            p.itemMoves = points(9, 50, 1, 100);
            p.itemScales.assign(9, 0.8f);
            p.endButton = {300, 60};
            p.endRewardTotal = {250, 160};
            p.endRewardDetail = {300, 240};
        });
    }
    // Creates the game and presses the button on its start popup, so the chests can be tapped on
    // return. The checks are EXPECT with an early return because ASSERT needs a void function;
    // callers assert on the returned pointer themselves.
    TreasureGameLayer* start(int bet = 10) {
        TreasureGameLayer* layer = TreasureGameLayer::create(machineScene(machine, bet), machine);
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return nullptr;
        stage()->addChild(layer, 10000);
        runFor(1.0f);
        engine::Node* panel = panelOf(layer, BonusGameLayer::kTagStartPopup);
        EXPECT_NE(panel, nullptr);
        if (panel) {
            shot("treasure_start_" + std::to_string(machine));
            tapNode(childOf<KvButtonSprite>(panel));
        }
        return layer;
    }
    static TreasureData* dataOf(KvButtonSprite* chest) {
        return static_cast<TreasureData*>(chest->getUserObject());
    }
    // Skips opened chests, so asking for item 0 a second time finds the other trap.
    KvButtonSprite* chestWith(TreasureGameLayer* layer, int itemNumber) {
        for (KvButtonSprite* b : layer->boxes)
            if (!dataOf(b)->opened && dataOf(b)->itemNumber == itemNumber)
                return b;
        ADD_FAILURE() << "no closed chest with item " << itemNumber;
        return nullptr;
    }
    // Opens the chest of the item; a high item stays a value chest unless `turn` (the 50 % roll).
    void open(TreasureGameLayer* layer, int itemNumber, bool turn = false) {
        KvButtonSprite* chest = chestWith(layer, itemNumber);
        // Opening an item above 3 draws a random number, so it has to be scripted before the tap:
        // 0 turns the chest into a trap, 99 leaves it alone. Lower items draw nothing, and a
        // number scripted for them would stay queued for a later draw.
        if (itemNumber > 3)
            engine::Random::shared().script({turn ? 0u : 99u});
        tapNode(chest);
    }
    // Lets half a second pass before reading the label, so stage time moves on with each call. A
    // missing label gives "(none)", which shows up plainly in a failed comparison.
    std::string runningTotal(TreasureGameLayer* layer) {
        runFor(0.5f);
        auto* n = dynamic_cast<KvNumberSprite*>(
            layer->contentNode->getChildByTag(TreasureGameLayer::kTagRunningTotal));
        return n ? n->getString() : "(none)";
    }
    // The fail labels on the chests, at the record's point on each.
    int failLabels(TreasureGameLayer* layer) {
        // Labels are recognised by the machine's picture name, so value labels on the same chests
        // are not counted.
        int n = 0;
        for (KvButtonSprite* chest : layer->boxes)
            for (engine::Sprite* s : childrenOf<engine::Sprite>(chest))
                if (shows(s, "bonus_win_" + std::to_string(machine) + "_fail.png")) {
                    EXPECT_EQ(s->getPosition(), (engine::Vec2{60, 18}));
                    ++n;
                }
        return n;
    }
    int failIcons(TreasureGameLayer* layer) {
        int n = 0;
        // Each match adds 1, as shows yields true or false.
        for (engine::Sprite* s : childrenOf<engine::Sprite>(layer->contentNode.get()))
            n += shows(s, "bonus_fail_icon_" + std::to_string(machine) + ".png");
        return n;
    }
    int machine = 1;
};

TEST_F(Treasure, ValuesAddUpAndTheSecondTrapEndsTheGame) {
    useMachine(1);
    TreasureGameLayer* layer = start(10);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->boxes.size(), 9u);
    for (size_t j = 0; j < 9; ++j) {
        // Slots count from 1 while boxes counts from 0: boxes[0] is slot 1 and shows the closed
        // picture ending in _1_1.
        EXPECT_EQ(dataOf(layer->boxes[j])->slot, int(j) + 1);
        EXPECT_TRUE(shows(layer->boxes[j], "bonus_item_close_1_" + std::to_string(j + 1) + ".png"));
        EXPECT_TRUE(layer->boxes[j]->isEnable());
    }
    open(layer, 1);
    // Fetched before it is opened, because chestWith no longer finds it afterwards.
    KvButtonSprite* six = chestWith(layer, 6);
    open(layer, 6);
    // Item 1 is worth 10 and item 6 is worth 60.
    EXPECT_EQ(runningTotal(layer), "70");
    KvNumberSprite* value = childOf<KvNumberSprite>(six);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getPrefix() + value->getString(), "bonus_win_1_60");
    EXPECT_EQ(value->getPosition(), (engine::Vec2{60, 18}));
    EXPECT_TRUE(shows(six, "bonus_item_open_1.png"));
    open(layer, 0); // the first trap
    EXPECT_EQ(layer->failCount, 1);
    EXPECT_EQ(failIcons(layer), 1);
    EXPECT_EQ(effects().back(), "sounds/bonus_fail.mp3");
    EXPECT_EQ(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    // Play goes on after one trap: 70 more on top of 70 makes 140.
    open(layer, 7);
    EXPECT_EQ(runningTotal(layer), "140");
    shot("treasure_play");
    for (KvButtonSprite* b : layer->boxes)
        EXPECT_EQ(b->isEnable(), !dataOf(b)->opened);
    open(layer, 0); // the second ends it
    EXPECT_EQ(failIcons(layer), 2);
    ASSERT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    // Five chests were opened, yet the four still closed must be disabled too once the game is
    // over.
    for (KvButtonSprite* b : layer->boxes)
        EXPECT_FALSE(b->isEnable());
    engine::Node* panel = panelOf(layer, BonusGameLayer::kTagEndPopup, BonusGameLayer::kTagEndPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getZOrder(), 20);
    // The first number label reads total, bet and product: 140 at a bet of 10 pays 1400.
    EXPECT_EQ(childrenOf<KvNumberSprite>(panel).front()->getString(), "140x10=1400");
    runFor(3.5f);
    EXPECT_FLOAT_EQ(panel->getScale(), 1);
    shot("treasure_end");
}

TEST_F(Treasure, TwoFingersOnOneChestOpenItOnce) {
    useMachine(1);
    TreasureGameLayer* layer = start(10);
    ASSERT_NE(layer, nullptr);
    KvButtonSprite* chest = chestWith(layer, 2);
    ASSERT_NE(chest, nullptr);
    // Both taps complete in the same frame; their callbacks run together in the next one.
    tap(chest->getPositionX(), chest->getPositionY(), 0);
    // A different touch id makes this a second finger rather than a repeat of the first.
    tap(chest->getPositionX(), chest->getPositionY(), 1);
    frames(2);
    EXPECT_TRUE(dataOf(chest)->opened);
    EXPECT_EQ(runningTotal(layer), "20") << "its value counted once";
    EXPECT_EQ(convertToDecInteger(layer->totalScore), 20);
}

TEST_F(Treasure, HighItemsCanTurnIntoTraps) {
    useMachine(1);
    TreasureGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    // Items 1 to 3 draw nothing and never turn.
    engine::Random::shared().script({0});
    tapNode(chestWith(layer, 2));
    // The scripted 0 is still waiting, which shows that item 2's chest did not draw it.
    EXPECT_EQ(engine::Random::shared().next(), 0u);
    EXPECT_EQ(layer->failCount, 0);
    // A turned chest shows the trap, the fail label, and counts as a trap.
    KvButtonSprite* four = chestWith(layer, 4);
    open(layer, 4, true);
    EXPECT_TRUE(dataOf(four)->isFail);
    EXPECT_EQ(layer->failCount, 1);
    // Still the 20 from item 2: the 40 of the turned item 4 is not added.
    EXPECT_EQ(runningTotal(layer), "20");
    EXPECT_EQ(failLabels(layer), 1);
    int trapPictures = 0;
    for (engine::Sprite* s : childrenOf<engine::Sprite>(four))
        trapPictures += shows(s, "bonus_item_fail_1.png");
    EXPECT_EQ(trapPictures, 1);
    // A value of 0 shows the fail label too, but is no trap.
    open(layer, 5);
    // Item 5 is above 3 and draws as well; open scripts 99, so it keeps its value of 0 and the
    // count stays at the one turned chest.
    EXPECT_EQ(layer->failCount, 1);
    EXPECT_EQ(failLabels(layer), 2);
}

TEST_F(Treasure, TwoTrapsFirstEndWithNothing) {
    useMachine(1);
    TreasureGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    open(layer, 0);
    open(layer, 0);
    EXPECT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    engine::Node* panel = panelOf(layer, BonusGameLayer::kTagEndPopup, BonusGameLayer::kTagEndPanel);
    // With no value chest opened the total is 0, and the popup still writes out the whole product.
    EXPECT_EQ(childrenOf<KvNumberSprite>(panel).front()->getString(), "0x10=0");
}

TEST_F(Treasure, MachinesOpenTheirChestsTheirOwnWay) {
    useMachine(3);
    {
        TreasureGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        KvButtonSprite* chest = chestWith(layer, 2);
        tapNode(chest);
        // Machine 3 animates the chest itself, open and then the item; nothing is put on it.
        EXPECT_TRUE(shows(chest, "bonus_item_open_3.png"));
        for (engine::Sprite* s : childrenOf<engine::Sprite>(chest))
            EXPECT_NE(dynamic_cast<KvNumberSprite*>(s), nullptr) << "only the value label";
        runFor(0.3f);
        // The picture name ends in machine and item number, here machine 3 and item 2.
        EXPECT_TRUE(shows(chest, "bonus_item_3_2.png"));
        // Takes this game off the stage before the next machine's game is added to it.
        layer->removeFromParent();
    }
    useMachine(6);
    {
        TreasureGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        KvButtonSprite* chest = chestWith(layer, 2);
        // Machine 6 names its opened pictures by slot, not by item, so the expected name depends
        // on where the item landed.
        const int slot = dataOf(chest)->slot;
        tapNode(chest);
        EXPECT_TRUE(shows(chest, "bonus_item_6_" + std::to_string(slot) + ".png"));
        KvButtonSprite* trap = chestWith(layer, 0);
        const int trapSlot = dataOf(trap)->slot;
        tapNode(trap);
        EXPECT_TRUE(shows(trap, "bonus_item_fail_6_" + std::to_string(trapSlot) + ".png"));
        layer->removeFromParent();
    }
    useMachine(11);
    {
        TreasureGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        KvButtonSprite* chest = chestWith(layer, 2);
        // The anchor is the middle of the chest's bottom edge.
        EXPECT_EQ(chest->getAnchorPoint(), (engine::Vec2{0.5f, 0}));
        const int slot = dataOf(chest)->slot;
        tapNode(chest);
        // On machine 11 the open chest is named by slot, but the item thrown out of it by item
        // number.
        EXPECT_TRUE(shows(chest, "bonus_item_open_11_" + std::to_string(slot) + ".png"));
        engine::Sprite* item = nullptr;
        for (engine::Sprite* s : childrenOf<engine::Sprite>(chest))
            if (shows(s, "bonus_item_11_2.png"))
                item = s;
        ASSERT_NE(item, nullptr);
        runFor(0.6f);
        EXPECT_FLOAT_EQ(item->getScale(), 0.8f);
        // itemMoves is indexed from 0 and slots from 1, so the chest in slot 1 throws its item to
        // the first point.
        EXPECT_EQ(item->getPosition(), points(9, 50, 1, 100)[slot - 1]);
        EXPECT_EQ(item->getOpacity(), 255);
        shot("treasure_play_11");
    }
}

TEST_F(Treasure, RecordsTooShortForTheGameAreRefused) {
    useMachine(11);
    // Eight throw points are left for nine chests, and create answers with null instead of a
    // layer.
    StaticVars::themeForMachine(11)->bonusGamePosition->itemMoves.pop_back();
    EXPECT_EQ(TreasureGameLayer::create(machineScene(11, 10), 11), nullptr);
    useMachine(1);
    // One fail icon point is left, but a game can show two.
    StaticVars::themeForMachine(1)->bonusGamePosition->failIcons.pop_back();
    EXPECT_EQ(TreasureGameLayer::create(machineScene(1, 10), 1), nullptr);
}

} // namespace
