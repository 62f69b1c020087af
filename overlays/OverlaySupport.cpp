/*
 * Animates an overlay's panel into view, and adds or removes its layer as a modal touch receiver.
 */
#include "overlays/OverlaySupport.h"

#include "engine/ActionEase.h"
#include "engine/Director.h"
#include "engine/IntervalActions.h"
#include "engine/Layer.h"
#include "engine/TouchDispatcher.h"

#include <vector>

using namespace engine;

namespace OverlaySupport {

void popIn(Node* panel) {
    if (!panel)
        return;
    panel->setScale(0);
    std::vector<FiniteTimeAction*> steps;
    for (const PopStep& s : kPopIn)
        steps.push_back(ScaleTo::create(s.seconds, s.scale));
    // Both run side by side: the fade ends after 0.3 s, the scale steps after 0.15 + 0.1 + 0.1 =
    // 0.35 s.
    panel->runAction(Spawn::create({FadeTo::create(kPopInFadeSeconds, 255), Sequence::create(steps)}));
}

void enterModal(Layer* layer) {
    Director::shared().getTouchDispatcher().addModalDelegate(layer, kTouchPriority);
}

void exitModal(Layer* layer) {
    Director::shared().getTouchDispatcher().removeDelegate(layer);
}

bool touchInside(const Layer* layer, const Touch* touch) {
    // A layer without a parent has no space to test in and takes no touch.
    const Node* parent = layer->getParent();
    return parent && layer->boundingBox().containsPoint(parent->convertTouchToNodeSpace(touch));
}

} // namespace OverlaySupport
