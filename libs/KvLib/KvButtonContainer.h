#pragma once

#include "engine/Geometry.h"
#include "engine/Values.h"

// An array of nodes, normally buttons, retained as the array does, to enable, disable or tint together.
// Members that are not buttons are skipped.
class KvButtonContainer : public engine::Array {
public:
    static KvButtonContainer* create();

    void setEnable(bool flag);
    void setColor(const engine::Color3B& color);
};
