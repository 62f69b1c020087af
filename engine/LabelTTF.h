#pragma once

#include "engine/Sprite.h"
#include "engine/TextAlignment.h"

#include <string>

namespace engine {

// Text in a system font, drawn by SDL_ttf into a texture of its own. Anchor (0.5, 0.5). Without
// dimensions the content size is the text's own size (the widest line by the number of lines times the
// font's line spacing); with dimensions the text is laid out (broken at spaces where too wide, aligned
// both ways) inside a box of that size. Colour tints the white text; opacity fades it. Font names
// resolve through FontRegistry, so a font that is not installed falls back to a free one.
class LabelTTF : public Sprite {
public:
    const char* className() const override { return "LabelTTF"; }
    static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize);
    static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize,
                            const Size& dimensions, TextAlignment hAlignment,
                            VerticalTextAlignment vAlignment = VerticalTextAlignment::Top);
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions = {}, TextAlignment hAlignment = TextAlignment::Center,
                        VerticalTextAlignment vAlignment = VerticalTextAlignment::Top);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return m_fontName; }
    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    void setDimensions(const Size& dimensions);
    Size getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(TextAlignment a);
    TextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    void setVerticalAlignment(VerticalTextAlignment a);
    VerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }

private:
    void updateTexture();

    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12;
    Size m_dimensions;
    TextAlignment m_hAlignment = TextAlignment::Center;
    VerticalTextAlignment m_vAlignment = VerticalTextAlignment::Top;
};

} // namespace engine
