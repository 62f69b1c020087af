#pragma once

#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// One glyph of a bitmap font, in the page's pixels.
struct BitmapGlyph {
    int x = 0, y = 0, width = 0, height = 0;
    int xOffset = 0, yOffset = 0, xAdvance = 0;
    int page = 0;
};

// A bitmap font read from the text ".fnt" format ("info", "common", "page", "chars", "char",
// "kernings", "kerning" lines of key=value pairs), with its page images loaded from next to the file.
// Loaded once per file and shared.
class BitmapFont : public Ref {
public:
    // Null (and a log line) when the file is missing, malformed, or a page or glyph is unusable.
    static BitmapFont* load(const std::string& fntFile);
    static void purgeCache();

    int getLineHeight() const { return m_lineHeight; }
    int getBase() const { return m_base; }
    const BitmapGlyph* glyph(uint32_t codepoint) const;
    int kerning(uint32_t first, uint32_t second) const;
    Texture2D* page(int id) const;
    const std::string& getFile() const { return m_file; }

private:
    bool parse(const std::string& text, const std::string& directory, std::string& why);

    std::string m_file;
    int m_lineHeight = 0;
    int m_base = 0;
    std::vector<RefPtr<Texture2D>> m_pages;
    std::unordered_map<uint32_t, BitmapGlyph> m_glyphs;
    std::map<std::pair<uint32_t, uint32_t>, int> m_kerning;
};

// Codepoints of UTF-8 text; malformed bytes read as U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& text);

} // namespace engine
