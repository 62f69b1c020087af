// The machine against the reference service: outcomes staged with its controls are shown as the
// service computed them, the level's limits are the service's, and the coins the machine shows in the
// end are the service's balance.

#include "ReferenceFixture.h"

#include "core/SettingsKeys.h"
#include "slot/BetRules.h"
#include "slot/BonusHandOver.h"
#include "slot/SlotSprite.h"

using namespace slottest;

namespace {

using Reference = ReferenceTest;

// Symbol numbers, reel by reel, top row first: `middle` across the middle row, and top and bottom
// rows of different ordinary symbols so that no other line pays.
std::array<int, 15> middleRow(std::array<int, 5> middle) {
    const int top[5] = {1, 2, 3, 4, 6}, bottom[5] = {6, 7, 8, 9, 1};
    std::array<int, 15> s{};
    for (int reel = 0; reel < 5; ++reel) {
        s[size_t(3 * reel)] = top[reel];
        s[size_t(3 * reel + 1)] = middle[size_t(reel)];
        s[size_t(3 * reel + 2)] = bottom[reel];
    }
    return s;
}

std::vector<int> highlightedPositions(GameScene* game) {
    std::vector<int> out;
    const auto& sprites = game->getSlotPanel()->getResultSprites();
    for (int d = 0; d < 15; ++d)
        if (sprites.at(size_t(SpinResult::resultSpriteIndex(d)))->isAnimation())
            out.push_back(d);
    return out;
}

TEST_F(Reference, FiveOfAKindOnLine1ShowsTheServicesWinAndItsLine) {
    ASSERT_TRUE(open(1)); // level 1: 10 lines at 1
    const UserFields before = serviceAccount();
    nextSpin(1, middleRow({5, 5, 5, 5, 5}));
    audio().clear();
    spin();
    const SlotResultPacket* r = game->getSlotResult();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->winLines, std::vector<int>{1});
    ASSERT_EQ(r->winImageCount, std::vector<int>{5});
    EXPECT_EQ(r->totalScore, 290); // symbol 5's five of a kind, at 1 coin a line
    EXPECT_EQ(game->getWinLabel()->getString(), "290");
    EXPECT_TRUE(oneWithFrame(game->contentNode.get(), "5ofAKind.png"));
    const auto e = effects();
    EXPECT_NE(std::find(e.begin(), e.end(), "sounds/big_win.mp3"), e.end());
    // The reels show the staged window.
    const auto drawn = windowOf(drawnSymbols(1), {495, 345, 195}, {150, 315, 480, 645, 810});
    EXPECT_EQ(drawn, (std::vector<std::vector<int>>{{1, 2, 3, 4, 6}, {5, 5, 5, 5, 5}, {6, 7, 8, 9, 1}}));
    play(2.05);
    EXPECT_EQ(highlightedPositions(game), (std::vector<int>{5, 6, 7, 8, 9}));
    play(1.0);
    const UserFields after = serviceAccount();
    EXPECT_EQ(after.coins, before.coins - 10 + 290);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(after.coins));
}

TEST_F(Reference, FourTopSymbolsAreABigWin) {
    ASSERT_TRUE(open(1));
    nextSpin(1, middleRow({10, 10, 10, 10, 2}));
    audio().clear();
    spin();
    ASSERT_TRUE(game->getSlotResult());
    EXPECT_GE(game->getSlotResult()->totalScore, 3 * 10 * 1);
    EXPECT_TRUE(oneWithFrame(game->contentNode.get(), "bigwin_2.png"));
    EXPECT_FALSE(oneWithFrame(game->contentNode.get(), "5ofAKind.png"));
    play(3.0);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(serviceAccount().coins));
}

TEST_F(Reference, FiveJackpotSymbolsWinTheSphinxPot) {
    set("level", 9);
    ASSERT_TRUE(open(7));
    ASSERT_EQ(game->getBet(), 500);
    const long long pot = StaticVars::themeForMachine(7)->jackpotCoin;
    ASSERT_GT(pot, 0);
    nextSpin(7, middleRow({10, 10, 10, 10, 10}));
    audio().clear();
    spin();
    const SlotResultPacket* r = game->getSlotResult();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isGetJackpot);
    EXPECT_GE(r->jackpotRewardCoin, pot);
    EXPECT_TRUE(oneWithFrame(game, "jp_popup.png"));
    const auto e = effects();
    EXPECT_EQ(std::count(e.begin(), e.end(), "sounds/jackpot_win.mp3"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "sounds/big_win.mp3"), 0);
    bool amount = false;
    for (auto* label : all<engine::LabelBMFont>(game))
        amount = amount || label->getString() == toScoreString(r->jackpotRewardCoin);
    EXPECT_TRUE(amount);
    // The pot starts again, and the ticker's next pass shows the prize.
    EXPECT_LT(StaticVars::themeForMachine(7)->jackpotCoin, r->jackpotRewardCoin);
    EXPECT_EQ(StaticVars::themeForMachine(7)->jackpotLastPrize, r->jackpotLastPrize);
    play(3.0);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(serviceAccount().coins));
}

TEST_F(Reference, ALevelUpShowsItsPopupAndThenTheMachineItUnlocks) {
    set("exp", 899); // level 2, one coin of experience below level 3
    ASSERT_TRUE(open(1));
    EXPECT_EQ(game->getLines(), 15);
    spin();
    EXPECT_EQ(StaticVars::s_userPacket->level, 3);
    std::vector<engine::Node*> popups;
    for (auto& child : game->getChildren())
        if (child->getTag() == GameScene::kTagPopup)
            popups.push_back(child.get());
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_TRUE(oneWithFrame(popups[0], "levelup_bg.png"));
    EXPECT_TRUE(oneWithFrame(popups[1], "unlock_bg.png"));
    // Machine 4 opens at level 3: its play button carries its index.
    KvButtonSprite* playButton = nullptr;
    for (KvButtonSprite* b : all<KvButtonSprite>(popups[1]))
        if (oneWithFrame(b, "btn_unlock_play.png") == b)
            playButton = b;
    ASSERT_TRUE(playButton);
    EXPECT_EQ(playButton->getTag(), 3);
    // Its reward is the service's level-up bonus.
    std::vector<std::string> reward;
    for (KvNumberSprite* n : all<KvNumberSprite>(popups[0]))
        if (n->getPrefix() == "levelup_reward_")
            reward.push_back(n->getString());
    EXPECT_EQ(reward, std::vector<std::string>{toScoreString(serviceAccount().levelUpBonus)});

    // Play: through the lobby, its gallery moved to the machine, into machine 4 (downloaded first).
    playButton->forceAction();
    frame();
    auto running = [] {
        engine::Scene* scene = engine::Director::shared().getRunningScene();
        return scene && !scene->getChildren().empty() ? scene->getChildren().front().get() : nullptr;
    };
    ASSERT_TRUE(until([&] {
        auto* next = dynamic_cast<GameScene*>(running());
        return next && next->getThemeId() == 4;
    })) << (running() ? running()->className() : "none");
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kTheme), 4); // opened by the lobby
}

TEST_F(Reference, TheLobbyButtonGoesBackToTheLobby) {
    ASSERT_TRUE(open(2));
    KvButtonSprite* lobby =
        dynamic_cast<KvButtonSprite*>(oneWithFrame(game->contentNode.get(), "btn_lobby.png"));
    ASSERT_TRUE(lobby);
    const engine::Vec2 at = lobby->convertToWorldSpaceAR({0, 0});
    tap(at.x, at.y);
    frames(3);
    engine::Scene* scene = engine::Director::shared().getRunningScene();
    ASSERT_TRUE(scene && !scene->getChildren().empty());
    EXPECT_STREQ(scene->getChildren().front()->className(), "MainScene");
    game = nullptr;
}

TEST_F(Reference, TheLobbyButtonTappedBeforeTheSpinsReplyLeavesOnceItIsInWithTheAccountAfterIt) {
    ASSERT_TRUE(open(1));
    KvButtonSprite* lobby =
        dynamic_cast<KvButtonSprite*>(oneWithFrame(game->contentNode.get(), "btn_lobby.png"));
    ASSERT_TRUE(lobby);
    const engine::Vec2 at = lobby->convertToWorldSpaceAR({0, 0});
    auto running = [] { return engine::Director::shared().getRunningScene()->getChildren().front().get(); };
    std::string error;
    ASSERT_TRUE(admin().delay("/play/playResult", 300, &error)) << error;
    game->menuActionSpin(nullptr);
    tap(at.x, at.y);
    frames(3);
    ASSERT_EQ(running(), game); // the spin is on its way
    ASSERT_TRUE(admin().delay("/play/playResult", 0, &error)) << error;
    // No second tap: the machine leaves once the reply has been taken in.
    ASSERT_TRUE(until([&] { return std::string(running()->className()) == "MainScene"; }));
    game = nullptr;
    const int coins = serviceAccount().coins;
    EXPECT_EQ(StaticVars::s_userPacket->coins, coins);
    bool shown = false;
    for (KvNumberSprite* n : all<KvNumberSprite>(running()))
        shown = shown || n->getString() == toScoreString(coins);
    EXPECT_TRUE(shown);
}

TEST_F(Reference, TheLobbyButtonTappedBeforeAReplyThatWinsABonusGameKeepsThePlayerForTheGame) {
    ASSERT_TRUE(open(1));
    engine::RefPtr<GameScene> keep = game; // alive even if it were left
    auto running = [] { return engine::Director::shared().getRunningScene()->getChildren().front().get(); };
    int opened = 0;
    BonusHandOver::setBonusGameFactory([&](GameScene*, int, int) -> CommonLayer* {
        ++opened;
        return nullptr; // the machine plays on without it; what counts is that it was opened
    });
    std::array<int, 15> grid = middleRow({13, 13, 13, 4, 5}); // bonus symbols on line 1
    nextSpin(1, grid);
    std::string error;
    ASSERT_TRUE(admin().delay("/play/playResult", 300, &error)) << error;
    game->menuActionSpin(nullptr);
    frames(3);
    game->menuActionLobby(nullptr);
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(admin().delay("/play/playResult", 0, &error)) << error;
    frames(2);
    ASSERT_EQ(running(), game) << "the machine was left";
    ASSERT_TRUE(untilSettled());
    play(3.2);
    EXPECT_EQ(running(), game);
    EXPECT_EQ(opened, 1);
    BonusHandOver::setBonusGameFactory(nullptr);
}

// The play button of the unlock popup a level-up opened on the machine.
KvButtonSprite* unlockPlayButton(GameScene* game) {
    for (auto& child : game->getChildren())
        if (child->getTag() == GameScene::kTagPopup)
            for (KvButtonSprite* b : all<KvButtonSprite>(child.get()))
                if (oneWithFrame(b, "btn_unlock_play.png") == b)
                    return b;
    return nullptr;
}

TEST_F(Reference, LeavingWhileTheReelsStopOnAWonBonusGameKeepsThePlayerForTheGame) {
    // The lobby button while the reels stop; the play button of the unlock popup the same spin opened,
    // while they stop and in the moment between their settling and the game opening.
    for (const char* how : {"lobby", "play while stopping", "play once settled"}) {
        SCOPED_TRACE(how);
        const bool lobbyButton = how == std::string("lobby");
        set("exp", lobbyButton ? 0 : 899); // one coin of experience below level 3, which opens machine 4
        ASSERT_TRUE(open(1));
        engine::RefPtr<GameScene> keep = game;
        auto running = [] {
            return engine::Director::shared().getRunningScene()->getChildren().front().get();
        };
        int opened = 0;
        BonusHandOver::setBonusGameFactory([&](GameScene*, int, int) -> CommonLayer* {
            ++opened;
            return nullptr; // the machine plays on without it; what counts is that it was opened
        });
        nextSpin(1, middleRow({13, 13, 13, 4, 5})); // bonus symbols on line 1
        game->menuActionSpin(nullptr);
        ASSERT_TRUE(untilReply());
        ASSERT_TRUE(game->getSlotPanel()->isSpinning());
        KvButtonSprite* button =
            lobbyButton
                ? dynamic_cast<KvButtonSprite*>(oneWithFrame(game->contentNode.get(), "btn_lobby.png"))
                : unlockPlayButton(game);
        ASSERT_TRUE(button);
        if (!lobbyButton)
            play(0.9); // the popups have popped in
        if (how == std::string("play once settled")) {
            ASSERT_TRUE(untilSettled());
            play(1.0);
        } else {
            ASSERT_TRUE(game->getSlotPanel()->isSpinning());
        }
        const engine::Vec2 at = button->convertToWorldSpaceAR({0, 0});
        tap(at.x, at.y);
        frames(3);
        const bool stayed = running() == game;
        EXPECT_TRUE(stayed) << "the machine was left";
        if (stayed) {
            ASSERT_TRUE(untilSettled());
            play(3.2);
            EXPECT_EQ(running(), game);
            EXPECT_EQ(opened, 1);
        }
        BonusHandOver::setBonusGameFactory(nullptr);
        engine::Director::shared().reset();
        game = nullptr;
    }
}

TEST_F(Reference, AnUnlocksPlayTappedBeforeAnAutoSpinsReplyLeavesOnceItIsInWithTheAccountAfterIt) {
    set("exp", 899);
    ASSERT_TRUE(open(1));
    engine::RefPtr<GameScene> keep = game;
    auto running = [] { return engine::Director::shared().getRunningScene()->getChildren().front().get(); };
    game->menuActionAutoSpin(nullptr); // levels up; the popups stay open over the spins that follow
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    KvButtonSprite* playButton = unlockPlayButton(game);
    ASSERT_TRUE(playButton);
    std::string error;
    ASSERT_TRUE(admin().delay("/play/playResult", 300, &error)) << error;
    play(2.6); // the next spin has started and closed the level-up popup
    ASSERT_TRUE(game->getSlotPanel()->isSpinning());
    ASSERT_FALSE(game->getSlotPanel()->isResultReady());
    const engine::Vec2 at = playButton->convertToWorldSpaceAR({0, 0});
    tap(at.x, at.y);
    frames(3);
    ASSERT_EQ(running(), game); // the spin is on its way
    ASSERT_TRUE(admin().delay("/play/playResult", 0, &error)) << error;
    // No second tap: through the lobby into machine 4 once the reply has been taken in.
    ASSERT_TRUE(until([&] {
        auto* next = dynamic_cast<GameScene*>(running());
        return next && next->getThemeId() == 4;
    }));
    game = nullptr;
    EXPECT_EQ(StaticVars::s_userPacket->coins, serviceAccount().coins);
}

TEST_F(Reference, TheLevelsLimitsAreTheServicesAndBetMaxFitsTheCoins) {
    struct Case {
        int level;
        int maxLines;
        std::vector<int> bets;
    } cases[] = {
        {1, 10, {1, 2, 5, 10}},
        {3, 20, {1, 2, 5, 10, 20}},
        {5, 30, {1, 2, 5, 10, 20, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        set("level", c.level);
        ASSERT_TRUE(open(1));
        EXPECT_EQ(game->getMaxLines(), c.maxLines);
        EXPECT_EQ(game->getBetTable(), c.bets);
    }
    // With 45 coins on 30 lines the largest bet that fits is 1; the service takes the spin.
    set("coins", 45);
    ASSERT_TRUE(open(1));
    game->menuActionBetMax(nullptr);
    EXPECT_EQ(game->getBet(), 1);
    EXPECT_EQ(game->getLines(), 30);
    ASSERT_TRUE(untilReply());
    ASSERT_FALSE(hasConnectionError());
    ASSERT_TRUE(untilSettled());
    play(2.0);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(serviceAccount().coins));
}

TEST_F(Reference, TheLastBetIsTheNextVisitsBet) {
    ASSERT_TRUE(open(1));
    game->menuActionBetPlus(nullptr);
    game->menuActionBetPlus(nullptr); // 5
    nextSpin(1, middleRow({1, 2, 3, 4, 5}));
    spin();
    ASSERT_TRUE(open(2));
    EXPECT_EQ(game->getBet(), 1);
    ASSERT_TRUE(open(1));
    EXPECT_EQ(game->getBet(), 5);
}

TEST_F(Reference, AutoSpinPlaysOnUntilSwitchedOffAndTheCoinsEndAtTheServicesBalance) {
    ASSERT_TRUE(open(2));
    game->menuActionAutoSpin(nullptr);
    int spins = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(untilReply());
        ASSERT_FALSE(hasConnectionError());
        ASSERT_TRUE(untilSettled());
        ++spins;
        if (i == 4)
            game->menuActionAutoSpin(nullptr);
        // The next spin follows 1.5 or 2 s later (or a free spin, or a bonus game).
        play(2.1);
    }
    ASSERT_FALSE(game->isAutoSpinOn());
    // Whatever the last spins started, wait for the machine to come to rest: a spin in the air waits
    // for its reply in real time, then the reels stop on the clock.
    for (int i = 0; i < 60 && (game->getSlotPanel()->isSpinning() || game->isFreeSpinOn()); ++i) {
        until([&] {
            return game->getSlotPanel()->isResultReady() || !game->getSlotPanel()->isSpinning() ||
                   hasConnectionError();
        });
        play(3.0);
    }
    play(3.0);
    EXPECT_GE(spins, 5);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(serviceAccount().coins));
}

TEST_F(Reference, ThreeScattersStartAFreeSeriesThatEndsWithItsSummary) {
    set("level", 13); // machine 9, a scatter machine, opens at level 13
    ASSERT_TRUE(open(9));
    const int coinsBefore = serviceAccount().coins;
    std::array<int, 15> grid = middleRow({1, 2, 3, 4, 5});
    grid[0] = 11, grid[4] = 11, grid[8] = 11; // scatters on reels 1 to 3
    nextSpin(9, grid);
    spin();
    ASSERT_GE(game->getSlotResult()->scatterPoint.size(), 3u);
    EXPECT_TRUE(game->isFreeSpinOn());
    const int awarded = BetRules::freeSpinsEntry(*StaticVars::s_userPacket, 9);
    ASSERT_GE(awarded, 1);
    const int costOfTheFirst = coinsBefore - serviceAccount().coins + game->getSlotResult()->totalScore;
    EXPECT_EQ(costOfTheFirst, 30);
    // The series plays itself; each free spin costs nothing.
    int played = 0;
    while (game->isFreeSpinOn() && played < 60) {
        play(2.1);
        if (game->getSlotPanel()->isSpinning()) {
            ASSERT_TRUE(untilReply());
            ASSERT_FALSE(hasConnectionError());
            ASSERT_TRUE(untilSettled());
            ++played;
        }
    }
    EXPECT_FALSE(game->isFreeSpinOn());
    EXPECT_GE(played, awarded);
    auto popups = all<ModalLayer>(game);
    ASSERT_FALSE(popups.empty());
    std::vector<std::string> summary;
    for (KvNumberSprite* n : all<KvNumberSprite>(popups.back()))
        summary.push_back(n->getPrefix());
    EXPECT_EQ(summary, (std::vector<std::string>{"freespin_popup_o_", "freespin_popup_y_"}));
    EXPECT_EQ(all<KvNumberSprite>(popups.back())[0]->getString(), std::to_string(played));
    play(3.0);
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(serviceAccount().coins));
}

TEST_F(Reference, AFailedSpinOpensTheConnectionErrorAndChangesNothing) {
    ASSERT_TRUE(open(1));
    const UserFields before = serviceAccount();
    std::string error;
    ASSERT_TRUE(admin().fail("/play/playResult", 1, 500, &error)) << error;
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(until([&] { return hasConnectionError(); }));
    play(3.0);
    EXPECT_TRUE(game->getSlotPanel()->isSpinning());
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(before.coins));
    EXPECT_EQ(serviceAccount().coins, before.coins);
}

TEST_F(Reference, ASpinSlowerThanItsLimitIsAFailedSpin) {
    // The game waits 15 s. Lowered to 1 s against a service that answers after 2 s, the spin can only
    // fail through the limit: without it the reply would come and the reels would stop on it.
    ASSERT_EQ(GameScene::spinTimeoutSeconds, 15);
    struct Restore {
        ~Restore() { GameScene::spinTimeoutSeconds = GameScene::kSpinTimeoutSeconds; }
    } restore;
    GameScene::spinTimeoutSeconds = 1;
    ASSERT_TRUE(open(1));
    const UserFields before = serviceAccount();
    std::string error;
    ASSERT_TRUE(admin().delay("/play/playResult", 2000, &error)) << error;
    game->menuActionSpin(nullptr);
    ASSERT_TRUE(until([&] { return hasConnectionError() || game->getSlotPanel()->isResultReady(); }));
    EXPECT_TRUE(hasConnectionError());
    EXPECT_FALSE(game->getSlotPanel()->isResultReady());
    EXPECT_TRUE(game->getSlotPanel()->isSpinning());
    EXPECT_EQ(game->getCoinLabel()->getString(), toScoreString(before.coins));
    ASSERT_TRUE(admin().delay("/play/playResult", 0, &error)) << error;
}

} // namespace

