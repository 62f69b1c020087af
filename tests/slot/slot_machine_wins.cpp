// The presentation of a settled spin: the cycle of winning lines and symbols, the scatter and bonus
// highlights, the celebrations and the order that picks one, the double-up offer, the experience bar,
// and the level-up and unlock popups.

#include "GameFixture.h"

#include "engine/ParticleSystem.h"
#include "engine/ProgressTimer.h"
#include "slot/BonusHandOver.h"
#include "slot/SlotSprite.h"

using namespace slottest;

namespace {

// Plays whole spins through a running game and inspects the nodes and sounds they leave behind. A
// test opens a machine, fills a SlotResultFields by hand, lets spinTo carry it to a settled spin,
// then moves the clock with play to reach a given moment of the presentation. The helpers read the
// scene back as plain lists of window positions, line numbers and panel titles, so an expectation
// compares values, not nodes. Window positions run row by row over five reels: 0 to 4 is the top
// row, 5 to 9 the middle, 10 to 14 the bottom.
class Wins : public GameTest {
protected:
    // Line 1 (the middle row) with five matching symbols.
    static SlotResultFields fiveOnLine1() {
        // Each group is one reel from top to bottom, so the 4 in the middle of all five groups
        // lands on positions 5 to 9.
        SlotResultFields s = outcome({{0, 4, 1}, {2, 4, 3}, {5, 4, 6}, {7, 4, 8}, {0, 4, 1}});
        // winLines, winImageCount and winPoint run in parallel: entry 0 of each describes the same
        // win. A test that changes one must keep the others the same length.
        s.winLines = {1};
        s.winImageCount = {5};
        s.winPoint = {{5, 6, 7, 8, 9}};
        s.totalScore = 125;
        return s;
    }
    // The result symbols shown at window positions whose highlight runs.
    std::vector<int> highlighted() const {
        std::vector<int> out;
        const auto& sprites = game->getSlotPanel()->getResultSprites();
        // Result sprites are not stored by window position, hence the mapping through
        // resultSpriteIndex. Positions come out ascending, whatever order the win lists them in.
        for (int d = 0; d < 15; ++d)
            if (sprites.at(size_t(SpinResult::resultSpriteIndex(d)))->isAnimation())
                out.push_back(d);
        return out;
    }
    // The box colour of the highlight on window position d.
    engine::Color3B boxColour(int d) const {
        SlotSprite* s = game->getSlotPanel()->getResultSprites().at(size_t(SpinResult::resultSpriteIndex(d)));
        // The box is recognised as the child that was given no tag; other children, such as the
        // fire trail, are found by theirs. A second untagged child added before it would be taken
        // for the box.
        for (auto& child : s->getChildren())
            if (child->getTag() == engine::kNodeTagInvalid)
                return child->getColor();
        // Reached when the symbol has no untagged child; the odd colour stands for "no box".
        return {1, 2, 3};
    }
    std::vector<int> visibleLines() const {
        std::vector<int> out;
        // Lines are numbered from 1, not 0, and the result is ascending. A blinking line counts as
        // visible just in the phase in which it is shown, so the moment of the call matters.
        for (int line = 1; line <= 30; ++line)
            if (game->getLineSprite(line)->isVisible())
                out.push_back(line);
        return out;
    }
    // Searches below the content node alone. Popups such as the jackpot's hang on the game itself
    // and have to be looked up there.
    bool panelWithTitle(const char* title) const {
        return oneWithFrame(game->contentNode.get(), title) != nullptr;
    }
};

// Walks through one full cycle of the presentation: all lines at 0 s, the single win at 2 s, all
// lines again at 4 s. The checks sit just past those moments, at 2.05 s and 4.05 s.
TEST_F(Wins, FiveOfAKindOnLine1ShowsTheWinHighlightsItsLineAndCelebrates) {
    ASSERT_TRUE(open(3));
    // Drops what opening the machine may have played, so that the effects read below belong to the
    // spin.
    audio().clear();
    // The argument of after is the net change of the coins: 125 won less the stake of 25 lines at
    // 1 gives 100.
    spinTo(after(100), fiveOnLine1());
    EXPECT_EQ(textOf(game->getWinLabel()), "125");
    // The five-of-a-kind panel, not the big win (125 < 3 x 25 x 1 would not be big anyway).
    EXPECT_TRUE(panelWithTitle("5ofAKind.png"));
    EXPECT_FALSE(panelWithTitle("bigwin_2.png"));
    const auto e = effects();
    EXPECT_NE(std::find(e.begin(), e.end(), "sounds/big_win.mp3"), e.end());
    EXPECT_EQ(std::find(e.begin(), e.end(), "sounds/win.mp3"), e.end());

    // Step 1, all lines: line 1 blinks above the reels, no symbol is highlighted.
    EXPECT_EQ(visibleLines(), std::vector<int>{1});
    EXPECT_EQ(game->getLineSprite(1)->getZOrder(), 3);
    EXPECT_TRUE(highlighted().empty());
    // An index of -1 means the all-lines step; 0 and up select a single entry of winLines.
    EXPECT_EQ(game->getWinIndex(), -1);
    play(0.6);
    EXPECT_TRUE(visibleLines().empty()); // blinking
    // Step 2, 2 s later, the single win: its five symbols in the line's colour, the line behind the reels.
    play(1.45);
    // 0.6 s and 1.45 s have been played, 2.05 s together, which is just past the 2 s step.
    EXPECT_EQ(game->getWinIndex(), 0);
    EXPECT_EQ(highlighted(), (std::vector<int>{5, 6, 7, 8, 9}));
    for (int d : {5, 6, 7, 8, 9})
        EXPECT_EQ(boxColour(d), SlotSprite::getLineColor(1));
    EXPECT_EQ(visibleLines(), std::vector<int>{1});
    EXPECT_EQ(game->getLineSprite(1)->getZOrder(), 1);
    // The panel has gone after 3 s; the cycle goes on: all lines again.
    play(2.0);
    EXPECT_FALSE(panelWithTitle("5ofAKind.png"));
    EXPECT_EQ(game->getWinIndex(), -1);
    EXPECT_TRUE(highlighted().empty());
    // The next spin ends the presentation.
    service.queue(spinReply(after(-25), lose()));
    game->menuActionSpin(nullptr);
    EXPECT_TRUE(visibleLines().empty());
    EXPECT_TRUE(highlighted().empty());
    // Takes in the reply queued above, so the test does not end with an exchange under way.
    ASSERT_TRUE(untilReply());
}

// A line always names five positions, but a win of three covers just the first three of them along
// the line.
TEST_F(Wins, OnlyTheFirstCountPositionsOfAWinAreHighlighted) {
    ASSERT_TRUE(open(3));
    SlotResultFields s = fiveOnLine1();
    s.winImageCount = {3};
    s.winLines = {11};
    s.winPoint = {{5, 11, 7, 13, 9}};
    spinTo(after(100), s);
    play(2.05);
    // The first three entries of winPoint are 5, 11 and 7; the helper sorts them by position. 13
    // and 9 lie on the line too but are past the count.
    EXPECT_EQ(highlighted(), (std::vector<int>{5, 7, 11}));
    EXPECT_EQ(boxColour(11), SlotSprite::getLineColor(11));
}

// Runs one spin per row of the table. The limit for a big win is 3 x 25 lines x bet 1 = 75, so 75
// and 74 test both sides of it, while 500 passes it and must still give way to five of a kind.
TEST_F(Wins, TheCelebrationFollowsItsOrder) {
    struct Case {
        const char* what;
        int totalScore;
        bool five, jackpot;
        const char* panel; // title picture, or null
        const char* sound;
    } cases[] = {
        {"exactly 3 x lines x bet is a big win", 75, false, false, "bigwin_2.png", "sounds/big_win.mp3"},
        {"one coin less plays the win sound", 74, false, false, nullptr, "sounds/win.mp3"},
        {"five of a kind before a big win", 500, true, false, "5ofAKind.png", "sounds/big_win.mp3"},
        {"nothing won", 0, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(open(3)); // 25 lines at 1
        audio().clear();
        SlotResultFields s = fiveOnLine1();
        s.totalScore = c.totalScore;
        // Four matches rule out the five-of-a-kind panel, which leaves the total to decide.
        s.winImageCount = {c.five ? 5 : 4};
        spinTo(after(c.totalScore - 25), s);
        // Both panels are checked in each row, so a row fails as well when the other panel appears
        // next to the expected one.
        EXPECT_EQ(panelWithTitle("bigwin_2.png"), c.panel && std::string(c.panel) == "bigwin_2.png");
        EXPECT_EQ(panelWithTitle("5ofAKind.png"), c.panel && std::string(c.panel) == "5ofAKind.png");
        const auto e = effects();
        // Counts instead of searching: the expected sound must play exactly once and the other two
        // not at all, which also catches two celebrations at once.
        for (const char* sound : {"sounds/big_win.mp3", "sounds/win.mp3", "sounds/jackpot_win.mp3"})
            EXPECT_EQ(std::count(e.begin(), e.end(), sound), c.sound && std::string(c.sound) == sound ? 1 : 0)
                << sound;
        // Each row opens the machine anew, so the scene of this one is torn down first.
        engine::Director::shared().reset();
        // Exchanges may outlast the scene; waiting for them keeps a late one out of the next row.
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

TEST_F(Wins, OnATwiceAsLargeWindowTheDustAndTrailsKeepTheirPixelSizeAndTheBigWinItsOwn) {
    engine::Director::shared().setFrameSize(1920, 1280); // screen rate and content scale 2
    ASSERT_TRUE(open(3));
    // Looks at direct children alone and tells the effects apart by z order: 20 is the dust of a
    // starting spin, 40 the big win. Gives null when there is none, which expectSized reports.
    auto particleAt = [&](engine::Node* parent, int z) -> engine::ParticleSystem* {
        for (auto& child : parent->getChildren())
            if (auto* p = dynamic_cast<engine::ParticleSystem*>(child.get()); p && child->getZOrder() == z)
                return p;
        return nullptr;
    };
    struct Case {
        const char* file;
        float sizeFactor, scale;
    };
    // Compares with a fresh system loaded from the same file, so the test holds no sizes of its
    // own and survives an edit of the plist. With factor 2 and scale 0.5, a size of 10 in the file
    // must read 20 on the node, drawn at 20 x 0.5 = 10 units.
    auto expectSized = [](engine::ParticleSystem* p, const Case& c) {
        ASSERT_TRUE(p) << c.file;
        engine::RefPtr<engine::ParticleSystem> asDrawn = engine::ParticleSystem::create(c.file);
        ASSERT_TRUE(asDrawn);
        EXPECT_FLOAT_EQ(p->getStartSize(), asDrawn->getStartSize() * c.sizeFactor) << c.file;
        EXPECT_FLOAT_EQ(p->getStartSizeVar(), asDrawn->getStartSizeVar() * c.sizeFactor) << c.file;
        EXPECT_FLOAT_EQ(p->getEndSize(), asDrawn->getEndSize() * c.sizeFactor) << c.file;
        EXPECT_FLOAT_EQ(p->getEndSizeVar(), asDrawn->getEndSizeVar() * c.sizeFactor) << c.file;
        EXPECT_FLOAT_EQ(p->getScale(), c.scale) << c.file;
    };
    SlotResultFields s = fiveOnLine1();
    s.winImageCount = {4};
    s.totalScore = 75; // a big win at 25 lines x 1
    service.queue(spinReply(after(50), s));
    game->menuActionSpin(nullptr);
    // The dust belongs to the start of the spin, so it is checked before the reply is taken in.
    expectSized(particleAt(game->contentNode.get(), 20), {"particle_dust.plist", 2, 0.5f});
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    frame();
    ASSERT_TRUE(panelWithTitle("bigwin_2.png"));
    // Factor 1 and scale 1: the celebration keeps the file's sizes and grows with the window.
    expectSized(particleAt(game->contentNode.get(), 40), {"particle_bigwin.plist", 1, 1});
    play(2.05); // the single win: its symbols burn
    SlotSprite* symbol =
        game->getSlotPanel()->getResultSprites().at(size_t(SpinResult::resultSpriteIndex(5)));
    ASSERT_TRUE(symbol->isAnimation());
    expectSized(
        dynamic_cast<engine::ParticleSystem*>(symbol->getChildByTag(SlotSprite::kTagFireTrailClockwise)),
        {"particle_fire.plist", 2, 0.5f});
    // The director is shared by all tests; 960 x 640 is the size at which the content scale is 1.
    engine::Director::shared().setFrameSize(960, 640);
}

// The result also qualifies for the other celebrations: five matches, and 50000 coins against a
// stake of 3000, where 9000 would make a big win. The jackpot must silence them all.
TEST_F(Wins, AJackpotShowsOnlyItsPopupAndNoDoubleUp) {
    // With a factory set, a double-up could be offered, so the hidden button below is down to the
    // jackpot.
    BonusHandOver::setDoubleGameFactory([](GameScene*) { return CommonLayer::create(); });
    ASSERT_TRUE(open(12));
    audio().clear();
    SlotResultFields s = outcome({{9, 9, 1}, {9, 9, 2}, {9, 9, 3}, {9, 9, 4}, {9, 9, 5}});
    s.winLines = {1};
    s.winImageCount = {5};
    s.winPoint = {{5, 6, 7, 8, 9}};
    s.totalScore = 50000;
    s.isGetJackpot = true;
    s.jackpotRewardCoin = 1234567;
    s.jackpotCoin = 100000;
    s.jackpotLastPrize = "1,234,567";
    s.jackpotLastWinDay = "just now";
    spinTo(after(50000 - 3000), s);
    const auto e = effects();
    EXPECT_EQ(std::count(e.begin(), e.end(), "sounds/jackpot_win.mp3"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "sounds/big_win.mp3"), 0);
    EXPECT_FALSE(panelWithTitle("5ofAKind.png"));
    // Searched from the game, since this popup is not part of the content node.
    auto* popup = oneWithFrame(game, "jp_popup.png");
    ASSERT_TRUE(popup);
    bool amount = false;
    for (auto* label : all<engine::LabelBMFont>(popup))
        amount = amount || label->getString() == "1,234,567";
    EXPECT_TRUE(amount);
    // Longer than the 0.6 s after which an offered button is seen fully grown in the double-up
    // test.
    play(1.0);
    EXPECT_FALSE(game->getDoubleButton()->isVisible());
    // The jackpot moved to the reply's value; the ticker will show the new last prize.
    EXPECT_EQ(machine(12).jackpotCoin, 100000);
    EXPECT_EQ(machine(12).jackpotLastPrize, "1,234,567");
    EXPECT_EQ(game->getJackpotLabel()->getString(), "100,000");
    // The factory is static and outlives the game, so it is cleared for the tests that follow.
    BonusHandOver::setDoubleGameFactory(nullptr);
}

// The result holds a winning line and three bonus symbols besides the scatters. Neither may show
// at any step, so the usual change between lines and single wins does not happen here.
TEST_F(Wins, ScattersAreHighlightedAloneInEveryStep) {
    ASSERT_TRUE(open(3));
    SlotResultFields s = fiveOnLine1();
    s.scatterPoint = {0, 12, 14};
    s.bonusPoint = {1, 2, 3};
    spinTo(after(100), s);
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(highlighted(), (std::vector<int>{0, 12, 14})) << step;
        EXPECT_EQ(boxColour(12), SlotSprite::getLineColor(0)) << step;
        EXPECT_TRUE(visibleLines().empty()) << step;
        play(2.0);
    }
}

TEST_F(Wins, BonusSymbolsAreHighlightedWhenThereAreNoScatters) {
    machine(3).bonusGameType = 0; // no game follows
    ASSERT_TRUE(open(3));
    SlotResultFields s = lose();
    // Two scatters do not claim the highlight, while three do in the test above. The bonus
    // positions 4, 9 and 14 are the three rows of the last reel.
    s.scatterPoint = {0, 1};
    s.bonusPoint = {4, 9, 14};
    spinTo(after(-25), s);
    EXPECT_EQ(highlighted(), (std::vector<int>{4, 9, 14}));
}

TEST_F(Wins, AWinOffersTheDoubleUpWhichHandsOverLikeABonusGame) {
    GameScene* asked = nullptr;
    CommonLayer* layer = nullptr;
    // The factory writes to locals of this test by reference, so it must be cleared before they go
    // out of scope.
    BonusHandOver::setDoubleGameFactory([&](GameScene* scene) -> CommonLayer* {
        asked = scene;
        layer = CommonLayer::create();
        return layer;
    });
    ASSERT_TRUE(open(3));
    SlotResultFields s = fiveOnLine1();
    s.winImageCount = {3};
    spinTo(after(100), s);
    KvButtonSprite* doubleButton = game->getDoubleButton();
    EXPECT_TRUE(doubleButton->isVisible());
    EXPECT_FALSE(doubleButton->isEnable()); // enabled once it has grown
    play(0.6);
    EXPECT_TRUE(doubleButton->isEnable());
    EXPECT_FLOAT_EQ(doubleButton->getScale(), 1);
    press(doubleButton);
    ASSERT_EQ(asked, game);
    EXPECT_TRUE(game->isMiniGameOpenNow());
    // The layer is a sibling of the game, not a child; otherwise hiding the game would hide the
    // double-up with it.
    EXPECT_EQ(layer->getParent(), game->getParent());
    // The press uses up the offer, so a second press cannot open another layer.
    EXPECT_FALSE(doubleButton->isEnable());
    play(0.6);
    EXPECT_FALSE(game->isVisible());
    layer->removeFromParent();
    game->endBonusGame(layer);
    play(0.9);
    EXPECT_TRUE(game->isVisible());
    EXPECT_FALSE(game->isMiniGameOpenNow());
    BonusHandOver::setDoubleGameFactory(nullptr);
}

// Covers two fingers at work: the button goes down while the offer stands and comes up after the
// next spin has begun. Opening the double-up at that point would run it alongside the spin and the
// bonus game it wins.
TEST_F(Wins, TheDoubleUpOfferEndsWhenTheNextSpinStartsEvenUnderAFingerAlreadyOnIt) {
    int doubles = 0, bonuses = 0;
    BonusHandOver::setDoubleGameFactory([&](GameScene*) -> CommonLayer* {
        ++doubles;
        return CommonLayer::create();
    });
    BonusHandOver::setBonusGameFactory([&](GameScene*, int, int) -> CommonLayer* {
        ++bonuses;
        return CommonLayer::create();
    });
    ASSERT_TRUE(open(3));
    SlotResultFields s = fiveOnLine1();
    s.winImageCount = {3};
    spinTo(after(100), s);
    play(0.6);
    KvButtonSprite* doubleButton = game->getDoubleButton();
    ASSERT_TRUE(doubleButton->isEnable());
    // One finger rests on the double button while another starts a spin that wins a bonus game.
    SlotResultFields bonus = lose();
    bonus.bonusCount = 1;
    bonus.bonusPoint = {0, 1, 2};
    // Queued before the touches, because the tap itself sends the request.
    service.queue(spinReply(after(-25), bonus));
    const engine::Vec2 held = doubleButton->convertToWorldSpaceAR({0, 0});
    const engine::Vec2 spin = game->getSpinButton()->convertToWorldSpaceAR({0, 0});
    // The last argument is the finger: 0 holds the double button throughout, 1 taps spin.
    touchDown(held.x, held.y, 0);
    frame();
    tap(spin.x, spin.y, 1);
    frame();
    ASSERT_TRUE(game->getSlotPanel()->isSpinning());
    // The finger lifts at the spot where it went down, which would count as a press if the button
    // were still enabled.
    touchUp(held.x, held.y, 0);
    frames(2);
    EXPECT_EQ(doubles, 0);
    EXPECT_FALSE(game->isMiniGameOpenNow());
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    // Leaves time for the bonus symbols to be shown before their game opens.
    play(3.2);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(bonuses, 1); // the new spin's game, alone
    BonusHandOver::setDoubleGameFactory(nullptr);
    BonusHandOver::setBonusGameFactory(nullptr);
}

TEST_F(Wins, NoDoubleUpDuringFreeSpinsOrBeforeABonusGame) {
    BonusHandOver::setDoubleGameFactory([](GameScene*) { return CommonLayer::create(); });
    BonusHandOver::setBonusGameFactory([](GameScene*, int, int) { return CommonLayer::create(); });
    ASSERT_TRUE(open(3));
    SlotResultFields s = fiveOnLine1();
    s.winImageCount = {3};
    s.bonusCount = 1;
    s.bonusPoint = {0, 1, 2};
    spinTo(after(100), s);
    // By now an offered button would be grown and enabled, so finding it hidden means no offer was
    // made.
    play(0.6);
    EXPECT_FALSE(game->getDoubleButton()->isEnable());
    EXPECT_FALSE(game->getDoubleButton()->isVisible());
    BonusHandOver::setDoubleGameFactory(nullptr);
    BonusHandOver::setBonusGameFactory(nullptr);
}

TEST_F(Wins, ALineChangeEndsThePresentationAndShowsTheSelectedLines) {
    ASSERT_TRUE(open(3));
    spinTo(after(100), fiveOnLine1());
    play(2.05);
    ASSERT_FALSE(highlighted().empty());
    game->menuActionLineMinus(nullptr);
    EXPECT_TRUE(highlighted().empty());
    // One line fewer than the 25 played. The selected lines take the place of the winning line's
    // blinking.
    EXPECT_EQ(visibleLines().size(), 24u);
    // Two steps of 2 s, enough for a cycle still running to show the single win again.
    play(4.0); // the cycle does not come back
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(visibleLines().size(), 24u);
}

// Follows a level-up from the reply to the popups it leaves. They are stacked on the game in the
// order in which they are to be read, and each later spin removes just the front one.
TEST_F(Wins, ExperienceFillsItsBarAndALevelUpShowsItsPopupThenTheUnlock) {
    ASSERT_TRUE(open(3));
    engine::Node* content = game->contentNode.get();
    UserFields u = after(-25);
    u.level = 11;
    u.exp = 230;
    u.minExp = 200;
    u.maxExp = 300;
    u.levelUpBonus = 5000;
    SlotResultFields s = lose();
    s.levelUp = true;
    audio().clear();
    spinTo(u, s);
    const auto e = effects();
    EXPECT_EQ(std::count(e.begin(), e.end(), "sounds/levelup.mp3"), 1);
    play(0.6);
    auto* exp = dynamic_cast<engine::ProgressTimer*>(content->getChildByTag(GameScene::kTagExpBar));
    ASSERT_TRUE(exp);
    // The bar shows the progress within the level: (230 - 200) / (300 - 200) = 30 percent.
    EXPECT_NEAR(exp->getPercentage(), 30, 0.01);
    auto* level = dynamic_cast<KvNumberSprite*>(content->getChildByTag(GameScene::kTagLevelNumber));
    EXPECT_EQ(level->getString(), "11");

    // Two popups: the level-up first, then the unlock of machine 11 (it opens at level 11).
    std::vector<engine::Node*> popups;
    for (auto& child : game->getChildren())
        if (child->getTag() == GameScene::kTagPopup)
            popups.push_back(child.get());
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_TRUE(oneWithFrame(popups[0], "levelup_bg.png"));
    EXPECT_TRUE(oneWithFrame(popups[1], "unlock_bg.png"));
    std::vector<std::string> numbers;
    // The prefix names the digit pictures and the string is what they spell, so joining them
    // checks both the style and the value.
    for (KvNumberSprite* n : all<KvNumberSprite>(popups[0]))
        numbers.push_back(n->getPrefix() + n->getString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"levelup_level_11", "levelup_reward_5,000"}));
    KvButtonSprite* play11 = nullptr;
    // Machine 11 has index 10, as tags count from 0.
    for (KvButtonSprite* b : all<KvButtonSprite>(popups[1]))
        if (b->getTag() == 10)
            play11 = b;
    ASSERT_TRUE(play11); // tagged with the machine's index
    EXPECT_EQ(popups[0]->getZOrder(), 100);
    // The machine's picture on the unlock popup ends above its two buttons.
    engine::Node* unlockPanel = play11->getParent();
    engine::Node* picture = nullptr;
    for (auto& child : unlockPanel->getChildren())
        if (!dynamic_cast<KvButtonSprite*>(child.get()))
            picture = child.get();
    ASSERT_TRUE(picture);
    for (KvButtonSprite* b : all<KvButtonSprite>(unlockPanel))
        EXPECT_FALSE(picture->boundingBox().intersectsRect(b->boundingBox())) << b->getTag();

    // The next spin closes the level-up popup, the one after it the unlock popup.
    engine::RefPtr<engine::Node> first = popups[0], second = popups[1];
    service.queue(spinReply(after(-25), lose()));
    game->menuActionSpin(nullptr);
    play(1.1);
    // The RefPtr keeps the popup alive after its removal, so its missing parent can still be read.
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), game);
    // The spin has to be over before the next one can be started.
    ASSERT_TRUE(untilReply());
    ASSERT_TRUE(untilSettled());
    service.queue(spinReply(after(-25), lose()));
    game->menuActionSpin(nullptr);
    play(1.1);
    EXPECT_EQ(second->getParent(), nullptr);
    ASSERT_TRUE(untilReply());
}

// Machines 9 and 11 both open at level 11. One play button is expected, tagged 8, the index of
// machine 9.
TEST_F(Wins, OnlyTheFirstMachineOpeningAtTheNewLevelIsAnnounced) {
    machine(9).themeOpenLevel = 11;
    machine(11).themeOpenLevel = 11;
    ASSERT_TRUE(open(3));
    UserFields u = after(-25);
    u.level = 11;
    SlotResultFields s = lose();
    s.levelUp = true;
    spinTo(u, s);
    std::vector<int> tags;
    for (auto& child : game->getChildren())
        if (child->getTag() == GameScene::kTagPopup)
            for (KvButtonSprite* b : all<KvButtonSprite>(child.get()))
                if (oneWithFrame(b, "btn_unlock_play.png") == b)
                    tags.push_back(b->getTag());
    EXPECT_EQ(tags, std::vector<int>{8});
}

TEST_F(Wins, AnEmptyExperienceRangeShowsAnEmptyBar) {
    ASSERT_TRUE(open(3));
    UserFields u = after(-25);
    // The range is 500 - 500 = 0 wide, so a plain division for the percentage has no valid result;
    // the bar must read 0.
    u.minExp = u.maxExp = 500;
    spinTo(u, lose());
    play(0.6);
    auto* exp = dynamic_cast<engine::ProgressTimer*>(game->contentNode->getChildByTag(GameScene::kTagExpBar));
    EXPECT_FLOAT_EQ(exp->getPercentage(), 0);
}

} // namespace
