#pragma once

#include "engine/Layer.h"

// The inside of a clipping window: an invisible colour layer whose children are drawn only inside its
// rectangle. The rectangle is its size in screen points around its centre on the screen, whatever the
// scale of the nodes above it: callers size it in screen points (design size times the screen scale).
class ScissorPanel : public engine::LayerColor {
public:
    const char* className() const override { return "ScissorPanel"; }
    static ScissorPanel* create(const engine::Size& size);

    // (-width / 2, -height / 2, width, height).
    engine::Rect getRect() const;
    // Windows do not nest: one inside another replaces its box while it draws and ends clipping.
    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) override;
};
