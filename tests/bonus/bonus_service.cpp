// The games against the reference service: a staged bonus spin starts each one, it is played to its
// end, its result is reported, and the account the game shows is then the service's.

#include "BonusFixture.h"

#include "bonus/BonusRules.h"
#include "bonus/LadderGameLayer.h"
#include "bonus/MatchGameLayer.h"
#include "bonus/TreasureGameLayer.h"
#include "engine/LabelTTF.h"
#include "overlays/ShopLayer.h"
#include "protocol/ScrambledInt.h"

namespace {

using namespace bonustest;

// A system-font label with this text in the node's tree.
engine::LabelTTF* findLabel(engine::Node* node, const std::string& text) {
    // The node itself is tested before its children and the search goes depth first, so the first
    // match in tree order wins. The text has to match whole, line breaks included.
    if (auto* label = dynamic_cast<engine::LabelTTF*>(node); label && label->getString() == text)
        return label;
    for (auto& child : node->getChildren())
        if (engine::LabelTTF* found = findLabel(child.get(), text))
            return found;
    return nullptr;
}

class PickGames : public BonusMachineTest {
protected:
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
    void pressStart(BonusGameLayer* layer) {
        runFor(1.0f);
        engine::Node* panel = panelOf(layer, BonusGameLayer::kTagStartPopup);
        ASSERT_NE(panel, nullptr);
        tapNode(childOf<KvButtonSprite>(panel));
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
    // The machine's control laid out at (x, y) of its screen.
    KvButtonSprite* machineButton(float x, float y) const {
        for (const auto& c : game->contentNode->getChildren())
            if (auto* b = dynamic_cast<KvButtonSprite*>(c.get()); b && b->getPosition() == engine::Vec2(x, y))
                return b;
        return nullptr;
    }
    // Machine 1's next spin stops on `grid`.
    void stageSpin(const Grid15& grid) {
        control([&](slotserver::Admin& a, std::string* e) {
            std::array<int, 15> g;
            std::copy(grid.begin(), grid.end(), g.begin());
            return a.nextSpin(1, g, e);
        });
    }
};

TEST_F(PickGames, EachGameOpensFromItsBonusSpinAndTheServiceCreditsWhatItReports) {
    struct Case {
        int machine;
        const char* game;
        int level;
    } cases[] = {
        {1, "LadderGameLayer", 1},
        {2, "MatchGameLayer", 1},
        {3, "TreasureGameLayer", 1},
        {12, "LadderGameLayer", 21}, // a jackpot machine: its fixed bet covers its 10 lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        set("level", c.level);
        ASSERT_TRUE(enterMachine(c.machine));
        spin(kBonusOnLineOne);
        ASSERT_GE(game->getSlotResult()->bonusCount, 1);
        // Read after the spin, so what the spin itself cost or won is already in it and the later
        // difference is the bonus alone.
        const int coinsBefore = StaticVars::s_userPacket->coins;
        // Three seconds after the reels settle the machine's game slides in and the machine slides out.
        runFor(2.9f);
        EXPECT_FALSE(game->isMiniGameOpenNow());
        BonusGameLayer* layer = miniGame<BonusGameLayer>();
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->className(), c.game);
        EXPECT_TRUE(game->isMiniGameOpenNow());
        EXPECT_EQ(layer->getZOrder(), GameScene::kZOrderMiniGame);
        runFor(0.1f);
        EXPECT_FALSE(game->isVisible());
        shot(std::string("service_start_") + std::to_string(c.machine));

        pressStart(layer);
        playToTheEnd(layer);
        const ThemePacket* t = StaticVars::themeForMachine(c.machine);
        const int total = convertToDecInteger(layer->totalScore);
        const long long amount =
            BonusRules::reportedAmount(total, game->getBet(), t->themeType, t->themeLimitLine);
        if (t->themeType == 3) {
            // For theme type 3 the scene's bet plays no part in the expected amount: a total of 25
            // pays 25 * 1000 / 10 = 2500. The product is formed as long long before the division.
            EXPECT_EQ(amount, (long long)total * 1000 / 10);
        }
        // The back button shows up once the report has been answered, so the balances are compared
        // only after it is there.
        ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; })) << "no back button";
        EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + amount) << total;
        EXPECT_EQ(account()->coins, StaticVars::s_userPacket->coins);
        runFor(3.5f);
        shot(std::string("service_end_") + std::to_string(c.machine));

        // Back: the game slides out to the right and removes itself, the machine comes back.
        tapNode(backButton(layer));
        EXPECT_FALSE(backButton(layer)->isEnable());
        // The layer may be destroyed while the machine comes back, so from here it is watched
        // through a weak reference; the raw pointer is not used again.
        engine::WeakRef<BonusGameLayer> gone(layer);
        EXPECT_TRUE(machineIsBack());
        runFor(0.5f);
        EXPECT_FALSE(gone.get()) << "the game removes itself";
    }
}

TEST_F(PickGames, AReportThatGetsNoAnswerCanBeSentAgain) {
    ASSERT_TRUE(enterMachine(1));
    spin(kBonusOnLineOne);
    const int coinsBefore = StaticVars::s_userPacket->coins;
    // The failure is arranged before the game is played, since the report goes out when the game
    // ends. It hits the first report only: the retry below gets through.
    control([](slotserver::Admin& a, std::string* e) { return a.fail("/play/finishBonusGame", 1, 500, e); });
    runFor(3.0f);
    BonusGameLayer* layer = miniGame<BonusGameLayer>();
    ASSERT_NE(layer, nullptr);
    pressStart(layer);
    playToTheEnd(layer);
    const int total = convertToDecInteger(layer->totalScore);
    ASSERT_TRUE(waitFor([&] { return retryButton(layer) != nullptr; }));
    // Retry and back exclude each other: while the win is unreported there is no button to leave
    // by.
    EXPECT_EQ(backButton(layer), nullptr);
    EXPECT_FALSE(findLabel(layer, "Connection Error!")) << "no restart";
    EXPECT_EQ(account()->coins, coinsBefore) << "nothing was credited yet";
    runFor(3.5f);
    shot("service_retry");
    // The win is still on the popup; sending it again credits it once.
    tapNode(retryButton(layer));
    ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; }));
    EXPECT_EQ(retryButton(layer), nullptr);
    // Equality shows a single credit: with a total of 12 and a bet of 5 the balance rises by 60,
    // where a double credit would give 120.
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + total * game->getBet());
    EXPECT_EQ(account()->coins, coinsBefore + total * game->getBet());
    runFor(0.5f); // the back button grows in
    tapNode(backButton(layer));
    EXPECT_TRUE(machineIsBack());
}

TEST_F(PickGames, AMachineRecordTooShortForItsGameTellsThePlayerAndPlaysOn) {
    ASSERT_TRUE(enterMachine(1));
    // Shortened after the machine is entered, so the machine is already running and it is the
    // start of the game that meets the short record.
    StaticVars::themeForMachine(1)->bonusGameScore.pop_back(); // three rows: no ladder can be built
    spin(kBonusOnLineOne);
    runFor(3.2f);
    for (const auto& c : engine::Director::shared().getRunningScene()->getChildren())
        EXPECT_EQ(dynamic_cast<BonusGameLayer*>(c.get()), nullptr);
    EXPECT_FALSE(game->isMiniGameOpenNow());
    EXPECT_TRUE(game->isVisible());
    EXPECT_TRUE(game->getSpinButton()->isEnable()) << "the machine plays on";
    engine::LabelTTF* note = findLabel(game, "This machine's bonus game\ncould not be started.");
    ASSERT_NE(note, nullptr);
    runFor(0.5f);
    shot("service_unavailable");
    tapNode(childOf<KvButtonSprite>(note->getParent()));
    // Searched anew, because the tap may have destroyed the label that note points to.
    EXPECT_EQ(findLabel(game, "This machine's bonus game\ncould not be started."), nullptr);
}

TEST_F(PickGames, AReportTheServiceRefusesOpensTheConnectionErrorPopup) {
    // No bonus spin was played: the service has no ladder waiting for this player.
    const int coinsBefore = StaticVars::s_userPacket->coins;
    installMachine(1);
    // The layer is created and put on the stage by hand, at the z-order the scene uses for its
    // games and with a bet of 2, so no spin takes part.
    BonusGameLayer* layer = LadderGameLayer::create(machineScene(1, 2), 1);
    ASSERT_NE(layer, nullptr);
    stage()->addChild(layer, GameScene::kZOrderMiniGame);
    pressStart(layer);
    playToTheEnd(layer);
    ASSERT_TRUE(waitFor([&] { return findLabel(layer, "Connection Error!") != nullptr; }));
    EXPECT_EQ(backButton(layer), nullptr);
    EXPECT_EQ(retryButton(layer), nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore);
}

TEST_F(PickGames, BackFromAGameInAFreeSpinSeriesTheBetAndLinesStayLockedForTheSeriesSpinsLeft) {
    set("free_spin.1", 3);
    stageSpin(kBonusOnLineOne);
    // Entering plays the first free spin at once: the staged bonus.
    ASSERT_TRUE(enterMachine(1));
    ASSERT_TRUE(game->isFreeSpinOn());
    ASSERT_TRUE(waitFor([&] { return game->getSlotPanel()->isResultReady(); }));
    ASSERT_TRUE(runUntil([&] { return !game->getSlotPanel()->isSpinning(); }, 10));
    const int bet = game->getBet(), lines = game->getLines();
    runFor(3.0f);
    BonusGameLayer* layer = miniGame<BonusGameLayer>();
    ASSERT_NE(layer, nullptr);
    pressStart(layer);
    playToTheEnd(layer);
    ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; }));
    runFor(3.5f);
    tapNode(backButton(layer));
    ASSERT_TRUE(runUntil([&] { return game->isVisible() && game->getPositionX() == 0; }, 2));

    // Until the series' next spin starts by itself, its bet and lines are the ones it played.
    const struct { float x, y; } controls[] = {{131, 30}, {56, 30}, {307, 30}, {232, 30}, {464, 30}};
    for (const auto& at : controls) {
        KvButtonSprite* b = machineButton(at.x, at.y);
        ASSERT_NE(b, nullptr) << at.x;
        EXPECT_FALSE(b->isEnable()) << at.x;
        tapNode(b);
    }
    EXPECT_EQ(game->getBet(), bet);
    EXPECT_EQ(game->getLines(), lines);
    ASSERT_TRUE(waitFor([&] { return game->getSlotPanel()->isResultReady(); })) << "no next free spin";
    EXPECT_TRUE(game->isFreeSpinOn());
    EXPECT_EQ(StaticVars::s_userPacket->freeSpins[0], 1);
    EXPECT_EQ(game->getBet(), bet);
    EXPECT_EQ(game->getLines(), lines);
}

TEST_F(PickGames, TwoFingersOnTheBackButtonBringTheMachineBackOnce) {
    ASSERT_TRUE(enterMachine(1));
    // The spin takes every coin: with auto-spin on, the spin after the game finds too few.
    set("coins", (int64_t)game->getLines() * game->getBet());
    stageSpin(kBonusOnLineOne);
    game->menuActionAutoSpin(nullptr);
    ASSERT_TRUE(waitFor([&] { return game->getSlotPanel()->isResultReady(); }));
    ASSERT_TRUE(runUntil([&] { return !game->getSlotPanel()->isSpinning(); }, 10));
    runFor(3.0f);
    auto* ladder = dynamic_cast<LadderGameLayer*>(miniGame<BonusGameLayer>());
    ASSERT_NE(ladder, nullptr);
    pressStart(ladder);
    // The skull of the first row: nothing won.
    KvButtonSprite* skull = nullptr;
    for (KvButtonSprite* b : ladder->rows[0])
        if (static_cast<LadderData*>(b->getUserObject())->isFail)
            skull = b;
    ASSERT_NE(skull, nullptr);
    tapNode(skull);
    ASSERT_TRUE(waitFor([&] { return backButton(ladder) != nullptr; }));
    runFor(3.5f);
    ASSERT_EQ(StaticVars::s_userPacket->coins, 0);

    // Both taps complete in the same frame; their callbacks run together in the next one.
    KvButtonSprite* back = backButton(ladder);
    const engine::Vec2 at = centreOf(back);
    tapTwice(at.x, at.y);
    frames(2);
    EXPECT_TRUE(machineIsBack());
    runFor(3.0f);
    EXPECT_FALSE(game->isAutoSpinOn());
    EXPECT_EQ(childrenOf<ShopLayer>(game).size(), 1u) << "one coin shop";
}

TEST_F(PickGames, TheLobbyButtonWaitsWhileTheBonusGameTheReelsWonIsAboutToOpen) {
    ASSERT_TRUE(enterMachine(1));
    spin(kBonusOnLineOne);
    runFor(1.0f);
    KvButtonSprite* lobby = machineButton(63.5f, 610);
    ASSERT_NE(lobby, nullptr);
    tapNode(lobby);
    runFor(0.5f);
    EXPECT_EQ(game->getParent(), engine::Director::shared().getRunningScene()) << "still on the machine";
    BonusGameLayer* layer = miniGame<BonusGameLayer>();
    ASSERT_NE(layer, nullptr) << "the game the spin won opens";
    EXPECT_EQ(layer->getParent(), game->getParent());
}

// For the half second the game slides in, the machine's buttons are still on the screen beside it. A
// tap on them then neither changes the bet the game's win is reported in, nor takes the player off
// the machine (forfeiting the game the service keeps waiting for its result), nor opens an overlay on
// the machine that is leaving.
TEST_F(PickGames, TheMachinesButtonsDoNothingWhileItsGameSlidesIn) {
    engine::Director::shared().setFrameSize(1136, 640); // room for the settings button
    ASSERT_TRUE(enterMachine(1));
    spin(kBonusOnLineOne);
    const int bet = game->getBet();
    const int lines = game->getLines();
    ASSERT_TRUE(runUntil([&] { return game->isMiniGameOpenNow(); }, 5));
    // bet max, bet plus, line minus, the coin and gem shops, the pay table, settings, the lobby
    const engine::Vec2 buttons[] = {{464, 30},  {307, 30},  {56, 30},     {368, 610},
                                    {788, 610}, {894.5f, 610}, {1000, 610}, {63.5f, 610}};
    int id = 0;
    for (const engine::Vec2& at : buttons) {
        KvButtonSprite* b = machineButton(at.x, at.y);
        ASSERT_NE(b, nullptr) << at.x << " " << at.y;
        // The bet and line controls stay locked from the spin on; the top bar is live.
        if (at.y < 100) {
            EXPECT_FALSE(b->isEnable()) << at.x;
            continue;
        }
        ASSERT_TRUE(b->isEnable() && b->isVisible()) << at.x;
        const engine::Vec2 w = centreOf(b);
        ASSERT_GT(w.x, 0) << "on the screen";
        tap(w.x, w.y, id++);
    }
    frames(3);
    EXPECT_EQ(game->getBet(), bet);
    EXPECT_EQ(game->getLines(), lines);
    EXPECT_EQ(game->getParent(), engine::Director::shared().getRunningScene()) << "still on the machine";
    for (const auto& c : game->getChildren())
        EXPECT_EQ(dynamic_cast<CommonLayer*>(c.get()), nullptr) << c->className() << " opened on the machine";

    BonusGameLayer* layer = miniGame<BonusGameLayer>();
    ASSERT_NE(layer, nullptr);
    const int coinsBefore = StaticVars::s_userPacket->coins;
    pressStart(layer);
    playToTheEnd(layer);
    const int total = convertToDecInteger(layer->totalScore);
    ASSERT_TRUE(waitFor([&] { return backButton(layer) != nullptr; })) << "no back button";
    EXPECT_EQ(StaticVars::s_userPacket->coins, coinsBefore + (long long)total * bet);
}

} // namespace
