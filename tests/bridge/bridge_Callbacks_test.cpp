// Calls from the host back into the game: handles run or are released exactly once, anything the
// bridge did not hand out is refused, and values reach the game's memory and settings only where the
// bridge allows it.
#include "BridgeFixture.h"

#include "bridge/CallbackHandles.h"
#include "bridge/VelLibController.h"
#include "engine/UserDefault.h"
#include "engine/Values.h"

using namespace bridgetest;
using engine::LogLevel;

namespace {

class Callbacks : public BridgeTest {
protected:
    VelLibController* bridge = VelLibController::sharedController();

    // Counts refusal lines among the log lines gathered so far, so a test that wants the count for
    // one action has to call clearLog before it.
    size_t refusals() const {
        size_t n = 0;
        for (const auto& line : logLines())
            n += line.message.find("was not handed out or is already back") != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(Callbacks, ExecutedHandleRunsOnTheNextFrameAndIsReleasedOnce) {
    // A weak reference lets the test watch the action's lifetime without prolonging it; a RefPtr
    // here would make the expired check below fail.
    engine::WeakRef<engine::CallFunc> weak;
    int64_t handle = 0;
    {
        auto* cb = probeCallback();
        weak = cb;
        handle = handleOf(cb);
    }
    setHostFlag("answerCallbacks", true);
    bridge->FBLogin(weak.get(), true); // the host executes it inside the call
    EXPECT_EQ(probe->calls, 0) << "ran before the frame";
    EXPECT_FALSE(CallbackHandles::shared().isOutstanding(handle));
    EXPECT_EQ(countLog("nativeExecute start"), 1u);
    EXPECT_EQ(countLog("nativeExecute end"), 1u);

    // The handle was already back when FBLogin returned, but the action is bound to a node and so
    // waits for this frame. The two later frames show that it is not run again.
    frame();
    EXPECT_EQ(probe->calls, 1);
    // Its creation's reference and the bridge's both went with the frame: nothing keeps it any more.
    EXPECT_TRUE(weak.expired());
    frames(2);
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(Callbacks, ReleasedHandleNeverRunsAndGivesBackExactlyTheBridgesReference) {
    // The count goes 2 (creation and keep), 1 after the frame, 2 while the bridge holds the
    // handle, and 1 again after the release. A bridge that released twice would destroy the action
    // under keep.
    engine::RefPtr<engine::CallFunc> keep = probeCallback();
    frame(); // the creation's reference goes; only ours is left
    ASSERT_EQ(keep->getReferenceCount(), 1u);

    bridge->FBLogout(keep);
    EXPECT_EQ(keep->getReferenceCount(), 2u);
    hostRelease(handleOf(keep.get()));
    EXPECT_EQ(keep->getReferenceCount(), 1u);
    frames(2);
    EXPECT_EQ(probe->calls, 0);
    EXPECT_EQ(keep->getReferenceCount(), 1u);
}

TEST_F(Callbacks, ForgedZeroAndRepeatedHandlesRunNothing) {
    auto* handedOut = probeCallback();
    // A real, live action the host was never given: its address must not be enough to run it.
    engine::RefPtr<engine::CallFunc> neverHandedOut = probeCallback();
    bridge->FBLogin(handedOut, false);
    int64_t handle = handleOf(handedOut);

    hostExecute(handle);
    frame();
    // This one legitimate run sets the baseline: every case below expects the count to remain 1,
    // so the table means nothing unless this holds.
    ASSERT_EQ(probe->calls, 1);
    clearLog();

    struct Case {
        const char* name;
        std::function<void()> giveBack;
    };
    const Case cases[] = {
        {"repeated execute", [&] { hostExecute(handle); }},
        {"repeated execute with text", [&] { hostExecuteWithString(handle, "again"); }},
        {"repeated release", [&] { hostRelease(handle); }},
        {"zero execute", [&] { hostExecute(0); }},
        {"zero execute with text", [&] { hostExecuteWithString(0, "x"); }},
        {"zero release", [&] { hostRelease(0); }},
        {"forged execute", [&] { hostExecute(handleOf(neverHandedOut.get())); }},
        {"forged release", [&] { hostRelease(handleOf(neverHandedOut.get())); }},
        {"made-up number", [&] { hostExecute(0x1234); }},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty log and must add exactly one refusal. The frame after it
        // gives a wrongly accepted handle the chance to run and be noticed.
        SCOPED_TRACE(c.name);
        clearLog();
        c.giveBack();
        frame();
        EXPECT_EQ(probe->calls, 1);
        EXPECT_TRUE(probe->texts.empty());
        EXPECT_EQ(refusals(), 1u);
    }
    // Only the test's own reference is left, so the forged release took nothing away and the
    // forged execute added nothing.
    EXPECT_EQ(neverHandedOut->getReferenceCount(), 1u);
}

TEST_F(Callbacks, ExecuteWithStringHandsTheTextAsAnEngineString) {
    // The action is created holding an old object. After the block only the action should keep
    // that object alive, so its expiry later proves that the reply replaced it.
    engine::WeakRef<engine::Ref> previous;
    engine::RefPtr<engine::CallFuncO> keep;
    {
        auto* old = engine::String::create("old object");
        previous = old;
        keep = engine::CallFuncO::create(probe, &Probe::got, old);
    }
    // The note holds a two-byte and a four-byte UTF-8 character. The second needs a surrogate pair
    // in a Java string, so the comparison below checks the conversion in both directions.
    const std::string reply = "{\"result_packet\":{\"status\":0},\"note\":\"\xC3\xBC\xF0\x9F\x8E\xB0\"}";
    setHostFlag("answerCallbacks", true);
    setHostText("purchaseReply", reply);
    bridge->purchase("gems_1", 7, keep);
    EXPECT_EQ(probe->calls, 0);

    frame();
    EXPECT_EQ(probe->texts, std::vector<std::string>{reply});
    // The old object was replaced and let go; the action itself is still ours.
    EXPECT_TRUE(previous.expired());
    ASSERT_NE(dynamic_cast<engine::String*>(keep->getObject()), nullptr);
    EXPECT_EQ(keep->getReferenceCount(), 1u);
}

TEST_F(Callbacks, CallbackWhoseTargetIsGoneIsDroppedQuietly) {
    engine::WeakRef<engine::CallFunc> weak;
    {
        auto* cb = probeCallback();
        weak = cb;
        bridge->FBRequestDialog("hi", "1,", cb);
    }
    // The bridge still holds the action while its target goes away, so the target can expire only
    // because the action does not keep it alive. The raw probe pointer is cleared because it would
    // dangle after the frame.
    engine::WeakRef<Probe> target = probe;
    probe->removeFromParent();
    probe = nullptr;
    frame();
    ASSERT_TRUE(target.expired());

    // The weak reference can still be read here because the outstanding handle keeps the action
    // alive; executing it gives that reference back.
    hostExecute(handleOf(weak.get()));
    EXPECT_TRUE(logContains("the callback's target is gone"));
    frame();
    EXPECT_TRUE(weak.expired());
}

TEST_F(Callbacks, CallbackBoundToNoNodeRunsWhenTheHostExecutesIt) {
    int calls = 0;
    // With no node bound to it, the action does not wait for a frame: the count is 1 as soon as
    // hostExecute returns, unlike the callbacks made from the probe.
    auto* cb = engine::CallFunc::create([&calls] { ++calls; });
    bridge->FBLogout(cb);
    hostExecute(handleOf(cb));
    EXPECT_EQ(calls, 1);
    frames(2);
    EXPECT_EQ(calls, 1);
}

TEST_F(Callbacks, AlertPassesZeroForAMissingCallbackAndGivesBothHandlesBack) {
    auto* first = probeCallback();
    bridge->showAlert("Gift", "Collect it?", "OK", first, "", nullptr);
    // The missing second callback travels as handle 0, and its empty label as nothing between two
    // bars. Only the first handle is outstanding and has to be released.
    EXPECT_EQ(takeHostCalls(), std::vector<std::string>{"showAlert(Gift|Collect it?|OK|" +
                                                        std::to_string(handleOf(first)) + "||0)"});
    hostRelease(handleOf(first));

    // The recording host presses the first button and releases the second.
    auto* other = Probe::create();
    // The second target needs a place in the scene to outlive the frame; otherwise a callback
    // dropped for a dead target would look the same as one that was released.
    probe->getParent()->addChild(other);
    engine::WeakRef<engine::CallFunc> second = engine::CallFunc::create(other, &Probe::done);
    setHostFlag("answerCallbacks", true);
    bridge->showAlert("Sale", "Buy now?", "Yes", probeCallback(), "No", second.get());
    EXPECT_EQ(CallbackHandles::shared().outstandingCount(), 0u);
    frame();
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(other->calls, 0);
    EXPECT_TRUE(second.expired());
}

TEST_F(Callbacks, IntegerIsWrittenOnlyWhereTheBridgeAllowedIt) {
    // This address is valid memory that was never passed to the bridge, so the value must stay 7
    // even though writing it would work.
    int unrelated = 7;
    hostSetInteger(handleOf(&unrelated), 5);
    EXPECT_EQ(unrelated, 7);
    EXPECT_TRUE(logContains("nativeSetIntegerValue: address was not handed out by the bridge; ignored"));

    int reachable = 0;
    // Passing the address to isNetworkReachable is what allows it, and the host answers with 1
    // during the call. The permission is not used up by that answer: a second write of 0 still
    // arrives.
    bridge->isNetworkReachable(&reachable);
    EXPECT_EQ(reachable, 1);
    hostSetInteger(handleOf(&reachable), 0);
    EXPECT_EQ(reachable, 0);
    // Ends the permission, so the following write of 9 is ignored. This must happen before a local
    // variable goes out of scope, or a late answer could write to a dead stack slot.
    VelLibController::forgetIntegerTarget(&reachable);
    hostSetInteger(handleOf(&reachable), 9);
    EXPECT_EQ(reachable, 0);
}

TEST_F(Callbacks, HostSetsABooleanSettingAndItIsOnDisk) {
    hostSetBool("pushAsked", true);
    EXPECT_TRUE(engine::UserDefault::shared().getBoolForKey("pushAsked"));
    // A fresh load of the store's file sees it: it was flushed.
    engine::UserDefault::shared().setFilePath(engine::UserDefault::shared().getFilePath());
    EXPECT_TRUE(engine::UserDefault::shared().getBoolForKey("pushAsked"));
    hostSetBool("pushAsked", false);
    // The default given here is true, so a false result can only come from the stored value and
    // not from a missing key.
    EXPECT_FALSE(engine::UserDefault::shared().getBoolForKey("pushAsked", true));
}

TEST_F(Callbacks, CallbackFromAnotherThreadWaitsForTheMainThread) {
    auto* cb = probeCallback();
    bridge->FBLogin(cb, true);
    int64_t handle = handleOf(cb);
    ASSERT_TRUE(callStaticVoid(env(), kRecordingHost, "callExecuteFromOtherThread", "(J)V",
                               static_cast<jlong>(handle)));
    EXPECT_TRUE(logContains("nativeExecute called off the main thread"));
    EXPECT_TRUE(CallbackHandles::shared().isOutstanding(handle)) << "taken off the main thread";
    // One frame on the main thread both takes the handle back and runs the action, so no further
    // host call is needed after the one made off the thread.
    frame();
    EXPECT_EQ(probe->calls, 1);
    EXPECT_FALSE(CallbackHandles::shared().isOutstanding(handle));
}

} // namespace
