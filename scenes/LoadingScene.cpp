#include "scenes/LoadingScene.h"

namespace {
constexpr int kTagLoadingScene = 1001;
}

LoadingScene* LoadingScene::create() {
    auto* layer = new LoadingScene;
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

engine::Scene* LoadingScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    if (LoadingScene* layer = create())
        scene->addChild(layer);
    return scene;
}

bool LoadingScene::init() {
    if (!LayerColor::initWithColor(engine::Color4B{0, 0, 0, 0}))
        return false;
    setTag(kTagLoadingScene);
    return true;
}
