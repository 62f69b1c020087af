#pragma once

#include "engine/Scene.h"
#include "scenes/CommonLayer.h"

// The lobby: the machines, the bonus timer, the player's panel and the menus. The session opens it
// once the player is logged in.
class MainScene : public CommonLayer {
public:
    const char* className() const override { return "MainScene"; }
    static MainScene* create();
    // A new scene holding a new lobby as its first child.
    static engine::Scene* scene();
    bool init() override;
};
