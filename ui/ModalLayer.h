#pragma once

#include "scenes/CommonLayer.h"

// The backdrop of every popup: black at opacity 100 over the whole window, swallowing every touch that
// reaches it. The popup's content goes into `contentNode`; a button with this layer as its target and
// `menuActionClose` as its callback closes it.
//
// It registers with the touch dispatcher as a modal receiver before its children enter the stage:
// the popup's own buttons are asked before it, and nothing drawn beneath it gets a touch while it is
// open, whenever that registered. Closing it gives the screen below its touches back.
class ModalLayer : public CommonLayer {
public:
    const char* className() const override { return "ModalLayer"; }
    static ModalLayer* create();
    bool init() override;

    // Removes the layer from its parent with clean-up; the button that calls it is ignored.
    void menuActionClose(engine::Ref* sender = nullptr);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
};
