// Frame order, timers, actions and the main-thread queue.
#include "EngineFixture.h"

#include "engine/ActionEase.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/Values.h"

#include <cmath>
#include <thread>

using namespace engine;

namespace {

// Counts what reaches it, with one method for each kind of callback: a timer with or without its
// time, a plain call, a call carrying an object, and the per-frame update. Tests compare the
// counts before and after a frame.
class Counter : public Node {
public:
    static Counter* create() {
        auto* c = new Counter;
        c->autorelease();
        return c;
    }
    void tick(float dt) {
        ++ticks;
        lastDt = dt;
    }
    void hit() { ++hits; }
    void count() { ++counts; }
    void hitWith(Ref* object) {
        ++hits;
        // The cast gives null for a null object as well as for another type, so both end up as the
        // placeholder text.
        auto* s = dynamic_cast<String*>(object);
        lastText = s ? s->getString() : "(not a text)";
    }
    void update(float dt) override { ++updates; }
    int ticks = 0, hits = 0, updates = 0, counts = 0;
    float lastDt = 0;
    std::string lastText;
};

class Time : public testsupport::EngineTest {
protected:
    // The base set-up has to come first. The scene is running before each test body starts, so
    // nodes added to it are on the stage at once and their timers and actions advance.
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        Director::shared().runWithScene(scene);
    }
    // The scene holds the node, so a test that removes it and still needs it must take a RefPtr
    // first.
    Counter* onStage() {
        auto* c = Counter::create();
        scene->addChild(c);
        return c;
    }
    // Not owned: the director keeps the scene alive while it runs.
    Scene* scene = nullptr;
};

TEST_F(Time, DelayThenCallBackFiresInTheFrameItsTimeIsReached) {
    Counter* c = onStage();
    c->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create(c, &Counter::hit)}));
    frame(); // the first step only starts the clock
    // Four steps give 0.4 s, short of the 0.5 s delay. The fifth reaches it, and the call must
    // come in that same frame, not in the one after.
    for (int i = 0; i < 4; ++i) {
        frame(0.1f);
        EXPECT_EQ(c->hits, 0) << "after " << (i + 1) * 0.1 << " s";
    }
    frame(0.1f);
    EXPECT_EQ(c->hits, 1) << "the frame that reaches 0.5 s calls back";
    frames(5);
    EXPECT_EQ(c->hits, 1);
    EXPECT_EQ(c->numberOfRunningActions(), 0u);
}

TEST_F(Time, CallBackStartedByAnotherCallBackRunsInTheSamePass) {
    // A chain that restarts itself lands one step per frame, never several in one frame.
    Counter* c = onStage();
    std::function<void()> again;
    int steps = 0;
    // The function starts a new sequence that calls it again, so it captures itself by reference
    // and must outlive the chain. The fifth step starts nothing more, which ends the chain before
    // the test returns.
    again = [&] {
        ++steps;
        if (steps < 5)
            c->runAction(Sequence::create({DelayTime::create(0.005f), CallFunc::create(again)}));
    };
    c->runAction(CallFunc::create(again));
    // The first call starts a sequence whose opening step, taken in the same pass, only starts its
    // clock. Its delay can therefore be reached in the next frame at the earliest.
    frame();
    EXPECT_EQ(steps, 1);
    frame();
    EXPECT_EQ(steps, 2);
    frames(10);
    EXPECT_EQ(steps, 5);
}

TEST_F(Time, RemovingWithCleanupStopsActionsAndTimers) {
    Counter* c = onStage();
    RefPtr<Counter> keep(c);
    // An interval of 0 fires in every frame, so the tick count has moved by the time the node is
    // removed.
    c->schedule(&Counter::tick, 0);
    c->scheduleUpdate();
    c->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create(c, &Counter::hit)}));
    frames(2);
    int ticks = c->ticks, updates = c->updates;
    EXPECT_GT(ticks, 0);
    // With cleanup the timers, the update and the actions are dropped, not paused. The 0.1 s delay
    // is still unfinished here, so a surviving action would show up as a hit during the 20 frames
    // below.
    c->removeFromParentAndCleanup(true);
    scene->addChild(c); // even back on the stage nothing resumes
    frames(20);
    EXPECT_EQ(c->ticks, ticks);
    EXPECT_EQ(c->updates, updates);
    EXPECT_EQ(c->hits, 0);
    EXPECT_EQ(c->numberOfRunningActions(), 0u);
}

TEST_F(Time, IntervalTimersFireOncePerReachedIntervalAndPauseOffStage) {
    Counter* c = onStage();
    c->schedule(&Counter::tick, 1.0f);
    frame(); // starts the count
    frames(3, 0.4f);
    EXPECT_EQ(c->ticks, 1);
    EXPECT_NEAR(c->lastDt, 1.2f, 1e-5) << "a timer gets the time since it last fired";
    // Time past the interval carries over. The stage time is now 2.4 s, giving 2 firings; the 5 s
    // spent off the stage add nothing, and three more frames bring it to 3.6 s and the third
    // firing.
    frames(3, 0.4f);
    EXPECT_EQ(c->ticks, 2);

    RefPtr<Counter> keep(c);
    c->removeFromParentAndCleanup(false);
    frames(10, 0.5f);
    EXPECT_EQ(c->ticks, 2) << "paused while off the stage";
    scene->addChild(c);
    frames(3, 0.4f);
    EXPECT_EQ(c->ticks, 3);

    c->unschedule(&Counter::tick);
    frames(10, 0.5f);
    EXPECT_EQ(c->ticks, 3);
}

TEST_F(Time, RepeatCountAndOnceTimers) {
    Counter* c = onStage();
    c->schedule(&Counter::tick, 0.1f, 2); // fires three times in all
    frame();
    // Ten intervals pass but only three firings are allowed, one plus two repeats; after the last
    // the timer takes itself off the schedule.
    frames(10, 0.1f);
    EXPECT_EQ(c->ticks, 3);
    EXPECT_FALSE(c->isScheduled(&Counter::tick));
}

TEST_F(Time, PerFrameUpdatesRunByPriority) {
    std::vector<int> order;
    auto* a = onStage();
    auto* b = onStage();
    // The larger number is scheduled first on purpose, so the order cannot come from the order of
    // adding: lower priorities run first.
    Director::shared().getScheduler().scheduleUpdate(a, 5, [&](float) { order.push_back(5); });
    Director::shared().getScheduler().scheduleUpdate(b, -3, [&](float) { order.push_back(-3); });
    frame();
    EXPECT_EQ(order, (std::vector<int>{-3, 5}));
}

// Kept outside the node because the node is destroyed before the count is read.
int g_goneHits = 0;
class Gone : public Node {
public:
    void hit() { ++g_goneHits; }
};

TEST_F(Time, CompletionFromAnotherThreadRunsAtTheStartOfTheNextFrameOnlyIfItsNodeExists) {
    Counter* alive = onStage();
    auto gone = makeRef(new Gone);
    scene->addChild(gone);
    g_goneHits = 0;

    // Each worker hands its completion over the queue, as the transport does.
    auto postFromWorker = [](CallFunc* cb) {
        // The callback is autoreleased, so this reference, copied into the thread and then into
        // the queued function, keeps it alive until the queue has run it. Joining the thread makes
        // sure the post is done before the test goes on, so timing plays no part.
        RefPtr<CallFunc> keep(cb);
        std::thread([keep] { MainThreadQueue::shared().post([keep] { keep->runOnTargetNode(); }); }).join();
    };
    postFromWorker(CallFuncO::create(alive, &Counter::hitWith, String::create("reply")));
    postFromWorker(CallFunc::create(gone.get(), &Gone::hit));
    gone->removeFromParentAndCleanup(true);
    // The scene's reference went with the removal and this was the other one. The queued callback
    // still names the node as its target and must notice that it is gone.
    gone = nullptr; // the receiver is destroyed before its completion arrives

    EXPECT_EQ(alive->hits, 0) << "nothing runs between frames";
    frame();
    EXPECT_EQ(alive->hits, 1) << "runs in the next frame";
    EXPECT_EQ(alive->lastText, "reply");
    EXPECT_EQ(g_goneHits, 0);
    EXPECT_EQ(MainThreadQueue::shared().pendingCount(), 0u);
    frames(3);
    EXPECT_EQ(alive->hits, 1);
}

TEST_F(Time, QueueRunsInPostingOrderBeforeTheScheduler) {
    std::vector<std::string> order;
    Counter* c = onStage();
    Director::shared().getScheduler().scheduleUpdate(c, 1, [&](float) { order.push_back("scheduler"); });
    // Runs the update once so that it is established, then the list is cleared: only the frame
    // with the queued work is compared.
    frame();
    order.clear();
    std::thread([&] {
        MainThreadQueue::shared().post([&] { order.push_back("first"); });
        MainThreadQueue::shared().post([&] { order.push_back("second"); });
    }).join();
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "scheduler"}));
}

TEST_F(Time, IntervalActionsReachTheirEnds) {
    Counter* c = onStage();
    c->setPosition(10, 10);
    c->setRotation(350);
    c->setOpacity(0);
    c->runAction(Spawn::create({MoveTo::create(1, {110, 60}), ScaleTo::create(0.5f, 2, 3), RotateTo::create(1, 10),
                                FadeIn::create(1), TintTo::create(1, 10, 20, 30)}));
    // Everything starts together but ends at its own time: scaling lasts 0.5 s and is complete
    // halfway through the rest. From 350 to 10 degrees the short way is +20, so the rotation
    // passes 360 and ends at 370, not wrapped back to 10.
    frame();
    frame(0.5f);
    EXPECT_FLOAT_EQ(c->getPositionX(), 60);
    EXPECT_FLOAT_EQ(c->getScaleY(), 3);
    EXPECT_FLOAT_EQ(c->getRotation(), 360) << "turns the short way, through 0";
    frame(0.5f);
    EXPECT_EQ(c->getPosition(), Vec2(110, 60));
    EXPECT_FLOAT_EQ(c->getRotation(), 370);
    EXPECT_EQ(c->getOpacity(), 255);
    EXPECT_EQ(c->getColor(), (Color3B{10, 20, 30}));
    EXPECT_EQ(c->numberOfRunningActions(), 0u);
}

TEST_F(Time, JumpRepeatAndRepeatForever) {
    Counter* c = onStage();
    c->runAction(JumpTo::create(1, {100, 0}, 40, 2));
    frame();
    // Two jumps in 1 s take 0.5 s each, so 0.25 s is the peak of the first, at the full height of
    // 40, with a quarter of the way across covered.
    frame(0.25f);
    EXPECT_FLOAT_EQ(c->getPositionX(), 25);
    EXPECT_FLOAT_EQ(c->getPositionY(), 40) << "top of the first arc";
    frame(0.75f);
    EXPECT_EQ(c->getPosition(), Vec2(100, 0));

    Counter* r = onStage();
    r->runAction(Repeat::create(Sequence::create({DelayTime::create(0.1f), CallFunc::create(r, &Counter::hit)}), 3));
    frame();
    frames(10, 0.1f);
    EXPECT_EQ(r->hits, 3);

    Counter* f = onStage();
    f->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    frame();
    // Ten steps of 0.25 s make 2.5 rounds, or 900 degrees, which leaves 180 after whole turns.
    // Losing time at a round's end would show here.
    frames(10, 0.25f);
    EXPECT_NEAR(std::fmod(f->getRotation(), 360.0f), 180, 1e-3) << "keeps its pace across rounds";
    EXPECT_EQ(f->numberOfRunningActions(), 1u);
}

TEST_F(Time, LongRepeatsKeepTheirRoundsOnTime) {
    // A countdown: call back, wait a second, a hundred thousand times over.
    Counter* c = onStage();
    // A round lasts 1 s, or 20 frames of 0.05 s, and calls at its start. The first call comes in
    // frame 0, which only starts the clock, and the next in frame 20.
    c->runAction(Repeat::create(Sequence::create({CallFunc::create(c, &Counter::hit), DelayTime::create(1)}), 100000));
    std::vector<int> callFrames;
    for (int f = 0; f <= 100; ++f) {
        int before = c->hits;
        frame(0.05f);
        if (c->hits != before)
            callFrames.push_back(f);
    }
    EXPECT_EQ(callFrames, (std::vector<int>{0, 20, 40, 60, 80, 100}));

    // Something that takes no time, repeated forever, happens once a frame.
    Counter* e = onStage();
    // With no duration there is no time to divide into rounds, so a loop that tried to catch up
    // would never leave the frame. One round per frame keeps it finite.
    e->runAction(RepeatForever::create(Sequence::create({CallFunc::create(e, &Counter::hit)})));
    frames(3);
    EXPECT_EQ(e->hits, 3);
}

TEST_F(Time, DelayedTimerFiresWithTheWholeTimeSinceItWasScheduled) {
    Counter* c = onStage();
    c->scheduleOnce(&Counter::tick, 1.0f);
    frame(); // starts the count
    // Three frames reach only 0.9 s. The fourth makes 1.2 s, and the callback gets all of it, not
    // the 1.0 s asked for.
    frames(3, 0.3f);
    EXPECT_EQ(c->ticks, 0);
    frame(0.3f);
    EXPECT_EQ(c->ticks, 1);
    EXPECT_NEAR(c->lastDt, 1.2f, 1e-5);
    frames(10, 0.3f);
    EXPECT_EQ(c->ticks, 1);
}

TEST_F(Time, EasingsStartAtZeroEndAtOneAndBackOvershoots) {
    struct Case {
        const char* name;
        float (*curve)(float);
    } cases[] = {{"backIn", ease::backIn},       {"backOut", ease::backOut},
                 {"backInOut", ease::backInOut}, {"sineIn", ease::sineIn},
                 {"sineOut", ease::sineOut},     {"sineInOut", ease::sineInOut},
                 {"expIn", ease::exponentialIn}, {"expOut", ease::exponentialOut},
                 {"expInOut", ease::exponentialInOut}};
    for (auto& c : cases) {
        EXPECT_NEAR(c.curve(0), 0, 1e-3) << c.name;
        EXPECT_NEAR(c.curve(1), 1, 1e-3) << c.name;
    }
    // The back curves leave the range from 0 to 1 on purpose, so code that uses an eased value
    // must not assume it stays inside.
    EXPECT_GT(ease::backOut(0.7f), 1.0f);
    EXPECT_LT(ease::backIn(0.2f), 0.0f);
    EXPECT_LT(ease::sineIn(0.5f), 0.5f);
    EXPECT_GT(ease::exponentialOut(0.5f), 0.9f);

    Counter* c = onStage();
    c->runAction(EaseSineOut::create(MoveTo::create(1, {100, 0})));
    frame();
    frame(0.5f);
    // Halfway, the sine-out curve gives sin(45 degrees) = 0.7071, so the node is at 70.71 and not
    // at 50.
    EXPECT_NEAR(c->getPositionX(), 100 * std::sin(3.14159265f / 4), 1e-3);
}

TEST_F(Time, ActionTagsFindAndStopOneAction) {
    Counter* c = onStage();
    auto* move = MoveBy::create(1, {100, 0});
    move->setTag(7);
    c->runAction(move);
    c->runAction(RotateBy::create(1, 90));
    EXPECT_EQ(c->getActionByTag(7), move);
    // Stopped before its first step, the move leaves no trace in the position, while the untagged
    // rotation on the same node runs to its end.
    c->stopActionByTag(7);
    EXPECT_EQ(c->getActionByTag(7), nullptr);
    frame();
    frame(1);
    EXPECT_EQ(c->getPositionX(), 0);
    EXPECT_FLOAT_EQ(c->getRotation(), 90);
}

TEST_F(Time, CallBackThatRemovesItsNodeEndsTheSequenceSafely) {
    Counter* c = onStage();
    // The node leaves the scene while its own sequence is being stepped, with a move still to
    // come. The pass must drop the rest, and the node may be freed, so the check below asks the
    // scene and not c.
    c->runAction(Sequence::create({CallFuncN::create([](Node* n) { n->removeFromParentAndCleanup(true); }),
                                   MoveBy::create(1, {10, 0})}));
    frame();
    frames(3);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

class Derived : public Counter {
public:
    // All three parts take no time, so one frame runs them all. Both hit and hitWith add to the
    // same count, which is why 2 is expected.
    void setUp() {
        // A subclass naming its base class's callbacks, as screens do with the shared node callbacks.
        runAction(Sequence::create({CallFunc::create(this, &Counter::hit),
                                    CallFuncN::create(this, &Derived::hide),
                                    CallFuncO::create(this, &Counter::hitWith, String::create("x"))}));
    }
    void hide(Node* n) { n->setVisible(false); }
};

TEST_F(Time, CallBacksTakeBaseClassMethodsAndANullTargetCallsNothing) {
    auto d = makeRef(new Derived);
    scene->addChild(d);
    d->setUp();
    frame();
    EXPECT_EQ(d->hits, 2);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->lastText, "x");

    // A null target is accepted when the action is made; running it reports false instead of
    // calling the method.
    Counter* none = nullptr;
    auto* nothing = CallFunc::create(none, &Counter::hit);
    EXPECT_FALSE(nothing->execute());
    EXPECT_FALSE(nothing->dispatch());
    auto* c = onStage();
    c->runAction(CallFuncO::create(none, &Counter::hitWith));
    frame(); // runs on a node, calls nothing, and does not crash
    EXPECT_EQ(c->numberOfRunningActions(), 0u);
}

TEST_F(Time, OrbitCameraSqueezesHorizontally) {
    Counter* c = onStage();
    // The angle goes from 0 to 90 degrees in 1 s and the width follows its cosine: 0.7071 at 45
    // degrees halfway, and 0 at the end, edge-on.
    c->runAction(OrbitCamera::create(1, 1, 0, 0, 90, 0, 0));
    frame();
    frame(0.5f);
    EXPECT_NEAR(c->getCameraSqueeze(), std::cos(3.14159265f / 4), 1e-4);
    frame(0.5f);
    EXPECT_NEAR(c->getCameraSqueeze(), 0, 1e-4);
}

// The progress action reads its starting value and writes each step through this interface, so a
// plain float is enough to watch it.
class Bar : public Node, public ProgressTarget {
public:
    float getPercentage() const override { return value; }
    void setPercentage(float p) override { value = p; }
    float value = 0;
};

// Keeps every frame it is given, in order. Reporting no current frame means the animation finds
// none to put back.
class Framed : public Node, public FrameDisplayTarget {
public:
    void setDisplayFrame(SpriteFrame* f) override { shown.push_back(f); }
    SpriteFrame* displayFrame() const override { return nullptr; }
    std::vector<SpriteFrame*> shown;
};

TEST_F(Time, ProgressAndFrameAnimation) {
    auto bar = makeRef(new Bar);
    scene->addChild(bar);
    bar->runAction(ProgressTo::create(1, 50));
    frame();
    frame(0.5f);
    EXPECT_FLOAT_EQ(bar->value, 25);

    auto framed = makeRef(new Framed);
    scene->addChild(framed);
    std::vector<SpriteFrame*> frames3;
    for (int i = 0; i < 3; ++i)
        frames3.push_back(SpriteFrame::create(nullptr, Rect(0, 0, 1, 1)));
    // Three frames shown twice at 0.25 s each take 1.5 s. Seven passes run, yet exactly six frames
    // are shown, so the pass that reaches the end must not show another.
    framed->runAction(Animate::create(Animation::create(frames3, 0.25f, 2)));
    frame();
    frames(6, 0.25f);
    ASSERT_EQ(framed->shown.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(framed->shown[i], frames3[i % 3]) << "step " << i;
}

// Frames at 60 per second, as the game runs: elapsed times are sums of the float frame time, and the
// frame in which a time is reached is the first whose sum (on the exact clock) reaches it.
constexpr float kFrame = 1.0f / 60;

// The frame (counting from 1) in which an action started before frame 1 reaches `seconds`: its first
// step only starts the clock, each later one adds a frame.
int frameReaching(double seconds) {
    double elapsed = 0;
    int frame = 1;
    while (elapsed < seconds) {
        elapsed += kFrame;
        ++frame;
    }
    return frame;
}

TEST_F(Time, TimersKeepTheirCadenceAtSixtyFramesASecond) {
    // Sixty float steps of 1/60 add up to a hair less than one second; a timer must not wait a 61st.
    for (float interval : {1.0f, 2.0f, 30.0f}) {
        SCOPED_TRACE(interval);
        Counter* c = onStage();
        std::vector<int> firedAt;
        int frameNo = 0;
        // The callback reads the loop's own counter by reference, so it records the frame being
        // run.
        c->scheduleFunction([&](float) { firedAt.push_back(frameNo); }, "cadence", interval);
        const int every = static_cast<int>(std::lround(interval * 60));
        // At an interval of 1 s the firings are due in frames 61, 121, 181 and 241, and the loop
        // ends with 241. A timer that came one frame late would miss the fourth.
        for (frameNo = 1; frameNo <= 4 * every + 1; ++frameNo)
            frame(kFrame);
        ASSERT_EQ(firedAt.size(), 4u);
        for (size_t i = 0; i < firedAt.size(); ++i)
            EXPECT_EQ(firedAt[i], 1 + every * static_cast<int>(i + 1)) << "firing " << i;
        // The timer refers to locals of this round, so it has to be dropped before they go out of
        // scope.
        c->removeFromParentAndCleanup(true);
    }
}

TEST_F(Time, PartsOfSequencesAndSpawnsChangeOverInTheFrameTheirTimeIsReached) {
    // A reel's stop: an eased move, a call-back, a wait, a call-back; and the same parts inside a
    // spawn and a repeat, for moves from 0.30 s to 1.00 s.
    for (int hundredths = 30; hundredths <= 100; ++hundredths) {
        const float move = hundredths / 100.0f, wait = 0.47f;
        SCOPED_TRACE(move);
        Counter* c = onStage();
        int frameNo = 0, stopped = 0, ended = 0, spawned = 0;
        // Gives a callback that notes the current frame in the given variable. Both are held by
        // reference, so the node's actions must be gone before the round ends, which the removal
        // with cleanup sees to.
        auto at = [&frameNo](int& slot) { return CallFunc::create([&slot, &frameNo] { slot = frameNo; }); };
        c->runAction(Sequence::create({EaseBackOut::create(MoveBy::create(move, {0, -100})), at(stopped),
                                       DelayTime::create(wait), at(ended)}));
        // The 2 s delay outlasts every sequence tested, so the inner callback comes in the middle
        // of the spawn, not at its end.
        c->runAction(
            Spawn::create({DelayTime::create(2), Sequence::create({DelayTime::create(move), at(spawned)})}));
        for (frameNo = 1; frameNo <= 120 && (ended == 0 || spawned == 0); ++frameNo)
            frame(kFrame);
        // For a move of 0.30 s, 18 steps reach the time, so the first callback is due in frame 19.
        // The wait brings it to 0.77 s, which takes 47 steps, so the second is due in frame 48.
        EXPECT_EQ(stopped, frameReaching(move));
        EXPECT_EQ(ended, frameReaching(double(move) + double(wait)));
        EXPECT_EQ(spawned, frameReaching(move));
        c->removeFromParentAndCleanup(true);
    }

    // Inside a repeat, each round's call-back comes when that round's half is reached.
    Counter* r = onStage();
    std::vector<int> calls;
    int frameNo = 0;
    r->runAction(Repeat::create(
        Sequence::create({DelayTime::create(0.35f), CallFunc::create([&] { calls.push_back(frameNo); }),
                          DelayTime::create(0.35f)}),
        3));
    for (frameNo = 1; frameNo <= 150; ++frameNo)
        frame(kFrame);
    const double round = double(0.35f) + double(0.35f);
    // The calls are due at 0.35, 1.05 and 1.75 s, in frames 22, 64 and 106. Rounding lost at a
    // round's end would add up and push the later ones back.
    EXPECT_EQ(calls, (std::vector<int>{frameReaching(double(0.35f)), frameReaching(round + double(0.35f)),
                                       frameReaching(2 * round + double(0.35f))}));
}

TEST_F(Time, ActionStartedDuringThePassRunsInItWhicheverNodeItIsOn) {
    Counter* early = onStage(); // its actions come first in the pass
    Counter* trigger = onStage();
    early->runAction(DelayTime::create(10));
    int frameNo = 0, onEarly = 0, onFresh = 0, triggered = 0;
    trigger->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                                             triggered = frameNo;
                                             // This node's turn in the pass is already over, so
                                             // the pass has to come back to it for the new action
                                             // to run in this frame.
                                             early->runAction(CallFunc::create([&] { onEarly = frameNo; }));
                                             // A node that had no actions when the pass began must
                                             // be picked up as well.
                                             Counter* fresh = onStage();
                                             fresh->runAction(CallFunc::create([&] { onFresh = frameNo; }));
                                         })}));
    for (frameNo = 1; frameNo <= 20; ++frameNo)
        frame(kFrame);
    ASSERT_GT(triggered, 0);
    EXPECT_EQ(onEarly, triggered);
    EXPECT_EQ(onFresh, triggered);
}

TEST_F(Time, CallBacksOnTwoNodesThatStartEachOtherGoOnFrameByFrame) {
    // Each call-back starts the other node's at once: the frame must still end, and the chain goes on.
    Counter* a = onStage();
    Counter* b = onStage();
    a->runAction(DelayTime::create(10)); // a's actions come first in the pass
    int calls = 0;
    // The other node is started through an action, not by a direct call, so how far the chain gets
    // in one frame is up to the action pass.
    std::function<void(Counter*, Counter*)> bounce = [&](Counter* self, Counter* other) {
        ++calls;
        other->runAction(CallFunc::create([&, other, self] { bounce(other, self); }));
    };
    b->runAction(CallFunc::create([&] { bounce(b, a); }));
    frame();
    const int first = calls;
    // At least two calls show that the second node's action ran in the same pass. The upper bound
    // shows that the pass stops although every call leaves new work behind.
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 4);
    frame();
    EXPECT_GT(calls, first);
    EXPECT_LE(calls, 2 * 4);
}

TEST_F(Time, FadeInAndOutRunTheirWholeRangeWhateverTheStartingOpacity) {
    Counter* in = onStage();
    Counter* out = onStage();
    in->setOpacity(255); // a panel made opaque, then given a fade-in
    out->setOpacity(100);
    in->runAction(FadeIn::create(0.3f));
    out->runAction(FadeOut::create(0.3f));
    frame();
    // The first step sets the start of the range, 0 for fading in and 255 for fading out, whatever
    // the opacity was. Halfway is 127.5, which rounds to 128 in both directions.
    EXPECT_EQ(in->getOpacity(), 0);
    EXPECT_EQ(out->getOpacity(), 255);
    frame(0.15f);
    EXPECT_EQ(in->getOpacity(), 128);
    EXPECT_EQ(out->getOpacity(), 128);
    frame(0.15f);
    EXPECT_EQ(in->getOpacity(), 255);
    EXPECT_EQ(out->getOpacity(), 0);
}

TEST_F(Time, EasingsFollowTheirCurves) {
    // Values of the curves (overshoot 1.70158, and 1.70158 x 1.525 for back in-out), worked out by hand.
    struct Case {
        const char* name;
        float (*curve)(float);
        float t, value;
    } cases[] = {
        {"backIn", ease::backIn, 0.5f, -0.0876975f},
        {"backOut", ease::backOut, 0.5f, 1.0876975f},
        {"backInOut", ease::backInOut, 0.25f, -0.0996818f},
        {"backInOut", ease::backInOut, 0.75f, 1.0996818f},
        {"sineIn", ease::sineIn, 0.5f, 0.2928932f},
        {"sineOut", ease::sineOut, 0.5f, 0.7071068f},
        {"sineInOut", ease::sineInOut, 0.25f, 0.1464466f},
        {"expIn", ease::exponentialIn, 0.5f, 0.03125f},
        {"expOut", ease::exponentialOut, 0.5f, 0.96875f},
        {"expInOut", ease::exponentialInOut, 0.25f, 0.015625f},
        {"expInOut", ease::exponentialInOut, 0.75f, 0.984375f},
    };
    // For back in at 0.5: 0.25 x (2.70158 x 0.5 - 1.70158) = -0.0876975. For exponential in at
    // 0.5: 2 to the power -5 = 0.03125.
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.t), c.value, 1e-5) << c.name << " at " << c.t;

    Counter* back = onStage();
    Counter* exp = onStage();
    back->runAction(EaseBackOut::create(MoveBy::create(1, {100, 0})));
    exp->runAction(EaseExponentialIn::create(MoveTo::create(1, {100, 0})));
    frame();
    frame(0.5f);
    // The action passes the overshoot on without clamping, so a move of 100 stands at 108.77
    // halfway and comes back to 100 later.
    EXPECT_NEAR(back->getPositionX(), 108.76975f, 1e-3);
    EXPECT_NEAR(exp->getPositionX(), 3.125f, 1e-3);
}

TEST_F(Time, UpdatesPauseOffStageStartTheFrameAfterTheyAreAddedAndReschedulingKeepsTheCount) {
    Counter* c = onStage();
    Counter* late = onStage();
    auto& scheduler = Director::shared().getScheduler();
    int lateUpdates = 0;
    scheduler.scheduleUpdate(c, 0, [&](float) {
        ++c->updates;
        // Scheduled only on the first update, from inside the pass that is running, to see whether
        // the newcomer joins that pass.
        if (c->updates == 1)
            scheduler.scheduleUpdate(late, 0, [&](float) { ++lateUpdates; });
    });
    frame();
    EXPECT_EQ(c->updates, 1);
    EXPECT_EQ(lateUpdates, 0) << "added during the pass: starts next frame";
    frame();
    EXPECT_EQ(lateUpdates, 1);

    RefPtr<Counter> keep(c);
    // Removal without cleanup keeps the update function, so the count stays at 2 for three frames
    // and goes on by itself once the node is back.
    c->removeFromParentAndCleanup(false);
    frames(3);
    EXPECT_EQ(c->updates, 2) << "paused while off the stage";
    scene->addChild(c);
    frame();
    EXPECT_EQ(c->updates, 3);

    // Scheduling a timer that is already there only changes its interval: the count goes on.
    c->schedule(&Counter::tick, 1.0f);
    frame();     // starts the count
    frame(0.6f); // 0.6 of 1 s
    // The 0.6 s already counted stay, so another 0.2 s reach the new 0.8 s. Had the count started
    // again, only 0.2 s would have passed and nothing would fire.
    c->schedule(&Counter::tick, 0.8f);
    frame(0.2f); // 0.8 reached
    EXPECT_EQ(c->ticks, 1);
    EXPECT_NEAR(c->lastDt, 0.8f, 1e-5);
}

TEST_F(Time, StoppedAnimationRunsNoFramesUntilItStartsAgain) {
    Counter* c = onStage();
    c->scheduleUpdate();
    c->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create(c, &Counter::hit)}));
    frame();
    Director::shared().stopAnimation();
    // A whole second goes by in these frames, ten times the delay. Neither the update nor the
    // action may see it.
    frames(10, 0.1f);
    EXPECT_EQ(c->updates, 1);
    EXPECT_EQ(c->hits, 0);
    Director::shared().startAnimation();
    frame(0.1f);
    EXPECT_EQ(c->updates, 2);
    EXPECT_EQ(c->hits, 1) << "the time while stopped did not count; this frame reaches 0.1 s";
}

TEST_F(Time, ProgressToAFullBarStartsAgainFromEmpty) {
    auto bar = makeRef(new Bar);
    scene->addChild(bar);
    bar->value = 100;
    bar->runAction(ProgressTo::create(1, 100));
    // The bar is already at its goal, which would leave nothing to animate. The first step
    // therefore puts it at 0, and the fill covers the whole range.
    frame();
    EXPECT_FLOAT_EQ(bar->value, 0);
    frame(0.5f);
    EXPECT_FLOAT_EQ(bar->value, 50);
    frame(0.5f);
    EXPECT_FLOAT_EQ(bar->value, 100);
}

TEST_F(Time, IntervalTimersKeepTheirOvershootSoTheyKeepToTheClock) {
    // Frames of 1/16 s and a 0.1 s timer: dropping the overshoot would make every firing wait two
    // frames (0.125 s), 50 firings where 62 are due. Each firing gets the time since the last one.
    struct Case {
        float interval;
        float dt;
        int frames;
        int firings;
    } cases[] = {
        {0.1f, 1.0f / 16, 100, 62},  // 6.25 s
        {1.0f, 0.0171875f, 700, 12}, // a 1 s countdown on a clock a little off 1/60: 12.03 s
        {0.1f, 0.25f, 8, 8},         // frames longer than the interval: once a frame, no more
    };
    // In the last case 2 s hold 20 intervals, but a timer fires at most once a frame, so 8 are
    // expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        Counter* n = onStage();
        double total = 0, clock = 0, lastFiring = 0;
        int firings = 0;
        n->scheduleFunction(
            [&](float dt) {
                ++firings;
                total += dt;
                lastFiring = clock;
            },
            "clock", c.interval);
        frame(); // starts the count
        for (int i = 0; i < c.frames; ++i) {
            // Moved on before the frame runs, so the callback reads a time that includes this
            // frame's step.
            clock += c.dt;
            frame(c.dt);
        }
        EXPECT_EQ(firings, c.firings);
        // Each argument covers the gap since the firing before, so together they must reach the
        // last firing with no time lost or counted twice.
        EXPECT_NEAR(total, lastFiring, 1e-4) << "the arguments add up to the time until the last firing";
        n->removeFromParentAndCleanup(true);
    }
}

TEST_F(Time, MethodsWithoutAnArgumentCanBeScheduled) {
    Counter* c = onStage();
    c->schedule(&Counter::count, 1.0f);
    EXPECT_TRUE(c->isScheduled(&Counter::count));
    frame();
    // Four frames of 0.5 s make 2 s and so two firings of the 1 s timer.
    frames(4, 0.5f);
    EXPECT_EQ(c->counts, 2);
    c->unschedule(&Counter::count);
    frames(4, 0.5f);
    EXPECT_EQ(c->counts, 2);
    // The same method can be scheduled again after being removed. The delay of 0.2 s passes within
    // three frames of 0.1 s, and the timer is gone after its single firing.
    c->scheduleOnce(&Counter::count, 0.2f);
    frame();
    frames(3, 0.1f);
    EXPECT_EQ(c->counts, 3);
    EXPECT_FALSE(c->isScheduled(&Counter::count));
}

} // namespace
