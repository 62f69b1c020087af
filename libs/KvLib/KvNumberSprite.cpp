/*
 * Draws a text as a row of glyph sprites and counts its number up in timed steps. setString is the
 * one place that rebuilds the children, so creation, jumps and count-up steps all go through it. A
 * count is a loop across frames: setNumberWithAnimate compares the shown number with the wanted
 * one and schedules numberChange, which shows the next value and calls setNumberWithAnimate again,
 * until the two are equal. The shown text is itself the state of the count, next to targetText.
 */
#include "KvLib/KvNumberSprite.h"

#include "core/Helpers.h"
#include "engine/CallFunc.h"
#include "engine/IntervalActions.h"
#include "engine/SpriteFrameCache.h"

#include <climits>
#include <string_view>

using namespace engine;

namespace {

constexpr const char* kPrefixes[] = {
    "ye_",      "wh_",      "lv_",       "bonus_r_",          "bonus_y_",
    "bonus_w_", "bonus_b_", "freespin_", "freespin_popup_y_", "freespin_popup_o_"};

// Time between two steps of a count-up: less than any frame, so each step lands on the next frame.
constexpr float kStepDelay = 0.005f;

struct Layout {
    float overlap = 0; // how far a glyph is pulled left over the one before it
    float raise = 0;   // extra height of its bottom edge
};

// The bonus_win_ case matches anywhere in the prefix, the others need the whole prefix; a set not
// named here is laid edge to edge.
Layout layoutFor(const std::string& prefix, char c) {
    if (prefix == "bonus_w_")
        return {10, c == '=' ? 6.0f : 0.0f};
    if (prefix == "shop_")
        return {6, 0};
    if (prefix == "levelup_reward_")
        return {3, 0};
    if (prefix.find("bonus_win_") != std::string::npos)
        return {6, 0};
    return {};
}

std::string glyphName(char c) {
    switch (c) {
    case ':':
        return "colon";
    case ',':
        return "comma";
    case '$':
        return "dollar";
    case '.':
        return "dot";
    default:
        return std::string(1, c);
    }
}

void removeCommas(std::string& s) {
    std::erase(s, ',');
}

// The leading decimal digits as a number (0 when there are none), held at the largest value.
long long leadingValue(std::string_view s) {
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        int d = c - '0';
        // Tested before multiplying, since signed overflow is undefined: v * 10 + d fits exactly
        // when v is not above this quotient.
        if (v > (LLONG_MAX - d) / 10)
            return LLONG_MAX;
        v = v * 10 + d;
    }
    return v;
}

// Uses the largest step whose threshold the remaining difference reaches. No step exceeds its
// threshold, so the result cannot pass the target: from 0 to 25 it gives 3, 6, 9, 12, 15, 18, then
// single units.
long long nextValue(long long current, long long target) {
    long long diff = target - current;
    if (diff < 0)
        return target;
    constexpr struct {
        long long atLeast, step;
    } kSteps[] = {{1000000, 300000}, {100000, 30000}, {10000, 3000}, {1000, 300}, {100, 30}, {10, 3}, {1, 1}};
    for (auto& s : kSteps)
        if (diff >= s.atLeast)
            return current + s.step;
    return current;
}

} // namespace

const char* KvNumberSprite::prefixOf(kNumberType type) {
    int i = static_cast<int>(type);
    return i >= 0 && i < static_cast<int>(std::size(kPrefixes)) ? kPrefixes[i] : "";
}

KvNumberSprite* KvNumberSprite::create(const std::string& prefix, const std::string& text,
                                       bool useScoreFormat) {
    auto* n = new KvNumberSprite;
    if (!n->init()) {
        n->release();
        return nullptr;
    }
    // Set before setString, which takes the frame names and the overlap from it.
    n->prefix = prefix;
    n->setString(text);
    n->useScoreFormat = useScoreFormat;
    n->autorelease();
    return n;
}

KvNumberSprite* KvNumberSprite::create(kNumberType type, const std::string& text, bool useScoreFormat) {
    return create(prefixOf(type), text, useScoreFormat);
}

void KvNumberSprite::setString(const std::string& value) {
    text = value;
    removeAllChildrenWithCleanup(true);
    float width = 0;
    float height = 0;
    for (char c : text) {
        Layout layout = layoutFor(prefix, c);
        Sprite* glyph = Sprite::createWithSpriteFrameName(prefix + glyphName(c) + ".png");
        if (!glyph)
            continue;
        Size g = glyph->getContentSize();
        // Positions are glyph centres: two glyphs 20 wide with an overlap of 6 sit at x 10 and 24
        // and give a width of 28.
        glyph->setPosition(width + g.width / 2, layout.raise + g.height / 2);
        addChild(glyph);
        // The overlap is taken after every glyph, the last one too; the height is the last glyph's.
        width += g.width - layout.overlap;
        height = g.height;
    }
    setContentSize({width, height});
}

std::string KvNumberSprite::format(long long value) const {
    return useScoreFormat ? toScoreString(value) : std::to_string(value);
}

void KvNumberSprite::setNumberWithAnimate(const std::string& value) {
    // Compared without separators; the text itself stays what is shown.
    std::string shown = text;
    // A copy, because numberChange passes targetText itself, which is assigned below.
    std::string next = value;
    if (useScoreFormat) {
        removeCommas(shown);
        removeCommas(next);
    }
    // Without score format the separators stay in, so "1,234" reads as 1 here.
    long long current = leadingValue(shown);
    long long wanted = leadingValue(next);
    if (current < wanted) {
        targetText = next;
        runAction(Sequence::create(
            {DelayTime::create(kStepDelay), CallFunc::create(this, &KvNumberSprite::numberChange)}));
    } else if (wanted < current) {
        setString(format(wanted));
    }
}

void KvNumberSprite::setNumberWithAnimate(long long value) {
    setNumberWithAnimate(std::to_string(value));
}

// Reads the current value back from the shown text, so a setString made between two steps becomes
// the new starting point.
void KvNumberSprite::numberChange() {
    std::string shown = text;
    if (useScoreFormat)
        removeCommas(shown);
    long long current = leadingValue(shown);
    long long target = leadingValue(targetText);
    setString(format(nextValue(current, target)));
    setNumberWithAnimate(targetText);
}

// Reaches only the glyphs present now; setString creates new sprites without this tint, so colour
// is applied after the text.
void KvNumberSprite::setColor(const Color3B& color) {
    for (auto& child : getChildren())
        if (auto* glyph = dynamic_cast<Sprite*>(child.get()))
            glyph->setColor(color);
}
