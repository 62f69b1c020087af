#include "EngineFixture.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "scenes/LoadingScene.h"

namespace {

using LoadingSceneTest = testsupport::EngineTest;

TEST_F(LoadingSceneTest, SceneHoldsTheLoadingScreenAsItsFirstChild) {
    engine::Scene* scene = LoadingScene::scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    engine::Node* first = scene->getChildren().front().get();
    EXPECT_STREQ(first->className(), "LoadingScene");
    EXPECT_EQ(first->getTag(), 1001);
}

} // namespace
