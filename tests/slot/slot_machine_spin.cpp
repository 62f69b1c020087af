// The spin cycle against a loopback service whose replies the test writes: what is sent, what the
// machine shows when the reply comes and when the reels settle, what comes next, and the replies it
// refuses to read.

#include "GameFixture.h"

#include "overlays/ShopLayer.h"
#include "slot/BonusHandOver.h"

using namespace slottest;

namespace {

using Spin = GameTest;

// The window as drawn: symbol numbers per row (top first) and reel, in window points.
std::vector<std::vector<int>> drawnWindow(const std::vector<DrawnSymbol>& drawn) {
    return windowOf(drawn, {495, 345, 195}, {150, 315, 480, 645, 810});
}
std::vector<std::vector<int>> asWindow(const std::vector<std::vector<int>>& reels) {
    std::vector<std::vector<int>> rows(3, std::vector<int>(5));
    for (int reel = 0; reel < 5; ++reel)
        for (int row = 0; row < 3; ++row)
            rows[row][reel] = reels[reel][row] + 1;
    return rows;
}

TEST_F(Spin, ASpinSendsItsFieldsLowersTheCoinsAtTheReplyAndCountsToTheNewBalance) {
    ASSERT_TRUE(open(3));
    game->menuActionBetPlus(nullptr);
    game->menuActionBetPlus(nullptr); // 25 lines at 10
    SlotResultFields s = outcome({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {0, 3, 6}});
    s.totalScore = 120;
    s.winLines = {3};
    s.winImageCount = {3};
    s.winPoint = {{10, 11, 12}};
    service.queue(spinReply(after(-250 + 120), s));
    game->menuActionSpin(nullptr);
    EXPECT_EQ(textOf(game->getCoinLabel()), "100,000"); // nothing changes before the reply
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins(), std::vector<std::string>{"7::3::25::10::chk"});
    EXPECT_EQ(textOf(game->getCoinLabel()), "99,750");
    EXPECT_EQ(textOf(game->getWinLabel()), "0");
    EXPECT_EQ(account().coins, 99870);
    ASSERT_TRUE(untilSettled());
    play(1.0);
    EXPECT_EQ(textOf(game->getCoinLabel()), "99,870");
    EXPECT_EQ(textOf(game->getWinLabel()), "120");
    EXPECT_EQ(drawnWindow(drawnSymbols(3)), asWindow(s.resultData));
}

TEST_F(Spin, TheCoinLabelKeepsToItsBarThroughEveryStepOfTheCountUp) {
    account().coins = 999950;
    ASSERT_TRUE(open(3)); // 25 lines at 1
    KvNumberSprite* coins = game->getCoinLabel();
    // How wide the label was drawn in the last frame, from its first glyph's left to its last's right.
    auto drawnWidth = [&] {
        float left = 1e9f, right = -1e9f;
        for (const auto& glyph : coins->getChildren())
            for (const auto& d : renderer.drawsOf(glyph.get()))
                for (const auto& corner : d.quad.corners)
                    left = std::min(left, corner.x), right = std::max(right, corner.x);
        return right - left;
    };
    frame();
    EXPECT_FLOAT_EQ(coins->getScaleX(), 1) << "999,950 fits as it is";
    // The spin pays 1,565: the count passes a million, whose text is wider than the bar's 142 points.
    spinTo(after(-25 + 1565), lose());
    bool widerThanTheBar = false;
    for (int f = 0; f < 200 && textOf(coins) != "1,001,490"; ++f) {
        frame();
        EXPECT_LE(drawnWidth(), 142 + 1e-3) << textOf(coins);
        widerThanTheBar = widerThanTheBar || coins->getContentSize().width > 142;
    }
    frame();
    EXPECT_EQ(textOf(coins), "1,001,490");
    EXPECT_TRUE(widerThanTheBar);
    EXPECT_NEAR(drawnWidth(), 142, 1e-3);
}

TEST_F(Spin, TheReelsStopLeftToRightOnTheReplysSymbols) {
    ASSERT_TRUE(open(3));
    const SlotResultFields s = outcome({{12, 11, 10}, {9, 8, 7}, {6, 5, 4}, {3, 2, 1}, {0, 12, 0}});
    service.queue(spinReply(after(-25), s));
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(untilReply());
    // Sample the drawn window: a reel, once it shows its three symbols at rest, keeps them, and no
    // reel is done before the one on its left.
    std::vector<int> doneAt(5, -1);
    const auto expected = asWindow(s.resultData);
    for (int f = 0; f < 400 && game->getSlotPanel()->isSpinning(); ++f) {
        frame(1.0f / 60);
        const auto w = drawnWindow(drawnSymbols(3));
        for (int reel = 0; reel < 5; ++reel) {
            const bool shows = w[0][reel] == expected[0][reel] && w[1][reel] == expected[1][reel] &&
                               w[2][reel] == expected[2][reel];
            const bool rests = game->getSlotPanel()->getColumn(reel)->getPositionY() == 975;
            if (shows && rests && doneAt[reel] < 0)
                doneAt[reel] = f;
            if (doneAt[reel] >= 0) {
                EXPECT_TRUE(shows) << "reel " << reel << " frame " << f;
            }
        }
    }
    for (int reel = 0; reel < 5; ++reel) {
        ASSERT_GE(doneAt[reel], 0) << reel;
        if (reel > 0) {
            EXPECT_GT(doneAt[reel], doneAt[reel - 1]);
        }
    }
}

TEST_F(Spin, TheSpinButtonStopsTheReelsAsFastAsTheyCan) {
    ASSERT_TRUE(open(3));
    service.queue(spinReply(after(-25), lose()));
    game->menuActionSpin(nullptr);
    play(0.2);
    // Before the reply the button is not yet the stop button; a tap still makes the stop quick.
    ASSERT_TRUE(untilReply());
    EXPECT_TRUE(game->getSpinButton()->isEnable());
    EXPECT_TRUE(game->getSpinButton()->isFrameDisplayed(
        engine::SpriteFrameCache::shared().spriteFrameByName("btn_spin_stop.png")));
    press(game->getSpinButton());
    EXPECT_FALSE(game->getSpinButton()->isEnable());
    EXPECT_TRUE(game->getSpinButton()->isFrameDisplayed(
        engine::SpriteFrameCache::shared().spriteFrameByName("btn_spin_dis.png")));
    // Forced, every reel stops on consecutive ticks: all rest well before the normal stagger ends.
    play(1.6);
    EXPECT_FALSE(game->getSpinButton()->isEnable() && game->getSlotPanel()->isSpinning());
    EXPECT_FALSE(game->getSlotPanel()->isSpinning());
    EXPECT_TRUE(game->getSpinButton()->isEnable()); // unlocked again
}

TEST_F(Spin, TooFewCoinsSendNothingAndStopAutoSpin) {
    account().coins = 20; // 25 lines at 1 need 25
    ASSERT_TRUE(open(3));
    game->menuActionAutoSpin(nullptr);
    frames(3, 0);
    EXPECT_FALSE(game->isAutoSpinOn());
    EXPECT_FALSE(game->getSlotPanel()->isSpinning());
    EXPECT_TRUE(service.spins().empty());
    EXPECT_TRUE(game->getSpinButton()->isEnable());
    // The coin shop opens over the machine instead.
    auto shops = all<ShopLayer>(game);
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0]->tab, kShopTabCoins);
    EXPECT_EQ(shops[0]->getZOrder(), 10);
}

TEST_F(Spin, BetMaxTakesTheLargestAffordableBetAndSpins) {
    struct Case {
        int coins;
        int bet, lines;
        bool spins;
    } cases[] = {
        {100000, 50, 25, true}, // enough for everything
        {300, 10, 25, true},    // the largest bet the coins cover on every line
        {20, 1, 20, true},      // the smallest bet on fewer lines
        {0, 50, 25, false},     // nothing fits: the largest bet on every line, and the shop instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        account().coins = c.coins;
        ASSERT_TRUE(open(3));
        const size_t sent = service.spins().size();
        service.queue(spinReply(after(0), lose()));
        game->menuActionBetMax(nullptr);
        EXPECT_EQ(game->getBet(), c.bet);
        EXPECT_EQ(game->getLines(), c.lines);
        if (c.spins) {
            ASSERT_TRUE(untilReply());
            EXPECT_EQ(service.spins().size(), sent + 1);
            EXPECT_EQ(service.spins().back(),
                      "7::3::" + std::to_string(c.lines) + "::" + std::to_string(c.bet) + "::chk");
        } else {
            frames(3, 0);
            EXPECT_FALSE(game->getSlotPanel()->isSpinning());
            EXPECT_EQ(service.spins().size(), sent);
            EXPECT_EQ(all<ShopLayer>(game).size(), 1u);
        }
        engine::Director::shared().reset();
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

TEST_F(Spin, TheBetIsKeptForTheNextVisitWhenTheReelSoundStarts) {
    ASSERT_TRUE(open(3));
    game->menuActionBetPlus(nullptr);
    service.queue(spinReply(after(-125), lose()));
    game->menuActionSpin(nullptr);
    play(0.25);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey("last_bet_3"), 0);
    play(0.1);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey("last_bet_3"), 5);
    const auto e = effects();
    EXPECT_NE(std::find(e.begin(), e.end(), "sounds/reel_spin.mp3"), e.end());
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());

    // A jackpot machine never stores its bet, and plays its own reel sound without the music.
    engine::Director::shared().reset();
    ASSERT_TRUE(open(7));
    audio().clear();
    service.queue(spinReply(after(-3000), lose()));
    game->menuActionSpin(nullptr);
    play(0.35);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey("last_bet_7"), 0);
    EXPECT_EQ(effects(), std::vector<std::string>{"sounds/sphinx_reel.mp3"});
    bool paused = false;
    for (const auto& call : audio().calls())
        paused = paused || call.op == "pauseBackgroundMusic";
    EXPECT_TRUE(paused);
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins().back(), "7::7::1::3000::chk");
}

TEST_F(Spin, AFailedOrUnreadableReplyOpensTheConnectionErrorAndLeavesTheReelsTurning) {
    auto reply = [&](std::function<void(UserFields&, SlotResultFields&)> change, int status = 0) {
        UserFields u = after(5000);
        SlotResultFields s = lose();
        s.totalScore = 40;
        s.winLines = {1};
        s.winImageCount = {3};
        s.winPoint = {{5, 6, 7}};
        change(u, s);
        return spinReply(u, s, status);
    };
    auto none = [](UserFields&, SlotResultFields&) {};
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"a status other than 0", reply(none, 3)},
        {"not JSON", "<html>busy</html>"},
        {"four reels", reply([](UserFields&, SlotResultFields& s) { s.resultData.pop_back(); })},
        {"a reel of two symbols",
         reply([](UserFields&, SlotResultFields& s) { s.resultData[1].pop_back(); })},
        {"symbol index 13", reply([](UserFields&, SlotResultFields& s) { s.resultData[2][0] = 13; })},
        {"line 31", reply([](UserFields&, SlotResultFields& s) { s.winLines = {31}; })},
        {"line 0", reply([](UserFields&, SlotResultFields& s) { s.winLines = {0}; })},
        {"lists not parallel", reply([](UserFields&, SlotResultFields& s) {
             s.winImageCount = {3, 4};
         })},
        {"fewer points than matches", reply([](UserFields&, SlotResultFields& s) {
             s.winPoint = {{5, 6}};
         })},
        {"a position outside the window", reply([](UserFields&, SlotResultFields& s) {
             s.scatterPoint = {1, 2, 15};
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open(3));
        service.queue(c.body);
        game->menuActionSpin(nullptr);
        ASSERT_TRUE(until([&] { return hasConnectionError(); }));
        play(3.0);
        EXPECT_TRUE(game->getSlotPanel()->isSpinning());
        EXPECT_EQ(account().coins, 100000); // the account is not taken from a refused reply
        EXPECT_EQ(textOf(game->getCoinLabel()), "100,000");
        EXPECT_EQ(game->getSlotResult(), nullptr);
        engine::Director::shared().reset();
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

TEST_F(Spin, AControlHeldWhileASpinStartsDoesNothingWhenItsFingerLifts) {
    // The bottom bar's controls by their place: line minus, bet plus, bet max, auto-spin.
    const float xs[] = {56, 307, 464, 682};
    for (float x : xs) {
        SCOPED_TRACE(x);
        account().coins = 100000;
        ASSERT_TRUE(open(3)); // 25 lines at 1
        KvButtonSprite* control = nullptr;
        for (KvButtonSprite* b : all<KvButtonSprite>(game->contentNode.get()))
            if (b->getPositionX() == x && b->getPositionY() == 30)
                control = b;
        ASSERT_TRUE(control);
        const engine::Vec2 held = control->convertToWorldSpaceAR({0, 0});
        const engine::Vec2 spin = game->getSpinButton()->convertToWorldSpaceAR({0, 0});
        service.queue(spinReply(after(-25), lose()));
        touchDown(held.x, held.y, 0);
        frame();
        tap(spin.x, spin.y, 1); // a second finger starts the spin
        frame();
        ASSERT_TRUE(game->getSlotPanel()->isSpinning());
        EXPECT_FALSE(control->isEnable());
        touchUp(held.x, held.y, 0);
        frames(2);
        EXPECT_EQ(game->getLines(), 25);
        EXPECT_EQ(game->getBet(), 1);
        EXPECT_FALSE(game->isAutoSpinOn());
        ASSERT_TRUE(untilReply());
        EXPECT_EQ(service.spins().back(), "7::3::25::1::chk");
        EXPECT_EQ(textOf(game->getCoinLabel()), "99,975"); // the spin sent is the one charged
        engine::Director::shared().reset();
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

TEST_F(Spin, AutoSpinRunsUntilSwitchedOffAndIsNeverTheSpinButtonsStop) {
    ASSERT_TRUE(open(3));
    for (int i = 0; i < 3; ++i)
        service.queue(spinReply(after(-25 * (i + 1)), lose()));
    game->menuActionAutoSpin(nullptr);
    EXPECT_TRUE(game->isAutoSpinOn());
    ASSERT_TRUE(untilReply());
    EXPECT_FALSE(game->getSpinButton()->isEnable()); // no stop button while auto-spin runs
    EXPECT_TRUE(game->getAutoSpinButton()->isEnable());
    ASSERT_TRUE(untilSettled());
    play(1.4);
    EXPECT_EQ(service.spins().size(), 1u);
    EXPECT_TRUE(game->isAutoSpinOn());
    play(0.2); // 1.5 s after a spin without a win, the next one starts
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins().size(), 2u);
    ASSERT_TRUE(untilSettled());
    // Switched off in the pause: the spin already scheduled still starts, and none after it.
    play(0.5);
    press(game->getAutoSpinButton());
    EXPECT_FALSE(game->isAutoSpinOn());
    play(1.1);
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins().size(), 3u);
    ASSERT_TRUE(untilSettled());
    play(5.0);
    EXPECT_EQ(service.spins().size(), 3u);
    EXPECT_TRUE(game->getSpinButton()->isEnable());
}

TEST_F(Spin, AutoSpinStopsWhenTheCoinsRunOut) {
    account().coins = 60;
    ASSERT_TRUE(open(3));
    service.queue(spinReply(after(-25), lose()));
    service.queue(spinReply(after(-50), lose()));
    game->menuActionAutoSpin(nullptr);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    play(1.6);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    play(1.6); // 10 coins left: the third spin opens the shop instead
    EXPECT_FALSE(game->isAutoSpinOn());
    EXPECT_EQ(service.spins().size(), 2u);
    EXPECT_FALSE(game->getSlotPanel()->isSpinning());
    EXPECT_TRUE(game->getSpinButton()->isEnable());
}

TEST_F(Spin, ThreeScattersStartAFreeSeriesThatCostsNothingAndEndsWithItsSummary) {
    ASSERT_TRUE(open(3));
    engine::Node* content = game->contentNode.get();
    SlotResultFields scatters = outcome({{10, 1, 2}, {3, 10, 4}, {5, 6, 10}, {0, 1, 2}, {3, 4, 5}});
    scatters.scatterPoint = {0, 6, 12};
    UserFields u = after(-25);
    u.freeSpins[2] = 2;
    service.queue(spinReply(u, scatters));
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    EXPECT_TRUE(game->isFreeSpinOn());
    engine::Node* bar = content->getChildByTag(GameScene::kTagFreeSpinBar);
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->getPositionY(), 640, 15);
    play(0.6);
    EXPECT_EQ(bar->getPosition(), engine::Vec2(480, 560));
    // Until the first free spin nothing can be stopped or changed.
    EXPECT_FALSE(game->getSpinButton()->isEnable());
    EXPECT_TRUE(game->getSpinButton()->isFrameDisplayed(
        engine::SpriteFrameCache::shared().spriteFrameByName("btn_spin_dis.png")));
    auto* counter = dynamic_cast<KvNumberSprite*>(bar->getChildByTag(GameScene::kTagFreeSpinCounter));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->getString(), "2");
    const auto e = effects();
    EXPECT_NE(std::find(e.begin(), e.end(), "sounds/scatter.mp3"), e.end());

    // Free spin 1 of 2: starts 2.0 s after the settle; the coins are not lowered, the controls stay locked.
    UserFields free1 = u;
    free1.freeSpins[2] = 1;
    free1.coins += 300;
    SlotResultFields win = lose();
    win.totalScore = 300;
    win.winLines = {1};
    win.winImageCount = {3};
    win.winPoint = {{5, 6, 7, 8, 9}};
    service.queue(spinReply(free1, win));
    play(1.35); // 1.95 s after the settle: not sent yet, whatever the service has received so far
    EXPECT_EQ(service.spins().size(), 1u);
    play(0.2);
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins().size(), 2u);
    EXPECT_EQ(textOf(game->getCoinLabel()), "99,975");
    EXPECT_EQ(counter->getString(), "1");
    EXPECT_FALSE(game->getSpinButton()->isEnable());
    ASSERT_TRUE(untilSettled());

    // Free spin 2 of 2, 2.0 s after a spin that won; the last one brings 0 and the series ends.
    UserFields free2 = free1;
    free2.freeSpins[2] = 0;
    free2.coins += 200;
    SlotResultFields win2 = win;
    win2.totalScore = 200;
    service.queue(spinReply(free2, win2));
    play(1.9);
    EXPECT_EQ(service.spins().size(), 2u);
    play(0.15);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    EXPECT_FALSE(game->isFreeSpinOn());
    EXPECT_EQ(content->getChildByTag(GameScene::kTagFreeSpinBar), nullptr); // leaving
    // The summary: two free spins played, 500 won; both counters back at 0.
    auto popups = all<ModalLayer>(game);
    ASSERT_EQ(popups.size(), 1u);
    std::vector<std::string> numbers;
    for (KvNumberSprite* n : all<KvNumberSprite>(popups[0]))
        numbers.push_back(n->getPrefix() + n->getString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"freespin_popup_o_2", "freespin_popup_y_500"}));
    EXPECT_EQ(game->getFreeSpinCount(), 0);
    EXPECT_EQ(game->getFreeSpinTotalWin(), 0);
    EXPECT_TRUE(game->getSpinButton()->isEnable());
    play(2.0);
    EXPECT_EQ(textOf(game->getCoinLabel()), "100,475");
    EXPECT_EQ(service.spins().size(), 3u);
}

TEST_F(Spin, EnteringAMachineWithFreeSpinsWaitingStartsTheSeriesAtOnce) {
    account().freeSpins[4] = 1;
    UserFields u = after(0);
    u.freeSpins[4] = 0;
    service.queue(spinReply(u, lose()));
    ASSERT_TRUE(open(5));
    EXPECT_TRUE(game->isFreeSpinOn());
    engine::Node* bar = game->contentNode->getChildByTag(GameScene::kTagFreeSpinBar);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins(),
              std::vector<std::string>{"7::5::25::1::chk"}); // the starting-bet rule is skipped
    ASSERT_TRUE(untilSettled());
    EXPECT_FALSE(game->isFreeSpinOn());
}

// A bonus layer standing in for the bonus games: it reports back as they do.
class FakeBonus : public CommonLayer {
public:
    static FakeBonus* create(GameScene* scene) {
        FakeBonus* b = createLayer<FakeBonus>();
        b->scene = scene;
        return b;
    }
    void close() {
        engine::RefPtr<FakeBonus> self = this; // alive until it has reported back
        removeFromParentAndCleanup(true);
        scene->endBonusGame(this);
    }
    GameScene* scene = nullptr;
};

TEST_F(Spin, ABonusTriggerHandsOverToTheMachinesBonusGameAndTheMachineComesBack) {
    std::vector<int> types;
    FakeBonus* opened = nullptr;
    BonusHandOver::setBonusGameFactory([&](GameScene* scene, int type, int machine) -> CommonLayer* {
        types.push_back(type * 100 + machine);
        opened = FakeBonus::create(scene);
        return opened;
    });
    ASSERT_TRUE(open(4));
    SlotResultFields s = lose();
    s.bonusCount = 1;
    s.bonusPoint = {0, 1, 2};
    s.totalScore = 100;
    s.winLines = {2};
    s.winImageCount = {3};
    s.winPoint = {{0, 1, 2}};
    service.queue(spinReply(after(75), s));
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    frame();
    const auto e = effects();
    EXPECT_NE(std::find(e.begin(), e.end(), "sounds/bonus.mp3"), e.end());
    play(1.0);
    EXPECT_FALSE(game->getDoubleButton()->isVisible() && game->getDoubleButton()->isEnable());
    // Until the game opens the spin button is no stop button, and a spin asked for is not sent.
    EXPECT_FALSE(game->getSpinButton()->isEnable());
    game->menuActionSpin(nullptr);
    frames(2, 0);
    EXPECT_EQ(service.spins().size(), 1u);
    EXPECT_FALSE(game->getSlotPanel()->isSpinning());
    play(1.9);
    EXPECT_TRUE(types.empty());
    play(0.2);
    ASSERT_EQ(types, std::vector<int>{(1 + 4 % 3) * 100 + 4});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(game->isMiniGameOpenNow());
    EXPECT_EQ(opened->getParent(), game->getParent());
    EXPECT_EQ(opened->getZOrder(), 10000);
    play(0.6);
    EXPECT_EQ(opened->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(game->getPosition(), engine::Vec2(-960, 0));
    EXPECT_FALSE(game->isVisible());
    game->startSpin(); // refused while the game is open
    frames(2, 0);
    EXPECT_EQ(service.spins().size(), 1u);

    audio().clear();
    opened->close();
    EXPECT_FALSE(game->isMiniGameOpenNow());
    EXPECT_EQ(audio().paths("playBackgroundMusic"), std::vector<std::string>{dataDir() + "bgm_4.mp3"});
    play(0.9);
    EXPECT_TRUE(game->isVisible());
    EXPECT_EQ(game->getPosition(), engine::Vec2(0, 0));
    EXPECT_TRUE(game->getSpinButton()->isEnable());
    BonusHandOver::setBonusGameFactory(nullptr);
}

TEST_F(Spin, AutoSpinGoesOnOnceAfterABonusGameAndOpensOneShopWhenTheCoinsRanShort) {
    FakeBonus* opened = nullptr;
    BonusHandOver::setBonusGameFactory([&](GameScene* scene, int, int) -> CommonLayer* {
        opened = FakeBonus::create(scene);
        return opened;
    });
    for (int coinsAfter : {1000, 10}) { // 25 lines at 1 on machine 4
        SCOPED_TRACE(coinsAfter);
        opened = nullptr;
        ASSERT_TRUE(open(4));
        SlotResultFields s = lose();
        s.bonusCount = 1;
        s.bonusPoint = {0, 1, 2};
        UserFields u = after(0);
        u.coins = coinsAfter;
        service.queue(spinReply(u, s));
        service.queue(spinReply(u, lose()));
        const size_t sent = service.spins().size();
        game->menuActionAutoSpin(nullptr);
        ASSERT_TRUE(untilReply());
        ASSERT_TRUE(untilSettled());
        play(3.1);
        ASSERT_TRUE(opened);
        opened->close();
        play(2.5);
        frames(3, 0);
        if (coinsAfter >= 25) {
            ASSERT_TRUE(untilReply());
            EXPECT_EQ(service.spins().size(), sent + 2);
            EXPECT_TRUE(all<ShopLayer>(game).empty());
        } else {
            EXPECT_EQ(service.spins().size(), sent + 1);
            EXPECT_FALSE(game->isAutoSpinOn());
            EXPECT_EQ(all<ShopLayer>(game).size(), 1u);
        }
        engine::Director::shared().reset();
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
    BonusHandOver::setBonusGameFactory(nullptr);
}

TEST_F(Spin, ABonusTriggerOnAMachineWithoutABonusGamePlaysOnAsASpinWithoutOne) {
    machine(4).bonusGameType = 0;
    ASSERT_TRUE(open(4));
    SlotResultFields s = lose();
    s.bonusCount = 1;
    s.bonusPoint = {0, 1, 2};
    service.queue(spinReply(after(-25), s));
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    play(4.0);
    EXPECT_FALSE(game->isMiniGameOpenNow());
    EXPECT_TRUE(game->getSpinButton()->isEnable());
    service.queue(spinReply(after(-25), lose()));
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(untilReply());
    EXPECT_EQ(service.spins().size(), 2u);
}

} // namespace
