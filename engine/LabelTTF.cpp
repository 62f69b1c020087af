/*
 * Renders text with SDL_ttf into a pixel buffer that becomes the sprite's texture. Each setter
 * stores its value and runs updateTexture(), which rebuilds the whole texture from the stored
 * fields, so changing several properties costs one rebuild each; setString skips text that is
 * unchanged. Sizes are given in points, and the drawing is done in pixels after multiplying by the
 * content scale factor.
 */
#include "engine/LabelTTF.h"

#include "engine/Director.h"
#include "engine/FontRegistry.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize) {
    return create(text, fontName, fontSize, {}, TextAlignment::Center, VerticalTextAlignment::Top);
}

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextAlignment hAlignment,
                           VerticalTextAlignment vAlignment) {
    auto* l = new LabelTTF;
    if (!l->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextAlignment hAlignment,
                              VerticalTextAlignment vAlignment) {
    if (!Sprite::init())
        return false;
    m_text = text;
    m_fontName = fontName;
    m_fontSize = fontSize;
    m_dimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    updateTexture();
    return true;
}

void LabelTTF::setString(const std::string& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateTexture();
}

void LabelTTF::setFontName(const std::string& name) {
    m_fontName = name;
    updateTexture();
}

void LabelTTF::setFontSize(float size) {
    m_fontSize = size;
    updateTexture();
}

void LabelTTF::setDimensions(const Size& dimensions) {
    m_dimensions = dimensions;
    updateTexture();
}

void LabelTTF::setHorizontalAlignment(TextAlignment a) {
    m_hAlignment = a;
    updateTexture();
}

void LabelTTF::setVerticalAlignment(VerticalTextAlignment a) {
    m_vAlignment = a;
    updateTexture();
}

void LabelTTF::updateTexture() {
    float scale = Director::shared().getContentScaleFactor();
    // The font is opened at its pixel size: 12 points at scale 2 asks for 24.
    TTF_Font* font =
        FontRegistry::shared().font(m_fontName, static_cast<int>(std::lround(m_fontSize * scale)));
    // Rounded up so that a fractional box is covered in full. A side of 0 stays 0, which means no
    // box on that side.
    int boxW = static_cast<int>(std::ceil(m_dimensions.width * scale));
    int boxH = static_cast<int>(std::ceil(m_dimensions.height * scale));

    std::vector<std::string> lines;
    int lineSkip = 0;
    auto measure = [&](const std::string& s) {
        int w = 0, h = 0;
        if (font && !s.empty())
            TTF_SizeUTF8(font, s.c_str(), &w, &h);
        return static_cast<float>(w);
    };
    if (font) {
        lineSkip = TTF_FontLineSkip(font);
        lines = layoutLines(m_text, static_cast<float>(boxW), measure);
    }
    int textW = 0;
    for (const auto& l : lines)
        textW = std::max(textW, static_cast<int>(measure(l)));
    // Empty text has height 0, however many lines layoutLines returned for it.
    int textH = m_text.empty() ? 0 : static_cast<int>(lines.size()) * lineSkip;
    // Each side is chosen by itself: a width with no height breaks lines to that width and lets
    // the height grow with them.
    int w = boxW > 0 ? boxW : textW;
    int h = boxH > 0 ? boxH : textH;

    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    // Transparent pixels are white too, so that blending neighbouring pixels at glyph edges does
    // not bring in black. The loops below write alpha alone.
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = px[i + 1] = px[i + 2] = 255; // white text, its shape in alpha
    // Negative when the text is taller than the box: with h 40 and textH 60, top is 0, -10 or -20
    // for top, centre and bottom, and the rows outside are clipped below.
    float room = static_cast<float>(h - textH);
    int top = m_vAlignment == VerticalTextAlignment::Top      ? 0
              : m_vAlignment == VerticalTextAlignment::Center ? static_cast<int>(room / 2)
                                                              : static_cast<int>(room);
    for (size_t i = 0; font && i < lines.size(); ++i) {
        // An empty line draws nothing but still takes up its height, as y0 is computed from the
        // index.
        if (lines[i].empty())
            continue;
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> glyphs(
            TTF_RenderUTF8_Blended(font, lines[i].c_str(), SDL_Color{255, 255, 255, 255}), &SDL_FreeSurface);
        if (!glyphs)
            continue;
        // RGBA32 fixes the byte order on every platform, so byte 3 of a pixel is its alpha. The
        // unique_ptrs free both surfaces on the `continue` paths as well.
        std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgba(
            SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
        if (!rgba)
            continue;
        int x0 = static_cast<int>(alignOffset(m_hAlignment, static_cast<float>(w - rgba->w)));
        int y0 = top + static_cast<int>(i) * lineSkip;
        for (int y = 0; y < rgba->h; ++y) {
            int ty = y0 + y;
            if (ty < 0 || ty >= h)
                continue;
            // Rows are stepped by pitch, because SDL may pad them beyond 4 bytes per pixel.
            const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                int tx = x0 + x;
                if (tx < 0 || tx >= w)
                    continue;
                uint8_t& a = px[(size_t(ty) * w + tx) * 4 + 3];
                // Lines can overlap when a rendered line is taller than lineSkip. Taking the
                // maximum keeps the empty top of one line from erasing the bottom of the line
                // above.
                a = std::max(a, row[x * 4 + 3]);
            }
        }
    }

    auto texture = makeRef(new Texture2D);
    texture->initWithPixels(w, h, std::move(px));
    setTexture(texture.get());
    setTextureRect(Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    // A box keeps the size it was given (not rounded to pixels) on the sides it gives.
    Size size = getContentSize();
    // Has to follow setTextureRect, so that this size is the one that stays. A width of 100.25 at
    // scale 1 gets a 101 pixel texture but keeps 100.25 as its content width.
    setContentSize(
        {boxW > 0 ? m_dimensions.width : size.width, boxH > 0 ? m_dimensions.height : size.height});
}

} // namespace engine
