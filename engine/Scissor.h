#pragma once

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

// Clips what is drawn while it lives to a box in window points; for `visit` overrides:
//
//     void Panel::visit(Renderer& r, const AffineTransform& parentToWorld) {
//         ScissorScope clip(r, worldBox(this, parentToWorld));
//         Node::visit(r, parentToWorld);
//     }
//
// Boxes do not stack: an inner scope replaces the outer box while it draws, and when it ends clipping is
// off for whatever the outer one still draws.
class ScissorScope {
public:
    ScissorScope(Renderer& renderer, const Rect& box) : m_renderer(renderer) {
        m_renderer.enableScissor(box);
    }
    ~ScissorScope() { m_renderer.disableScissor(); }
    ScissorScope(const ScissorScope&) = delete;
    ScissorScope& operator=(const ScissorScope&) = delete;

private:
    Renderer& m_renderer;
};

// The node's content rectangle on the window (the smallest upright box around it), given the transform
// its parent is drawn with.
inline Rect worldBox(const Node* node, const AffineTransform& parentToWorld) {
    Size s = node->getContentSize();
    return applyTransform(Rect(0, 0, s.width, s.height), parentToWorld.concat(node->nodeToParentTransform()));
}

} // namespace engine
