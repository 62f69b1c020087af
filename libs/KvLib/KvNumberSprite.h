#pragma once

#include "engine/Sprite.h"

#include <string>

// The built-in glyph sets of the number sprite, by frame-name prefix.
enum kNumberType : int {
    kNumberTypeYellow = 0,              // "ye_"
    kNumberTypeWhite = 1,               // "wh_"
    kNumberTypeLevel = 2,               // "lv_"
    kNumberTypeBonusRed = 3,            // "bonus_r_"
    kNumberTypeBonusYellow = 4,         // "bonus_y_"
    kNumberTypeBonusWhite = 5,          // "bonus_w_"
    kNumberTypeBonusBlue = 6,           // "bonus_b_"
    kNumberTypeFreeSpin = 7,            // "freespin_"
    kNumberTypeFreeSpinPopupYellow = 8, // "freespin_popup_y_"
    kNumberTypeFreeSpinPopupOrange = 9, // "freespin_popup_o_"
};

// A short text (coins, bets, levels, timers) drawn as a row of glyph frames: the frame of character c
// is prefix + c + ".png", with "colon", "comma", "dollar" and "dot" for ':', ',', '$' and '.'. The
// glyphs are its children, laid left to right (some glyph sets overlap their neighbours); it keeps the
// centre as its anchor point, so a number stays centred on its position whatever its length. A
// character whose frame is missing is left out.
//
// The display can count up to a larger value in steps, one a frame, each a tenth-ish of the remaining
// difference rounded down to a step of 3 x a power of ten (300,000 down to 3), then single units, so a
// count never overshoots and ends exactly on the target.
class KvNumberSprite : public engine::Sprite {
public:
    const char* className() const override { return "KvNumberSprite"; }
    static KvNumberSprite* create(const std::string& prefix, const std::string& text, bool useScoreFormat);
    static KvNumberSprite* create(kNumberType type, const std::string& text, bool useScoreFormat);
    static const char* prefixOf(kNumberType type);

    // Shows the text at once (no animation).
    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    const std::string& getPrefix() const { return prefix; }
    // Counts up to a larger value, jumps to a smaller one. Commas are ignored in score format; a text
    // that does not start with digits reads as 0.
    void setNumberWithAnimate(const std::string& value);
    void setNumberWithAnimate(long long value);
    // One step of the count-up; run from a timed action.
    void numberChange();
    // Tints every glyph; the sprite's own colour stays as it is.
    void setColor(const engine::Color3B& color) override;

private:
    KvNumberSprite() = default;
    std::string format(long long value) const;

    std::string prefix;
    std::string text;
    std::string targetText;
    bool useScoreFormat = false;
};
