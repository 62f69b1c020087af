// The machine screen as it opens: its layout, the level's bet and line limits, the controls, the sale
// countdown, the data sync, and what it does with the stage.

#include "GameFixture.h"

#include "core/SettingsKeys.h"
#include "engine/ProgressTimer.h"
#include "engine/SpriteFrameCache.h"
#include "overlays/ShopLayer.h"

using namespace slottest;

namespace {

using Layout = GameTest;

// Machine 3 is of the plain type the session gives to each machine but 7 and 12, so this opens the
// screen with line and bet controls and without the jackpot parts. Positions are read in the
// content node's own coordinates, and a change to the layout has to be matched in the numbers
// here.
TEST_F(Layout, AnOrdinaryMachineHasItsReelsLinesBarsAndControlsInPlace) {
    ASSERT_TRUE(open(3));
    engine::Node* content = game->contentNode.get();

    // The pay-line overlays: 30, hidden, centred over the reels.
    for (int line = 1; line <= 30; ++line) {
        engine::Sprite* overlay = game->getLineSprite(line);
        ASSERT_TRUE(overlay) << line;
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_EQ(overlay->getZOrder(), 3);
        EXPECT_EQ(overlay->getPosition(), engine::Vec2(480, 320));
    }
    // The reels sit at the centre of their window, which shows the rows between y 120 and 570.
    SlotPanel* panel = game->getSlotPanel();
    ASSERT_TRUE(panel);
    // The panel's own position is relative to its parent, so its origin is taken to world space
    // and back into the content node. The expected y is the middle of the visible rows: (120 +
    // 570) / 2 = 345.
    const engine::Vec2 centre = content->convertToNodeSpace(panel->convertToWorldSpaceAR({0, 0}));
    EXPECT_NEAR(centre.x, 480, 0.01);
    EXPECT_NEAR(centre.y, 345, 0.01);

    // One row per control: the sprite frame it shows, its centre in the content node and its
    // z-order. The double button is listed although it starts hidden, because the search by frame
    // ignores visibility.
    struct Placed {
        const char* frame;
        float x, y;
        int z;
    } placed[] = {
        {"moneybar_s.png", 261, 610, 5},   {"level_star.png", 440, 610, 6},
        {"gem_bar.png", 724.5f, 610, 5},   {"btn_gem_plus.png", 788, 610, 10},
        {"btn_buy.png", 368, 610, 10},     {"btn_payouts.png", 894.5f, 610, 10},
        {"btn_lobby.png", 63.5f, 610, 10}, {"btn_betmax.png", 464, 30, 10},
        {"btn_autospin.png", 682, 30, 10}, {"btn_double_0.png", 873, 160, 6},
        {"bar_line.png", 94, 83, 15},      {"bar_bet.png", 270, 83, 15},
        {"bar_total.png", 464, 83, 15},    {"bar_win.png", 682, 83, 15},
    };
    for (const Placed& p : placed) {
        // oneWithFrame returns null for two matches as well as for none, so a control added twice
        // fails here just like a missing one.
        engine::Sprite* s = oneWithFrame(content, p.frame);
        ASSERT_TRUE(s) << p.frame;
        EXPECT_EQ(s->getPosition(), engine::Vec2(p.x, p.y)) << p.frame;
        EXPECT_EQ(s->getZOrder(), p.z) << p.frame;
    }
    // Lines and bet each have their own minus and plus, so these frames occur twice and are
    // counted instead of looked up with oneWithFrame.
    EXPECT_EQ(withFrame(content, "btn_minus.png").size(), 2u);
    EXPECT_EQ(withFrame(content, "btn_plus.png").size(), 2u);
    EXPECT_EQ(game->getSpinButton()->getPosition(), engine::Vec2(873, 55));
    EXPECT_FALSE(game->getDoubleButton()->isVisible());
    EXPECT_FALSE(game->getDoubleButton()->isEnable());
    EXPECT_EQ(game->getDoubleButton()->getScale(), 0);
    EXPECT_TRUE(withFrame(content, "jackpot_progressive.png").empty());
    EXPECT_EQ(game->getJackpotLabel(), nullptr);

    EXPECT_EQ(textOf(game->getCoinLabel()), "100,000");
    EXPECT_EQ(game->getCoinLabel()->getPosition(), engine::Vec2(325, 610));
    // The anchor is the middle of the right edge, so the coin number ends at x 325 and grows to
    // the left as it gains digits.
    EXPECT_EQ(game->getCoinLabel()->getAnchorPoint(), engine::Vec2(1, 0.5f));
    EXPECT_EQ(textOf(game->getWinLabel()), "0");
    auto* level = dynamic_cast<KvNumberSprite*>(content->getChildByTag(GameScene::kTagLevelNumber));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->getString(), "10");
    auto* exp = dynamic_cast<engine::ProgressTimer*>(content->getChildByTag(GameScene::kTagExpBar));
    ASSERT_TRUE(exp);
    // The bar shows progress within the level, not total experience: the session has 150 between
    // 100 and 200, and (150 - 100) / (200 - 100) is 50%.
    EXPECT_FLOAT_EQ(exp->getPercentage(), 50);
    EXPECT_EQ(exp->getPosition(), engine::Vec2(440, 610));

    // The spin button runs its idle animation.
    ASSERT_TRUE(game->getSpinButton()->getActionByTag(GameScene::kTagSpinIdleAction));
}

TEST_F(Layout, BadgesShowEachLineInItsColourAndLockTheLinesAboveTheLevel) {
    machine(4).themeLimitLine = 28;
    ASSERT_TRUE(open(4)); // level 10: 25 lines
    ASSERT_EQ(game->getMaxLines(), 25);
    engine::Node* content = game->contentNode.get();
    // The badges share one frame and differ by tint, so they are found by frame and told apart by
    // position. There are 30 of them even when the machine has fewer lines.
    auto badges = withFrame(content, "payout_4.png");
    ASSERT_EQ(badges.size(), 30u);
    auto badgeAt = [&](float x, float y) -> engine::Sprite* {
        for (engine::Sprite* b : badges)
            if (b->getPosition() == engine::Vec2(x, y))
                return b;
        return nullptr;
    };
    auto locks = withFrame(content, "num_lock.png");
    auto lockAt = [&](float x, float y) {
        for (engine::Sprite* l : locks)
            if (l->getPosition() == engine::Vec2(x, y))
                return true;
        return false;
    };
    // Open badges have the line's colour and a number, locked ones are grey with a number and a
    // lock, and those over the machine's limit are grey with neither. The samples take lines from
    // both columns and from each state.
    struct Case {
        float x, y;
        int line;
        enum { Open, Locked, OverLimit } state;
    } cases[] = {
        {50, 554, 4, Case::Open},       {50, 344, 1, Case::Open},        {50, 134, 5, Case::Open},
        {906, 554, 14, Case::Open},     {906, 344, 30, Case::OverLimit}, {50, 524, 28, Case::Locked},
        {50, 164, 29, Case::OverLimit}, {906, 524, 26, Case::Locked},    {906, 134, 15, Case::Open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        engine::Sprite* badge = badgeAt(c.x, c.y);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->getZOrder(), 5);
        auto numbers = all<KvNumberSprite>(badge);
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(numbers[0]->getString(), std::to_string(c.line));
        // A lock sits 30 units outward of its badge: left badges at x 50 have it at 20, right
        // badges at x 906 have it at 936.
        const float lockX = c.x < 480 ? 20 : 936;
        switch (c.state) {
        case Case::Open:
            EXPECT_EQ(badge->getColor(), SlotSprite::getLineColor(c.line));
            EXPECT_TRUE(numbers[0]->isVisible());
            EXPECT_FALSE(lockAt(lockX, c.y));
            break;
        case Case::Locked:
            EXPECT_EQ(badge->getColor(), engine::Color3B({128, 128, 128}));
            EXPECT_TRUE(numbers[0]->isVisible());
            EXPECT_TRUE(lockAt(lockX, c.y));
            break;
        case Case::OverLimit:
            EXPECT_EQ(badge->getColor(), engine::Color3B({128, 128, 128}));
            EXPECT_FALSE(numbers[0]->isVisible());
            EXPECT_FALSE(lockAt(lockX, c.y));
            break;
        }
    }
    // The loop looks at sample badges only; the total shows that no other badge has a lock.
    EXPECT_EQ(locks.size(), 3u); // lines 26, 27 and 28
}

// The line count is the smaller of the machine's limit and the entry of the highest level reached
// in the session's line ladder. At level 10 the ladder gives 25, so a machine limit of 30 leaves
// 25 and one of 20 gives 20. The bet table is 1 followed by the bets of the levels reached, so
// level 10 yields 1, 5, 10, 50. Level 0 reaches no entry and gets no lines and the single bet 1.
TEST_F(Layout, TheLevelSetsTheLinesAndTheBetTable) {
    struct Case {
        int level, limit;
        int maxLines;
        std::vector<int> table;
    } cases[] = {
        {0, 30, 0, {1}},
        {1, 30, 9, {1, 5}},
        {10, 30, 25, {1, 5, 10, 50}},
        {10, 20, 20, {1, 5, 10, 50}},
        {25, 30, 30, {1, 5, 10, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // The level and the limit are set before opening, since the scene works out its lines and
        // bets from them as it opens. Levels 0 and 1 are below machine 5's opening level, yet the
        // scene is expected to open.
        account().level = c.level;
        machine(5).themeLimitLine = c.limit;
        ASSERT_TRUE(open(5));
        EXPECT_EQ(game->getMaxLines(), c.maxLines);
        EXPECT_EQ(game->getLines(), c.maxLines);
        EXPECT_EQ(game->getBetTable(), c.table);
        // The running scene is dropped so that the next case opens a new one with its own level
        // and limit.
        engine::Director::shared().reset();
    }
}

// With a maximum of 0 the count already stands at its upper end, so plus must not move it to 1,
// the lowest count a player with lines can reach.
TEST_F(Layout, WithoutLinesLinePlusNeverWorks) {
    account().level = 0;
    ASSERT_TRUE(open(5));
    EXPECT_EQ(game->getLines(), 0);
    game->menuActionLinePlus(nullptr);
    EXPECT_EQ(game->getLines(), 0);
}

// The order of precedence: waiting free spins force a bet of 1, then a stored bet counts if the
// table has it, and otherwise the machine's minimum is used. In the last case both the stored 50
// and the minimum 10 lose to the free spins.
TEST_F(Layout, TheStartingBetUsesTheStoredLastBetOnlyWhenAllowed) {
    struct Case {
        const char* what;
        int stored;
        int betMin;
        int freeSpins;
        int expected;
    } cases[] = {
        {"the stored bet, one of the table's", 50, 1, 0, 50},
        {"a stored bet outside the table", 7, 1, 0, 1},
        {"the machine's minimum", 0, 10, 0, 10},
        {"free spins waiting", 50, 10, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last bet is stored per machine, and the setting outlives the scene, so each case
        // writes its own value, with 0 standing for no usable bet.
        engine::UserDefault::shared().setIntegerForKey(SettingsKeys::lastBetKey(3), c.stored);
        machine(3).themeBetMin = c.betMin;
        // The free-spin list counts from 0 and machines from 1, so index 2 belongs to machine 3.
        account().freeSpins[2] = c.freeSpins;
        service.queue(spinReply(after(0), lose())); // a machine with free spins waiting spins at once
        ASSERT_TRUE(open(3));
        EXPECT_EQ(game->getBet(), c.expected);
        engine::Director::shared().reset();
    }
}

TEST_F(Layout, LinesAndBetsStepWithinTheTable) {
    ASSERT_TRUE(open(3)); // 25 lines, bets 1, 5, 10, 50
    // Reads the three bars by the position of their numbers: lines at x 150, bet at 324, total at
    // 548. The strings come in tree order, which the comparisons below rely on.
    auto shown = [&] {
        std::vector<std::string> out;
        for (KvNumberSprite* n : all<KvNumberSprite>(game->contentNode.get()))
            if (n->getPosition() == engine::Vec2(150, 83) || n->getPosition() == engine::Vec2(324, 83) ||
                n->getPosition() == engine::Vec2(548, 83))
                out.push_back(n->getString());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"25", "1", "25"}));
    game->menuActionLinePlus(nullptr);
    EXPECT_EQ(game->getLines(), 25); // the level's limit
    // One line fewer and two steps up the table, 1 to 5 to 10, make the total 24 x 10 = 240.
    game->menuActionLineMinus(nullptr);
    game->menuActionBetPlus(nullptr);
    game->menuActionBetPlus(nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"24", "10", "240"}));
    // More presses than there are steps left: the bet goes from 10 to 50 and must stay there
    // instead of wrapping round to 1.
    for (int i = 0; i < 5; ++i)
        game->menuActionBetPlus(nullptr);
    EXPECT_EQ(game->getBet(), 50);
    // Thirty presses from 24 lines would run below zero; the count stops at 1, so a player who has
    // lines keeps at least one.
    for (int i = 0; i < 30; ++i)
        game->menuActionLineMinus(nullptr);
    EXPECT_EQ(game->getLines(), 1);
    for (int i = 0; i < 5; ++i)
        game->menuActionBetMinus(nullptr);
    EXPECT_EQ(game->getBet(), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"1", "1", "1"}));

    // The selected lines are drawn over the reels.
    game->menuActionLinePlus(nullptr);
    game->menuActionLinePlus(nullptr);
    for (int line = 1; line <= 30; ++line) {
        EXPECT_EQ(game->getLineSprite(line)->isVisible(), line <= 3) << line;
        EXPECT_EQ(game->getLineSprite(line)->getZOrder(), 3);
    }
}

// The machine's minimum of 7 is taken as the starting bet without being one of 1, 5, 10, 50. The
// steps go by place in the table, not by size: plus does not move to 10, and minus goes to 50, not
// to 5.
TEST_F(Layout, ABetOutsideTheTableStaysOnPlusAndBecomesTheLargestOnMinus) {
    machine(3).themeBetMin = 7;
    ASSERT_TRUE(open(3));
    ASSERT_EQ(game->getBet(), 7);
    game->menuActionBetPlus(nullptr);
    EXPECT_EQ(game->getBet(), 7);
    game->menuActionBetMinus(nullptr);
    EXPECT_EQ(game->getBet(), 50);
}

TEST_F(Layout, ButtonsPlayTheirSounds) {
    ASSERT_TRUE(open(3));
    // Opening the machine may already have made sounds, so the record is emptied first; the
    // comparison below then also fails on an extra effect.
    audio().clear();
    engine::Node* content = game->contentNode.get();
    press(dynamic_cast<KvButtonSprite*>(withFrame(content, "btn_plus.png").at(0)));
    press(dynamic_cast<KvButtonSprite*>(withFrame(content, "btn_minus.png").at(0)));
    EXPECT_EQ(effects(), (std::vector<std::string>{"sounds/increase.mp3", "sounds/decrease.mp3"}));
}

// Machine 7 is one of the two jackpot machines. Its bet is the fixed cost of 3000 on a single
// line, so the table holds that one value, and the controls for lines, bet and auto spin are
// absent.
TEST_F(Layout, AJackpotMachinePlaysOneLineAtItsFixedCostWithTheJackpotBar) {
    ASSERT_TRUE(open(7));
    engine::Node* content = game->contentNode.get();
    EXPECT_EQ(game->getLines(), 1);
    EXPECT_EQ(game->getBet(), 3000);
    EXPECT_EQ(game->getBetTable(), std::vector<int>{3000});
    EXPECT_TRUE(withFrame(content, "btn_plus.png").empty());
    EXPECT_TRUE(withFrame(content, "btn_betmax.png").empty());
    EXPECT_EQ(game->getAutoSpinButton(), nullptr);
    ASSERT_TRUE(game->getJackpotLabel());
    EXPECT_EQ(game->getJackpotLabel()->getString(), "1,000,000");
    EXPECT_EQ(game->getJackpotLabel()->getPosition(), engine::Vec2(280, 30));
    for (const char* frame : {"jackpot_progressive.png", "jackpot_winner.png", "jackpot_tospin.png"})
        EXPECT_TRUE(oneWithFrame(content, frame)) << frame;

    // The ticker scrolls its text from right to left through its window and starts again.
    engine::LabelTTF* ticker = findLabel(
        content, "$3000 TO SPIN!          Last Jackpot Prize : 2,000,000          Time elapsed from last "
                 "Jackpot win : 3 days");
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->getTag(), GameScene::kTagJackpotTicker);
    // The run is timed by the text's width at 50 units a second but covers 260 more than that. A
    // text 500 wide starts at 760, is at 380 after 5 s and reaches 0 after 10 s.
    const float width = ticker->getContentSize().width;
    EXPECT_FLOAT_EQ(ticker->getPositionX(), 260 + width);
    EXPECT_FLOAT_EQ(ticker->getPositionY(), 23);
    // Changed in the middle of a pass, the new day must appear once the ticker starts again, which
    // shows that the text is rebuilt for each pass.
    machine(7).jackpotLastWinDay = "1 hour";
    play(width / 50 / 2);
    // play() runs whole frames and may overshoot the halfway time by part of one, hence the
    // tolerance of 2.
    EXPECT_NEAR(ticker->getPositionX(), (260 + width) / 2, 2);
    // The extra 0.05 s is three frames, enough to get past the end of the run and into the
    // restart.
    play(width / 50 / 2 + 0.05);
    EXPECT_NE(ticker->getString().find("1 hour"), std::string::npos);
}

// The button's x of 1000 lies to the right of the other controls, which end before 960. A width of
// 1100 is still too narrow and 1136 is enough.
TEST_F(Layout, TheSettingsButtonOnlyFitsBesideAWideDesignArea) {
    struct Case {
        float width;
        bool shown;
    } cases[] = {{960, false}, {1100, false}, {1136, true}};
    for (const Case& c : cases) {
        // The size is set before opening because the scene decides on the button while it builds
        // its layout.
        engine::Director::shared().setFrameSize(c.width, 640);
        ASSERT_TRUE(open(3));
        engine::Sprite* setting = oneWithFrame(game->contentNode.get(), "btn_setting.png");
        EXPECT_EQ(setting != nullptr, c.shown) << c.width;
        if (setting) {
            EXPECT_EQ(setting->getPosition(), engine::Vec2(1000, 610));
        }
        engine::Director::shared().reset();
    }
}

TEST_F(Layout, TheTopBarOpensItsOverlaysOverTheMachine) {
    engine::Director::shared().setFrameSize(1136, 640); // room for the settings button
    struct Case {
        const char* button;
        const char* overlay;
        int z;
    } cases[] = {
        {"btn_buy.png", "ShopLayer", 10},
        {"btn_gem_plus.png", "ShopLayer", 10},
        {"btn_setting.png", "SettingLayer", 10},
        {"btn_payouts.png", "PayoutLayer", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(open(3));
        // A button that is not found arrives as null. The assertion in press() then ends only
        // press() itself, and the count of opened overlays below fails as well.
        press(dynamic_cast<KvButtonSprite*>(oneWithFrame(game->contentNode.get(), c.button)));
        std::vector<engine::Node*> opened;
        // Overlays are children of the game layer, not of the content node that holds the
        // controls.
        for (auto& child : game->getChildren())
            if (std::string(child->className()) == c.overlay)
                opened.push_back(child.get());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0]->getZOrder(), c.z);
        if (auto* shop = dynamic_cast<ShopLayer*>(opened[0])) {
            // Both purchase buttons open the same layer, so only the tab tells whether the right
            // one was asked for.
            EXPECT_EQ(shop->tab, std::string(c.button) == "btn_buy.png" ? kShopTabCoins : kShopTabGems);
        }
        engine::Director::shared().reset();
        // Dropping the scene does not end an exchange that is already running, so the case waits
        // for it and keeps it out of the next one.
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

TEST_F(Layout, TwoTapsTakenInWithinOneFrameOpenOneOverlay) {
    engine::Director::shared().setFrameSize(1136, 640); // room for the settings button
    // The spin button with too few coins for its bet opens the coin shop.
    const char* buttons[] = {"btn_buy.png", "btn_gem_plus.png", "btn_setting.png", "btn_payouts.png",
                             "btn_spin_0.png"};
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        // 20 coins fall short of the 25 that a spin costs, so the spin button has an overlay to
        // open like the others. The account is shared by the cases, so the value is set again each
        // time.
        account().coins = 20; // 25 lines at 1 need 25
        ASSERT_TRUE(open(3));
        KvButtonSprite* button =
            name == std::string("btn_spin_0.png")
                ? game->getSpinButton()
                : dynamic_cast<KvButtonSprite*>(oneWithFrame(game->contentNode.get(), name));
        ASSERT_TRUE(button);
        // Both taps complete in one frame; their callbacks run one after the other in the next.
        const engine::Vec2 at = button->convertToWorldSpaceAR({0, 0});
        tapTwice(at.x, at.y);
        frames(2);
        int overlays = 0;
        // The three kinds are summed, so a second overlay counts even if it differs from the
        // first.
        for (auto& child : game->getChildren())
            for (const char* overlay : {"ShopLayer", "SettingLayer", "PayoutLayer"})
                overlays += std::string(child->className()) == overlay;
        EXPECT_EQ(overlays, 1);
        EXPECT_TRUE(service.spins().empty());
        engine::Director::shared().reset();
        until([] { return KvHttpTransport::runningExchanges() == 0; });
    }
}

// The times add up to one sync: 1 + 2 + 27.1 s passes the 30 s mark. The old sale ends at 3 s and
// its button goes away, and the reply then brings 3725 s, which is 1 h 2 min 5 s, so the button
// has to return.
TEST_F(Layout, TheSaleButtonCountsDownAndComesBackWithANewSale) {
    account().dailyEvent = 3;
    service.setSyncReply(R"({"result_packet":{"status":0},"daily_event":"3725"})");
    ASSERT_TRUE(open(3));
    engine::Node* content = game->contentNode.get();
    auto countdown = [&]() -> std::string {
        engine::Node* sale = content->getChildByTag(GameScene::kTagSaleButton);
        if (!sale)
            return "<none>";
        auto numbers = all<KvNumberSprite>(sale);
        return numbers.size() == 1 ? numbers[0]->getString() : "<?>";
    };
    ASSERT_TRUE(content->getChildByTag(GameScene::kTagSaleButton));
    EXPECT_EQ(content->getChildByTag(GameScene::kTagSaleButton)->getPosition(), engine::Vec2(254, 564));
    EXPECT_EQ(countdown(), "00:00:03");
    play(1.0);
    EXPECT_EQ(countdown(), "00:00:02");
    play(2.0);
    EXPECT_EQ(countdown(), "<none>");
    // The sync 30 s after the scene came on brings a new sale.
    play(27.1);
    // until() runs frames of no time, so the new countdown does not move during the wait, and one
    // second later it reads 01:02:04. The old sale had 3 s at most, so a value over 100 can only
    // come from the reply.
    ASSERT_TRUE(until([&] { return service.syncs() == 1 && account().dailyEvent > 100; }));
    play(1.0);
    EXPECT_EQ(countdown(), "01:02:04");
}

// The cases run on one open scene and build on each other: the first changes the account, and the
// rest must leave the 5 messages and the 2,500,000 in place. A message count of 0, a status other
// than 0 and an unreadable body each change nothing.
TEST_F(Layout, TheSyncUpdatesTheAccountAndTheJackpotsAndIgnoresWhatItCannotRead) {
    account().msgCount = 2;
    ASSERT_TRUE(open(12));
    struct Case {
        const char* body;
        int msgCount;
        long long jackpot12;
    } cases[] = {
        {R"({"result_packet":{"status":0},"message_count":"5","jackpot_packet":[{"theme_id":"12","theme_jackpot_reward":"2500000"},{"theme_id":"40","theme_jackpot_reward":"9"},{"theme_id":3,"theme_jackpot_reward":"9"}]})",
         5, 2500000},
        {R"({"result_packet":{"status":0},"message_count":"0"})", 5, 2500000},
        {R"({"result_packet":{"status":1},"message_count":"9"})", 5, 2500000},
        {R"(not json)", 5, 2500000},
    };
    int syncs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        service.setSyncReply(c.body);
        // Just over one sync interval, so each case causes exactly one sync; the excess adds up to
        // only 0.2 s over the four.
        play(30.05);
        ++syncs;
        ASSERT_TRUE(until([&] { return service.syncs() == syncs; }));
        // The service counts a sync when the request arrives, before the game has the answer. The
        // exchange has to end, and two frames without time then let the game take the result in.
        until([] { return KvHttpTransport::runningExchanges() == 0; });
        frames(2, 0);
        EXPECT_EQ(account().msgCount, c.msgCount);
        EXPECT_EQ(machine(12).jackpotCoin, c.jackpot12);
    }
    // The first reply also named machine 3, but with its id as a number instead of a string, so
    // that entry is skipped, as is the one for the unknown machine 40.
    EXPECT_EQ(machine(3).jackpotCoin, 1000000);
    // The jackpot label counted up to the new value.
    play(1.0);
    EXPECT_EQ(game->getJackpotLabel()->getString(), "2,500,000");
}

TEST_F(Layout, EnteringPlaysTheMachinesMusicAndLeavingReleasesItsArt) {
    ASSERT_TRUE(open(3));
    auto music = audio().paths("playBackgroundMusic");
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back(), dataDir() + "bgm_3.mp3");
    // Shows that the machine's sheet is loaded at this point; without this, its absence after
    // leaving would prove nothing.
    ASSERT_TRUE(engine::SpriteFrameCache::shared().spriteFrameByName("slot_3_1_0.png"));
    audio().clear();
    engine::Director::shared().replaceScene(engine::Scene::create());
    // The replacement takes effect as the frame runs, so the checks for released art and sound
    // come after it.
    frame();
    EXPECT_FALSE(engine::SpriteFrameCache::shared().spriteFrameByName("slot_3_1_0.png"));
    bool released = false, effectsStopped = false;
    for (const auto& call : audio().calls()) {
        // Stopping the music is not enough: the call must also ask for its data to be released.
        // The order of the two stops is left open.
        released = released || (call.op == "stopBackgroundMusic" && call.releaseData);
        effectsStopped = effectsStopped || call.op == "stopAllEffects";
    }
    EXPECT_TRUE(released);
    EXPECT_TRUE(effectsStopped);
}

// The session numbers its machines 1 to 12, so 13 and 0 are the nearest values outside on either
// side. The result is null, which a caller has to check before running the scene, as open() does.
TEST_F(Layout, AMachineTheSessionDoesNotKnowIsNotOpened) {
    EXPECT_EQ(GameScene::scene(13), nullptr);
    EXPECT_EQ(GameScene::scene(0), nullptr);
}

} // namespace
