/*
 * Lays out text in a bitmap font and draws it as one quad per glyph. The setters store their value
 * and call layout(), which rebuilds m_glyphs and the content size from the stored fields; draw()
 * then reads that list without measuring again. Layout works in font pixels with y down, and turns
 * each rectangle into points with y up as its last step.
 */
#include "engine/LabelBMFont.h"

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Log.h"

#include <algorithm>

namespace engine {

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextAlignment alignment) {
    auto* l = new LabelBMFont;
    if (!l->initWithString(text, fntFile, width, alignment)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextAlignment alignment) {
    m_font = BitmapFont::load(fntFile);
    if (!m_font)
        return false;
    setAnchorPoint({0.5f, 0.5f});
    m_text = text;
    m_width = width;
    m_alignment = alignment;
    Texture2D* page = m_font->page(0);
    // A blend chosen through setBlendFunc before this call is kept. Otherwise page 0 decides, and
    // a null page gives kBlendAlpha.
    if (!m_blendSet)
        m_blend = page && page->hasPremultipliedAlpha() ? kBlendPremultiplied : kBlendAlpha;
    layout();
    return true;
}

void LabelBMFont::setString(const std::string& text) {
    if (text == m_text)
        return;
    m_text = text;
    layout();
}

void LabelBMFont::setAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    layout();
}

void LabelBMFont::setWidth(float width) {
    m_width = width;
    layout();
}

void LabelBMFont::layout() {
    m_glyphs.clear();
    if (!m_font)
        return;
    const BitmapFont& font = *m_font;
    float scale = Director::shared().getContentScaleFactor();
    bool missing = false;

    // Width of one line in font pixels, and its glyphs placed from x 0, top 0 (y down).
    struct Placed {
        float x, y;
        const BitmapGlyph* g;
    };
    // Measures a line when `out` is null and also records its glyphs otherwise, so breaking,
    // alignment and placing agree on every width. A missing character leaves `prev` alone, so
    // kerning then applies between its two neighbours.
    auto place = [&](const std::string& line, std::vector<Placed>* out) {
        float pen = 0, right = 0;
        uint32_t prev = 0;
        for (uint32_t cp : decodeUtf8(line)) {
            const BitmapGlyph* g = font.glyph(cp);
            if (!g) {
                missing = true;
                continue;
            }
            if (prev)
                pen += static_cast<float>(font.kerning(prev, cp));
            if (out)
                out->push_back({pen + g->xOffset, static_cast<float>(g->yOffset), g});
            // A glyph may reach past its advance: with pen 10, xOffset 1, width 12 and xAdvance 9,
            // the pen ends at 19 but the right edge is 23, and 23 is returned.
            right = std::max(right, pen + g->xOffset + g->width);
            pen += static_cast<float>(g->xAdvance);
            prev = cp;
        }
        return std::max(pen, right);
    };

    float widthPx = m_width * scale;
    std::vector<std::string> lines =
        layoutLines(m_text, widthPx, [&](const std::string& s) { return place(s, nullptr); });
    float longest = 0;
    std::vector<float> lineWidths;
    for (const auto& l : lines) {
        lineWidths.push_back(place(l, nullptr));
        longest = std::max(longest, lineWidths.back());
    }
    float boxW = widthPx > 0 ? widthPx : longest;
    float lineHeight = static_cast<float>(font.getLineHeight());
    float boxH = lineHeight * static_cast<float>(lines.size());

    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<Placed> placed;
        place(lines[i], &placed);
        float dx = alignOffset(m_alignment, boxW - lineWidths[i]);
        float lineTop = lineHeight * static_cast<float>(i);
        for (const auto& p : placed) {
            // Glyphs without area have already moved the pen in place(), so they need no quad.
            if (p.g->width == 0 || p.g->height == 0)
                continue;
            PlacedGlyph out;
            float x = dx + p.x;
            // With line height 20 and two lines, boxH is 40; a glyph on the second line with
            // yOffset 3 and height 10 gets its bottom at 40 - (20 + 3 + 10) = 7.
            float yBottom = boxH - (lineTop + p.y + p.g->height); // node space is y up
            out.rect = Rect(x / scale, yBottom / scale, p.g->width / scale, p.g->height / scale);
            // Stays in page pixels, so it is not divided by the scale.
            out.textureRect = Rect(float(p.g->x), float(p.g->y), float(p.g->width), float(p.g->height));
            out.page = font.page(p.g->page);
            m_glyphs.push_back(out);
        }
    }
    if (missing)
        log("engine", LogLevel::Warn, "bitmap font %s lacks characters of \"%s\"", font.getFile().c_str(),
            m_text.c_str());
    setContentSize({boxW / scale, boxH / scale});
}

void LabelBMFont::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    for (const auto& g : m_glyphs) {
        QuadCommand q;
        setQuadCorners(q, g.rect, nodeToWorld);
        q.texture = g.page;
        q.textureRect = g.textureRect;
        // Read at draw time, so a new tint or opacity needs no new layout.
        q.color = {m_color.r, m_color.g, m_color.b, m_opacity};
        q.blend = m_blend;
        q.node = this;
        renderer.drawQuad(q);
    }
}

} // namespace engine
