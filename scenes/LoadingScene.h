#pragma once

#include "engine/Layer.h"
#include "engine/Scene.h"

// The first screen of every session. For now only the screen itself, so that the application can run
// it as its first scene; the start sequence follows once the common layer it derives from is in.
class LoadingScene : public engine::LayerColor {
public:
    const char* className() const override { return "LoadingScene"; }
    static LoadingScene* create();
    // A new scene holding a new loading screen as its first child.
    static engine::Scene* scene();

    bool init() override;
};
