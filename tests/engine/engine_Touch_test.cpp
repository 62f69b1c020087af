#include "EngineFixture.h"

#include "engine/Director.h"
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

} // namespace
