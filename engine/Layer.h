#pragma once

#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"

namespace engine {

// A full-window node whose origin sits at its position (its anchor point does not move it). A layer is
// a targeted touch receiver; one that wants touches registers itself with the touch dispatcher (when
// it enters the stage, typically) and removes itself when it leaves.
class Layer : public Node, public TargetedTouchDelegate {
public:
    const char* className() const override { return "Layer"; }
    static Layer* create(); // autoreleased
    bool init() override;
};

// A layer that draws one flat colour over its whole content rectangle.
class LayerColor : public Layer {
public:
    const char* className() const override { return "LayerColor"; }
    static LayerColor* create(const Color4B& color); // window size; autoreleased
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override { return initWithColor(Color4B{0, 0, 0, 0}); }
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    BlendFunc getBlendFunc() const { return m_blend; }
    void setBlendFunc(BlendFunc blend) { m_blend = blend; }

private:
    BlendFunc m_blend = kBlendAlpha;
};

// Fills a quad command with the corners of `rect` (node space) taken to the window.
void setQuadCorners(QuadCommand& quad, const Rect& rect, const AffineTransform& nodeToWorld);

} // namespace engine
