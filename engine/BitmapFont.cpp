/*
 * Turns a text font description into glyph metrics, kerning pairs and page textures, and decodes
 * UTF-8 text into codepoints. load() resolves the path, answers from the cache if it can, and
 * otherwise reads the file and hands it to parse(). Parsing collects the lines first, then loads
 * the pages and checks each glyph against its page, so the lines may come in any order. A font
 * enters the cache only after passing every check.
 */
#include "engine/BitmapFont.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

std::map<std::string, RefPtr<BitmapFont>>& cache() {
    static std::map<std::string, RefPtr<BitmapFont>> c;
    return c;
}

// "key=value key="quoted value" ..." after the line's tag.
std::map<std::string, std::string> parsePairs(const std::string& line, std::string& tag) {
    std::map<std::string, std::string> out;
    size_t i = 0, n = line.size();
    auto skipSpace = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    skipSpace();
    size_t t = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        ++i;
    tag = line.substr(t, i - t);
    while (i < n) {
        skipSpace();
        size_t k = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t')
            ++i;
        std::string key = line.substr(k, i - k);
        // A key with no '=' is kept with an empty value, which toInt() later treats as missing.
        if (i >= n || line[i] != '=') {
            if (!key.empty())
                out[key] = "";
            continue;
        }
        ++i;
        std::string value;
        if (i < n && line[i] == '"') {
            // Quotes let a value hold spaces, as in file="my font.png"; without a closing quote
            // the rest of the line is the value.
            size_t close = line.find('"', i + 1);
            value = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? n : close + 1;
        } else {
            size_t v = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            value = line.substr(v, i - v);
        }
        out[key] = value;
    }
    return out;
}

// Leaves out untouched on failure, so a caller can preset a default. The whole value must be a
// decimal number from -1000000 to 1000000: "12px" fails. The bound keeps the later narrowing to
// int and sums such as x + width from overflowing.
bool toInt(const std::map<std::string, std::string>& pairs, const char* key, long& out) {
    auto it = pairs.find(key);
    if (it == pairs.end() || it->second.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(it->second.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v < -1000000 || v > 1000000)
        return false;
    out = v;
    return true;
}

} // namespace

std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned c = s[i];
        // The lead byte's top bits give the number of bytes to follow: 0 means none, 110 one, 1110
        // two, 11110 three. Anything else, such as a stray continuation byte, yields -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits. For the bytes C3 A9, C3 & 1F is 3, and (3 << 6) | 29
        // makes E9 (all but the shift in hex).
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so a valid character right after a broken sequence is
            // still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

BitmapFont* BitmapFont::load(const std::string& fntFile) {
    // The resolved path is the cache key, so two names for one file share a font.
    std::string full = FileUtils::shared().fullPathForFilename(fntFile);
    auto it = cache().find(full);
    if (it != cache().end())
        return it->second.get();
    std::string text = FileUtils::shared().getStringFromFile(full);
    if (text.empty()) {
        log("engine", LogLevel::Error, "bitmap font %s: cannot read it", fntFile.c_str());
        return nullptr;
    }
    auto font = makeRef(new BitmapFont);
    font->m_file = full;
    // Keeps the trailing slash so that parse() can append a page's file name directly; a path
    // without one gives an empty directory.
    auto slash = full.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    std::string why;
    if (!font->parse(text, dir, why)) {
        log("engine", LogLevel::Error, "bitmap font %s refused: %s", fntFile.c_str(), why.c_str());
        return nullptr;
    }
    // The cache's reference keeps the returned raw pointer valid; after purgeCache() a caller
    // needs its own. Failed loads are not cached, so the next call tries again.
    cache()[full] = font;
    return font.get();
}

void BitmapFont::purgeCache() {
    cache().clear();
}

bool BitmapFont::parse(const std::string& text, const std::string& directory, std::string& why) {
    std::istringstream in(text);
    std::string line;
    bool haveCommon = false;
    std::map<long, std::string> pageFiles;
    while (std::getline(in, line)) {
        std::string tag;
        auto pairs = parsePairs(line, tag);
        long v = 0;
        if (tag == "common") {
            if (!toInt(pairs, "lineHeight", v) || v <= 0) {
                why = "no line height";
                return false;
            }
            m_lineHeight = static_cast<int>(v);
            // Falls back to the line height when base is absent or unreadable.
            m_base = toInt(pairs, "base", v) ? static_cast<int>(v) : m_lineHeight;
            haveCommon = true;
        } else if (tag == "page") {
            long id = 0;
            auto file = pairs.find("file");
            if (!toInt(pairs, "id", id) || id < 0 || id > 255 || file == pairs.end() ||
                file->second.empty()) {
                why = "bad page line";
                return false;
            }
            pageFiles[id] = file->second;
        } else if (tag == "char") {
            long id, x, y, w, h, xo, yo, xa, page = 0;
            if (!toInt(pairs, "id", id) || !toInt(pairs, "x", x) || !toInt(pairs, "y", y) ||
                !toInt(pairs, "width", w) || !toInt(pairs, "height", h) || !toInt(pairs, "xoffset", xo) ||
                !toInt(pairs, "yoffset", yo) || !toInt(pairs, "xadvance", xa) || id < 0 || x < 0 || y < 0 ||
                w < 0 || h < 0) {
                why = "bad char line: " + line;
                return false;
            }
            // The page is optional: a failed read leaves the 0 set above.
            toInt(pairs, "page", page);
            m_glyphs[static_cast<uint32_t>(id)] = {int(x),  int(y),  int(w),  int(h),
                                                   int(xo), int(yo), int(xa), int(page)};
        } else if (tag == "kerning") {
            long first, second, amount;
            if (!toInt(pairs, "first", first) || !toInt(pairs, "second", second) ||
                !toInt(pairs, "amount", amount)) {
                why = "bad kerning line";
                return false;
            }
            m_kerning[{uint32_t(first), uint32_t(second)}] = static_cast<int>(amount);
        }
    }
    if (!haveCommon) {
        why = "no common line";
        return false;
    }
    if (pageFiles.empty()) {
        why = "no page";
        return false;
    }
    // Sized by the highest id, so gaps are left null: pages 0 and 2 give three slots, and a glyph
    // on page 1 is refused below.
    long pageCount = pageFiles.rbegin()->first + 1;
    m_pages.resize(pageCount);
    for (auto& [id, file] : pageFiles) {
        Texture2D* t = TextureCache::shared().addImage(directory + file);
        if (!t) {
            why = "page " + file + " cannot be loaded";
            return false;
        }
        m_pages[id] = t;
    }
    // Drawing reads the page's pixels: every glyph must lie inside its page.
    for (auto& [id, g] : m_glyphs) {
        if (g.page < 0 || g.page >= pageCount || !m_pages[g.page]) {
            why = "glyph " + std::to_string(id) + " on a missing page";
            return false;
        }
        Texture2D* t = m_pages[g.page].get();
        // Touching the edge is allowed: x 200 plus width 56 fits a page 256 wide.
        if (g.x + g.width > t->getPixelsWide() || g.y + g.height > t->getPixelsHigh()) {
            why = "glyph " + std::to_string(id) + " lies outside its page";
            return false;
        }
    }
    return true;
}

const BitmapGlyph* BitmapFont::glyph(uint32_t codepoint) const {
    auto it = m_glyphs.find(codepoint);
    return it == m_glyphs.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(uint32_t first, uint32_t second) const {
    // The order of the pair matters, and a pair without an entry needs no adjustment.
    auto it = m_kerning.find({first, second});
    return it == m_kerning.end() ? 0 : it->second;
}

Texture2D* BitmapFont::page(int id) const {
    return id >= 0 && id < static_cast<int>(m_pages.size()) ? m_pages[id].get() : nullptr;
}

} // namespace engine
