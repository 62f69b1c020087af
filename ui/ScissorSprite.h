#pragma once

#include "engine/Sprite.h"

class ScissorPanel;

// A rectangular window: what is added through `addChildNode` is drawn only inside it, what is added as
// an ordinary child is not clipped. The size is in screen points (see ScissorPanel): the lobby asks for
// (scaleFactor x 750, scaleFactor x 640).
class ScissorSprite : public engine::Sprite {
public:
    const char* className() const override { return "ScissorSprite"; }
    static ScissorSprite* create(const engine::Size& size);

    void addChildNode(engine::Node* node);
    void addChildNode(engine::Node* node, int zOrder);
    ScissorPanel* getPanel() const;
};
