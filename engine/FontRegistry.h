#pragma once

#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

// Finds the font file for a font name and keeps the opened fonts. A name is looked up as: a registered
// name; a packaged file (the name itself, "<name>.ttf", "fonts/<name>.ttf"); a DejaVu face of that name
// in Debian's font folder; else the free fallback (DejaVu Sans Bold for names with "Bold" in them,
// DejaVu Sans otherwise), so that fonts of the original devices ("Arial Rounded MT Bold") still draw.
class FontRegistry {
public:
    static FontRegistry& shared();

    static constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu/";
    static constexpr const char* kFallbackRegular = "DejaVuSans.ttf";
    static constexpr const char* kFallbackBold = "DejaVuSans-Bold.ttf";

    void registerFont(const std::string& name, const std::string& path);
    // The file used for the name; empty when not even the fallback exists.
    std::string resolve(const std::string& name) const;
    // The font at a size in pixels, opened once; null (logged once) when no file can be opened.
    TTF_Font* font(const std::string& name, int pixelSize);
    // Closes every opened font (tests, shutdown).
    void closeAll();

    ~FontRegistry();

private:
    std::map<std::string, std::string> m_registered;
    std::map<std::pair<std::string, int>, TTF_Font*> m_open;
    std::map<std::string, bool> m_reported;
};

} // namespace engine
