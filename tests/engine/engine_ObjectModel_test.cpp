/*
 * Checks when reference-counted objects are freed, by counting destructor calls in an int owned by
 * the test. An object made with new starts with one reference; the tests give that reference to
 * the autorelease pool, wrap it with makeRef or drop it with release(), then read the counter
 * after each step. Ending a frame drains the pool, so whatever the pool alone held is gone after
 * frame(). Raw pointers are used only while some other reference is known to hold the object.
 */
#include "EngineFixture.h"

#include "engine/AutoreleasePool.h"
#include "engine/Node.h"
#include "engine/Values.h"

#include <cstdlib>
#include <thread>

using namespace engine;

namespace {

// Counts its own destruction so tests can see exactly when an object is freed.
class Probe : public Ref {
public:
    // Must be non-null and outlive the probe, because the destructor writes through it.
    explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
    ~Probe() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

class ObjectModel : public testsupport::EngineTest {};

// Made before the director exists, so it is destroyed after any ordinary static the director might be.
RefPtr<Node> g_heldAtExit;

// EXPECT_EXIT runs the block in a child process, so the global stays empty in the parent. In the
// child, std::exit destroys the statics while the node is still scheduled; a crash there would
// spoil the expected exit code 0.
TEST_F(ObjectModel, NodeStillHeldAtExitLeavesCleanly) {
    EXPECT_EXIT(
        {
            g_heldAtExit = Node::create();
            g_heldAtExit->scheduleUpdate();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectModel, AutoreleasedObjectIsFreedAtTheEndOfTheFrameUnlessRetained) {
    int destroyed = 0;
    auto* loose = new Probe(&destroyed);
    loose->autorelease();
    auto* kept = new Probe(&destroyed);
    kept->autorelease();
    // The pool owns the first reference and this adds a second; the drain takes the count from 2
    // to 1.
    RefPtr<Probe> holder(kept);

    EXPECT_EQ(destroyed, 0) << "nothing is freed before the frame ends";
    frame();
    EXPECT_EQ(destroyed, 1) << "the unretained object goes with the frame";
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    holder = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ObjectModel, ObjectsAutoreleasedWhileDrainingAreFreedInTheSameDrain) {
    int destroyed = 0;
    struct Chain : Ref {
        int* destroyed;
        explicit Chain(int* d) : destroyed(d) {}
        ~Chain() override {
            ++*destroyed;
            (new Probe(destroyed))->autorelease();
        }
    };
    (new Chain(&destroyed))->autorelease();
    frame();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(AutoreleasePool::current().size(), 0u);
}

TEST_F(ObjectModel, WeakReferenceAnswersSafelyAfterTheObjectIsGone) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    WeakRef<Probe> weak(p);
    WeakRef<Probe> copy = weak;
    EXPECT_EQ(weak.get(), p);
    p->release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_TRUE(copy.expired());
}

TEST_F(ObjectModel, WeakReferenceMayBeDroppedOnAnotherThreadAfterTheObject) {
    int destroyed = 0;
    auto* p = new Probe(&destroyed);
    auto weak = std::make_unique<WeakRef<Probe>>(p);
    p->release();
    std::thread([w = std::move(weak)]() mutable { EXPECT_FALSE(*w); w.reset(); }).join();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectModel, RefPtrKeepsAndReleasesExactlyOnce) {
    int destroyed = 0;
    RefPtr<Probe> a = makeRef(new Probe(&destroyed));
    EXPECT_EQ(a->getReferenceCount(), 1u);
    {
        RefPtr<Probe> b = a;
        RefPtr<Probe> c = std::move(b);
        // The move hands over b's reference instead of adding one, so the count is 2, not 3.
        EXPECT_EQ(a->getReferenceCount(), 2u);
        EXPECT_FALSE(b);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a = a; // self-assignment keeps the object
    EXPECT_EQ(destroyed, 0);
    a.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectModel, ArrayRetainsItsElements) {
    int destroyed = 0;
    auto* arr = Array::create();
    RefPtr<Array> keepArray(arr);
    auto* p = new Probe(&destroyed);
    p->autorelease();
    arr->addObject(p);
    arr->addObject(String::create("x"));
    arr->insertObject(Integer::create(7), 0);
    frame();
    EXPECT_EQ(destroyed, 0) << "the array holds the element past the frame";
    ASSERT_EQ(arr->count(), 3u);
    EXPECT_EQ(dynamic_cast<Integer*>(arr->objectAtIndex(0))->getValue(), 7);
    EXPECT_EQ(arr->indexOfObject(p), 1);
    EXPECT_EQ(arr->objectAtIndex(3), nullptr);
    // The pool gave up its reference at the frame's end, so the array's is the last and removal
    // destroys the probe.
    arr->removeObject(p);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(dynamic_cast<String*>(arr->lastObject())->getString(), "x");
}

} // namespace
