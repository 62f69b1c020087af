/*
 * Draws its children through a clip box that follows the panel's position on screen but keeps its
 * own size.
 */
#include "ui/ScissorPanel.h"

#include "engine/Scissor.h"

using namespace engine;

ScissorPanel* ScissorPanel::create(const Size& size) {
    auto* p = new ScissorPanel;
    if (!p->initWithColor(Color4B{0, 0, 0, 0}, size.width, size.height)) {
        p->release();
        return nullptr;
    }
    p->autorelease();
    return p;
}

Rect ScissorPanel::getRect() const {
    Size s = getContentSize();
    return {-s.width / 2, -s.height / 2, s.width, s.height};
}

void ScissorPanel::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!m_visible)
        return;
    AffineTransform world = parentToWorld.concat(nodeToParentTransform());
    Rect box = getRect();
    // Only the origin goes through the transform. A 200 x 100 panel whose anchor lands at (300,
    // 400) clips from (200, 350), still 200 x 100.
    box.origin = box.origin + world.apply(getAnchorPointInPoints());
    // Must stay in scope until the end of visit, covering both the children and the panel's own
    // draw.
    ScissorScope clip(renderer, box);
    for (auto& child : getChildren())
        child->visit(renderer, world);
    draw(renderer, world);
}
