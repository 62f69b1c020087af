/*
 * Paints the game's pictures from their catalogue entries, using simple shapes and text. drawArt
 * splits the entry's style into a base word, which picks one painter, and a parameter, which the
 * painter reads as a colour or a variant. Painters layer shapes from back to front on a
 * transparent image, so the order of their calls decides what stays visible. Sizes come mostly
 * from fractions of the entry's width and height, while positions that the game must match come
 * from the layout and pay-line tables. drawGlyph is a separate entry point whose image width comes
 * from the font. Failures return an empty image and a message through the error pointer.
 */
#include "tools/assetgen/Art.h"

#include "protocol/PayLines.h"
#include "tools/assetgen/Layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Slightly off white, the same value that namedColour gives for "white". The mask and the soft
// particle use a full 255 instead.
const Rgba kWhite{245, 245, 245, 255};
const Rgba kInk{30, 30, 40, 255};
const Rgba kGreyed{128, 128, 128, 255};

// The two halves of an entry's style. The base selects the painter in drawArt. The parameter is
// free text: a palette name, "hue" or "theme", or a word private to one painter, such as "chosen"
// for tabs or "row" for bars.
struct Style {
    std::string base;
    std::string param;
};

// Splits at the first colon, so "panel:dark" gives "panel" and "dark", and a second colon would
// stay in the parameter. Without a colon the parameter is empty, which paramColour answers with
// the painter's default colour.
Style splitStyle(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos) {
        return {s, ""};
    }
    return {s.substr(0, colon), s.substr(colon + 1)};
}

std::string upper(std::string s) {
    for (char& c : s) {
        // toupper needs a value in the unsigned char range; a plain char can be negative for bytes
        // above 127, such as those of UTF-8 text.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test must come first: the subtraction is unsigned and would wrap round for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a face is greyed follows from the entry's file name and not from its style, so renaming
// an asset can change how it looks.
bool isDisabledName(const std::string& name) {
    return endsWith(name, "_dis.png") || endsWith(name, "_disable.png");
}

int captureInt(const Entry& e, size_t i, int fallback = 0) {
    // The fallback covers a missing capture only. A capture that is there but holds no number
    // gives 0, because that is what atoi returns for it.
    return i < e.captures.size() ? std::atoi(e.captures[i].c_str()) : fallback;
}

// Colour from the style's parameter, the machine hue ("hue", from the first {...} value) or a default.
Rgba paramColour(const Entry& e, const Style& st, Rgba fallback) {
    // "theme" gives the same colour as "hue" here. The symbol painter tests for "theme" itself
    // before it comes to this function, and there the word selects a whole different drawing.
    if (st.param == "hue" || st.param == "theme") {
        return machineColour(captureInt(e, 0, 1));
    }
    Rgba c;
    // The local colour is read only when namedColour has filled it. An unknown parameter quietly
    // gives the fallback, so painters can use their own words without an error; drawGlyph is
    // stricter and reports them.
    return namedColour(st.param, &c) ? c : fallback;
}

// Builds the text style shared by the painters, which pass a size derived from the image height.
// The floor of 8 keeps small images legible: 0.42 of a 16-pixel height would be 6 and becomes 8.
// Callers that need left or right alignment set it on the result.
TextStyle label(int maxSize, Rgba colour = kWhite, int outline = 1) {
    TextStyle t;
    t.maxSize = std::max(8, maxSize);
    t.colour = colour;
    t.outline = outline;
    return t;
}

// --- element kinds -------------------------------------------------------------------------------

// Buttons: a raised rounded plate and their word; "_dis" faces are grey; animation frames (the last
// {...} value) step a highlight along the bottom so the frames differ at a glance.
Image button(const Entry& e, const Style& st, Fonts& fonts, bool round, int animFrame) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {46, 160, 90, 255});
    bool disabled = isDisabledName(e.name);
    if (disabled) {
        c = kGreyed;
    }
    // A frame of -1 marks a button without animation. Frame 0 keeps the base colour, and each
    // later frame is 12 % closer to white, so frame 3 is 36 % lighter.
    if (animFrame > 0) {
        c = mix(c, kWhite, 0.12f * animFrame);
    }
    Rgba edge = shade(c, 0.55f);
    if (round) {
        // The edge colour fills the full shape first and the face goes over it 3 pixels smaller,
        // which leaves a dark rim. The translucent white shape on top must come last to read as a
        // highlight.
        float r = std::min(w, h) / 2;
        fillCircle(img, w / 2, h / 2, r, edge);
        fillCircle(img, w / 2, h / 2, r - 3, c);
        fillEllipse(img, w / 2, h * 0.35f, r * 0.7f, r * 0.35f, withAlpha(kWhite, 50));
    } else {
        float radius = std::min(h / 3, 18.0f);
        fillRoundRect(img, 0, 0, w, h, radius, edge);
        fillRoundRect(img, 3, 3, w - 6, h - 6, radius - 2, c);
        fillRoundRect(img, 6, 5, w - 12, (h - 10) / 2, radius - 4, withAlpha(kWhite, 45));
    }
    if (animFrame >= 0) {
        float dot = std::max(3.0f, h * 0.06f);
        // The dot takes five places from 20 % to 80 % of the width: frame 0 at 0.2, frame 2 at
        // 0.5, frame 4 at 0.8. Frame 5 starts again at the left because of the remainder.
        float x = w * 0.2f + (w * 0.6f) * (animFrame % 5) / 4.0f;
        fillCircle(img, x, h - dot * 2.2f, dot, kWhite);
    }
    std::string text = upper(e.label);
    Rgba ink = disabled ? Rgba{210, 210, 210, 255} : kWhite;
    float inset = round ? std::min(w, h) * 0.18f : 10;
    // "TEXT@left": the label keeps to the left part, leaving the rest to what the game draws on it.
    const std::string kLeftMark = "@LEFT";
    // The text is in capitals by now, so the mark matches however the entry spells it. The
    // comparison of sizes is strict, so a label that consists of the mark alone is drawn as
    // ordinary text.
    if (text.size() > kLeftMark.size() &&
        text.compare(text.size() - kLeftMark.size(), kLeftMark.size(), kLeftMark) == 0) {
        text.erase(text.size() - kLeftMark.size());
        TextStyle t = label(static_cast<int>(h * 0.42f), ink, 1);
        t.align = Align::Left;
        // The box starts at the inset and loses the inset from its width, so it ends at 42 % of
        // the button however large the inset is.
        drawText(img, fonts, text, inset, 4, w * 0.42f - inset, h - 8, t);
        return img;
    }
    drawText(img, fonts, text, inset, 4, w - 2 * inset, h - 8, label(static_cast<int>(h * 0.42f), ink, 1));
    return img;
}

Image arrowButton(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {46, 160, 90, 255});
    fillRoundRect(img, 0, 0, w, h, std::min(w, h) / 3, shade(c, 0.55f));
    fillRoundRect(img, 3, 3, w - 6, h - 6, std::min(w, h) / 3 - 2, c);
    // Only the exact label "<" points left; any other label, an empty one included, gives an arrow
    // to the right. The label itself is never drawn as text.
    bool left = e.label == "<";
    float ax = w * 0.3f, bx = w * 0.7f, my = h / 2, half = std::min(w, h) * 0.3f;
    if (left) {
        fillPolygon(img, {{bx, my - half}, {bx, my + half}, {ax, my}}, kWhite);
    } else {
        fillPolygon(img, {{ax, my - half}, {ax, my + half}, {bx, my}}, kWhite);
    }
    return img;
}

// Tabs: "_dis" faces are greyed, except "tab:chosen" ones, which a screen shows for the tab that is
// open (the shop), bright with a light rim.
Image tab(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // "chosen" takes the place of a colour name, so such a tab has a fixed amber face. It also
    // wins over the grey of a "_dis" name.
    const bool chosen = st.param == "chosen";
    Rgba c = chosen ? Rgba{235, 180, 40, 255} : paramColour(e, st, {50, 110, 210, 255});
    if (!chosen && isDisabledName(e.name)) {
        c = kGreyed;
    }
    // Rounded only at the top: the bottom corners hide under the panel.
    fillRoundRect(img, 0, 0, w, h + 20, 16, chosen ? mix(c, kWhite, 0.6f) : shade(c, 0.55f));
    // The height reaches past the image's lower edge on purpose: the rounded bottom corners fall
    // outside and the visible sides run straight down.
    fillRoundRect(img, 3, 3, w - 6, h + 20, 14, c);
    drawText(img, fonts, upper(e.label), 10, 4, w - 20, h - 8, label(static_cast<int>(h * 0.45f)));
    return img;
}

// Panels: violet plate, lighter border, their name small in the top left corner (the content goes in
// the middle).
Image panel(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // "dark" is tested before the palette, so a panel gets this slightly translucent plate and not
    // the palette's opaque "dark".
    Rgba c = st.param == "dark" ? Rgba{30, 30, 52, 235} : paramColour(e, st, {64, 48, 112, 255});
    Rgba border = mix(c, kWhite, 0.45f);
    float radius = std::min(24.0f, std::min(w, h) / 4);
    // The border is forced opaque, even when the plate colour is translucent. The gradient then
    // covers all but a 4-pixel rim.
    fillRoundRect(img, 0, 0, w, h, radius, withAlpha(border, 255));
    verticalGradient(img, 4, 4, w - 8, h - 8, mix(c, kWhite, 0.12f), shade(c, 0.8f));
    // Restore the rounded corners the gradient filled square.
    Image shaped(e.width, e.height);
    fillRoundRect(shaped, 0, 0, w, h, radius, border);
    fillRoundRect(shaped, 4, 4, w - 8, h - 8, radius - 3, {0, 0, 0, 0});
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            float dx = std::min<float>(x + 0.5f, w - x - 0.5f), dy = std::min<float>(y + 0.5f, h - y - 0.5f);
            // A pixel is cleared when it lies in a corner square and farther than the radius from
            // the centre of that corner's circle. With radius 24, pixel (0, 0) is 33.2 away and
            // goes, while (7, 7) is 23.3 away and stays. Distances are taken from pixel centres,
            // and measuring to the nearest side lets one test serve all four corners.
            if (dx < radius && dy < radius && std::hypot(radius - dx, radius - dy) > radius) {
                img.set(x, y, {0, 0, 0, 0});
            }
        }
    }
    // The first line is the title; each further line "TEXT@X,Y" is a caption whose left middle sits
    // at (X, Y) of the panel, y up, as the screens place their controls beside it.
    std::vector<std::string> lines;
    // The bound includes the end of the label, so an empty label still gives one empty line and
    // "A\n" gives "A" and an empty line. Stepping past the newline, or past the end, is what stops
    // the loop.
    for (size_t at = 0; at <= e.label.size();) {
        size_t next = e.label.find('\n', at);
        if (next == std::string::npos)
            next = e.label.size();
        lines.push_back(e.label.substr(at, next - at));
        at = next + 1;
    }
    if (!lines.empty() && !lines[0].empty()) {
        TextStyle t = label(22, withAlpha(kWhite, 230), 1);
        t.align = Align::Left;
        drawText(img, fonts, lines[0], radius, 8, w * 0.6f, 30, t);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        // The last "@" is the mark, so a caption may contain one itself. The comma is looked for
        // after the mark, so commas in the words do no harm. A line lacking either is skipped
        // without a message.
        const size_t mark = lines[i].rfind('@');
        const size_t comma = lines[i].find(',', mark == std::string::npos ? 0 : mark);
        if (mark == std::string::npos || comma == std::string::npos)
            continue;
        // strtof stops at the first character that does not belong to a number, so X ends at the
        // comma and Y at the end of the line.
        const float x = std::strtof(lines[i].c_str() + mark + 1, nullptr);
        const float y = std::strtof(lines[i].c_str() + comma + 1, nullptr);
        // Dark words on a light plate, light ones on a dark plate.
        const bool light = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 150;
        // The brightness is a weighted sum on the 0 to 255 scale. The default violet plate comes
        // to about 60 and gets light words; the palette's gold comes to about 181, above the limit
        // of 150, and gets dark ones without an outline.
        TextStyle t = light ? label(24, {43, 43, 43, 255}, 0) : label(24, withAlpha(kWhite, 235), 1);
        t.align = Align::Left;
        // Y is turned over from upwards to downwards, and 15 is half the height of the text box,
        // which centres the box on the point. In a panel 400 high, Y 100 puts the box at 285 to
        // 315, with its middle at 300.
        drawText(img, fonts, lines[i].substr(0, mark), x, h - y - 15, w - x - 8, 30, t);
    }
    return img;
}

Image background(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {25, 35, 80, 255});
    verticalGradient(img, 0, 0, w, h, mix(c, kWhite, 0.15f), shade(c, 0.35f));
    // Faint diagonal stripes, computed per pixel (a line per stripe would cost far more).
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            // Pixels with the same x + y lie on one diagonal, so the remainder gives a band 10
            // pixels wide, measured along a row, in every 48. It is blended at alpha 14 so that
            // the gradient shows through.
            if ((x + y) % 48 < 10) {
                img.blend(x, y, withAlpha(kWhite, 14));
            }
        }
    }
    // The name is drawn faintly, at alpha 70 and without an outline, so that it identifies the
    // picture without competing with what is placed over it.
    drawText(img, fonts, upper(e.label), w * 0.1f, h * 0.3f, w * 0.8f, h * 0.4f,
             label(static_cast<int>(h * 0.16f), withAlpha(kWhite, 70), 0));
    return img;
}

// Bars: slate plates for numbers; the label sits where the number does not (left, right or top).
Image bar(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c{40, 48, 64, 255};
    // The parameter does two jobs for bars. "row" and "selected" choose fixed plate colours,
    // "left", "right" and "top" choose where the label goes and keep the slate plate, and any
    // other word is taken as a colour.
    if (st.param == "row") {
        c = {70, 62, 110, 255};
    } else if (st.param == "selected") {
        c = {120, 90, 30, 255};
    } else if (st.param != "left" && st.param != "right" && st.param != "top") {
        c = paramColour(e, st, c);
    }
    float radius = std::min(h / 2, 14.0f);
    fillRoundRect(img, 0, 0, w, h, radius, mix(c, kWhite, 0.4f));
    fillRoundRect(img, 2, 2, w - 4, h - 4, radius - 1, c);
    fillRoundRect(img, 4, 3, w - 8, (h - 6) * 0.4f, radius - 2, withAlpha(kWhite, 25));
    if (!e.label.empty()) {
        TextStyle t = label(static_cast<int>(std::min(h * 0.5f, 22.0f)), {200, 210, 230, 255}, 0);
        if (st.param == "top") {
            drawText(img, fonts, e.label, 8, 4, w - 16, h * 0.35f, t);
        } else if (st.param == "right") {
            t.align = Align::Right;
            drawText(img, fonts, e.label, w * 0.5f, 2, w * 0.5f - 12, h - 4, t);
        } else {
            // Reached for "left" and also for "row", "selected", colour names and an empty
            // parameter, so the left side is the default place for the label.
            t.align = Align::Left;
            drawText(img, fonts, e.label, 12, 2, w * 0.45f, h - 4, t);
        }
    }
    return img;
}

Image fill(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {240, 130, 30, 255});
    float radius = std::min(h / 2, 12.0f);
    // The fill stays 2 pixels inside the image on every side, which leaves a clear margin round
    // it.
    fillRoundRect(img, 2, 2, w - 4, h - 4, radius, c);
    fillRoundRect(img, 5, 4, w - 10, (h - 8) * 0.45f, radius - 2, withAlpha(kWhite, 70));
    return img;
}

Image solid(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    Rgba c = paramColour(e, st, {0, 0, 0, 255});
    fillRect(img, 0, 0, static_cast<float>(e.width), static_cast<float>(e.height), c);
    return img;
}

// Black with a clear window, soft at its edges (the lobby's gift blind).
Image blind(const Entry& e) {
    Image img(e.width, e.height);
    const auto& w = layout::kGiftBlindWindow;
    constexpr float kSoft = 12;
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            // Each axis gives the distance to the window, or 0 inside it, with both borders
            // counted as inside. The combined distance is divided by 12: 6 pixels out is half
            // black, 12 or more is fully black. hypot rounds the soft edge at the corners.
            float dx = std::max({float(w.left - x), float(x - w.right), 0.0f});
            float dy = std::max({float(w.top - y), float(y - w.bottom), 0.0f});
            float a = std::clamp(std::hypot(dx, dy) / kSoft, 0.0f, 1.0f);
            img.blend(x, y, {0, 0, 0, 255}, a);
        }
    }
    return img;
}

Image textArt(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    Rgba c = paramColour(e, st, {250, 200, 40, 255});
    // The outline grows by one pixel for every 25 of height: 100 gives 4, and heights below 50
    // give 1 through the integer division and the floor.
    drawText(img, fonts, upper(e.label), 2, 2, e.width - 4.0f, e.height - 4.0f,
             label(static_cast<int>(e.height * 0.8f), c, std::max(1, e.height / 25)));
    return img;
}

// Returns twice as many corners as the star has points, outer and inner by turns. The first sits
// straight above the centre because y grows downwards, and the rest follow clockwise. Five points
// give a step of 36 degrees. The ratio of the two radii sets how sharp the star is, and the turn
// is in radians.
std::vector<Point> starPoints(float cx, float cy, float outer, float inner, int points, float turn = 0) {
    std::vector<Point> p;
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 ? inner : outer;
        float a = -kPi / 2 + turn + i * kPi / points;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

Image star(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, {255, 210, 40, 255});
    // A five-pointed star reaches a full radius upwards but only about 0.81 of it downwards.
    // Moving the centre down by 5 % of the radius brings the shape nearer to the middle. The face
    // uses the same centre, so the rim stays even.
    fillPolygon(img, starPoints(w / 2, h / 2 + r * 0.05f, r, r * 0.5f, 5), shade(c, 0.6f));
    fillPolygon(img, starPoints(w / 2, h / 2 + r * 0.05f, r * 0.85f, r * 0.42f, 5), c);
    drawText(img, fonts, e.label, w * 0.3f, h * 0.35f, w * 0.4f, h * 0.35f,
             label(static_cast<int>(r * 0.5f), kInk, 0));
    return img;
}

Image coin(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {240, 190, 40, 255});
    // Ellipses follow the width and the height separately, so an entry that is not square gives an
    // oval coin and not a circle with empty sides.
    fillEllipse(img, w / 2, h / 2, w / 2, h / 2, shade(c, 0.6f));
    fillEllipse(img, w / 2, h / 2, w / 2 - 3, h / 2 - 3, c);
    fillEllipse(img, w / 2, h / 2, w * 0.34f, h * 0.34f, mix(c, kWhite, 0.25f));
    drawText(img, fonts, e.label, w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f,
             label(static_cast<int>(h * 0.5f), shade(c, 0.45f), 0));
    return img;
}

Image chip(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, {200, 50, 50, 255});
    fillCircle(img, w / 2, h / 2, r, c);
    // Eight marks, 45 degrees apart, run from 0.72 to 0.95 of the radius. They stay inside the rim
    // and clear of the inner disc, which ends at 0.6.
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        drawLine(img, {w / 2 + r * 0.72f * std::cos(a), h / 2 + r * 0.72f * std::sin(a)},
                 {w / 2 + r * 0.95f * std::cos(a), h / 2 + r * 0.95f * std::sin(a)}, r * 0.18f, kWhite);
    }
    fillCircle(img, w / 2, h / 2, r * 0.6f, mix(c, kWhite, 0.2f));
    drawText(img, fonts, e.label, w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f,
             label(static_cast<int>(r * 0.6f)));
    return img;
}

Image gem(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {40, 200, 220, 255});
    // Three layers: a dark outline shape, the face slightly inside it, and a light facet that
    // shares the face's upper edge. All corners are fractions of the size, so the gem stretches
    // with its entry.
    fillPolygon(img,
                {{w * 0.2f, h * 0.1f},
                 {w * 0.8f, h * 0.1f},
                 {w * 0.98f, h * 0.38f},
                 {w / 2, h * 0.95f},
                 {w * 0.02f, h * 0.38f}},
                shade(c, 0.65f));
    fillPolygon(img,
                {{w * 0.26f, h * 0.16f},
                 {w * 0.74f, h * 0.16f},
                 {w * 0.88f, h * 0.38f},
                 {w / 2, h * 0.84f},
                 {w * 0.12f, h * 0.38f}},
                c);
    fillPolygon(
        img, {{w * 0.26f, h * 0.16f}, {w * 0.74f, h * 0.16f}, {w * 0.6f, h * 0.38f}, {w * 0.4f, h * 0.38f}},
        mix(c, kWhite, 0.5f));
    return img;
}

Image lock(const Entry& e) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba metal{200, 170, 60, 255};
    float sw = w * 0.14f;
    // Shackle: the upper half of a ring above the body.
    Image ring(e.width, e.height);
    strokeCircle(ring, w / 2, h * 0.42f, w * 0.3f, sw, {150, 150, 160, 255});
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            // Rows below 45 % of the height are left out. The body starts at 42 % and is drawn
            // afterwards, so the overlap of 3 % hides the cut ends of the shackle.
            if (y < h * 0.45f && ring.at(x, y).a) {
                img.blend(x, y, ring.at(x, y));
            }
        }
    }
    fillRoundRect(img, w * 0.08f, h * 0.42f, w * 0.84f, h * 0.56f, w * 0.1f, shade(metal, 0.6f));
    fillRoundRect(img, w * 0.12f, h * 0.45f, w * 0.76f, h * 0.5f, w * 0.08f, metal);
    fillCircle(img, w / 2, h * 0.64f, w * 0.08f, kInk);
    fillRect(img, w / 2 - w * 0.03f, h * 0.66f, w * 0.06f, h * 0.16f, kInk);
    return img;
}

Image medal(const Entry& e, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    int rank = std::atoi(e.label.c_str());
    // Rank 1 is gold and rank 2 silver. Everything else is bronze, including a label without a
    // number, which atoi turns into 0.
    Rgba c = rank == 1   ? Rgba{240, 195, 40, 255}
             : rank == 2 ? Rgba{190, 190, 205, 255}
                         : Rgba{190, 115, 50, 255};
    fillCircle(img, w / 2, h / 2, r, shade(c, 0.6f));
    fillCircle(img, w / 2, h / 2, r - 4, c);
    drawText(img, fonts, e.label, w * 0.2f, h * 0.2f, w * 0.6f, h * 0.6f,
             label(static_cast<int>(r), kInk, 0));
    return img;
}

Image badge(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {200, 50, 50, 255});
    float radius = std::min(w, h) / 2;
    fillRoundRect(img, 0, 0, w, h, radius, shade(c, 0.7f));
    fillRoundRect(img, 2, 2, w - 4, h - 4, radius - 2, c);
    // A plain sum of the channels, at most 765, decides the ink. The palette's "white" adds up to
    // 735 and takes dark text; "silver" adds up to 580 and keeps white text.
    Rgba ink = (c.r + c.g + c.b) > 600 ? kInk : kWhite;
    drawText(img, fonts, e.label, 4, 2, w - 8, h - 4, label(static_cast<int>(h * 0.6f), ink, 0));
    return img;
}

Image icon(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, {240, 190, 40, 255});
    fillCircle(img, w / 2, h / 2, r, shade(c, 0.6f));
    fillCircle(img, w / 2, h / 2, r - 3, c);
    drawText(img, fonts, e.label, w * 0.15f, h * 0.15f, w * 0.7f, h * 0.7f, label(static_cast<int>(r)));
    return img;
}

Image ring(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, {240, 190, 40, 255});
    // The rim is 8 % of the radius thick but at least 4 pixels: a radius of 200 gives 16, a radius
    // of 30 gives 4.
    float t = std::max(4.0f, r * 0.08f);
    strokeCircle(img, w / 2, h / 2, r, t, c);
    strokeCircle(img, w / 2, h / 2, r - t, 2, shade(c, 0.6f));
    if (r > 100) {
        // Light bulbs round a big rim (the wheel's).
        for (int i = 0; i < 24; ++i) {
            // Twenty-four bulbs stand 15 degrees apart in the middle of the rim's thickness. Sine
            // for x and minus cosine for y start them at the top and go clockwise, and odd and
            // even ones take different colours.
            float a = i * 2 * kPi / 24;
            fillCircle(img, w / 2 + (r - t / 2) * std::sin(a), h / 2 - (r - t / 2) * std::cos(a), t * 0.3f,
                       i % 2 ? kWhite : Rgba{255, 240, 150, 255});
        }
    }
    return img;
}

// The profile-picture mask: only its alpha matters, an opaque disc.
Image mask(const Entry& e) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillEllipse(img, w / 2, h / 2, w / 2, h / 2, {255, 255, 255, 255});
    return img;
}

Image portrait(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillCircle(img, w / 2, h / 2, std::min(w, h) / 2, paramColour(e, st, {150, 160, 175, 255}));
    fillCircle(img, w / 2, h * 0.4f, w * 0.18f, {220, 225, 235, 255});
    fillEllipse(img, w / 2, h * 0.82f, w * 0.3f, h * 0.2f, {220, 225, 235, 255});
    drawText(img, fonts, e.label, w * 0.35f, h * 0.28f, w * 0.3f, h * 0.25f,
             label(static_cast<int>(h * 0.2f), kInk, 0));
    return img;
}

// Symbols of a machine: number and role on a plate (10 top symbol, 11 scatter, 12 wild, 13 bonus).
// Animation frames 1-9 add a ring that grows and brightens with the frame index.
Image symbol(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // Without "theme" the entry is a simple coloured plate with its label, and the captures are
    // not read as machine, symbol and frame.
    if (st.param != "theme") {
        Rgba c = paramColour(e, st, {200, 50, 50, 255});
        fillRoundRect(img, 0, 0, w, h, w * 0.18f, shade(c, 0.55f));
        fillRoundRect(img, 4, 4, w - 8, h - 8, w * 0.16f, c);
        drawText(img, fonts, e.label, 8, 8, w - 16, h - 16, label(static_cast<int>(h * 0.45f), kWhite, 2));
        return img;
    }
    // The order of the captures matters: machine, symbol, then animation frame. A still picture
    // has no third capture and gets frame 0, which draws no ring.
    int machine = captureInt(e, 0, 1), id = captureInt(e, 1, 1), frame = captureInt(e, 2, 0);
    // Indexed by symbol number, with one place for each number from 0 to 13. A further special
    // symbol needs an entry here as well as a colour in the switch below.
    static const char* roles[] = {"", "", "", "", "", "", "", "", "", "", "TOP", "SCATTER", "WILD", "BONUS"};
    Rgba c;
    switch (id) {
    case 10:
        c = {235, 180, 30, 255};
        break;
    case 11:
        c = {140, 60, 200, 255};
        break;
    case 12:
        c = {40, 170, 80, 255};
        break;
    case 13:
        c = {210, 45, 45, 255};
        break;
    default:
        // Symbols of one machine lie 40 degrees of hue apart, so 1 to 9 all differ, and each
        // machine shifts the whole set by 30. Machine 2, symbol 3 gives 30 + 120 = 150 degrees.
        c = hsv((machine - 1) * 30.0f + id * 40.0f, 0.45f, 0.8f);
        break;
    }
    fillRoundRect(img, 2, 2, w - 4, h - 4, 20, shade(c, 0.5f));
    fillRoundRect(img, 6, 6, w - 12, h - 12, 17, c);
    fillRoundRect(img, 10, 9, w - 20, h * 0.38f, 14, withAlpha(kWhite, 45));
    if (frame > 0) {
        strokeRoundRect(img, 4, 4, w - 8, h - 8, 18, 2.0f + frame,
                        mix({255, 255, 200, 255}, kWhite, frame / 9.0f));
        for (int i = 0; i < frame; ++i) {
            // One dot is added per frame, 40 degrees apart and clockwise from the top, so frame 9
            // closes the circle. The number of dots shows which frame is on screen.
            float a = i * 2 * kPi / 9;
            fillCircle(img, w / 2 + w * 0.36f * std::sin(a), h / 2 - h * 0.36f * std::cos(a), 5, kWhite);
        }
    }
    bool special = id >= 10;
    drawText(img, fonts, std::to_string(id), 12, special ? 14 : 18, w - 24, special ? h * 0.5f : h * 0.6f,
             label(static_cast<int>(h * 0.5f), kWhite, 2));
    // Symbols from 10 up show their role; the lower ones show their machine's number, which tells
    // apart the same symbol number on different machines.
    std::string role = special ? roles[id] : "SLOT " + std::to_string(machine);
    drawText(img, fonts, role, 12, h * 0.64f, w - 24, h * 0.26f,
             label(special ? static_cast<int>(h * 0.2f) : static_cast<int>(h * 0.13f), kWhite, 1));
    return img;
}

// Head labels above the gallery pictures; the frames move a shine across the banner.
Image head(const Entry& e, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // The kind comes from the first capture, or from the label when the name has none. A kind that
    // is not in the table still gives a banner: its own name in capitals on grey.
    std::string kind = e.captures.empty() ? e.label : e.captures[0];
    int frame = captureInt(e, 1, 0);
    static const std::map<std::string, std::pair<std::string, Rgba>> kinds = {
        {"t_bonusgame", {"BONUS GAME", {210, 45, 45, 255}}},
        {"t_scatter", {"SCATTER", {140, 60, 200, 255}}},
        {"t_jackpot", {"JACKPOT", {235, 170, 20, 255}}},
        {"t_highroller", {"HIGH ROLLER", {40, 90, 200, 255}}},
        {"t_wild", {"WILD", {40, 170, 80, 255}}},
    };
    auto it = kinds.find(kind);
    std::string text = it != kinds.end() ? it->second.first : upper(kind);
    Rgba c = it != kinds.end() ? it->second.second : Rgba{90, 90, 90, 255};
    fillRoundRect(img, 0, 0, w, h, h / 2, shade(c, 0.55f));
    fillRoundRect(img, 3, 3, w - 6, h - 6, h / 2 - 3, c);
    // Frame 0 puts the shine at 10 % of the width and frame 7 at 90 %, so a run of eight frames
    // crosses the banner once.
    float x = w * 0.1f + w * 0.8f * frame / 7.0f;
    drawLine(img, {x - 12, h - 6}, {x + 12, 6}, 14, withAlpha(kWhite, 90));
    if (kind == "t_jackpot") {
        // The lobby draws the jackpot amount over the banner's lower half: the word keeps to the top.
        drawText(img, fonts, text, h / 2, 3, w - h, h * 0.45f, label(static_cast<int>(h * 0.36f), kWhite, 2));
        return img;
    }
    drawText(img, fonts, text, h / 2, 4, w - h, h - 8, label(static_cast<int>(h * 0.5f), kWhite, 2));
    return img;
}

Image machinePicture(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // "grey" replaces the machine's own colour. Otherwise the card takes the same hue that "hue"
    // styles get, so a machine's pictures match.
    Rgba c = st.param == "grey" ? Rgba{110, 110, 115, 255} : machineColour(captureInt(e, 0, 1));
    fillRoundRect(img, 0, 0, w, h, 26, shade(c, 0.45f));
    verticalGradient(img, 6, 6, w - 12, h - 12, mix(c, kWhite, 0.3f), shade(c, 0.7f));
    strokeRoundRect(img, 0, 0, w, h, 26, 6, {250, 210, 60, 255});
    // Three little reels so the card reads as a slot machine.
    for (int i = 0; i < 3; ++i) {
        // The reels start at 16, 40 and 64 % of the width and are 20 % wide, so the last ends at
        // 84 % and the row is centred.
        fillRoundRect(img, w * (0.16f + 0.24f * i), h * 0.52f, w * 0.2f, h * 0.2f, 8, withAlpha(kWhite, 200));
    }
    drawText(img, fonts, e.label, 20, h * 0.12f, w - 40, h * 0.34f, label(60, kWhite, 2));
    return img;
}

// A pay line through the centres of its five window cells.
Image payline(const Entry& e) {
    Image img(e.width, e.height);
    int line = captureInt(e, 0, 1);
    // A number that is not a pay line gives a blank picture without an error. The check must
    // precede the table lookup, which uses the number as an index.
    if (!PayLines::isLine(line)) {
        return img;
    }
    std::vector<Point> pts;
    for (int reel = 0; reel < PayLines::kReelCount; ++reel) {
        // Line numbers start at 1 and the table at 0. The half pixel added to both coordinates
        // aims at the middle of the centre pixel.
        int row = PayLines::kLines[line - 1][reel];
        pts.push_back({static_cast<float>(layout::cellCentreX(reel)) + 0.5f,
                       static_cast<float>(layout::cellCentreY(row)) + 0.5f});
    }
    PayLines::LineColor lc = PayLines::lineColor(line);
    Rgba c{lc.r, lc.g, lc.b, 255};
    // Extend both ends a little past the outer cells so the line reads as entering and leaving.
    std::vector<Point> drawn = pts;
    // The ends move sideways only, so the added pieces run level even when the line slopes to its
    // next cell.
    drawn.front().x -= 60;
    drawn.back().x += 60;
    // The wider, translucent dark stroke goes first and shows as an outline on both sides of the
    // coloured one.
    drawPolyline(img, drawn, layout::kLineThickness + 2.0f * layout::kLineOutline, {0, 0, 0, 150});
    drawPolyline(img, drawn, layout::kLineThickness, c);
    // The dots use the original points and not the extended ones, so they mark the five cells and
    // leave the outer ends plain.
    for (const Point& p : pts) {
        fillCircle(img, p.x, p.y, layout::kLineThickness * 0.9f, c);
    }
    return img;
}

// The pay-table rules page: one small 5 x 3 window per line, for lines 1 to the limit.
Image patterns(const Entry& e, Fonts& fonts) {
    Image img(e.width, e.height);
    // The limit comes from the first capture and is held within the lines that exist. A missing
    // capture asks for 30.
    int count = std::clamp(captureInt(e, 0, 30), 1, PayLines::kLineCount);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillRoundRect(img, 0, 0, w, h, 12, {30, 30, 52, 230});
    int cols = count <= 9 ? 3 : count <= 20 ? 5 : 6;
    // Rounded up so that a part-filled last row has room: 30 lines in 6 columns take 5 rows, 20 in
    // 5 take 4, and 10 in 5 take 2.
    int rows = (count + cols - 1) / cols;
    float cw = (w - 12) / cols, ch = (h - 12) / rows;
    for (int i = 0; i < count; ++i) {
        float x = 6 + cw * (i % cols), y = 6 + ch * (i / cols);
        float gx = x + 3, gy = y + 3, gw = cw - 6, gh = ch - 6;
        fillRect(img, gx, gy, gw, gh, {70, 70, 100, 255});
        float cellW = gw / 5, cellH = gh / 3;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 5; ++c) {
                fillRect(img, gx + c * cellW + 1, gy + r * cellH + 1, cellW - 2, cellH - 2,
                         {110, 110, 140, 255});
            }
        }
        std::vector<Point> pts;
        for (int reel = 0; reel < 5; ++reel) {
            // The table gives a row for each reel, and adding a half moves from a cell's corner to
            // its middle. Line i + 1 is stored at index i, which is why the colour and the printed
            // number below add one.
            pts.push_back({gx + (reel + 0.5f) * cellW, gy + (PayLines::kLines[i][reel] + 0.5f) * cellH});
        }
        PayLines::LineColor lc = PayLines::lineColor(i + 1);
        drawPolyline(img, pts, std::max(2.0f, cellH * 0.3f), {lc.r, lc.g, lc.b, 255});
        TextStyle t = label(static_cast<int>(cellH * 0.9f), kWhite, 1);
        t.align = Align::Left;
        drawText(img, fonts, std::to_string(i + 1), gx + 1, gy, gw * 0.5f, cellH, t);
    }
    return img;
}

// Finds the colour entry for a prize by a linear search, and returns null when the table has none.
// The pointer refers to the layout table itself, so the caller does not own it.
const layout::PrizeColour* prizeColour(int prize) {
    for (const auto& p : layout::kPrizeColours) {
        if (p.prize == prize) {
            return &p;
        }
    }
    return nullptr;
}

// The bonus wheel's prize disc, drawn from the segment table so the art matches the stop angles.
Image wheel(const Entry& e, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    float cx = w / 2, cy = h / 2;
    const auto& segs = layout::kWheelSegments;
    // The disc starts at the line before segment 0.
    std::array<float, 14> edges{};
    for (size_t k = 0; k < segs.size(); ++k)
        edges[k] = layout::wheelEdgeBefore(k);
    // The first edge is repeated one full turn later, so the last segment has an upper limit like
    // the others and the search below needs no special case.
    edges[13] = edges[0] + 360;
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::hypot(dx, dy);
            // The extra half pixel keeps the pixels on the rim, which the blend below draws partly
            // transparent.
            if (d > r + 0.5f) {
                continue;
            }
            // Clockwise from the top, in image coordinates (y down).
            float angle = std::atan2(dx, -dy) * 180 / kPi;
            // Moves the angle into the turn that starts at the first edge. If that edge were at 10
            // degrees, an angle of 5 would become 365 and fall in the last segment. The search
            // relies on this to end on one of the 13 segments.
            while (angle < edges[0]) {
                angle += 360;
            }
            while (angle >= edges[13]) {
                angle -= 360;
            }
            size_t k = 0;
            while (k + 1 < 14 && angle >= edges[k + 1]) {
                ++k;
            }
            // The colour is looked up by prize and not by position, so segments with equal prizes
            // look alike. A prize added to the segment table needs an entry in the colour table
            // too.
            const layout::PrizeColour* pc = prizeColour(segs[k].prize);
            Rgba c{pc->r, pc->g, pc->b, 255};
            // Coverage fades over one pixel at the rim: full at half a pixel inside the radius,
            // one half on it, none half a pixel outside. This smooths the edge of the disc.
            img.blend(x, y, c, std::clamp(r + 0.5f - d, 0.0f, 1.0f));
        }
    }
    // The dividing lines come after the pixel fill, which would otherwise cover them, and before
    // the hub, which hides the place where they meet.
    for (size_t k = 0; k < 13; ++k) {
        float a = edges[k] * kPi / 180;
        drawLine(img, {cx, cy}, {cx + r * std::sin(a), cy - r * std::cos(a)}, 3, kWhite);
    }
    for (const auto& seg : segs) {
        float mid = (seg.from + seg.to) / 2 * kPi / 180;
        // The prize stands at 70 % of the radius on the segment's middle angle. The text box is 80
        // by 36, so half of each is taken off to centre it there. The words stay upright and do
        // not turn with the segment.
        float lx = cx + r * 0.7f * std::sin(mid), ly = cy - r * 0.7f * std::cos(mid);
        drawText(img, fonts, std::to_string(seg.prize), lx - 40, ly - 18, 80, 36, label(26, kWhite, 2));
    }
    fillCircle(img, cx, cy, r * 0.28f, {60, 40, 90, 255});
    return img;
}

Image arrow(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {200, 50, 50, 255});
    // Points down: the frame hangs from its top edge over the disc.
    fillPolygon(img, {{0, 0}, {w, 0}, {w / 2, h}}, shade(c, 0.6f));
    fillPolygon(img, {{4, 3}, {w - 4, 3}, {w / 2, h - 7}}, c);
    return img;
}

Image sparkle(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, kWhite);
    // Six discs of the same low alpha, from 0.9 down to 0.15 of the radius. They overlap more
    // towards the middle, so the glow builds up there without a gradient.
    for (int i = 6; i >= 1; --i) {
        fillCircle(img, w / 2, h / 2, r * 0.15f * i, withAlpha(c, static_cast<uint8_t>(30)));
    }
    fillPolygon(img, starPoints(w / 2, h / 2, r, r * 0.18f, 4), c);
    fillCircle(img, w / 2, h / 2, r * 0.2f, kWhite);
    return img;
}

Image rays(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height), r = std::min(w, h) / 2;
    Rgba c = paramColour(e, st, {250, 200, 40, 255});
    for (int i = 0; i < 12; ++i) {
        // Rays start every 30 degrees and are 15 wide, so rays and gaps have the same width.
        float a0 = i * 2 * kPi / 12, a1 = a0 + kPi / 12;
        fillPolygon(img,
                    {{w / 2, h / 2},
                     {w / 2 + r * std::sin(a0), h / 2 - r * std::cos(a0)},
                     {w / 2 + r * std::sin(a1), h / 2 - r * std::cos(a1)}},
                    withAlpha(c, 120));
    }
    return img;
}

Image box(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    Rgba c = paramColour(e, st, kWhite);
    strokeRoundRect(img, 0, 0, static_cast<float>(e.width), static_cast<float>(e.height), 16, 8, c);
    return img;
}

Image dot(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    Rgba c = paramColour(e, st, kWhite);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillCircle(img, w / 2, h / 2, std::min(w, h) / 2, shade(c, 0.6f));
    fillCircle(img, w / 2, h / 2, std::min(w, h) / 2 - 2, c);
    return img;
}

Image card(const Entry& e, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillRoundRect(img, 0, 0, w, h, 12, {120, 120, 130, 255});
    fillRoundRect(img, 2, 2, w - 4, h - 4, 10, {252, 252, 248, 255});
    // The first capture names the suit and the second the rank; without a second one the label
    // serves as rank. An unknown suit draws no sign and uses the dark ink.
    std::string suit = e.captures.empty() ? "" : e.captures[0];
    bool red = suit == "heart" || suit == "diamond";
    std::string sym = suit == "spade"     ? "♠"
                      : suit == "heart"   ? "♥"
                      : suit == "diamond" ? "♦"
                      : suit == "clover"  ? "♣"
                                          : "";
    Rgba ink = red ? Rgba{200, 30, 40, 255} : Rgba{25, 25, 30, 255};
    std::string rank = e.captures.size() > 1 ? e.captures[1] : e.label;
    TextStyle corner = label(30, ink, 0);
    corner.align = Align::Left;
    // The newline puts the suit sign under the rank in the top left corner.
    drawText(img, fonts, rank + "\n" + sym, 8, 6, w * 0.4f, h * 0.36f, corner);
    drawText(img, fonts, sym, w * 0.15f, h * 0.3f, w * 0.7f, h * 0.5f,
             label(static_cast<int>(h * 0.4f), ink, 0));
    drawText(img, fonts, rank, w * 0.55f, h * 0.76f, w * 0.38f, h * 0.2f, label(28, ink, 0));
    return img;
}

Image cardBack(const Entry& e) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillRoundRect(img, 0, 0, w, h, 12, {240, 240, 240, 255});
    fillRoundRect(img, 6, 6, w - 12, h - 12, 8, {40, 70, 160, 255});
    // Each line moves right by the full height as it crosses the card, so the first must start
    // that far to the left for the pattern to reach the left edge.
    for (float i = -h; i < w; i += 14) {
        drawLine(img, {i, h - 8}, {i + h, 8}, 3, withAlpha(kWhite, 60));
        drawLine(img, {i, 8}, {i + h, h - 8}, 3, withAlpha(kWhite, 60));
    }
    // A second image holds the shape of the inner field and serves as a mask. Outside it, pixels
    // with a blue value under 200 get the border's colour. Their alpha is kept, so the rounded
    // outer corners stay clear.
    Image clip(e.width, e.height);
    fillRoundRect(clip, 6, 6, w - 12, h - 12, 8, kWhite);
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            if (!clip.at(x, y).a && img.at(x, y).b < 200) {
                img.set(x, y, {240, 240, 240, img.at(x, y).a});
            }
        }
    }
    return img;
}

Image logo(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {240, 190, 40, 255});
    // The parameter colours the rim and the letters; the plate between them keeps its fixed dark
    // red.
    fillRoundRect(img, 0, 0, w, h, 30, shade(c, 0.5f));
    fillRoundRect(img, 6, 6, w - 12, h - 12, 26, {120, 20, 40, 255});
    drawText(img, fonts, e.label, 16, 10, w - 32, h - 20, label(static_cast<int>(h * 0.6f), c, 3));
    return img;
}

// Foreground strips: a band along the bottom, everything above it transparent.
Image foreground(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {130, 80, 40, 255});
    // The band takes 28 % of the height but at least 8 pixels: a strip 200 high gets 56. A thin
    // darker line marks its upper edge.
    float band = std::max(8.0f, h * 0.28f);
    verticalGradient(img, 0, h - band, w, band, mix(c, kWhite, 0.2f), shade(c, 0.5f));
    fillRect(img, 0, h - band, w, 3, shade(c, 0.4f));
    return img;
}

// The machine's frame drawn over the reels: opaque round the 5 x 3 window, clear inside it.
Image overlay(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {90, 60, 140, 255});
    // The window reaches 80 pixels sideways and 77 up and down from the centres of the outer
    // cells. These margins must fit the cell size behind the layout's centres, or the frame would
    // cover part of the reels.
    float left = layout::cellCentreX(0) - 80.0f, right = layout::cellCentreX(4) + 80.0f;
    float top = layout::cellCentreY(0) - 77.0f, bottom = layout::cellCentreY(2) + 77.0f;
    fillRect(img, 0, 0, w, h, shade(c, 0.5f));
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
        for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) {
            // The pixels are set and not blended, because blending a fully transparent colour
            // would leave the plate in place.
            img.set(x, y, {0, 0, 0, 0});
        }
    }
    // Drawn after the window is cut out and starting 8 pixels outside it, so that clearing the
    // window cannot remove the rim.
    strokeRoundRect(img, left - 8, top - 8, right - left + 16, bottom - top + 16, 14, 8, {240, 200, 70, 255});
    return img;
}

Image tile(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    // The machine or named colour is darkened before use, and the rim is then lightened from that
    // darker tone.
    Rgba c = shade(paramColour(e, st, {90, 60, 140, 255}), 0.6f);
    fillRoundRect(img, 0, 0, w, h, 14, mix(c, kWhite, 0.35f));
    fillRoundRect(img, 3, 3, w - 6, h - 6, 12, c);
    TextStyle t = label(14, withAlpha(kWhite, 160), 0);
    drawText(img, fonts, e.label, 6, h - 22, w - 12, 18, t);
    return img;
}

Image item(const Entry& e, const Style& st, Fonts& fonts) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {240, 190, 40, 255});
    fillRoundRect(img, 4, 8, w - 8, h - 12, 14, shade(c, 0.55f));
    fillRoundRect(img, 8, 12, w - 16, h - 20, 11, c);
    fillRect(img, 8, h * 0.42f, w - 16, 6, shade(c, 0.55f));
    // "TEXT@top": the label keeps to the lid, leaving the middle to the value the game draws on it.
    const std::string kTopMark = "@top";
    std::string text = e.label;
    // This label is not turned into capitals, so the mark must be written in lower case, unlike
    // the one for buttons. A label that is only the mark is drawn as it is.
    if (text.size() > kTopMark.size() &&
        text.compare(text.size() - kTopMark.size(), kTopMark.size(), kTopMark) == 0) {
        text.erase(text.size() - kTopMark.size());
        // The box starts at 14 and its height leaves out 16, so it ends 2 pixels above the line of
        // the lid at 42 % of the height.
        drawText(img, fonts, text, 12, 14, w - 24, h * 0.42f - 16, label(static_cast<int>(h * 0.17f), kWhite, 1));
        return img;
    }
    drawText(img, fonts, text, 12, 16, w - 24, h - 28, label(static_cast<int>(h * 0.3f), kWhite, 2));
    return img;
}

Image skull(const Entry& e) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba bone{240, 236, 220, 255};
    fillEllipse(img, w / 2, h * 0.42f, w * 0.38f, h * 0.36f, bone);
    fillRoundRect(img, w * 0.3f, h * 0.6f, w * 0.4f, h * 0.3f, 6, bone);
    fillCircle(img, w * 0.36f, h * 0.44f, w * 0.1f, kInk);
    fillCircle(img, w * 0.64f, h * 0.44f, w * 0.1f, kInk);
    fillPolygon(img, {{w / 2, h * 0.56f}, {w * 0.45f, h * 0.66f}, {w * 0.55f, h * 0.66f}}, kInk);
    for (int i = 0; i < 3; ++i) {
        fillRect(img, w * (0.36f + 0.1f * i), h * 0.76f, 3, h * 0.12f, kInk);
    }
    return img;
}

Image checkbox(const Entry& e) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    fillRoundRect(img, 0, 0, w, h, 6, {110, 110, 120, 255});
    fillRoundRect(img, 3, 3, w - 6, h - 6, 4, {250, 250, 250, 255});
    return img;
}

Image tick(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {40, 170, 80, 255});
    drawPolyline(img, {{w * 0.12f, h * 0.55f}, {w * 0.4f, h * 0.82f}, {w * 0.88f, h * 0.18f}}, w * 0.16f, c);
    return img;
}

Image glow(const Entry& e, const Style& st) {
    Image img(e.width, e.height);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    Rgba c = paramColour(e, st, {255, 220, 40, 255});
    // Eight ellipses of equal, low alpha shrink towards the middle, where all of them overlap and
    // the glow is strongest.
    for (int i = 8; i >= 1; --i) {
        fillEllipse(img, w / 2, h / 2, w / 2 * i / 8, h / 2 * i / 8, withAlpha(c, 34));
    }
    return img;
}

// Soft round particle, white so the emitter's colours tint it.
Image softDisc(int size) {
    Image img(size, size);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            if (d < 1) {
                // The alpha falls with the square of the distance left to the rim: 255 at the
                // centre, about 64 halfway out, 0 at the edge. The square makes the edge fade out
                // gently.
                img.set(x, y, {255, 255, 255, static_cast<uint8_t>(std::lround(255 * (1 - d) * (1 - d)))});
            }
        }
    }
    return img;
}

} // namespace

// Looks a name up in the fixed palette, with exact spelling. When the name is unknown it returns
// false and leaves the output as it was, which drawGlyph relies on to keep its default colour.
// "shadow" is the only entry that is not opaque.
bool namedColour(const std::string& name, Rgba* out) {
    static const std::map<std::string, Rgba> colours = {
        {"gold", {235, 180, 40, 255}}, {"yellow", {255, 220, 40, 255}}, {"white", {245, 245, 245, 255}},
        {"red", {200, 50, 50, 255}},   {"orange", {240, 130, 30, 255}}, {"blue", {50, 110, 210, 255}},
        {"cyan", {40, 200, 220, 255}}, {"green", {46, 160, 90, 255}},   {"purple", {120, 60, 170, 255}},
        {"pink", {220, 70, 150, 255}}, {"grey", {128, 128, 128, 255}},  {"black", {40, 40, 46, 255}},
        {"brown", {130, 80, 40, 255}}, {"sky", {90, 170, 240, 255}},    {"navy", {25, 35, 80, 255}},
        {"dark", {28, 28, 48, 255}},   {"shadow", {0, 0, 0, 90}},       {"silver", {190, 190, 200, 255}},
    };
    auto it = colours.find(name);
    if (it == colours.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

Rgba machineColour(int machine) {
    // Each machine moves 30 degrees round the colour circle, so machine 1 has hue 0, machine 5 has
    // 120, and twelve machines have different hues.
    return hsv((machine - 1) * 30.0f, 0.62f, 0.72f);
}

// A sale popup's picture: a panel with its title, and one plate per offer above the popup's buy buttons
// (the label is "TITLE|OFFER 1|OFFER 2...", the plates evenly spaced in a row at 45 % of the height).
Image salePicture(const Entry& e, const Style& st, Fonts& fonts) {
    // "SALE|A|B" becomes the title "SALE" and the offers "A" and "B". The piece after the last bar
    // is added outside the loop, so there is a title, if an empty one, even for a label without
    // bars.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = e.label.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(e.label.substr(start, bar - start));
    parts.push_back(e.label.substr(start));
    // The panel is drawn from a copy without the label. Otherwise it would print the whole text,
    // bars included, as its own title in the corner.
    Entry bare = e;
    bare.label.clear();
    Image img = panel(bare, st, fonts);
    float w = static_cast<float>(e.width), h = static_cast<float>(e.height);
    drawText(img, fonts, parts[0], w * 0.1f, h * 0.04f, w * 0.8f, h * 0.14f,
             label(static_cast<int>(h * 0.1f), kWhite, 2));
    const size_t offers = parts.size() - 1;
    for (size_t i = 0; i < offers; ++i) {
        // Each offer is centred in its equal share of the width and fills 80 % of it: three offers
        // on 600 pixels have centres at 100, 300 and 500 and plates 160 wide. Without offers the
        // loop does not run, so there is no division by zero.
        const float cx = w * (2 * i + 1) / (2 * offers), pw = w / offers * 0.8f, ph = h * 0.32f;
        const float x = cx - pw / 2, y = h * 0.45f - ph / 2;
        fillRoundRect(img, x, y, pw, ph, 18, {255, 240, 200, 255});
        fillRoundRect(img, x + 4, y + 4, pw - 8, ph - 8, 15, {250, 205, 80, 255});
        drawText(img, fonts, parts[i + 1], x + 12, y + 12, pw - 24, ph - 24,
                 label(static_cast<int>(ph * 0.22f), kInk, 0));
    }
    return img;
}

// Chooses the painter by an exact match on the base of the style, so a new style needs a branch
// here. An unknown base writes the message and returns an empty image. An unknown parameter is no
// error at this level; the painter falls back to its default.
Image drawArt(const Entry& e, Fonts& fonts, std::string* error) {
    Style st = splitStyle(e.style);
    const std::string& s = st.base;
    if (s == "button") {
        return button(e, st, fonts, false, -1);
    }
    if (s == "animbutton") {
        // The frame is the last capture, so names may have other values before it. Without
        // captures the frame is 0 and not -1, and the button still gets its dot.
        return button(e, st, fonts, false, e.captures.empty() ? 0 : captureInt(e, e.captures.size() - 1));
    }
    if (s == "round") {
        return button(e, st, fonts, true, -1);
    }
    if (s == "arrowbutton") {
        return arrowButton(e, st, fonts);
    }
    if (s == "tab") {
        return tab(e, st, fonts);
    }
    if (s == "panel") {
        return panel(e, st, fonts);
    }
    if (s == "sale") {
        return salePicture(e, st, fonts);
    }
    if (s == "background") {
        return background(e, st, fonts);
    }
    if (s == "bar") {
        return bar(e, st, fonts);
    }
    if (s == "fill") {
        return fill(e, st);
    }
    if (s == "solid") {
        return solid(e, st);
    }
    if (s == "blind") {
        return blind(e);
    }
    if (s == "text") {
        return textArt(e, st, fonts);
    }
    if (s == "star") {
        return star(e, st, fonts);
    }
    if (s == "coin") {
        return coin(e, st, fonts);
    }
    if (s == "chip") {
        return chip(e, st, fonts);
    }
    if (s == "gem") {
        return gem(e, st);
    }
    if (s == "lock") {
        return lock(e);
    }
    if (s == "medal") {
        return medal(e, fonts);
    }
    if (s == "badge") {
        return badge(e, st, fonts);
    }
    if (s == "icon") {
        return icon(e, st, fonts);
    }
    if (s == "ring") {
        return ring(e, st);
    }
    if (s == "mask") {
        return mask(e);
    }
    if (s == "portrait") {
        return portrait(e, st, fonts);
    }
    if (s == "symbol") {
        return symbol(e, st, fonts);
    }
    if (s == "head") {
        return head(e, fonts);
    }
    if (s == "machine") {
        return machinePicture(e, st, fonts);
    }
    if (s == "payline") {
        return payline(e);
    }
    if (s == "patterns") {
        return patterns(e, fonts);
    }
    if (s == "wheel") {
        return wheel(e, fonts);
    }
    if (s == "arrow") {
        return arrow(e, st);
    }
    if (s == "sparkle") {
        return sparkle(e, st);
    }
    if (s == "rays") {
        return rays(e, st);
    }
    if (s == "box") {
        return box(e, st);
    }
    if (s == "dot") {
        return dot(e, st);
    }
    if (s == "card") {
        return card(e, fonts);
    }
    if (s == "cardback") {
        return cardBack(e);
    }
    if (s == "logo") {
        return logo(e, st, fonts);
    }
    if (s == "foreground") {
        return foreground(e, st);
    }
    if (s == "overlay") {
        return overlay(e, st);
    }
    if (s == "tile") {
        return tile(e, st, fonts);
    }
    if (s == "item") {
        return item(e, st, fonts);
    }
    if (s == "skull") {
        return skull(e);
    }
    if (s == "checkbox") {
        return checkbox(e);
    }
    if (s == "tick") {
        return tick(e, st);
    }
    if (s == "glow") {
        return glow(e, st);
    }
    if (s == "soft") {
        // The particle is square, with the shorter side of the entry, so an entry that is not
        // square gives an image smaller than its stated size.
        return softDisc(std::min(e.width, e.height));
    }
    *error = "unknown style " + e.style + " for " + e.name;
    return {};
}

// Draws one character at the entry's height and lets the font decide the width; the entry's own
// width is not used. The caller must check for an error, because an unknown colour or a font that
// cannot be had gives an empty image.
Image drawGlyph(const Entry& e, Fonts& fonts, std::string* error) {
    Style st = splitStyle(e.style);
    Rgba c{245, 245, 245, 255};
    // The lookup runs first because it also fills in the colour. An empty parameter fails the
    // lookup but is allowed and keeps the off-white default; any other unknown word is an error.
    if (!namedColour(st.param, &c) && !st.param.empty()) {
        *error = "unknown glyph colour " + st.param;
        return {};
    }
    // One pixel of outline for every 14 of height, and at least one: a glyph 42 high gets 3.
    int outline = std::max(1, e.height / 14);
    // Digits of DejaVu Sans Bold fill about 0.73 of the pixel size; leave room for the outline.
    int size = std::max(6, static_cast<int>((e.height - 2 * outline) / 0.95f));
    TTF_Font* font = fonts.get(size, true);
    if (!font) {
        *error = fonts.error();
        return {};
    }
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    // Going through unsigned char first keeps a byte above 127 from turning into a large code
    // through its sign.
    TTF_GlyphMetrics(font, static_cast<Uint16>(static_cast<unsigned char>(e.glyph)), &minx, &maxx, &miny,
                     &maxy, &advance);
    // The advance is widened by the outline and the padding on both sides: an advance of 26 with
    // outline 3 and padding 2 gives 36. Using the advance and not the inked width keeps the font's
    // own spacing when glyphs stand side by side.
    int width = advance + 2 * outline + 2 * e.pad;
    Image img(width, e.height);
    Image text = renderLine(fonts, std::string(1, e.glyph), size, c, true, outline, {40, 20, 0, 220});
    int ascent = TTF_FontAscent(font);
    // Digits sit centred: the top of a digit is near the cap height, its bottom on the baseline.
    float capTop = ascent - size * 0.73f;
    float glyphMid = outline + (capTop + ascent) / 2;
    int y = static_cast<int>(std::lround(e.height / 2.0f - glyphMid));
    // Centres the text in the part between the paddings, so a rendered line that differs a little
    // from the advance plus outline still sits in the middle.
    img.blit(text, e.pad + (width - 2 * e.pad - text.width()) / 2, y);
    return img;
}

} // namespace assetgen
