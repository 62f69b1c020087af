/*
 * Builds small node trees, puts them on the stage through the shared director and reads back child
 * order, recorded draws, coordinates and enter or exit notifications. Nodes come from factories
 * that leave them to the autorelease pool, so a node must be added to a parent or held in a RefPtr
 * before a frame ends. Drawing, scene changes and actions take effect only when the fixture
 * advances a frame, while child order and coordinate conversions can be read at once, without a
 * running scene.
 */
#include "EngineFixture.h"

#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/Layer.h"
#include "engine/Scene.h"

#include <cmath>

using namespace engine;

namespace {

class SceneGraph : public testsupport::EngineTest {
protected:
    std::vector<std::string> events; // outlives the scenes: the fixture's tear-down ends them
};

// Remembers the order of stage notifications across nodes.
class Watcher : public Node {
public:
    // The list is borrowed, not owned, and must stay alive until the last onExit, since both
    // notifications write to it.
    static Watcher* make(std::vector<std::string>* events, std::string name) {
        auto* w = new Watcher;
        w->m_events = events;
        w->m_name = std::move(name);
        w->autorelease();
        return w;
    }
    // Logging before the base call, which passes the notification on to the children, puts a
    // parent ahead of them: "enter a" comes before "enter a1".
    void onEnter() override {
        m_events->push_back("enter " + m_name);
        Node::onEnter();
    }
    void onExit() override {
        m_events->push_back("exit " + m_name);
        Node::onExit();
    }

private:
    std::vector<std::string>* m_events = nullptr;
    std::string m_name;
};

TEST_F(SceneGraph, ChildrenAreOrderedByZWithTiesInInsertionOrder) {
    auto* parent = Node::create();
    struct Case {
        int z;
        int tag;
    } adds[] = {{0, 1}, {-1, 2}, {0, 3}, {5, 4}, {-1, 5}};
    for (auto c : adds)
        parent->addChild(Node::create(), c.z, c.tag);
    std::vector<int> order;
    for (auto& c : parent->getChildren())
        order.push_back(c->getTag());
    // Sorted by z: tags 2 and 5 at -1, then 1 and 3 at 0, then 4 at 5. Within one z the order of
    // adding decides.
    EXPECT_EQ(order, (std::vector<int>{2, 5, 1, 3, 4}));

    parent->reorderChild(parent->getChildByTag(1), 0); // goes after the other z 0 child
    order.clear();
    for (auto& c : parent->getChildren())
        order.push_back(c->getTag());
    EXPECT_EQ(order, (std::vector<int>{2, 5, 3, 1, 4}));
}

TEST_F(SceneGraph, NegativeZChildrenDrawBeforeTheParent) {
    auto* scene = Scene::create();
    auto* parent = LayerColor::create({255, 0, 0, 255}, 10, 10);
    auto* behind = LayerColor::create({0, 255, 0, 255}, 10, 10);
    auto* front = LayerColor::create({0, 0, 255, 255}, 10, 10);
    parent->addChild(front, 1);
    parent->addChild(behind, -1);
    scene->addChild(parent);
    Director::shared().runWithScene(scene);
    frame();
    ASSERT_EQ(renderer.draws().size(), 3u);
    EXPECT_EQ(renderer.draws()[0].quad.node, behind);
    EXPECT_EQ(renderer.draws()[1].quad.node, parent);
    EXPECT_EQ(renderer.draws()[2].quad.node, front);
}

TEST_F(SceneGraph, HiddenNodeDrawsNeitherItselfNorItsChildren) {
    auto* scene = Scene::create();
    auto* row = LayerColor::create({255, 0, 0, 255}, 10, 10);
    auto* onRow = LayerColor::create({0, 255, 0, 255}, 10, 10);
    auto* other = LayerColor::create({0, 0, 255, 255}, 10, 10);
    row->addChild(onRow);
    scene->addChild(row);
    scene->addChild(other);
    Director::shared().runWithScene(scene);
    row->setVisible(false);
    frame();
    // Hiding the row takes out two of the three draws, its own and that of onRow, whose own
    // visible flag is never touched.
    ASSERT_EQ(renderer.draws().size(), 1u);
    EXPECT_EQ(renderer.draws()[0].quad.node, other);
    row->setVisible(true);
    frame();
    EXPECT_EQ(renderer.draws().size(), 3u);
}

TEST_F(SceneGraph, BoundingBoxHoldsAScaledOrTurnedNodeInItsParent) {
    struct Case {
        const char* name;
        float scale, rotation;
        Rect box;
    } cases[] = {
        // 20 x 10, anchored in the middle, at (100, 50).
        {"as it is", 1, 0, Rect(90, 45, 20, 10)},
        {"twice the size", 2, 0, Rect(80, 40, 40, 20)},
        {"a quarter turn", 1, 90, Rect(95, 40, 10, 20)},
        {"twice the size, a quarter turn", 2, 90, Rect(90, 30, 20, 40)},
        // Turned 45 degrees, each side spans (20 + 10) / sqrt 2 both ways.
        {"an eighth of a turn", 1, 45, Rect(100 - 10.6066f, 50 - 10.6066f, 21.2132f, 21.2132f)},
    };
    // For the doubled quarter turn, 20 x 10 grows to 40 x 20 and then stands upright as 20 x 40.
    // Its centre stays at (100, 50), so the origin is (100 - 10, 50 - 20) = (90, 30).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* n = Node::create();
        n->setContentSize({20, 10});
        n->setAnchorPoint({0.5f, 0.5f});
        n->setPosition(100, 50);
        n->setScale(c.scale);
        n->setRotation(c.rotation);
        Rect b = n->boundingBox();
        EXPECT_NEAR(b.origin.x, c.box.origin.x, 1e-3);
        EXPECT_NEAR(b.origin.y, c.box.origin.y, 1e-3);
        EXPECT_NEAR(b.size.width, c.box.size.width, 1e-3);
        EXPECT_NEAR(b.size.height, c.box.size.height, 1e-3);
    }
}

TEST_F(SceneGraph, TransformsAndConversions) {
    auto* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    auto* child = Node::create();
    child->setContentSize({20, 10});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);

    // The child's centre sits at its position in the parent, so at 100 + 2 * 10 in the world.
    Vec2 centre = child->convertToWorldSpace({10, 5});
    EXPECT_FLOAT_EQ(centre.x, 120);
    EXPECT_FLOAT_EQ(centre.y, 70);
    Vec2 back = child->convertToNodeSpace({120, 70});
    EXPECT_NEAR(back.x, 10, 1e-4);
    EXPECT_NEAR(back.y, 5, 1e-4);
    // This conversion measures from the anchor, which lies at (10, 5) in the child, so the centre
    // becomes (0, 0) instead of (10, 5).
    Vec2 ar = child->convertToNodeSpaceAR({120, 70});
    EXPECT_NEAR(ar.x, 0, 1e-4);
    EXPECT_NEAR(ar.y, 0, 1e-4);
    // The box is in the parent's own units, so the parent's scale and position play no part: 10 -
    // 20 / 2 = 0 and 10 - 10 / 2 = 5.
    EXPECT_EQ(child->boundingBox(), Rect(0, 5, 20, 10));

    // A clockwise quarter turn about the anchor maps the right edge's middle below the centre.
    child->setRotation(90);
    Vec2 rightMiddle = child->convertToWorldSpace({20, 5});
    EXPECT_NEAR(rightMiddle.x, 120, 1e-3);
    EXPECT_NEAR(rightMiddle.y, 70 - 2 * 10, 1e-3);
}

TEST_F(SceneGraph, LayersIgnoreTheAnchorPointForPositioning) {
    auto* layer = Layer::create();
    layer->setPosition(30, 40);
    EXPECT_EQ(layer->getContentSize(), Size(960, 640));
    Vec2 origin = layer->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(origin.x, 30);
    EXPECT_FLOAT_EQ(origin.y, 40);
    // From here the layer's middle, not its corner, sits at the position, which moves the origin
    // left by half the width: 30 - 480 = -450.
    layer->ignoreAnchorPointForPosition(false);
    origin = layer->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(origin.x, 30 - 480);
}

TEST_F(SceneGraph, EnterAndExitReachTheWholeTreeAndSceneReplacementIsImmediate) {
    auto* first = Scene::create();
    RefPtr<Watcher> a = Watcher::make(&events, "a"); // outlives its scene, to be asked afterwards
    a->addChild(Watcher::make(&events, "a1"));
    first->addChild(a);
    Director::shared().runWithScene(first);
    EXPECT_EQ(events, (std::vector<std::string>{"enter a", "enter a1"}));
    EXPECT_TRUE(a->isRunning());

    auto* second = Scene::create();
    second->addChild(Watcher::make(&events, "b"));
    events.clear();
    Director::shared().replaceScene(second);
    EXPECT_EQ(Director::shared().getRunningScene(), first) << "takes effect in the next frame";
    frame();
    EXPECT_EQ(Director::shared().getRunningScene(), second);
    // The old tree exits completely before the new one enters, so the entering nodes find the
    // previous scene already off the stage.
    EXPECT_EQ(events, (std::vector<std::string>{"exit a", "exit a1", "enter b"}));
    EXPECT_FALSE(a->isRunning());
}

TEST_F(SceneGraph, ActionsPauseOffTheStageAndResumeOnIt) {
    auto* scene = Scene::create();
    Director::shared().runWithScene(scene);
    // Held here because removal drops the scene's reference, and the same node with its
    // half-finished move is added again below.
    RefPtr<Node> node = Node::create();
    node->runAction(MoveBy::create(1, {100, 0}));
    frames(10);
    EXPECT_EQ(node->getPositionX(), 0) << "a node off the stage does not move";
    scene->addChild(node);
    frame(); // first step starts the clock
    frame(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50);
    // Without cleanup the move is paused, not dropped. It has used 0.5 s, the 0.25 s off the stage
    // do not count, and the last 0.5 s complete it at 100.
    node->removeFromParentAndCleanup(false);
    frame(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50);
    scene->addChild(node);
    frame(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
}

} // namespace
