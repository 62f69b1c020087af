// The double-up card game on the stage.

#include "BonusFixture.h"

#include "bonus/DoubleGameCard.h"
#include "bonus/DoubleGameLayer.h"
#include "engine/LabelBMFont.h"

namespace {

using namespace bonustest;
using namespace DoubleUpRules;

class DoubleUp : public BonusTest {
protected:
    DoubleGameLayer* open(int win) {
        GameScene* scene = machineScene(10);
        scene->slotResult = engine::RefPtr<SlotResultPacket>::adopt(new SlotResultPacket);
        scene->slotResult->totalScore = win;
        DoubleGameLayer* layer = DoubleGameLayer::create(scene);
        EXPECT_NE(layer, nullptr);
        if (layer)
            stage()->addChild(layer, 10000);
        frame();
        return layer;
    }
    // Opens the game and waits until its deck has fanned out and the buttons are on.
    DoubleGameLayer* start(int win) {
        DoubleGameLayer* layer = open(win);
        runFor(1.4f);
        return layer;
    }
    KvButtonSprite* button(DoubleGameLayer* layer, int tag) {
        return dynamic_cast<KvButtonSprite*>(layer->contentNode->getChildByTag(tag));
    }
    // The guess that matches (or misses) the top card, by colour or by suit.
    static int guessFor(const Card& c, bool bySuit, bool match) {
        if (!bySuit)
            return (isBlack(c.suit) == match) ? kGuessBlack : kGuessRed;
        static const int bySuitTag[] = {0, kGuessSpade, kGuessDiamond, kGuessHeart, kGuessClover};
        return match ? bySuitTag[c.suit] : bySuitTag[c.suit % 4 + 1];
    }
    // Plays one card and waits for its turn to end (2 s of turning and moving, and the row of turned cards
    // moving up by one) and for the amount to count up.
    void guess(DoubleGameLayer* layer, bool bySuit, bool match) {
        ASSERT_FALSE(layer->deck.empty());
        const Card top = layer->deck.back()->card();
        tapNode(button(layer, guessFor(top, bySuit, match)));
        runFor(2.6f);
    }
    std::string amountShown(DoubleGameLayer* layer) { return layer->amountLabel->getString(); }
    bool buttonsOn(DoubleGameLayer* layer) {
        for (int tag = 701; tag <= 707; ++tag)
            if (!button(layer, tag)->isEnable())
                return false;
        return true;
    }
};

TEST_F(DoubleUp, TheTableDealsFiveCardsAndFansTheDeckOut) {
    DoubleGameLayer* layer = open(100);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getColor(), (engine::Color3B{0, 101, 0}));
    EXPECT_EQ(audio().paths("playBackgroundMusic"), std::vector<std::string>{"sounds/double_bgm.mp3"});
    EXPECT_EQ(amountShown(layer), "$100");
    struct Expected {
        int tag;
        engine::Vec2 at;
    } buttons[] = {{701, {124.5f, 131.5f}}, {702, {330, 85.5f}},     {703, {549.5f, 77.5f}},
                   {704, {668.5f, 92.5f}},  {705, {789.5f, 116.5f}}, {706, {906.5f, 158.5f}},
                   {707, {150, 392}}};
    for (const Expected& e : buttons) {
        ASSERT_NE(button(layer, e.tag), nullptr) << e.tag;
        EXPECT_EQ(button(layer, e.tag)->getPosition(), e.at) << e.tag;
        EXPECT_FALSE(button(layer, e.tag)->isEnable()) << e.tag;
    }
    ASSERT_EQ(layer->history.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(layer->history[i]->isTurned());
        EXPECT_FLOAT_EQ(layer->history[i]->getPositionX(), 926 - 50 * float(i));
        EXPECT_FLOAT_EQ(layer->history[i]->getScale(), 0.5f);
    }
    ASSERT_EQ(layer->deck.size(), 15u);
    for (const auto& c : layer->deck)
        EXPECT_FALSE(c->isTurned());
    runFor(1.4f);
    for (size_t i = 0; i < layer->deck.size(); ++i)
        EXPECT_FLOAT_EQ(layer->deck[i]->getPositionX(), 350 + 5 * float(i));
    EXPECT_TRUE(buttonsOn(layer));
    shot("double_start");
}

TEST_F(DoubleUp, MatchingGuessesDoubleOrQuadrupleAndTheFifthTakesTheWin) {
    DoubleGameLayer* layer = start(100);
    ASSERT_NE(layer, nullptr);
    // Taking the win before any card does nothing.
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);

    const int expected[] = {200, 400, 800, 3200};
    for (int round = 0; round < 4; ++round) {
        const size_t before = layer->history.size();
        guess(layer, round == 3, true);
        EXPECT_EQ(layer->stakeAmount(), expected[round]) << round;
        // The amount counts up a step a frame and lands on the stake.
        EXPECT_TRUE(runUntil([&] { return amountShown(layer) == "$" + std::to_string(expected[round]); }, 3))
            << amountShown(layer);
        EXPECT_EQ(layer->history.size(), before + 1);
        EXPECT_TRUE(layer->history.back()->isTurned());
        // The row of turned cards grows to the left; from eight cards on it moves up by one each time.
        const size_t size = layer->history.size();
        EXPECT_FLOAT_EQ(layer->history.back()->getPositionX(), size < 8 ? 926 - 50 * float(size - 1) : 626);
        EXPECT_TRUE(buttonsOn(layer)) << round;
    }
    shot("double_play");
    // The fifth matching card takes the win by itself.
    guess(layer, false, true);
    engine::Node* popup = layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(layer->stakeAmount(), 6400);
    EXPECT_EQ(childOf<KvNumberSprite>(popup)->getString(), "6400");
    EXPECT_FALSE(buttonsOn(layer));
    runFor(1.2f);
    EXPECT_FLOAT_EQ(popup->getScale(), 1);
    shot("double_end_win");
}

TEST_F(DoubleUp, ALostCardOffersARetryForGems) {
    StaticVars::s_userPacket->gems = 120; // the first four retries exactly
    DoubleGameLayer* layer = start(100);
    ASSERT_NE(layer, nullptr);
    const int prices[] = {3, 9, 27, 81, 162};
    for (int card = 0; card < 5; ++card) {
        SCOPED_TRACE(card);
        guess(layer, card % 2 == 1, false);
        engine::Node* panel = panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(childOf<engine::LabelBMFont>(panel)->getString(),
                  "Or use " + std::to_string(prices[card]) + " gems to retry this Double game!");
        EXPECT_EQ(layer->stakeAmount(), 100); // the stake stays until the player gives up
        if (card == 0)
            shot("double_lost");
        if (card == 4)
            break;
        // Retry: the gems are charged, the popup goes, and the card must be guessed again.
        std::vector<KvButtonSprite*> popupButtons = childrenOf<KvButtonSprite>(panel);
        ASSERT_EQ(popupButtons.size(), 2u);
        tapNode(popupButtons[1]); // "again"
        runFor(0.2f);
        EXPECT_TRUE(button(layer, 701)->isEnable());
        EXPECT_FALSE(button(layer, DoubleGameLayer::kTagTakeWin)->isEnable());
        runFor(1.0f);
        EXPECT_EQ(layer->getChildByTag(DoubleGameLayer::kTagLostPopup), nullptr);
    }
    EXPECT_EQ(layer->gemsDelta, -(3 + 9 + 27 + 81));
    EXPECT_EQ(layer->roundCount, 1);
    // The fifth retry (162) is beyond the gems left: the gem shop is asked for and the popup stays.
    engine::Node* panel = panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
    tapNode(childrenOf<KvButtonSprite>(panel)[1]);
    runFor(1.5f);
    EXPECT_NE(layer->getChildByTag(DoubleGameLayer::kTagLostPopup), nullptr);
    EXPECT_EQ(layer->gemsDelta, -120);
    EXPECT_TRUE(logContains("gem shop"));
}

TEST_F(DoubleUp, AfterARetryTakingTheWinWaitsForTheNextGuess) {
    DoubleGameLayer* layer = start(100);
    ASSERT_NE(layer, nullptr);
    guess(layer, false, true); // 200
    guess(layer, false, false);
    engine::Node* panel = panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
    tapNode(childrenOf<KvButtonSprite>(panel)[1]);
    runFor(1.2f);
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);
    guess(layer, false, true); // 400
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    ASSERT_NE(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);
    EXPECT_EQ(layer->stakeAmount(), 400);
}

TEST_F(DoubleUp, ANewDeckComesWhenTheCardsRunOut) {
    StaticVars::s_userPacket->gems = 10000000;
    DoubleGameLayer* layer = start(100);
    ASSERT_NE(layer, nullptr);
    // Lose and retry until the fifteen cards of the first deck are used up.
    for (int card = 0; card < 15; ++card) {
        guess(layer, false, false);
        engine::Node* panel = panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
        ASSERT_NE(panel, nullptr) << card;
        tapNode(childrenOf<KvButtonSprite>(panel)[1]);
        runFor(1.2f);
    }
    ASSERT_EQ(layer->deck.size(), 20u);
    for (const auto& c : layer->deck)
        EXPECT_FALSE(c->isTurned());
    runFor(1.5f);
    for (size_t i = 0; i < layer->deck.size(); ++i) {
        EXPECT_TRUE(layer->deck[i]->isVisible());
        EXPECT_FLOAT_EQ(layer->deck[i]->getPositionX(), 350 + 5 * float(i));
    }
    EXPECT_EQ(layer->history.size(), 20u);
}

} // namespace
