// The match game on the stage with its machine's art.

#include "BonusFixture.h"

#include "bonus/MatchGameLayer.h"
#include "engine/Random.h"
#include "protocol/ScrambledInt.h"

#include <set>

namespace {

using namespace bonustest;

// Kind k is worth the first value of row k - 1.
const std::vector<std::vector<int>> kPrizes = {{10}, {20}, {30}, {100}, {200}, {500}};

// Each test first calls useMachine(), which writes the machine's record, and then start(), which
// builds the layer from it and presses the start popup's button. After that the items are tapped
// directly or through uncover(). The tests read kinds, scores and opened flags from the MatchData
// on each box, so they don't depend on how the kinds were laid out.
class Match : public BonusTest {
protected:
    // Stores the machine number as well, since start() uses it for the scene, the layer and the
    // screenshot name; it must therefore run before start(). itemPoints sets how many item
    // positions the record holds, which decides whether a layer can be created and how many boxes
    // it gets.
    void useMachine(int machine, size_t itemPoints = 18) {
        installMachine(machine);
        this->machine = machine;
        setMachine(machine, [&](ThemePacket& t) {
            t.bonusGameType = 1;
            t.themeType = 1;
            t.bonusGameScore = kPrizes;
            t.bonusGamePosition->itemPositions = points(itemPoints, 105, 150, 500, 6, 150);
            t.bonusGamePosition->endButton = {300, 60};
            t.bonusGamePosition->endRewardTotal = {250, 160};
            t.bonusGamePosition->endRewardDetail = {300, 240};
        });
    }
    // Returns null when the layer can't be created, with the failure already recorded, so callers
    // check the result with ASSERT_NE before using it. A missing start popup is also recorded, but
    // the layer is still returned, with its game not started.
    MatchGameLayer* start(int bet = 10) {
        MatchGameLayer* layer = MatchGameLayer::create(machineScene(machine, bet), machine);
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return nullptr;
        stage()->addChild(layer, 10000);
        runFor(1.0f);
        engine::Node* panel = panelOf(layer, BonusGameLayer::kTagStartPopup);
        EXPECT_NE(panel, nullptr);
        if (panel) {
            KvButtonSprite* button = childOf<KvButtonSprite>(panel);
            EXPECT_EQ(button->getPosition(), (engine::Vec2{panel->getContentSize().width / 2, 60}));
            shot("match_start_" + std::to_string(machine));
            tapNode(button);
        }
        return layer;
    }
    // The cast is unchecked: pass only boxes taken from the layer's own list, whose user object is
    // a MatchData.
    static MatchData* dataOf(KvButtonSprite* box) { return static_cast<MatchData*>(box->getUserObject()); }
    // An unopened item of the kind; high kinds keep their kind (the 60 % roll is scripted to miss).
    void uncover(MatchGameLayer* layer, int kind) {
        // Takes the first match and returns at once, so one call opens one item. The kind compared
        // is the current one: a box that was turned into another kind is found under its new kind.
        for (KvButtonSprite* b : layer->boxes)
            if (!dataOf(b)->opened && dataOf(b)->kind == kind) {
                // A roll below 60 turns a high kind into a low one; 99 is not below 60, so the
                // kind stays. The value has to be scripted before the tap that uses it.
                if (kind > 3)
                    engine::Random::shared().script({99});
                tapNode(b);
                return;
            }
        ADD_FAILURE() << "no covered item of kind " << kind;
    }
    int machine = 1;
};

TEST_F(Match, EighteenCoveredItemsAtTheRecordsPoints) {
    useMachine(1);
    MatchGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->boxes.size(), 18u);
    const auto expected = points(18, 105, 150, 500, 6, 150);
    // Indexed by the kind itself, 1 to 6, so slot 0 stays unused.
    int perKind[7] = {};
    for (size_t j = 0; j < 18; ++j) {
        KvButtonSprite* b = layer->boxes[j];
        EXPECT_EQ(b->getPosition(), expected[j]);
        EXPECT_TRUE(shows(b, "bonus_item_close_1.png"));
        EXPECT_TRUE(b->isEnable());
        // Kinds count from 1 and rows from 0: kind 4 must score kPrizes[3][0], which is 100.
        EXPECT_EQ(dataOf(b)->score, kPrizes[dataOf(b)->kind - 1][0]);
        ++perKind[dataOf(b)->kind];
    }
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(perKind[k], 3) << k;
}

TEST_F(Match, TheFirstKindUncoveredThreeTimesWins) {
    useMachine(1);
    MatchGameLayer* layer = start(10);
    ASSERT_NE(layer, nullptr);
    // Two of every kind: no winner yet.
    for (int k = 1; k <= 6; ++k) {
        uncover(layer, k);
        uncover(layer, k);
    }
    EXPECT_EQ(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    for (KvButtonSprite* b : layer->boxes)
        EXPECT_EQ(b->isEnable(), !dataOf(b)->opened);
    shot("match_play");
    // The thirteenth ends it with its kind.
    uncover(layer, 5);
    // Counts are stored at kind - 1, so the 3 in the fifth place belongs to kind 5.
    EXPECT_EQ(layer->kindCounts, (MatchRules::KindCounts{2, 2, 2, 2, 3, 2}));
    ASSERT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    for (KvButtonSprite* b : layer->boxes) {
        const MatchData* d = dataOf(b);
        EXPECT_FALSE(b->isEnable());
        // Being opened is not enough: the ten opened items of the other kinds are greyed like the
        // covered ones.
        const bool winner = d->opened && d->kind == 5;
        EXPECT_EQ(b->getColor(), (winner ? engine::colors::white : engine::Color3B{100, 100, 100}));
        engine::Sprite* picture =
            dynamic_cast<engine::Sprite*>(b->getChildByTag(MatchGameLayer::kTagItemPicture));
        EXPECT_EQ(picture != nullptr, d->opened);
        if (picture) {
            EXPECT_TRUE(shows(picture, "bonus_item_1_" + std::to_string(d->kind) + ".png"));
        }
        int winPictures = 0;
        for (engine::Sprite* s : childrenOf<engine::Sprite>(b))
            winPictures += shows(s, "bonus_win_1_200.png");
        EXPECT_EQ(winPictures, winner ? 1 : 0);
    }
    engine::Node* panel = panelOf(layer, BonusGameLayer::kTagEndPopup, BonusGameLayer::kTagEndPanel);
    ASSERT_NE(panel, nullptr);
    // Kind 5 is worth 200 and the bet is 10, so the total shown is 2000.
    EXPECT_EQ(childrenOf<KvNumberSprite>(panel).front()->getString(), "200x10=2000");
    // Three seconds at scale 0, then it grows in.
    runFor(2.9f);
    EXPECT_FLOAT_EQ(panel->getScale(), 0);
    runFor(0.5f);
    EXPECT_FLOAT_EQ(panel->getScale(), 1);
    shot("match_end");
}

TEST_F(Match, TwoFingersOnTwoThirdItemsEndTheGameOnce) {
    useMachine(1);
    MatchGameLayer* layer = start(10);
    ASSERT_NE(layer, nullptr);
    for (int k = 1; k <= 6; ++k) {
        uncover(layer, k);
        uncover(layer, k);
    }
    KvButtonSprite* a = nullptr;
    KvButtonSprite* b = nullptr;
    // With two of each kind opened, exactly one covered item of kind 1 and one of kind 2 remain.
    // Neither is a high kind, so no roll needs scripting for these taps.
    for (KvButtonSprite* box : layer->boxes) {
        if (!dataOf(box)->opened && dataOf(box)->kind == 1)
            a = box;
        if (!dataOf(box)->opened && dataOf(box)->kind == 2)
            b = box;
    }
    ASSERT_TRUE(a && b);
    // Either item completes its kind. Both taps complete in the same frame; their callbacks run
    // together in the next one, and the first ends the game.
    tap(a->getPositionX(), a->getPositionY(), 0);
    tap(b->getPositionX(), b->getPositionY(), 1);
    frames(2);
    // The two flags must differ: equal ones would mean that both taps counted or that neither did.
    // Which item goes first is left open, and the checks below follow the one that opened.
    EXPECT_NE(dataOf(a)->opened, dataOf(b)->opened) << "the game ended with the first of the two";
    EXPECT_EQ(layer->kindCounts, dataOf(a)->opened ? (MatchRules::KindCounts{3, 2, 2, 2, 2, 2})
                                                   : (MatchRules::KindCounts{2, 3, 2, 2, 2, 2}));
    // The score is kept scrambled and must be converted before comparing. It holds the prize
    // without the bet: 10 or 20 here, although the bet is 10.
    EXPECT_EQ(convertToDecInteger(layer->totalScore), dataOf(a)->opened ? 10 : 20);
    int endPopups = 0;
    // Counted over all children, because a lookup by tag returns a single node and would not
    // reveal a second popup.
    for (const auto& child : layer->getChildren())
        endPopups += child->getTag() == BonusGameLayer::kTagEndPopup;
    EXPECT_EQ(endPopups, 1);
}

TEST_F(Match, AHighKindTurningLowCountsForTheLowKind) {
    useMachine(1);
    MatchGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    KvButtonSprite* four = nullptr;
    for (KvButtonSprite* b : layer->boxes)
        if (dataOf(b)->kind == 4)
            four = b;
    ASSERT_NE(four, nullptr);
    engine::Random::shared().script({59, 1}); // turns (59 is below 60) into kind (1 mod 3) + 1 = 2
    tapNode(four);
    EXPECT_EQ(dataOf(four)->kind, 2);
    // The score changes along with the kind: 20 from the second row instead of the 100 of kind 4.
    EXPECT_EQ(dataOf(four)->score, 20);
    EXPECT_EQ(layer->kindCounts, (MatchRules::KindCounts{0, 1, 0, 0, 0, 0}));
    auto* picture = dynamic_cast<engine::Sprite*>(four->getChildByTag(MatchGameLayer::kTagItemPicture));
    EXPECT_TRUE(shows(picture, "bonus_item_1_2.png"));
    EXPECT_TRUE(shows(four, "bonus_item_open_1.png"));
    // Two kind-2 items more end the game with kind 2, although only two of them were kind 2 at first.
    uncover(layer, 2);
    EXPECT_EQ(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    uncover(layer, 2);
    EXPECT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
}

TEST_F(Match, MachineCovers) {
    struct Case {
        int machine;
        const char* coverPattern; // %d: the cover number
        // The highest cover number tried, counting from 0; 0 stands for a single cover whose
        // pattern has no number.
        int covers;
        bool openMatchesCover;
    } cases[] = {
        {2, "bonus_item_close_2_%d.png", 5, false},
        {7, "bonus_item_close_7_%d.png", 3, true},
        {4, "bonus_item_close_4.png", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        useMachine(c.machine);
        MatchGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        std::set<int> seen;
        for (KvButtonSprite* b : layer->boxes) {
            int cover = -1;
            // A pattern without %d ignores the extra argument, so machine 4 makes one pass and
            // gets cover 0. If no picture matches, cover stays -1 and the check below fails.
            for (int v = 0; v <= c.covers; ++v) {
                char name[64];
                std::snprintf(name, sizeof name, c.coverPattern, v);
                if (shows(b, name))
                    cover = v;
            }
            EXPECT_NE(cover, -1);
            seen.insert(cover);
            // Only machine 7 keeps the drawn cover in the item's data, as its opened picture must
            // match it. Machine 2 also shows varied covers but stores 0.
            EXPECT_EQ(dataOf(b)->coverVariant, c.openMatchesCover ? cover : 0);
        }
        if (c.covers > 0) {
            EXPECT_GT(seen.size(), 1u); // drawn at random
        }
        KvButtonSprite* first = layer->boxes.front();
        const int variant = dataOf(first)->coverVariant;
        // The first box may hold a high kind, so its roll is scripted in case one is made.
        engine::Random::shared().script({99});
        tapNode(first);
        const std::string open = c.openMatchesCover ? "bonus_item_open_7_" + std::to_string(variant) + ".png"
                                                    : "bonus_item_open_" + std::to_string(c.machine) + ".png";
        EXPECT_TRUE(shows(first, open));
        // The layer leaves the stage before the next machine's layer is added to it.
        layer->removeFromParent();
        frame();
    }
}

TEST_F(Match, RecordsThatCouldLeaveTheGameUnfinishedAreRefused) {
    useMachine(1, 12);
    // Twelve items could be opened as two of each of the six kinds, with no kind reaching three. A
    // thirteenth must complete one.
    EXPECT_EQ(MatchGameLayer::create(machineScene(1, 10), 1), nullptr);
    // Thirteen points are enough to always end; more than eighteen leave the extra points empty.
    useMachine(1, 13);
    MatchGameLayer* thirteen = MatchGameLayer::create(machineScene(1, 10), 1);
    ASSERT_NE(thirteen, nullptr);
    EXPECT_EQ(thirteen->boxes.size(), 13u);
    useMachine(1, 20);
    MatchGameLayer* twenty = MatchGameLayer::create(machineScene(1, 10), 1);
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(twenty->boxes.size(), 18u);
}

} // namespace
