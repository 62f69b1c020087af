// The double-up card game, opened from a winning spin of a machine and reported to the reference
// service.

#include "BonusFixture.h"

#include "bonus/DoubleGameCard.h"
#include "bonus/DoubleGameLayer.h"
#include "engine/LabelBMFont.h"
#include "overlays/ShopLayer.h"

namespace {

using namespace bonustest;
using namespace DoubleUpRules;

// Nothing pays on any line.
constexpr Grid15 kNoWin = {1, 6, 3, 2, 7, 4, 3, 8, 5, 4, 1, 6, 5, 2, 7};

class DoubleUp : public BonusMachineTest {
protected:
    // A winning spin on machine 1 and the double button pressed: the card game slides in.
    DoubleGameLayer* open() {
        if (!enterMachine(1))
            return nullptr;
        spin(kFiveNinesOnLineOne);
        won = game->getSlotResult()->totalScore;
        EXPECT_GT(won, 0);
        coinsBefore = StaticVars::s_userPacket->coins;
        gemsBefore = StaticVars::s_userPacket->gems;
        EXPECT_TRUE(runUntil([&] { return offered(); }, 2)) << "no double-up offer";
        tapNode(game->getDoubleButton());
        DoubleGameLayer* layer = miniGame<DoubleGameLayer>();
        EXPECT_NE(layer, nullptr);
        return layer;
    }
    // Opens the game and waits until its deck has fanned out and the buttons are on.
    DoubleGameLayer* start() {
        DoubleGameLayer* layer = open();
        runFor(1.0f);
        return layer;
    }
    bool offered() { return game->getDoubleButton()->isVisible() && game->getDoubleButton()->isEnable(); }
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
    // moving up by one).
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
    engine::Node* lostPanel(DoubleGameLayer* layer) {
        return panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
    }
    // The lost popup's buttons: give up, or retry for gems.
    void giveUp(DoubleGameLayer* layer) { tapNode(childrenOf<KvButtonSprite>(lostPanel(layer))[0]); }
    void retry(DoubleGameLayer* layer) {
        tapNode(childrenOf<KvButtonSprite>(lostPanel(layer))[1]);
        runFor(1.2f);
    }

    int won = 0;
    int coinsBefore = 0;
    int gemsBefore = 0;
};

TEST_F(DoubleUp, TheOfferFollowsOnlyAWinWithoutABonusGame) {
    ASSERT_TRUE(enterMachine(1));
    struct Case {
        const char* what;
        Grid15 grid;
        bool offered;
    } cases[] = {
        {"a win", kFiveNinesOnLineOne, true},
        {"no win", kNoWin, false},
        {"a bonus game follows", kBonusOnLineOne, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runFor(2.5f);
        spin(c.grid);
        EXPECT_EQ(runUntil([&] { return offered(); }, 1.5f), c.offered);
    }
}

TEST_F(DoubleUp, TheTableDealsFiveCardsAndFansTheDeckOut) {
    DoubleGameLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(game->isVisible()) << "the machine slid out";
    EXPECT_TRUE(game->isMiniGameOpenNow());
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getColor(), (engine::Color3B{0, 101, 0}));
    EXPECT_EQ(audio().paths("playBackgroundMusic").back(), "sounds/double_bgm.mp3");
    EXPECT_EQ(amountShown(layer), "$" + std::to_string(won));
    struct Expected {
        int tag;
        engine::Vec2 at;
    } buttons[] = {{701, {124.5f, 131.5f}}, {702, {330, 85.5f}},     {703, {549.5f, 77.5f}},
                   {704, {668.5f, 92.5f}},  {705, {789.5f, 116.5f}}, {706, {906.5f, 158.5f}},
                   {707, {150, 392}}};
    for (const Expected& e : buttons) {
        ASSERT_NE(button(layer, e.tag), nullptr) << e.tag;
        EXPECT_EQ(button(layer, e.tag)->getPosition(), e.at) << e.tag;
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
    EXPECT_FALSE(buttonsOn(layer)) << "dealing";
    runFor(1.0f);
    for (size_t i = 0; i < layer->deck.size(); ++i)
        EXPECT_FLOAT_EQ(layer->deck[i]->getPositionX(), 350 + 5 * float(i));
    EXPECT_TRUE(buttonsOn(layer));
    shot("double_start");
}

TEST_F(DoubleUp, MatchingGuessesDoubleOrQuadrupleAndTheFifthTakesTheWin) {
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    // Taking the win before any card does nothing.
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);

    const int factors[] = {2, 4, 8, 32}; // three colours, then a suit
    for (int round = 0; round < 4; ++round) {
        const size_t before = layer->history.size();
        guess(layer, round == 3, true);
        const std::string stake = "$" + std::to_string(won * factors[round]);
        EXPECT_EQ(layer->stakeAmount(), won * factors[round]) << round;
        // The amount counts up a step a frame and lands on the stake.
        EXPECT_TRUE(runUntil([&] { return amountShown(layer) == stake; }, 3)) << amountShown(layer);
        EXPECT_EQ(layer->history.size(), before + 1);
        EXPECT_TRUE(layer->history.back()->isTurned());
        // The row of turned cards grows to the left; from eight cards on it moves up by one each time.
        const size_t size = layer->history.size();
        EXPECT_FLOAT_EQ(layer->history.back()->getPositionX(), size < 8 ? 926 - 50 * float(size - 1) : 626);
        EXPECT_TRUE(buttonsOn(layer)) << round;
    }
    shot("double_play");
    // The fifth matching card takes the win by itself and reports it.
    guess(layer, false, true);
    engine::Node* popup = layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(layer->stakeAmount(), won * 64);
    EXPECT_EQ(childOf<KvNumberSprite>(popup)->getString(), std::to_string(won * 64));
    EXPECT_FALSE(buttonsOn(layer));
    ASSERT_TRUE(waitFor([&] { return popup->getChildByTag(DoubleGameLayer::kTagBackButton) != nullptr; }));
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + 63 * won);
    EXPECT_EQ(account()->coins, coinsBefore + 63 * won);
    runFor(1.5f);
    EXPECT_FLOAT_EQ(popup->getScale(), 1);
    shot("double_end_win");
    tapNode(popup->getChildByTag(DoubleGameLayer::kTagBackButton));
    EXPECT_TRUE(machineIsBack());
}

TEST_F(DoubleUp, TwoFingersOnTwoGuessesTurnOneCard) {
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    KvButtonSprite* black = button(layer, kGuessBlack);
    KvButtonSprite* heart = button(layer, kGuessHeart);
    tap(black->getPositionX(), black->getPositionY(), 0);
    tap(heart->getPositionX(), heart->getPositionY(), 1);
    frames(2);
    EXPECT_EQ(layer->deck.size(), 14u);
    EXPECT_EQ(layer->history.size(), 6u);
    EXPECT_EQ(layer->roundCount, 1);
}

TEST_F(DoubleUp, TwoFingersOnAGuessAndTheWinOrOnBothLostPopupButtonsDoTheFirstOnly) {
    // Both taps complete in one frame; their callbacks run one after the other in the next.
    auto tapBoth = [&](engine::Node* first, engine::Node* second) {
        for (int id = 0; id < 2; ++id) {
            engine::Node* n = id == 0 ? first : second;
            const engine::Vec2 at = centreOf(n);
            tap(at.x, at.y, id);
        }
        frames(2);
    };
    set("gems", 100);
    {
        SCOPED_TRACE("a losing guess, then the win");
        DoubleGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        guess(layer, false, true);
        tapBoth(button(layer, guessFor(layer->deck.back()->card(), false, false)),
                button(layer, DoubleGameLayer::kTagTakeWin));
        EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);
        runFor(2.6f);
        ASSERT_NE(lostPanel(layer), nullptr);
    }
    struct Case {
        const char* what;
        bool againFirst;
    } cases[] = {{"again, then give up", true}, {"give up, then again", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoubleGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        guess(layer, false, false);
        std::vector<KvButtonSprite*> popupButtons = childrenOf<KvButtonSprite>(lostPanel(layer));
        ASSERT_EQ(popupButtons.size(), 2u);
        KvButtonSprite* next = popupButtons[0];
        KvButtonSprite* again = popupButtons[1];
        if (c.againFirst)
            tapBoth(again, next);
        else
            tapBoth(next, again);
        EXPECT_EQ(layer->gemsDelta, c.againFirst ? -3 : 0);
        EXPECT_EQ(layer->stakeAmount(), c.againFirst ? won : 0);
        if (c.againFirst) {
            runFor(1.2f);
            EXPECT_EQ(lostPanel(layer), nullptr);
            EXPECT_TRUE(button(layer, kGuessBlack)->isEnable()) << "the card is guessed again";
        } else {
            EXPECT_TRUE(machineIsBack());
        }
    }
}

TEST_F(DoubleUp, TwoFingersOnARetryTheGemsDoNotCoverOpenOneGemShop) {
    set("gems", 0);
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    guess(layer, false, false);
    ASSERT_NE(lostPanel(layer), nullptr);
    KvButtonSprite* again = childrenOf<KvButtonSprite>(lostPanel(layer))[1];
    // Both taps complete in one frame; their callbacks run one after the other in the next.
    const engine::Vec2 at = centreOf(again);
    tapTwice(at.x, at.y);
    frames(2);
    EXPECT_EQ(childrenOf<ShopLayer>(layer).size(), 1u);
    EXPECT_NE(lostPanel(layer), nullptr);
}

TEST_F(DoubleUp, TwoFingersOnTheWinPopupsBackButtonBringTheMachineBackOnce) {
    set("level", 30); // every line open
    ASSERT_TRUE(enterMachine(5));
    for (int i = 0; i < 30; ++i) // every line
        game->menuActionLinePlus(nullptr);
    ASSERT_GT(game->getLines(), 10);
    // The spin takes every coin and wins 12 (three 1s on a line); doubled once, the win leaves too few
    // coins for the next automatic spin.
    set("coins", (int64_t)game->getLines() * game->getBet());
    control([&](slotserver::Admin& a, std::string* e) {
        return a.nextSpin(5, {2, 1, 3, 2, 1, 4, 3, 1, 5, 4, 9, 6, 5, 2, 7}, e);
    });
    game->menuActionAutoSpin(nullptr);
    ASSERT_TRUE(waitFor([&] { return game->getSlotPanel()->isResultReady(); }));
    ASSERT_TRUE(runUntil([&] { return offered(); }, 12));
    ASSERT_EQ(game->getSlotResult()->totalScore, 12);
    tapNode(game->getDoubleButton());
    DoubleGameLayer* layer = miniGame<DoubleGameLayer>();
    ASSERT_NE(layer, nullptr);
    runFor(1.0f);
    guess(layer, false, true);
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    engine::Node* popup = layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitFor([&] { return popup->getChildByTag(DoubleGameLayer::kTagBackButton) != nullptr; }));
    runFor(1.5f);
    ASSERT_LT(StaticVars::s_userPacket->coins, game->getLines() * game->getBet());

    // Both taps complete in the same frame; their callbacks run together in the next one.
    engine::Node* back = popup->getChildByTag(DoubleGameLayer::kTagBackButton);
    const engine::Vec2 at = centreOf(back);
    tapTwice(at.x, at.y);
    frames(2);
    EXPECT_TRUE(machineIsBack());
    runFor(3.0f);
    EXPECT_FALSE(game->isAutoSpinOn());
    EXPECT_EQ(childrenOf<ShopLayer>(game).size(), 1u) << "one coin shop";
}

TEST_F(DoubleUp, ALostCardOffersARetryForGemsAndGivingUpReportsTheLoss) {
    set("gems", 120); // the first four retries exactly
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    const int prices[] = {3, 9, 27, 81, 162};
    for (int card = 0; card < 5; ++card) {
        SCOPED_TRACE(card);
        guess(layer, card % 2 == 1, false);
        engine::Node* panel = lostPanel(layer);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(childOf<engine::LabelBMFont>(panel)->getString(),
                  "Or use " + std::to_string(prices[card]) + " gems to retry this Double game!");
        EXPECT_EQ(layer->stakeAmount(), won); // the stake stays until the player gives up
        if (card == 0)
            shot("double_lost");
        if (card == 4)
            break;
        // Retry: the gems are charged, the popup goes, and the card must be guessed again.
        retry(layer);
        EXPECT_EQ(layer->getChildByTag(DoubleGameLayer::kTagLostPopup), nullptr);
        EXPECT_TRUE(button(layer, 701)->isEnable());
        EXPECT_FALSE(button(layer, DoubleGameLayer::kTagTakeWin)->isEnable());
    }
    EXPECT_EQ(layer->gemsDelta, -(3 + 9 + 27 + 81));
    EXPECT_EQ(layer->roundCount, 1);
    // The fifth retry (162) is beyond the gems left: the gem shop is asked for and the popup stays.
    retry(layer);
    EXPECT_NE(lostPanel(layer), nullptr);
    EXPECT_EQ(layer->gemsDelta, -120);
    ShopLayer* shop = childOf<ShopLayer>(layer);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->tab, kShopTabGems);
    EXPECT_EQ(shop->getZOrder(), 10);
    runFor(0.5f);
    shot("double_gem_shop");
    shop->removeFromParent();
    // Giving up: the lost win and the gems spent go to the service, and the game closes by itself.
    giveUp(layer);
    EXPECT_TRUE(waitFor([&] { return StaticVars::s_userPacket->coins == coinsBefore - won; }));
    EXPECT_TRUE(machineIsBack());
    const engine::RefPtr<UserPacket> kept = account();
    EXPECT_EQ(kept->coins, coinsBefore - won);
    EXPECT_EQ(kept->gems, 0);
    EXPECT_EQ(StaticVars::s_userPacket->gems, 0);
}

TEST_F(DoubleUp, AfterARetryTakingTheWinWaitsForTheNextGuess) {
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    guess(layer, false, true); // 2 x
    guess(layer, false, false);
    retry(layer);
    // It looks off, as the buttons do while a card turns, and does nothing.
    EXPECT_EQ(button(layer, DoubleGameLayer::kTagTakeWin)->getColor(), (engine::Color3B{200, 200, 200}));
    EXPECT_EQ(button(layer, kGuessRed)->getColor(), engine::colors::white);
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);
    guess(layer, false, true); // 4 x
    EXPECT_EQ(button(layer, DoubleGameLayer::kTagTakeWin)->getColor(), engine::colors::white);
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    engine::Node* popup = layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitFor([&] { return popup->getChildByTag(DoubleGameLayer::kTagBackButton) != nullptr; }));
    const engine::RefPtr<UserPacket> kept = account();
    EXPECT_EQ(kept->coins, coinsBefore + 3 * won);
    EXPECT_EQ(kept->gems, gemsBefore - 9) << "a retry of the second card";
}

TEST_F(DoubleUp, ANewDeckComesWhenTheCardsRunOut) {
    set("gems", 10000000);
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    // Lose and retry until the fifteen cards of the first deck are used up.
    for (int card = 0; card < 15; ++card) {
        guess(layer, false, false);
        ASSERT_NE(lostPanel(layer), nullptr) << card;
        retry(layer);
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

TEST_F(DoubleUp, AGuessAsSoonAsTheButtonsComeBackLandsBesideTheLastCard) {
    DoubleGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    // From the eighth turned card on the row moves up as each card lands; the next guess may come while
    // it still moves.
    for (int round = 0; round < 4; ++round) {
        const Card top = layer->deck.back()->card();
        tapNode(button(layer, guessFor(top, false, true)));
        ASSERT_TRUE(runUntil([&] { return buttonsOn(layer); }, 3)) << round;
    }
    runFor(3);
    const size_t n = layer->history.size();
    ASSERT_EQ(n, 9u);
    EXPECT_FLOAT_EQ(layer->history[n - 1]->getPositionX(), 626);
    EXPECT_FLOAT_EQ(layer->history[n - 2]->getPositionX(), 676);
}

TEST_F(DoubleUp, TheLastCardOfADeckKeepsTheTableToItsRules) {
    set("gems", 1000);
    struct Case {
        const char* what;
        int matches;      // counted cards won first
        bool lastMatches; // the deck's last card
        bool retryLast;   // the lost last card retried at once
    } cases[] = {
        {"a lost fifth card is no win while the new deck comes", 4, false, false},
        {"after a retry taking the win waits for a guess", 0, false, true},
        {"a guess waits for the new deck to be shown", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoubleGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        for (int i = 0; i < c.matches; ++i)
            guess(layer, false, true);
        // The deck played down to its top card (as many lost cards retried would leave it).
        while (layer->deck.size() > 1) {
            layer->deck.front()->removeFromParent();
            layer->deck.erase(layer->deck.begin());
        }
        tapNode(button(layer, guessFor(layer->deck.back()->card(), false, c.lastMatches)));
        ASSERT_EQ(layer->deck.size(), 20u) << "a new deck";
        runFor(2.1f); // the card has landed
        if (c.retryLast)
            retry(layer);
        if (c.lastMatches) {
            EXPECT_FALSE(buttonsOn(layer)) << "the new deck is still hidden";
        }
        runFor(2.5f); // the new deck is shown and fanned out
        EXPECT_EQ(layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup), nullptr);
        if (c.retryLast) {
            EXPECT_TRUE(button(layer, kGuessBlack)->isEnable());
            EXPECT_FALSE(button(layer, DoubleGameLayer::kTagTakeWin)->isEnable());
        } else if (c.lastMatches) {
            EXPECT_TRUE(buttonsOn(layer));
        } else {
            EXPECT_NE(lostPanel(layer), nullptr) << "the lost card's popup stays";
        }
    }
}

} // namespace
