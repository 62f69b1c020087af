// The games against the reference service: a staged bonus spin starts each one, it is played to its
// end, its result is reported, and the account the game shows is then the service's.

#include "BonusFixture.h"

#include "bonus/BonusRules.h"
#include "bonus/DoubleGameCard.h"
#include "bonus/DoubleGameLayer.h"
#include "bonus/LadderGameLayer.h"
#include "bonus/MatchGameLayer.h"
#include "bonus/TreasureGameLayer.h"
#include "protocol/ScrambledInt.h"

namespace {

using namespace bonustest;

class PickGames : public BonusServiceTest {
protected:
    BonusGameLayer* open(int machine, int bet) {
        scene = machineScene(bet);
        const ThemePacket* t = StaticVars::themeForMachine(machine);
        EXPECT_NE(t, nullptr);
        BonusGameLayer* layer = nullptr;
        switch (t ? t->bonusGameType : 0) {
        case BonusRules::kBonusGameTypeLadder:
            layer = LadderGameLayer::create(scene, machine);
            break;
        case BonusRules::kBonusGameTypeMatch:
            layer = MatchGameLayer::create(scene, machine);
            break;
        case BonusRules::kBonusGameTypeTreasure:
            layer = TreasureGameLayer::create(scene, machine);
            break;
        }
        EXPECT_NE(layer, nullptr) << machine;
        if (!layer)
            return nullptr;
        stage()->addChild(layer, 10000);
        runFor(1.0f);
        tapNode(childOf<KvButtonSprite>(panelOf(layer, BonusGameLayer::kTagStartPopup)));
        return layer;
    }
    // Picks the first box the game offers until it ends.
    void playToTheEnd(BonusGameLayer* layer) {
        for (int pick = 0; pick < 30 && !layer->getChildByTag(BonusGameLayer::kTagEndPopup); ++pick) {
            KvButtonSprite* next = nullptr;
            if (auto* ladder = dynamic_cast<LadderGameLayer*>(layer))
                next = ladder->rows[ladder->currentRow][0];
            else if (auto* match = dynamic_cast<MatchGameLayer*>(layer))
                next = firstEnabled(match->boxes);
            else if (auto* treasure = dynamic_cast<TreasureGameLayer*>(layer))
                next = firstEnabled(treasure->boxes);
            ASSERT_NE(next, nullptr);
            tapNode(next);
        }
        ASSERT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
    }
    static KvButtonSprite* firstEnabled(const std::vector<KvButtonSprite*>& boxes) {
        for (KvButtonSprite* b : boxes)
            if (b->isEnable())
                return b;
        return nullptr;
    }
    static engine::Node* endPanel(BonusGameLayer* layer) {
        return panelOf(layer, BonusGameLayer::kTagEndPopup, BonusGameLayer::kTagEndPanel);
    }
    static KvButtonSprite* backButton(BonusGameLayer* layer) {
        engine::Node* panel = endPanel(layer);
        return panel ? dynamic_cast<KvButtonSprite*>(panel->getChildByTag(BonusGameLayer::kTagBackButton))
                     : nullptr;
    }
    static KvButtonSprite* retryButton(BonusGameLayer* layer) {
        engine::Node* panel = endPanel(layer);
        return panel ? dynamic_cast<KvButtonSprite*>(panel->getChildByTag(BonusGameLayer::kTagRetryButton))
                     : nullptr;
    }
    GameScene* scene = nullptr;
};

TEST_F(PickGames, EachGamePlaysFromItsBonusSpinAndTheServiceCreditsWhatItReports) {
    struct Case {
        int machine;
        const char* game;
        int level, lines, bet;
    } cases[] = {
        {1, "LadderGameLayer", 1, 10, 2},
        {2, "MatchGameLayer", 1, 10, 5},
        {3, "TreasureGameLayer", 1, 5, 2},
        {12, "LadderGameLayer", 21, 1, 1000}, // a jackpot machine: its fixed bet covers 10 lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        installMachine(c.machine);
        control([&](slotserver::Admin& a, std::string* e) {
            return a.set(std::to_string(StaticVars::s_userPacket->userId), "level", c.level, e);
        });
        engine::RefPtr<ResponsePacket> spin = spinOn(c.machine, kBonusOnLineOne, c.lines, c.bet);
        ASSERT_TRUE(spin && spin->slotResult);
        ASSERT_GE(spin->slotResult->bonusCount, 1);
        const int coinsBefore = StaticVars::s_userPacket->coins;

        BonusGameLayer* layer = open(c.machine, c.bet);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->className(), c.game);
        playToTheEnd(layer);
        const ThemePacket* t = StaticVars::themeForMachine(c.machine);
        const int total = convertToDecInteger(layer->totalScore);
        const long long amount = BonusRules::reportedAmount(total, c.bet, t->themeType, t->themeLimitLine);
        ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; })) << "no back button";
        EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + amount) << total;
        EXPECT_EQ(account()->coins, StaticVars::s_userPacket->coins);
        runFor(3.5f);
        shot(std::string("service_end_") + std::to_string(c.machine));

        // Back: the game slides out to the right and the machine comes back.
        tapNode(backButton(layer));
        EXPECT_EQ(scene->endBonusGameCalls, 1);
        EXPECT_FALSE(backButton(layer)->isEnable());
        engine::WeakRef<BonusGameLayer> gone(layer);
        runFor(1.0f);
        EXPECT_FALSE(gone.get()) << "the game removes itself";
        scene->removeFromParent();
    }
}

TEST_F(PickGames, AReportThatGetsNoAnswerCanBeSentAgain) {
    installMachine(1);
    spinOn(1, kBonusOnLineOne, 10, 2);
    const int coinsBefore = StaticVars::s_userPacket->coins;
    control([](slotserver::Admin& a, std::string* e) { return a.fail("/play/finishBonusGame", 1, 500, e); });
    BonusGameLayer* layer = open(1, 2);
    ASSERT_NE(layer, nullptr);
    playToTheEnd(layer);
    const int total = convertToDecInteger(layer->totalScore);
    ASSERT_TRUE(waitFor([&] { return retryButton(layer) != nullptr; }));
    EXPECT_EQ(backButton(layer), nullptr);
    EXPECT_EQ(layer->getChildByTag(10000), nullptr) << "no connection-error popup";
    EXPECT_EQ(account()->coins, coinsBefore) << "nothing was credited yet";
    runFor(3.5f);
    shot("service_retry");
    // The win is still on the popup; sending it again credits it once.
    tapNode(retryButton(layer));
    ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; }));
    EXPECT_EQ(retryButton(layer), nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + total * 2);
    EXPECT_EQ(account()->coins, coinsBefore + total * 2);
}

TEST_F(PickGames, AReportTheServiceRefusesOpensTheConnectionErrorPopup) {
    installMachine(1);
    // No bonus spin was played: the service has no ladder waiting for this player.
    const int coinsBefore = StaticVars::s_userPacket->coins;
    BonusGameLayer* layer = open(1, 2);
    ASSERT_NE(layer, nullptr);
    playToTheEnd(layer);
    ASSERT_TRUE(waitFor(
        [&] { return childOf<ModalLayer>(layer) && layer->getChildren().back()->getZOrder() == 10000; }));
    EXPECT_EQ(backButton(layer), nullptr);
    EXPECT_EQ(retryButton(layer), nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore);
}

class DoubleUpService : public BonusServiceTest {
protected:
    // A winning spin on machine 1, and the double-up opened on it.
    DoubleGameLayer* open() {
        installMachine(1);
        spin = spinOn(1, kFiveNinesOnLineOne, 10, 1);
        EXPECT_TRUE(spin && spin->slotResult && spin->slotResult->totalScore > 0);
        won = spin->slotResult->totalScore;
        scene = machineScene(1);
        scene->slotResult = spin->slotResult->copy();
        DoubleGameLayer* layer = DoubleGameLayer::create(scene);
        EXPECT_NE(layer, nullptr);
        stage()->addChild(layer, 10000);
        runFor(1.4f);
        return layer;
    }
    KvButtonSprite* button(DoubleGameLayer* layer, int tag) {
        return dynamic_cast<KvButtonSprite*>(layer->contentNode->getChildByTag(tag));
    }
    void guess(DoubleGameLayer* layer, bool match) {
        const Card top = layer->deck.back()->card();
        tapNode(button(layer, DoubleUpRules::isBlack(top.suit) == match ? DoubleUpRules::kGuessBlack
                                                                        : DoubleUpRules::kGuessRed));
        runFor(2.6f);
    }
    engine::Node* lostPanel(DoubleGameLayer* layer) {
        return panelOf(layer, DoubleGameLayer::kTagLostPopup, DoubleGameLayer::kTagLostPanel);
    }
    engine::RefPtr<ResponsePacket> spin;
    int won = 0;
    GameScene* scene = nullptr;
};

TEST_F(DoubleUpService, AWinDoubledTwiceIsCreditedAsItsNetGain) {
    DoubleGameLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    const int coinsBefore = StaticVars::s_userPacket->coins;
    guess(layer, true);
    guess(layer, true);
    tapNode(button(layer, DoubleGameLayer::kTagTakeWin));
    engine::Node* popup = layer->contentNode->getChildByTag(DoubleGameLayer::kTagWinPopup);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitFor([&] { return popup->getChildByTag(DoubleGameLayer::kTagBackButton) != nullptr; }));
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + 3 * won);
    EXPECT_EQ(account()->coins, coinsBefore + 3 * won);
    runFor(1.5f);
    tapNode(popup->getChildByTag(DoubleGameLayer::kTagBackButton));
    EXPECT_EQ(scene->endBonusGameCalls, 1);
    engine::WeakRef<DoubleGameLayer> gone(layer);
    runFor(1.0f);
    EXPECT_FALSE(gone.get());
}

TEST_F(DoubleUpService, ALossAfterARetryReportsTheLostWinAndTheGemsSpent) {
    DoubleGameLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    const int coinsBefore = StaticVars::s_userPacket->coins;
    const int gemsBefore = StaticVars::s_userPacket->gems;
    ASSERT_GE(gemsBefore, 3);
    guess(layer, false);
    ASSERT_NE(lostPanel(layer), nullptr);
    tapNode(childrenOf<KvButtonSprite>(lostPanel(layer))[1]); // again: 3 gems
    runFor(1.2f);
    guess(layer, false);
    ASSERT_NE(lostPanel(layer), nullptr);
    tapNode(childrenOf<KvButtonSprite>(lostPanel(layer))[0]); // next: give up
    // Without a win popup the game closes as soon as the service answered.
    ASSERT_TRUE(waitFor([&] { return scene->endBonusGameCalls == 1; }));
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore - won);
    EXPECT_EQ(StaticVars::s_userPacket->gems, gemsBefore - 3);
    const engine::RefPtr<UserPacket> kept = account();
    EXPECT_EQ(kept->coins, coinsBefore - won);
    EXPECT_EQ(kept->gems, gemsBefore - 3);
}

} // namespace
