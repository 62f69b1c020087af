/*
 * Turns a target and one of its member functions into a KvButtonCallback and passes it to one of
 * two plain factories, one for image files and one for cached sprite frames. The templates stay in
 * the header because they depend on the caller's types; creation itself is compiled once behind
 * them. The forms without a scroll view pass false and null for it.
 */
#pragma once

#include "KvLib/KvButtonSprite.h"

// The cross-promotion list's button: the game's touch button with a touch priority of its own (given
// last at creation, -128 when left out), used when it registers on entering the stage, and silent: a
// tap never plays a sound.
class KvPromoButton : public KvButtonSprite {
public:
    const char* className() const override { return "KvPromoButton"; }
    static constexpr int kDefaultTouchPriority = -128;

    // The argument count picks the overload: this one takes six or seven, the shorter one four or
    // five, so a string literal can never be taken for inScrollView.
    template <class T, class M>
    static KvPromoButton* create(T* target, bool inScrollView, KvScrollView* scrollView,
                                 const std::string& imageFile, M callback, kButtonType type,
                                 int touchPriority = kDefaultTouchPriority) {
        return createPromoWithFile(KvButtonCallback(target, callback), inScrollView, scrollView, imageFile,
                                   type, touchPriority);
    }
    template <class T, class M>
    static KvPromoButton* create(T* target, const std::string& imageFile, M callback, kButtonType type,
                                 int touchPriority = kDefaultTouchPriority) {
        return createPromoWithFile(KvButtonCallback(target, callback), false, nullptr, imageFile, type,
                                   touchPriority);
    }
    template <class T, class M>
    static KvPromoButton* createWithSpriteFrameName(T* target, bool inScrollView, KvScrollView* scrollView,
                                                    const std::string& frameName, M callback,
                                                    kButtonType type,
                                                    int touchPriority = kDefaultTouchPriority) {
        return createPromoWithFrame(KvButtonCallback(target, callback), inScrollView, scrollView, frameName,
                                    type, touchPriority);
    }
    // With inScrollView false the button swallows the touches it claims, unlike one made for a
    // list.
    template <class T, class M>
    static KvPromoButton* createWithSpriteFrameName(T* target, const std::string& frameName, M callback,
                                                    kButtonType type,
                                                    int touchPriority = kDefaultTouchPriority) {
        return createPromoWithFrame(KvButtonCallback(target, callback), false, nullptr, frameName, type,
                                    touchPriority);
    }
    // The callback comes first here and the priority has no default, unlike in the templates.
    // Returns null when initialisation fails; otherwise the button is autoreleased, so a caller
    // who keeps it must retain it or add it to a parent.
    static KvPromoButton* createPromoWithFile(KvButtonCallback callback, bool inScrollView,
                                              KvScrollView* scrollView, const std::string& imageFile,
                                              kButtonType type, int touchPriority);
    static KvPromoButton* createPromoWithFrame(KvButtonCallback callback, bool inScrollView,
                                               KvScrollView* scrollView, const std::string& frameName,
                                               kButtonType type, int touchPriority);

    int getTouchPriority() const { return touchPriority; }

    void onEnter() override;
    void touchEnded(engine::Touch* touch) override;

private:
    KvPromoButton() = default;
    // Used for the registration in onEnter; with no setter, it is fixed once creation ends.
    int touchPriority = kDefaultTouchPriority;
};
