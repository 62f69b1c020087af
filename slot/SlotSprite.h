#pragma once

#include "engine/Sprite.h"

#include <string>

// One symbol on a reel: the still image of a symbol of the machine's sheet, which can change to another
// symbol when a result lands, and the win highlight (a blinking box in the line's colour, two fire
// trails running round it and, for symbols 10 to 13, their frame animation).
class SlotSprite : public engine::Sprite {
public:
    const char* className() const override { return "SlotSprite"; }

    // Null when the machine's sheet has no still frame for the symbol.
    static SlotSprite* createWithSpriteFrameName(int themeId, int symbolId);
    virtual bool initWithSpriteFrameName(int themeId, int symbolId);
    // A symbol of the standard size with nothing to show, for a machine whose sheet is missing: the
    // reels keep their geometry and pick up the art if it comes.
    static SlotSprite* createWithoutArt(int themeId, int symbolId);

    // Shows the still frame of another symbol of the same machine.
    void setType(int symbolId);
    int getType() const { return symbolId; }
    int getThemeId() const { return themeId; }

    bool isAnimation() const { return animation; }
    // The win highlight in the colour of pay line `line` (0 for scatter and bonus).
    void runAnimation(int line);
    void stopAnimation();

    // Red, green and blue of pay line `line`; 0 is white, anything outside 0-30 black.
    static engine::Color3B getLineColor(int line);

    // Call-back targets for the highlight's own actions.
    void setVisibleFalse(engine::Node* node);
    void setVisibleTrue(engine::Node* node);
    void destroy(engine::Node* node);

    // A symbol that leaves the stage keeps its highlight going and tells its box and trails nothing:
    // a reel's symbols come and go with the reel, never on their own.
    void onExit() override;

    // "slot_<machine>_<symbol>_<frame>.png"; frame 0 is the still image.
    static std::string frameName(int themeId, int symbolId, int frame);

    static constexpr int kTagFireTrailClockwise = 2001;
    static constexpr int kTagFireTrailCounter = 2002;
    static constexpr float kSymbolSize = 150;

private:
    int themeId = 0;
    int symbolId = 0;
    bool animation = false;
};
