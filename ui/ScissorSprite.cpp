/*
 * Pairs a sprite with a ScissorPanel child of the same size and forwards clipped content to that
 * panel, found again by its tag.
 */
#include "ui/ScissorSprite.h"

#include "ui/ScissorPanel.h"

using namespace engine;

namespace {
constexpr int kTagPanel = 1000;
}

ScissorSprite* ScissorSprite::create(const Size& size) {
    auto* s = new ScissorSprite;
    // The panel is made only after init succeeds; either failure leaves it null and takes the
    // single release path.
    ScissorPanel* panel = s->init() ? ScissorPanel::create(size) : nullptr;
    if (!panel) {
        s->release();
        return nullptr;
    }
    s->setContentSize(size);
    panel->setPosition(0, 0);
    s->addChild(panel, 0, kTagPanel);
    s->autorelease();
    return s;
}

// The cast relies on no other direct child using kTagPanel.
ScissorPanel* ScissorSprite::getPanel() const {
    return static_cast<ScissorPanel*>(getChildByTag(kTagPanel));
}

void ScissorSprite::addChildNode(Node* node) {
    if (ScissorPanel* panel = getPanel())
        panel->addChild(node);
}

void ScissorSprite::addChildNode(Node* node, int zOrder) {
    if (ScissorPanel* panel = getPanel())
        panel->addChild(node, zOrder);
}
