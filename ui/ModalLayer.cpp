/*
 * Darkens what lies beneath and takes part in touch dispatch from onEnter to onExit, which must
 * stay paired so the dispatcher does not keep a layer that has left the stage.
 */
#include "ui/ModalLayer.h"

#include "engine/Director.h"
#include "engine/TouchDispatcher.h"

using namespace engine;

namespace {
constexpr int kModalTouchPriority = -128;
constexpr uint8_t kModalOpacity = 100;
} // namespace

ModalLayer* ModalLayer::create() {
    return createLayer<ModalLayer>();
}

bool ModalLayer::init() {
    if (!CommonLayer::init())
        return false;
    setColor(colors::black);
    setOpacity(kModalOpacity);
    return true;
}

void ModalLayer::menuActionClose(Ref*) {
    removeFromParentAndCleanup(true);
}

void ModalLayer::onEnter() {
    Director::shared().getTouchDispatcher().addModalDelegate(this, kModalTouchPriority);
    CommonLayer::onEnter();
}

void ModalLayer::onExit() {
    Director::shared().getTouchDispatcher().removeDelegate(this);
    CommonLayer::onExit();
}

// boundingBox is in the parent's coordinates, so the touch is converted to that space; without a
// parent nothing is claimed.
bool ModalLayer::touchBegan(Touch* touch) {
    Node* parent = getParent();
    return parent && boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch));
}
