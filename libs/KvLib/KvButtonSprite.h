#pragma once

#include "engine/CallFunc.h"
#include "engine/RefPtr.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

class KvScrollView;

// The press feedback of a button. Values from kButtonTypeCustom up give none (the shop's rows pass
// their own numbers).
enum kButtonType : int {
    kButtonTypeNone = 0,
    kButtonTypeShrink = 1,
    kButtonTypeDarken = 2,
    kButtonTypeGrow = 3,
    kButtonTypeBounce = 4,
    kButtonTypeSquash = 5,
    kButtonTypeCustom = 6,
};

// What a completed tap calls: a method of a target that is not owned. The method takes nothing, or the
// button (as any engine type the button is: Ref, Node, Sprite, KvButtonSprite ...). The call is run as
// one of the engine's call-back actions, so it calls nothing once the target has gone.
class KvButtonCallback {
public:
    KvButtonCallback() = default;
    // No callback: the button gives feedback and calls nothing (the lobby's coming-soon card).
    template <class T> KvButtonCallback(T*, std::nullptr_t) {}
    template <class T, class U> KvButtonCallback(T* target, void (U::*method)()) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        if (target && method)
            bind(target, [target, method] { return engine::CallFunc::create(target, method); });
    }
    template <class T, class U, class Arg> KvButtonCallback(T* target, void (U::*method)(Arg*)) {
        static_assert(std::is_base_of_v<U, T>, "the method belongs to the target's class");
        static_assert(std::is_base_of_v<engine::Ref, Arg>, "the method takes the button");
        if (target && method)
            bind(target, [target, method] { return engine::CallFuncO::create(target, method); });
    }

    // The action that calls the method with `button`, or null when there is nothing (left) to call.
    engine::CallFunc* makeAction(engine::Ref* button) const;

private:
    template <class T> void bind(T* target, std::function<engine::CallFunc*()> make) {
        m_target = static_cast<engine::Ref*>(target);
        m_make = std::move(make);
    }
    engine::WeakRef<engine::Ref> m_target;
    std::function<engine::CallFunc*()> m_make; // only called while m_target exists
};

// The one touch button of the game: a sprite that registers with the touch dispatcher while it is on
// the stage (priority -128), gives press feedback, plays its tap sound while sound is on and, on a
// completed tap, queues its callback for the next step of the action manager.
//
// A tap is a touch that begins on the enabled button (inside the visible part of its scroll view, if it
// lives in one), never leaves it and never lets that scroll view move more than 20 points.
class KvButtonSprite : public engine::Sprite, public engine::TargetedTouchDelegate {
public:
    const char* className() const override { return "KvButtonSprite"; }

    // From an image file: no sound, does not swallow. Null when the image cannot be loaded.
    template <class T, class M>
    static KvButtonSprite* create(T* target, bool inScrollView, KvScrollView* scrollView,
                                  const std::string& imageFile, M callback, kButtonType type) {
        return createWithFile(KvButtonCallback(target, callback), inScrollView, scrollView, imageFile, type);
    }
    template <class T, class M>
    static KvButtonSprite* create(T* target, const std::string& imageFile, M callback, kButtonType type) {
        return createWithFile(KvButtonCallback(target, callback), false, nullptr, imageFile, type);
    }
    // From a frame of the sprite-frame cache: "sounds/click.mp3", swallows unless in a scroll view. Null
    // when the cache has no such frame.
    template <class T, class M>
    static KvButtonSprite* createWithSpriteFrameName(T* target, bool inScrollView, KvScrollView* scrollView,
                                                     const std::string& frameName, M callback,
                                                     kButtonType type) {
        return createWithFrame(KvButtonCallback(target, callback), inScrollView, scrollView, frameName, type);
    }
    template <class T, class M>
    static KvButtonSprite* createWithSpriteFrameName(T* target, const std::string& frameName, M callback,
                                                     kButtonType type) {
        return createWithFrame(KvButtonCallback(target, callback), false, nullptr, frameName, type);
    }
    static KvButtonSprite* createWithFile(KvButtonCallback callback, bool inScrollView,
                                          KvScrollView* scrollView, const std::string& imageFile,
                                          kButtonType type);
    static KvButtonSprite* createWithFrame(KvButtonCallback callback, bool inScrollView,
                                           KvScrollView* scrollView, const std::string& frameName,
                                           kButtonType type);

    // A file path for the audio engine; empty = silent.
    void setSoundEffect(const std::string& name) { soundEffect = name; }
    const std::string& getSoundEffect() const { return soundEffect; }
    // Also decides whether showing the button again enables it (see setVisible).
    void setEnable(bool flag);
    bool isEnable() const { return enable; }
    // Whether the sender of a press is a button that is off by the time its callback runs. A press
    // answers a frame after its finger lifts, so a second finger's tap taken in within the same frame
    // runs after the first one's callback turned the button off; handlers that must act once ask this.
    // (The button cannot refuse such a call itself: the gallery's centre picture is off for a frame
    // as it snaps back after a drag that must still tap.)
    static bool pressedWhileOff(engine::Ref* sender) {
        auto* button = dynamic_cast<KvButtonSprite*>(sender);
        return button && !button->enable;
    }
    // A hidden button ignores touches; it reacts again when shown, unless it was disabled with
    // setEnable(false), which outlasts any hiding and showing.
    void setVisible(bool visible) override;
    void setAnchorPoint(const engine::Vec2& anchor) override;
    // Shows the named frame of the sprite-frame cache (spin / stop, sound on / off ...).
    void setSpriteFrame(const std::string& frameName);
    // Takes effect at the next stage entry.
    void setSwallowsTouches(bool swallows) { swallowsTouches = swallows; }
    bool isSwallowsTouches() const { return swallowsTouches; }
    void setCallback(KvButtonCallback callback) { this->callback = std::move(callback); }
    kButtonType getButtonType() const { return buttonType; }

    // The content rectangle in the button's own coordinates, around its anchor point.
    engine::Rect rect() const;
    bool containsTouchLocation(engine::Touch* touch) const;
    // Whether the touch lies in the visible area of the owning scroll view.
    bool isInRect(engine::Touch* touch) const;

    // Calls the callback as a completed tap does (queued), without sound, even when disabled.
    void forceAction();
    // Ends a pending tap: the release feedback (when enabled), and the touch is no longer a tap.
    void forceCancel();
    void selected();
    void unselected();

    virtual void touchDelegateRetain() { retain(); }
    virtual void touchDelegateRelease() { release(); }
    virtual bool getIsTouched() const { return isTouched; }
    // The same button, with one more reference for the caller.
    KvButtonSprite* copy() {
        retain();
        return this;
    }

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void touchCancelled(engine::Touch* touch) override;

protected:
    KvButtonSprite() = default;
    bool initButton(KvButtonCallback callback, bool inScrollView, KvScrollView* scrollView, kButtonType type);
    float scrollOffsetY() const;
    void queueCallback();

    float startOffsetY = 0;
    bool isTouched = false;
    bool enable = true;
    bool userEnabled = true;
    bool swallowsTouches = false;
    KvButtonCallback callback;
    bool inScrollView = false;
    engine::WeakRef<KvScrollView> scrollView; // the list may go before a button someone still holds
    engine::Vec2 anchor;
    kButtonType buttonType = kButtonTypeNone;
    std::string soundEffect;
};
