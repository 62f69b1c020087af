#pragma once

#include "engine/Layer.h"
#include "engine/RefPtr.h"
#include "ui/ThemeSprite.h"

#include <vector>

// The lobby's row of machine pictures. A drag moves the row with the finger; released, it glides on
// with a speed that falls by one point per frame (at most 70 points per frame), then the picture nearest
// to the middle is pulled there at 1000 points per second. Only the picture exactly in the middle can
// be tapped: it shows in full colour with its head label animating, the others are greyed and still.
// The arrows move the row by exactly one picture.
//
// The gallery registers for touches without swallowing and is asked before its pictures (the centre
// one swallows what it claims), so it sees every drag, also one that starts on the centre picture.
class GalleryView : public engine::LayerColor {
public:
    const char* className() const override { return "GalleryView"; }
    static GalleryView* create(const engine::Size& size);

    // Hidden until laid out, tagged with its index, added as a child.
    void addTheme(ThemeSprite* item);
    void removeThemeAtIndex(int index);
    // Puts a picture back at `index` (clamped to the row); the centre picture may change, setIndex
    // keeps one in place.
    void insertThemeAtIndex(int index, ThemeSprite* item);
    // The pictures in display order; callers may take entries out (and off the screen) themselves.
    std::vector<engine::RefPtr<ThemeSprite>>& getThemes() { return themes; }
    int getThemeCount() const { return static_cast<int>(themes.size()); }
    ThemeSprite* getThemeAtIndex(int index) const;
    ThemeSprite* getCenter() const { return center.get(); }
    int getCenterIndex() const { return centerIndex; }
    float getScrollOffset() const { return scrollOffset; }
    void setEnable(bool flag) { isEnabled = flag; }
    // Centres picture `index` without motion; the next update lays it out.
    void setIndex(int index);
    void moveToLeft();
    void moveToRight();
    // Colours and animates the centre picture, greys and stills the others.
    void didScrollEnded();

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void touchCancelled(engine::Touch* touch) override;

private:
    static constexpr float kNoMove = 10000;

    // The scroll offset that puts the last picture in the middle (the smallest allowed).
    float lastCentredOffset() const;
    void endDrag();

    engine::WeakRef<ThemeSprite> center;
    std::vector<engine::RefPtr<ThemeSprite>> themes;
    float scrollOffset = 0;
    engine::Vec2 touchStart;
    float spacing = 12;
    float maxOffset = 0;
    float minOffset = 0;
    float velocity = 0;
    float pendingMove = kNoMove;
    bool isTouching = false;
    bool isAutoMoving = false;
    bool isEnabled = true;
    int centerIndex = 0;
};
