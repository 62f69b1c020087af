#include "scenes/MainScene.h"

namespace {
constexpr int kTagMainScene = 1002;
}

MainScene* MainScene::create() {
    auto* layer = new MainScene;
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

engine::Scene* MainScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    if (MainScene* layer = create())
        scene->addChild(layer);
    return scene;
}

bool MainScene::init() {
    if (!CommonLayer::init())
        return false;
    setTag(kTagMainScene);
    return true;
}
