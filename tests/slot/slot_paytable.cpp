// The pay table over the machine: its pages, arrows and dots, the values from the machine's pay table,
// and the machine underneath kept from the player's touches.

#include "GameFixture.h"

#include "core/StaticVars.h"
#include "engine/LabelTTF.h"
#include "engine/TextureCache.h"
#include "slot/PayoutLayer.h"

using namespace slottest;

namespace {

// Opens the pay table over a running machine and reads back what the shown page is made of.
// openTable starts the machine and its table; texts and shownDot then turn the page items and the
// dots into values to compare. Changes to a machine's data have to come before openTable, because
// the pages are built from it. Pages are numbered 1 to 4, where page 1 holds the jackpot rules and
// exists on jackpot machines alone, so an ordinary machine starts at page 2.
class Paytable : public GameTest {
protected:
    // Gives null when the machine does not open or no table appears, so callers assert on the
    // result before using it.
    PayoutLayer* openTable(int m) {
        if (!open(m))
            return nullptr;
        game->menuActionPayout(nullptr);
        auto tables = all<PayoutLayer>(game);
        EXPECT_EQ(tables.size(), 1u);
        frame();
        return tables.empty() ? nullptr : tables.front();
    }
    // The texts of the page shown, in the order they were made.
    static std::vector<std::string> texts(PayoutLayer* table) {
        std::vector<std::string> out;
        for (engine::Node* n : table->getPageItems())
            if (auto* label = dynamic_cast<engine::LabelTTF*>(n))
                out.push_back(label->getString());
        return out;
    }
    // Gives the index of the lit dot if exactly one is lit, and -2 if none or several are, so a
    // dot left on after a page change fails the comparison.
    static int shownDot(PayoutLayer* table) {
        engine::SpriteFrame* on = engine::SpriteFrameCache::shared().spriteFrameByName("payout_page_2.png");
        int shown = -1, count = 0;
        for (size_t i = 0; i < table->getPageDots().size(); ++i)
            if (table->getPageDots()[i]->isFrameDisplayed(on)) {
                shown = int(i);
                ++count;
            }
        return count == 1 ? shown : -2;
    }
};

// Dots count from 0 and pages from 2, so page 3 lights dot 1. The steps begin with a left on the
// first page and include a right on the last one; both must stay where they are instead of
// wrapping round.
TEST_F(Paytable, AnOrdinaryMachineFlipsBetweenItsThreePages) {
    PayoutLayer* table = openTable(3);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->getOpacity(), 100);
    ASSERT_EQ(table->getPageDots().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table->getPageDots()[size_t(i)]->getPosition(), engine::Vec2(323.5f + 50 * i, 40));
    EXPECT_EQ(table->getPage(), 2);
    EXPECT_EQ(shownDot(table), 0);
    struct Step {
        void (PayoutLayer::*arrow)(engine::Ref*);
        int page, dot;
    } steps[] = {
        {&PayoutLayer::menuActionLeft, 2, 0},  {&PayoutLayer::menuActionRight, 3, 1},
        {&PayoutLayer::menuActionRight, 4, 2}, {&PayoutLayer::menuActionRight, 4, 2},
        {&PayoutLayer::menuActionLeft, 3, 1},
    };
    for (const Step& s : steps) {
        (table->*s.arrow)(nullptr);
        EXPECT_EQ(table->getPage(), s.page);
        EXPECT_EQ(shownDot(table), s.dot);
    }
    // The panel pops in: scale 0 to 1 within 0.35 s.
    EXPECT_LT(table->getBackground()->getScale(), 0.5f);
    play(0.4);
    EXPECT_FLOAT_EQ(table->getBackground()->getScale(), 1);
}

TEST_F(Paytable, AJackpotMachineHasTheJackpotRulesFirst) {
    // Entry i of a symbol's row pays i + 1 of a kind: here 3 pay 80, 4 pay 400 and 5 pay the
    // jackpot, whose 1000000000 is shown as $$$.
    machine(7).themePayout[9] = {0, 0, 80, 400, 1000000000};
    PayoutLayer* table = openTable(7);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->getPageDots().size(), 4u);
    // Four dots at a spacing of 33 span 99 points, close to the 100 that three dots take at 50.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table->getPageDots()[size_t(i)]->getPosition(), engine::Vec2(323.5f + 33 * i, 40));
    EXPECT_EQ(table->getPage(), 1);
    // With the extra page in front, the dot is the page number less 1, not less 2 as on an
    // ordinary machine.
    EXPECT_EQ(shownDot(table), 0);
    const auto page1 = texts(table);
    ASSERT_EQ(page1.size(), 4u);
    EXPECT_EQ(page1[0], "5 - $$$  4 - 400  3 - 80");
    EXPECT_EQ(page1[3], "- 5 JACKPOT symbols on active pay line wins \n the Progressive Jackpot Prize!");
    table->menuActionLeft(nullptr);
    EXPECT_EQ(table->getPage(), 1);
    table->menuActionRight(nullptr);
    EXPECT_EQ(table->getPage(), 2);
    EXPECT_EQ(shownDot(table), 1);
}

// Checks both corners of the grid, five columns 134 apart and two rows 170 apart. Within a symbol
// the lines are 15 apart.
TEST_F(Paytable, PayoutsAreListedFromFiveOfAKindDownLeavingAGapForEmptyValues) {
    machine(3).themePayout[9] = {0, 0, 50, 0, 1000000000}; // symbol 10
    machine(3).themePayout[0] = {0, 2, 5, 20, 100};        // symbol 1
    PayoutLayer* table = openTable(3);
    ASSERT_TRUE(table);
    struct Expected {
        std::string text;
        engine::Vec2 at;
    };
    std::vector<Expected> found;
    for (engine::Node* n : table->getPageItems())
        if (auto* label = dynamic_cast<engine::LabelTTF*>(n))
            found.push_back({label->getString(), label->getPosition()});
    // Symbol 10 is first (upper left): "5 - $$$", a gap for 4, "3 - 50"; symbol 1 last (lower right).
    ASSERT_GE(found.size(), 4u);
    EXPECT_EQ(found[0].text, "5 - $$$");
    EXPECT_EQ(found[0].at, engine::Vec2(56, 310));
    EXPECT_EQ(found[1].text, "3 - 50");
    // Five of a kind stands at 310, so the empty four of a kind would be at 295 and three of a
    // kind stays at 280 instead of moving up.
    EXPECT_EQ(found[1].at, engine::Vec2(56, 280));
    const std::vector<std::string> lastFour = {found[found.size() - 4].text, found[found.size() - 3].text,
                                               found[found.size() - 2].text, found[found.size() - 1].text};
    EXPECT_EQ(lastFour, (std::vector<std::string>{"5 - 100", "4 - 20", "3 - 5", "2 - 2"}));
    // Fifth column: 56 + 134 x 4 = 592. Second row: 310 - 170 = 140, less three lines of 15 for
    // the fourth text, gives 95.
    EXPECT_EQ(found.back().at, engine::Vec2(56 + 134 * 4, 310 - 170 - 45));
    // Ten symbols, scaled to 90 points high.
    int symbols = 0;
    // Symbols are told from the other pictures by their drawn height, content height x scale = 90.
    // Labels are sprites too and have to be left out.
    for (engine::Node* n : table->getPageItems())
        if (auto* s = dynamic_cast<engine::Sprite*>(n); s && !dynamic_cast<engine::LabelTTF*>(n))
            if (std::fabs(s->getContentSize().height * s->getScaleY() - 90) < 0.01f)
                ++symbols;
    EXPECT_EQ(symbols, 10);
}

TEST_F(Paytable, TheRulesPageShowsThePatternOfTheMachinesLineLimit) {
    machine(3).themeLimitLine = 20;
    PayoutLayer* table = openTable(3);
    ASSERT_TRUE(table);
    table->menuActionRight(nullptr);
    EXPECT_EQ(texts(table).size(), 3u); // the special symbols' texts
    table->menuActionRight(nullptr);
    EXPECT_EQ(texts(table).size(), 4u);
    // The cache gives the same texture for the same file, so comparing pointers finds the sprite
    // that shows this pattern.
    engine::Texture2D* pattern = engine::TextureCache::shared().addImage("patterns_20.png");
    bool shown = false;
    for (engine::Node* n : table->getPageItems())
        if (auto* s = dynamic_cast<engine::Sprite*>(n); s && s->getTexture() == pattern)
            shown = s->getPosition() == engine::Vec2(540, 230);
    EXPECT_TRUE(shown);
}

// The pattern picture differs with the line limit, so the layout is tested for three limits, among
// them 1 and 30, the lowest and highest line numbers.
TEST_F(Paytable, TheRulesTextsStayClearOfThePatternPicture) {
    for (int lines : {1, 20, 30}) {
        machine(3).themeLimitLine = lines;
        PayoutLayer* table = openTable(3);
        ASSERT_TRUE(table);
        table->menuActionRight(nullptr);
        table->menuActionRight(nullptr);
        ASSERT_EQ(table->getPage(), 4);
        engine::Texture2D* pattern =
            engine::TextureCache::shared().addImage("patterns_" + std::to_string(lines) + ".png");
        engine::Rect picture;
        std::vector<engine::LabelTTF*> labels;
        for (engine::Node* n : table->getPageItems()) {
            // Labels are tested first because they would pass the cast to Sprite as well.
            if (auto* label = dynamic_cast<engine::LabelTTF*>(n))
                labels.push_back(label);
            else if (auto* s = dynamic_cast<engine::Sprite*>(n); s && s->getTexture() == pattern)
                picture = s->boundingBox();
        }
        // The rectangle stays empty if no pattern was found, and the overlap checks below would
        // then pass without testing anything.
        ASSERT_GT(picture.size.width, 0) << lines;
        ASSERT_EQ(labels.size(), 4u);
        for (engine::LabelTTF* label : labels)
            EXPECT_FALSE(label->boundingBox().intersectsRect(picture))
                << lines << " lines: \"" << label->getString() << "\" runs under the pattern";
        table->menuActionClose(nullptr);
        frame();
    }
}

// Uses real presses instead of calling the menu actions, since what is tested is who receives the
// touch.
TEST_F(Paytable, TheMachineUnderneathGetsNoTouchUntilTheTableCloses) {
    PayoutLayer* table = openTable(3);
    ASSERT_TRUE(table);
    // Lets the panel finish its 0.35 s pop-in first.
    play(0.5);
    const int lines = game->getLines();
    KvButtonSprite* minus =
        dynamic_cast<KvButtonSprite*>(withFrame(game->contentNode.get(), "btn_minus.png").at(0));
    press(minus);
    EXPECT_EQ(game->getLines(), lines);
    // A button made on the machine while the table is open (a sale that starts) is kept from touches
    // too, though it registered after the table.
    ASSERT_EQ(game->contentNode->getChildByTag(GameScene::kTagSaleButton), nullptr);
    // Starts a sale while the table is open; its button is expected on the machine within the
    // second played next.
    StaticVars::s_userPacket->dailyEvent = 100;
    play(1.0);
    auto* sale = dynamic_cast<KvButtonSprite*>(game->contentNode->getChildByTag(GameScene::kTagSaleButton));
    ASSERT_TRUE(sale);
    press(sale);
    // A press that got through would show the waiting indicator of a request. The indicator may
    // not exist at all, which counts as not shown.
    EXPECT_FALSE(game->indicator && game->indicator->isVisible()) << "the sale was asked for";
    table->menuActionClose(nullptr);
    frame();
    EXPECT_TRUE(all<PayoutLayer>(game).empty());
    // The same press on the same button now works, which proves that the table was what held it
    // back before.
    press(minus);
    EXPECT_EQ(game->getLines(), lines - 1);
}

} // namespace
