/*
 * Passes one enabled state or tint on to the array's elements, testing each with a run-time cast
 * as it goes; on an empty array it does nothing.
 */
#include "KvLib/KvButtonContainer.h"

#include "KvLib/KvButtonSprite.h"

KvButtonContainer* KvButtonContainer::create() {
    auto* c = new KvButtonContainer;
    c->autorelease();
    return c;
}

void KvButtonContainer::setEnable(bool flag) {
    for (auto& item : *this)
        if (auto* button = dynamic_cast<KvButtonSprite*>(item.get()))
            button->setEnable(flag);
}

void KvButtonContainer::setColor(const engine::Color3B& color) {
    for (auto& item : *this)
        if (auto* button = dynamic_cast<KvButtonSprite*>(item.get()))
            button->setColor(color);
}
