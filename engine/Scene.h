#pragma once

#include "engine/Node.h"

namespace engine {

// The root of what the director shows: the size of the window, origin at its bottom-left corner.
class Scene : public Node {
public:
    const char* className() const override { return "Scene"; }
    static Scene* create(); // autoreleased
    bool init() override;
};

} // namespace engine
