#pragma once

#include "KvLib/KvButtonSprite.h"
#include "engine/RefPtr.h"

#include <string>

// One machine picture of the lobby's gallery: a button made from an image file (click sound, swallows
// what it claims) with an animated head label above it. The lobby sets the members; a locked picture
// refuses every touch.
class ThemeSprite : public KvButtonSprite {
public:
    const char* className() const override { return "ThemeSprite"; }
    // Null when the image cannot be loaded. `callback` may be nullptr (the coming-soon card).
    template <class T, class M>
    static ThemeSprite* create(T* target, const std::string& imageFile, M callback, kButtonType type) {
        return createWithFile(KvButtonCallback(target, callback), imageFile, type);
    }
    static ThemeSprite* createWithFile(KvButtonCallback callback, const std::string& imageFile,
                                       kButtonType type);

    bool touchBegan(engine::Touch* touch) override;
    // Frames headPrefix + "0.png", "1.png" ... up to the first missing one (at most 30), 0.25 s each, on
    // the head, over and over; a head already animating goes on as it is.
    void runHeadAnimation();
    // Stops the head and shows its first frame.
    void stopHeadAnimation();

    engine::RefPtr<engine::Sprite> headSprite; // a child, or none
    std::string headPrefix;                    // empty: no animation
    bool isLocked = false;
    int themeId = 0; // 1-based; 0 for the coming-soon card
    int themeKind = 0;

protected:
    ThemeSprite() = default;
};
