#include "UiFixture.h"

#include "KvLib/KvRankingList.h"
#include "KvLib/KvRankingPanel.h"
#include "KvLib/KvScrollRow.h"
#include "KvLib/KvScrollView.h"
#include "engine/TouchDispatcher.h"

using namespace engine;
using uitest::Screen;

namespace {

using Calls = std::vector<std::string>;

// A list of 400 x 476 design points centred on the screen: its panel spans x 280 ... 680 and
// y 82 ... 558 in the window.
constexpr Vec2 kCentre{480, 320};
constexpr Size kListSize{400, 476};
constexpr float kListTop = 558;

class ScrollView : public uitest::UiTest {
protected:
    KvScrollView* makeList(float gap = 5, float scale = 1, Node* parent = nullptr) {
        KvScrollView* v = KvScrollView::create(scale, kListSize, gap);
        v->setPosition(kCentre);
        (parent ? parent : screen->contentNode.get())->addChild(v);
        return v;
    }
    static Sprite* row(float height = 92) {
        Sprite* r = Sprite::create();
        r->setContentSize({kListSize.width, height});
        return r;
    }
    // A row holding a list button in its middle, from a sheet frame or from an image file; the button's
    // tag is the row's index.
    KvButtonSprite* addButtonRow(KvScrollView* v, int index, bool fromFile = false) {
        Sprite* r = row();
        auto* b = fromFile ? KvButtonSprite::create(screen, true, v, "check.png", &Screen::menuActionOk,
                                                    kButtonTypeDarken)
                           : KvButtonSprite::createWithSpriteFrameName(
                                 screen, true, v, "btn_buy.png", &Screen::menuActionOk, kButtonTypeDarken);
        b->setTag(index);
        b->setPosition(200, 46);
        r->addChild(b);
        v->addChildNode(r);
        return b;
    }
    static float position(KvScrollView* v) { return v->getOffset().y; }
    // A drag of the first finger from (480, y0) through each of ys.
    void drag(float y0, std::initializer_list<float> ys, bool release = true) {
        touchDown(480, y0);
        float last = y0;
        for (float y : ys)
            touchMove(480, last = y);
        if (release)
            touchUp(480, last);
    }
};

TEST_F(ScrollView, RowsStackFromTheTopAndCloseUpWhenOneIsRemoved) {
    KvScrollView* v = makeList();
    KvRankingPanel* panel = v->getPanel();
    EXPECT_EQ(v->getChildByTag(2000), panel);
    ASSERT_NE(panel->getChildByTag(1000), nullptr);
    EXPECT_EQ(panel->getMaxHeight(), 10);
    EXPECT_EQ(panel->getMaxPosition(), 0);
    EXPECT_EQ(v->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(v->boundingBox(), Rect(280, 82, 400, 476)) << "placed by its centre";

    Sprite* a = row();
    Sprite* b = row();
    Sprite* c = row();
    for (Sprite* r : {a, b, c})
        v->addChildNode(r);
    EXPECT_FLOAT_EQ(a->getPositionY(), 417.5f);
    EXPECT_FLOAT_EQ(b->getPositionY(), 320.5f);
    EXPECT_FLOAT_EQ(c->getPositionY(), 223.5f);
    EXPECT_FLOAT_EQ(a->getPositionX(), 200);
    EXPECT_EQ(panel->getMaxHeight(), 301);
    EXPECT_EQ(panel->getMaxPosition(), -175);
    EXPECT_EQ(panel->getChildCount(), 3);

    v->removeRowNode(b);
    EXPECT_FLOAT_EQ(c->getPositionY(), 320.5f) << "moved up by 97";
    EXPECT_EQ(v->getChildrenNode().size(), 2u);
    EXPECT_EQ(panel->getMaxHeight(), 204);
    v->removeRowIndex(0);
    EXPECT_FLOAT_EQ(c->getPositionY(), 417.5f);
    v->removeRowIndex(5); // nothing there
    EXPECT_EQ(panel->getChildCount(), 1);

    for (int i = 0; i < 4; ++i)
        v->addChildNode(row());
    v->removeAllRowNode();
    EXPECT_TRUE(v->getChildrenNode().empty());
    EXPECT_EQ(panel->getChildCount(), 0);
    EXPECT_EQ(panel->getMaxHeight(), 10);
}

TEST_F(ScrollView, RowsCanBeCentredMovedAndSwapped) {
    KvScrollView* v = makeList(5);
    std::vector<Sprite*> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(row());
        rows.back()->setTag(i);
        v->addChildNode(rows.back());
    }
    // maxHeight 980, maxPosition 504.
    v->setRowIndex(0);
    EXPECT_EQ(position(v), 0) << "the top rows need no scrolling";
    v->setRowIndex(5); // y = 476 - (10 + 5 * 97 + 46) - 2.5 = -67.5
    EXPECT_EQ(position(v), 305);
    v->setRowIndex(9); // would need 693, more than maxPosition
    EXPECT_EQ(position(v), 504);

    v->swapRowIndex(0, 1);
    EXPECT_EQ(v->getChildrenNode()[0]->getTag(), 1);
    EXPECT_FLOAT_EQ(rows[1]->getPositionY(), 417.5f);
    EXPECT_FLOAT_EQ(rows[0]->getPositionY(), 320.5f);
    v->moveRowIndex(9, 0);
    EXPECT_EQ(v->getChildrenNode()[0]->getTag(), 9);
    EXPECT_FLOAT_EQ(rows[9]->getPositionY(), 417.5f);
    EXPECT_FLOAT_EQ(rows[1]->getPositionY(), 320.5f);
    EXPECT_FLOAT_EQ(rows[8]->getPositionY(), 417.5f - 9 * 97);
}

TEST_F(ScrollView, DragBeyondTheTopFollowsAThirdAndGlidesBack) {
    KvScrollView* v = makeList();
    for (int i = 0; i < 10; ++i)
        v->addChildNode(row());
    // Finger down by 3, then by 30 twice: the first move starts at 0, the others beyond it.
    drag(300, {297, 267, 237});
    EXPECT_NEAR(position(v), -23, 1e-4);
    frame(); // the glide starts
    frame(0.1f);
    EXPECT_NEAR(position(v), -11.5f, 1e-3) << "linear, 0.2 s";
    frame(0.1f);
    EXPECT_NEAR(position(v), 0, 1e-4);
}

TEST_F(ScrollView, FlingCarriesOnWithInertiaAndStopsInsideTheBounds) {
    struct Case {
        const char* name;
        int rows;
        float from;               // scroll position before the drag
        float down;               // where the finger goes down
        std::vector<float> moves; // where it moves to
        float target;
        float seconds;
    } cases[] = {
        // 20 rows: maxPosition 1474. A last move of 40 points flings 200 points over 0.8 s ...
        {"up with room", 20, 0, 100, {110, 150}, 250, 0.8f},
        // ... or stops at the bound in a third of that when it is nearer.
        {"up to the bottom", 20, 0, 100, {1544, 1584}, 1474, 0.8f / 3},
        {"down to the top", 20, 100, 300, {290, 250}, 0, 0.8f / 3},
        // An empty list: the second move is beyond its bound (a third: 13 points), and it glides home.
        {"empty list upwards", 0, 0, 100, {110, 150}, 0, 13.0f / 50 / 3},
        // Pulled 300 points beyond a bound, then flicked back (a last move of 36, a third counted): the
        // fling of 60 points does not reach the bound, and the list still ends at it.
        {"flicked back up from beyond the top", 20, 0, 500, {200, 236}, 0, 12.0f / 50 / 3},
        {"flicked back down from beyond the bottom", 20, 1474, 200, {500, 464}, 1474, 12.0f / 50 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvScrollView* v = makeList();
        for (int i = 0; i < c.rows; ++i)
            v->addChildNode(row());
        v->getPanel()->getList()->setPositionY(c.from);
        touchDown(480, c.down);
        for (float y : c.moves)
            touchMove(480, y);
        touchUp(480, c.moves.back());
        frame(); // the glide starts
        float step = c.seconds / 4;
        float previous = position(v);
        for (int i = 0; i < 3; ++i) {
            frame(step);
            EXPECT_LT(std::fabs(position(v) - c.target), std::fabs(previous - c.target)) << "on its way";
            previous = position(v);
        }
        EXPECT_NE(position(v), c.target) << "not there before its time";
        frame(step);
        EXPECT_NEAR(position(v), c.target, 1e-3);
        frames(30);
        EXPECT_NEAR(position(v), c.target, 1e-3) << "and stays";
        v->removeFromParent();
    }
}

TEST_F(ScrollView, ASecondFingerDoesNotScrollAndADisabledListDoesNothing) {
    KvScrollView* v = makeList();
    for (int i = 0; i < 10; ++i)
        v->addChildNode(row());
    touchDown(480, 200, 1);
    touchMove(480, 300, 1);
    touchUp(480, 300, 1);
    frames(30);
    EXPECT_EQ(position(v), 0);

    v->setEnableTouch(false);
    drag(200, {260, 320});
    frames(30);
    EXPECT_EQ(position(v), 0);
    v->setEnableTouch(true);
    drag(200, {210, 220});
    EXPECT_EQ(position(v), 20);
}

TEST_F(ScrollView, OnlyRowsInsideTheViewAreDrawnAndEverythingIsClippedToIt) {
    // On a 1152 x 768 window the screen scale is 1.2: the list is 480 x 571.2 window points.
    Director::shared().setFrameSize(1152, 768);
    CommonLayer* big = CommonLayer::create();
    scene->addChild(big);
    KvScrollView* v = makeList(5, big->scaleFactor, big->contentNode);
    std::vector<Sprite*> rows;
    for (int i = 0; i < 12; ++i) {
        Sprite* r = Sprite::createWithSpriteFrameName("btn_social.png"); // 300 x 96
        rows.push_back(r);
        v->addChildNode(r);
    }
    frame();
    const Rect box(576 - 240, 384 - 285.6f, 480, 571.2f);
    // Rows 0 to 4 reach into the 476-point view (row 4 spans 476 - 10 - 4 * 101 - 101 - 2.5 ...).
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto draws = renderer.drawsOf(rows[i]);
        if (i <= 4) {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_TRUE(draws[0].scissorOn);
            EXPECT_NEAR(draws[0].scissor.origin.x, box.origin.x, 1e-3);
            EXPECT_NEAR(draws[0].scissor.origin.y, box.origin.y, 1e-3);
            EXPECT_NEAR(draws[0].scissor.size.width, box.size.width, 1e-3);
            EXPECT_NEAR(draws[0].scissor.size.height, box.size.height, 1e-3);
        } else {
            EXPECT_TRUE(draws.empty());
        }
    }
    EXPECT_FALSE(renderer.isScissorOn()) << "clipping ends with the list";

    // Scrolled by five rows, the first ones go and later ones come, in the same frame.
    v->getPanel()->getList()->setPositionY(505);
    frame();
    EXPECT_TRUE(renderer.drawsOf(rows[0]).empty());
    EXPECT_EQ(renderer.drawsOf(rows[5]).size(), 1u);
    EXPECT_EQ(renderer.drawsOf(rows[9]).size(), 1u);
    EXPECT_TRUE(renderer.drawsOf(rows[11]).empty());
}

TEST_F(ScrollView, ADragOfMoreThanTwentyPointsCancelsTheButtonUnderTheFinger) {
    struct Case {
        const char* name;
        float drag;
        bool appendedOnStage; // rows added after the list entered the stage register after its panel
        bool fires;
        bool fromFile = false; // buttons made from an image file
    } cases[] = {
        {"20 points", 20, false, true},
        {"20.5 points", 20.5f, false, false},
        {"21 points, rows appended later", 21, true, false},
        {"20 points, rows appended later", 20, true, true},
        {"20 points, image-file buttons", 20, false, true, true},
        {"21 points, image-file buttons", 21, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->calls.clear();
        KvScrollView* v = nullptr;
        std::vector<KvButtonSprite*> buttons;
        if (c.appendedOnStage) {
            v = makeList();
            for (int i = 0; i < 10; ++i)
                buttons.push_back(addButtonRow(v, i, c.fromFile));
        } else {
            v = KvScrollView::create(1, kListSize, 5);
            v->setPosition(kCentre);
            for (int i = 0; i < 10; ++i)
                buttons.push_back(addButtonRow(v, i, c.fromFile));
            screen->contentNode->addChild(v);
        }
        // Row 1's button sits at y 320.5 + 82 = 402.5 on the window. One move, finger and list go up.
        touchDown(480, 402.5f);
        EXPECT_TRUE(buttons[1]->getIsTouched());
        EXPECT_EQ(buttons[1]->getColor(), (Color3B{200, 200, 200}));
        touchMove(480, 402.5f + c.drag);
        EXPECT_FLOAT_EQ(position(v), c.drag) << "the list scrolls";
        EXPECT_EQ(buttons[1]->getIsTouched(), c.fires) << "judged on the move that crosses 20 points";
        EXPECT_EQ(buttons[1]->getColor(), (c.fires ? Color3B{200, 200, 200} : colors::white));
        touchUp(480, 402.5f + c.drag);
        frame();
        EXPECT_EQ(screen->calls, c.fires ? Calls{"ok 1"} : Calls{});
        v->removeFromParent();
    }
}

TEST_F(ScrollView, ListButtonsIgnoreTouchesOutsideTheVisiblePart) {
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "image-file buttons" : "frame buttons");
        screen->calls.clear();
        KvScrollView* v = makeList();
        for (int i = 0; i < 10; ++i)
            addButtonRow(v, i, fromFile);
        // Row 5's button is at y 476 - 10 - 485 - 46 - 2.5 + 82 = 14.5 on the window: below the view.
        tap(480, 14.5f);
        frame();
        EXPECT_EQ(screen->calls, Calls{});
        // Scroll the list up by 200 slowly, so that it does not fling: row 5 then shows at 214.5.
        touchDown(480, 100);
        for (float y = 110; y <= 300; y += 10)
            touchMove(480, y);
        touchUp(480, 300);
        frames(60);
        ASSERT_EQ(position(v), 200);
        float y = 14.5f + position(v);
        tap(480, y);
        frame();
        EXPECT_EQ(screen->calls, Calls{"ok 5"});
        v->removeFromParent();
    }
}

TEST_F(ScrollView, ScalesComeFromTheScaleSourceAtEachUse) {
    Node* holder = Node::create();
    holder->setScale(2);
    screen->contentNode->addChild(holder);
    KvScrollView* v = KvScrollView::create(holder, Size(200, 100), 0);
    holder->addChild(v);
    EXPECT_EQ(v->getViewRect(), Rect(-200, -100, 400, 200));
    holder->setScale(1.5f);
    EXPECT_EQ(v->getViewRect(), Rect(-150, -75, 300, 150));
}

TEST_F(ScrollView, PanelPriorityCanBeRaisedAboveOtherReceivers) {
    KvScrollView* v = makeList();
    for (int i = 0; i < 10; ++i)
        v->addChildNode(row());
    // A swallowing button over the list, asked first by its priority.
    button("btn_social.png", {480, 300});
    drag(300, {310, 320});
    EXPECT_EQ(position(v), 0);
    v->setPanelTouchPriority(-200);
    drag(300, {310, 320});
    EXPECT_EQ(position(v), 20);
    EXPECT_TRUE(Director::shared().getTouchDispatcher().isRegistered(v->getPanel()));
}

TEST_F(ScrollView, RowsMadeFromFramesReportAMissingName) {
    EXPECT_NE(KvScrollRow::createWithSpriteFrameName("btn_buy.png"), nullptr);
    EXPECT_NE(KvScrollRow::create(), nullptr);
    EXPECT_EQ(KvScrollRow::createWithSpriteFrameName("nope.png"), nullptr);
    EXPECT_TRUE(logContains("Invalid spriteFrameName: nope.png"));
}

} // namespace
