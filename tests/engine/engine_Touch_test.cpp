#include "EngineFixture.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/TouchDispatcher.h"

using namespace engine;

namespace {

// A receiver that claims touches inside its rectangle and records what it gets.
class Receiver : public Ref, public TargetedTouchDelegate {
public:
    Receiver(std::string name, std::vector<std::string>* log, bool claim = true)
        : claims(claim), m_name(std::move(name)), m_log(log) {}
    bool touchBegan(Touch*) override {
        m_log->push_back(m_name + " began");
        if (onBegan)
            onBegan();
        return claims;
    }
    void touchMoved(Touch*) override { m_log->push_back(m_name + " moved"); }
    void touchEnded(Touch*) override { m_log->push_back(m_name + " ended"); }
    void touchCancelled(Touch*) override { m_log->push_back(m_name + " cancelled"); }
    std::function<void()> onBegan;
    bool claims;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class TouchDispatch : public testsupport::EngineTest {
protected:
    TouchDispatcher& d() { return Director::shared().getTouchDispatcher(); }
    RefPtr<Receiver> make(std::string name, bool claims = true) {
        return makeRef(new Receiver(std::move(name), &log, claims));
    }
    std::vector<std::string> log;
};

TEST_F(TouchDispatch, NewerReceiverOfEqualPriorityIsAskedFirstAndWins) {
    auto older = make("older"), newer = make("newer");
    d().addTargetedDelegate(older.get(), -128, true);
    d().addTargetedDelegate(newer.get(), -128, true);
    tap(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"newer began", "newer ended"}));
}

TEST_F(TouchDispatch, LowerPriorityValueIsAskedFirst) {
    auto late = make("default", false), early = make("button", false);
    d().addTargetedDelegate(early.get(), -128, false);
    d().addTargetedDelegate(late.get(), 0, false);
    tap(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "default began"}));
}

TEST_F(TouchDispatch, SwallowingClaimerHidesTheTouchFromLaterReceivers) {
    auto list = make("list"), button = make("button");
    d().addTargetedDelegate(list.get(), -128, false);
    d().addTargetedDelegate(button.get(), -128, true); // newer, asked first, swallows
    touchDown(1, 1);
    touchMove(2, 2);
    touchUp(2, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "button moved", "button ended"}));

    // Without swallowing both claimers see the whole touch.
    log.clear();
    d().removeDelegate(button.get());
    d().addTargetedDelegate(button.get(), -128, false);
    touchDown(1, 1);
    touchMove(2, 2);
    touchUp(2, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "list began", "button moved", "list moved",
                                             "button ended", "list ended"}));
}

TEST_F(TouchDispatch, OnlyClaimersGetMovesAndEnds) {
    auto refuses = make("refuses", false), claims = make("claims");
    d().addTargetedDelegate(claims.get(), 0, false);
    d().addTargetedDelegate(refuses.get(), 0, false);
    touchDown(1, 1);
    touchMove(3, 3);
    d().touchCancelled(0, {3, 3});
    EXPECT_EQ(log, (std::vector<std::string>{"refuses began", "claims began", "claims moved", "claims cancelled"}));
}

TEST_F(TouchDispatch, ChangesDuringADispatchTakeEffectAfterIt) {
    auto first = make("first", false), added = make("added"), second = make("second", false);
    d().addTargetedDelegate(second.get(), 0, false);
    d().addTargetedDelegate(first.get(), 0, false); // asked first
    first->onBegan = [&] {
        d().addTargetedDelegate(added.get(), -500, true);
        d().removeDelegate(second.get());
    };
    tap(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"first began", "second began"}));
    log.clear();
    first->onBegan = nullptr;
    tap(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"added began", "added ended"}));
    EXPECT_EQ(d().delegateCount(), 2u);
}

TEST_F(TouchDispatch, ReceiverThatComesBackDuringADispatchKeepsItsNewSettings) {
    auto a = make("a"), b = make("b");
    d().addTargetedDelegate(b.get(), 0, false);
    d().addTargetedDelegate(a.get(), 0, false); // asked first, does not swallow
    a->onBegan = [&] {
        // Leaves and comes back swallowing (a node moved to another parent inside its handler).
        d().removeDelegate(a.get());
        d().addTargetedDelegate(a.get(), 0, true);
    };
    tap(1, 1);
    a->onBegan = nullptr;
    log.clear();
    tap(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a began", "a ended"})) << "b no longer sees the touch";

    // A priority change asked for during a dispatch is not lost either.
    a->onBegan = [&] { d().setPriority(10, a.get()); };
    tap(1, 1);
    a->onBegan = nullptr;
    log.clear();
    tap(1, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "b began") << "a now comes after b";
}

TEST_F(TouchDispatch, FingerThatBeginsAgainCancelsItsOldTouchForItsClaimers) {
    auto button = make("button");
    d().addTargetedDelegate(button.get(), 0, false);
    touchDown(1, 1); // the button claims it; the end is lost
    button->claims = false;
    touchDown(5, 5); // the same finger again, somewhere the button refuses
    touchUp(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "button cancelled", "button began"}))
        << "the refused touch's end must not reach the button as a tap";
}

TEST_F(TouchDispatch, FingersAreTrackedSeparately) {
    auto r = make("r");
    d().addTargetedDelegate(r.get(), 0, false);
    touchDown(1, 1, 0);
    touchDown(5, 5, 1);
    touchUp(5, 5, 1);
    touchMove(2, 2, 0);
    touchUp(9, 9, 7); // never began: ignored
    EXPECT_EQ(log, (std::vector<std::string>{"r began", "r began", "r ended", "r moved"}));
}

TEST_F(TouchDispatch, ReceiverIsKeptAliveWhileRegistered) {
    auto r = make("r");
    Receiver* raw = r.get();
    d().addTargetedDelegate(raw, 0, true);
    r = nullptr;
    tap(1, 1); // still alive: no crash, and it answers
    EXPECT_EQ(log.size(), 2u);
    d().removeDelegate(raw);
    EXPECT_EQ(d().delegateCount(), 0u);
}

// A node that claims touches inside its bounding box, the way buttons and popups test them: the touch
// brought into the parent's space, then into its own. It registers while it is on the stage.
class Box : public Node, public TargetedTouchDelegate {
public:
    enum Kind { Plain, Swallowing, Modal };
    static Box* create(std::string name, std::vector<std::string>* log, Kind kind, Rect rect) {
        auto* b = new Box;
        b->m_name = std::move(name);
        b->m_log = log;
        b->m_kind = kind;
        b->setAnchorPoint({0, 0});
        b->setPosition(rect.origin);
        b->setContentSize(rect.size);
        b->autorelease();
        return b;
    }
    void onEnter() override {
        auto& d = Director::shared().getTouchDispatcher();
        if (m_kind == Modal)
            d.addModalDelegate(this, -128);
        else
            d.addTargetedDelegate(this, -128, m_kind == Swallowing);
        Node::onEnter();
    }
    void onExit() override {
        Director::shared().getTouchDispatcher().removeDelegate(this);
        Node::onExit();
    }
    bool touchBegan(Touch* touch) override {
        Vec2 inParent = getParent()->convertTouchToNodeSpace(touch);
        if (!boundingBox().containsPoint(inParent))
            return false;
        Vec2 local = convertTouchToNodeSpace(touch);
        if (!Rect(0, 0, m_contentSize.width, m_contentSize.height).containsPoint(local))
            return false;
        m_log->push_back(m_name + " began");
        return true;
    }
    void touchMoved(Touch*) override { m_log->push_back(m_name + " moved"); }
    void touchEnded(Touch*) override { m_log->push_back(m_name + " ended"); }
    void touchCancelled(Touch*) override { m_log->push_back(m_name + " cancelled"); }

private:
    std::string m_name;
    std::vector<std::string>* m_log = nullptr;
    Kind m_kind = Plain;
};

class NodeTouch : public TouchDispatch {
protected:
    void SetUp() override {
        TouchDispatch::SetUp();
        scene = Scene::create();
        Director::shared().runWithScene(scene);
    }
    Box* box(const char* name, Box::Kind kind, Rect rect = Rect(0, 0, 960, 640)) {
        return Box::create(name, &log, kind, rect);
    }
    std::vector<std::string> tapAt(float x, float y) {
        log.clear();
        tap(x, y);
        return log;
    }
    using Log = std::vector<std::string>;
    Scene* scene = nullptr;
};

TEST_F(NodeTouch, NodeUnderAnAncestorAtScaleZeroHitsNothing) {
    // A popup that waits at scale 0 before it grows: its button must not work at its full-size place.
    auto* popup = Node::create();
    popup->setPosition(480, 320);
    scene->addChild(popup);
    popup->addChild(box("button", Box::Swallowing, Rect(-50, -20, 100, 40)));
    popup->setScale(0);
    EXPECT_EQ(tapAt(480, 320), Log{});
    EXPECT_EQ(tapAt(0, 0), Log{});

    Vec2 p = popup->convertToNodeSpace({480, 320});
    EXPECT_FALSE(Rect(-1e6f, -1e6f, 2e6f, 2e6f).containsPoint(p)) << "no point stands for it";

    popup->setScale(1);
    EXPECT_EQ(tapAt(480, 320), (Log{"button began", "button ended"}));
}

TEST_F(NodeTouch, NothingBeneathAnOpenModalLayerGetsATouchWhenEverItRegistered) {
    auto* screen = Node::create();
    scene->addChild(screen);
    screen->addChild(box("old button", Box::Swallowing, Rect(0, 0, 100, 100)));
    auto* popup = box("popup", Box::Modal);
    scene->addChild(popup, 10);
    popup->addChild(box("close", Box::Swallowing, Rect(400, 300, 100, 100)));

    // Made on the screen below after the popup opened (the lobby's sale button every second): asked
    // first by registration, yet drawn beneath the popup.
    screen->addChild(box("new button", Box::Swallowing, Rect(200, 0, 100, 100)));
    // A node drawn above the popup (not inside it) still gets touches.
    scene->addChild(box("toast", Box::Swallowing, Rect(800, 0, 100, 100)), 20);

    EXPECT_EQ(tapAt(50, 50), (Log{"popup began", "popup ended"}));
    EXPECT_EQ(tapAt(250, 50), (Log{"popup began", "popup ended"}));
    EXPECT_EQ(tapAt(450, 350), (Log{"close began", "close ended"})) << "the popup's own button first";
    EXPECT_EQ(tapAt(850, 50), (Log{"toast began", "toast ended"}));

    popup->removeFromParent();
    EXPECT_EQ(tapAt(50, 50), (Log{"old button began", "old button ended"}));
    EXPECT_EQ(tapAt(250, 50), (Log{"new button began", "new button ended"}));
}

TEST_F(NodeTouch, OnlyTheNewestOfTwoPopupsWorksAndClosingItRestoresTheOther) {
    auto* first = box("first", Box::Modal);
    scene->addChild(first, 10);
    first->addChild(box("first ok", Box::Swallowing, Rect(0, 0, 100, 100)));
    auto* second = box("second", Box::Modal);
    scene->addChild(second, 10);
    second->addChild(box("second ok", Box::Swallowing, Rect(400, 0, 100, 100)));
    // A button added to the older popup afterwards registers last, and is still beneath the newer one.
    first->addChild(box("first late", Box::Swallowing, Rect(200, 0, 100, 100)));

    EXPECT_EQ(tapAt(50, 50), (Log{"second began", "second ended"}));
    EXPECT_EQ(tapAt(250, 50), (Log{"second began", "second ended"}));
    EXPECT_EQ(tapAt(450, 50), (Log{"second ok began", "second ok ended"}));

    second->removeFromParent();
    EXPECT_EQ(tapAt(50, 50), (Log{"first ok began", "first ok ended"}));
    EXPECT_EQ(tapAt(250, 50), (Log{"first late began", "first late ended"}));
    EXPECT_EQ(tapAt(450, 50), (Log{"first began", "first ended"}));
}

TEST_F(NodeTouch, PopupOpenedWhileAFingerIsDownCancelsTheTouchBeneathIt) {
    auto* button = box("button", Box::Swallowing, Rect(0, 0, 100, 100));
    scene->addChild(button);
    touchDown(50, 50);
    scene->addChild(box("popup", Box::Modal), 10);
    touchMove(52, 50);
    touchUp(52, 50);
    EXPECT_EQ(log, (Log{"button began", "button cancelled"})) << "the release must not tap through the popup";
}

TEST_F(NodeTouch, HoldersThatDoNotSwallowAreAskedBeforeWhatTheyHoldAndSwallowingOnesAfter) {
    // A list on the stage, then a row button appended to it: by registration the button would be
    // asked first and judge each move on the list's old position.
    auto* list = box("list", Box::Plain);
    scene->addChild(list);
    list->addChild(box("row", Box::Plain, Rect(0, 0, 100, 100)));
    touchDown(50, 50);
    touchMove(50, 80);
    touchUp(50, 80);
    EXPECT_EQ(log, (Log{"list began", "row began", "list moved", "row moved", "list ended", "row ended"}));

    // A backdrop that swallows comes after what it holds, even when it registered last.
    auto* backdrop = box("backdrop", Box::Modal);
    scene->addChild(backdrop, 5);
    backdrop->addChild(box("inside", Box::Swallowing, Rect(500, 0, 100, 100)));
    d().removeDelegate(backdrop);
    d().addModalDelegate(backdrop, -128);
    EXPECT_EQ(tapAt(550, 50), (Log{"inside began", "inside ended"}));
    EXPECT_EQ(tapAt(700, 50), (Log{"backdrop began", "backdrop ended"}));
}

} // namespace
