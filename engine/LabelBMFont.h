#pragma once

#include "engine/BitmapFont.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/TextAlignment.h"

#include <string>
#include <vector>

namespace engine {

// Text in a bitmap font (".fnt"). Anchor (0.5, 0.5). The content size is the text's size in the font:
// the widest line (its advances and kerning, or the last glyph's right edge when that reaches further)
// by the number of lines times the font's line height. With a width above 0, lines are broken at
// spaces to fit it and aligned inside it, and the content is that wide. Colour tints the glyphs and
// opacity fades them. Characters the font lacks are skipped (logged once per label text).
class LabelBMFont : public Node {
public:
    const char* className() const override { return "LabelBMFont"; }
    static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width = 0,
                               TextAlignment alignment = TextAlignment::Left);
    bool initWithString(const std::string& text, const std::string& fntFile, float width = 0,
                        TextAlignment alignment = TextAlignment::Left);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setAlignment(TextAlignment alignment);
    TextAlignment getAlignment() const { return m_alignment; }
    void setWidth(float width);
    float getWidth() const { return m_width; }
    BitmapFont* getFont() const { return m_font.get(); }

    BlendFunc getBlendFunc() const { return m_blend; }
    void setBlendFunc(BlendFunc blend) {
        m_blend = blend;
        m_blendSet = true;
    }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    // One placed glyph: where it sits in the node (points) and what it shows.
    struct PlacedGlyph {
        Rect rect;
        Rect textureRect;
        Texture2D* page = nullptr;
    };
    const std::vector<PlacedGlyph>& placedGlyphs() const { return m_glyphs; }

private:
    void layout();

    RefPtr<BitmapFont> m_font;
    std::string m_text;
    float m_width = 0;
    TextAlignment m_alignment = TextAlignment::Left;
    BlendFunc m_blend = kBlendAlpha;
    bool m_blendSet = false;
    std::vector<PlacedGlyph> m_glyphs;
};

} // namespace engine
