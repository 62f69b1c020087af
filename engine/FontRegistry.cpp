/*
 * Maps font names to files and hands out SDL_ttf fonts, one for each pair of file and pixel size.
 * A request runs from font through resolve, which looks on disk each time, to the table of open
 * fonts, and a file is opened when that table has no match. The registry owns the fonts: closeAll,
 * which the destructor also calls, makes every pointer returned earlier invalid.
 */
#include "engine/FontRegistry.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace engine {

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasFontExtension(const std::string& name) {
    auto ends = [&](const char* s) {
        std::string suffix(s);
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return ends(".ttf") || ends(".otf") || ends(".TTF") || ends(".OTF");
}

bool ensureTtf() {
    // SDL_ttf is started when the first font is opened, so resolve works without it.
    if (TTF_WasInit())
        return true;
    if (TTF_Init() != 0) {
        log("engine", LogLevel::Error, "fonts: cannot start SDL_ttf: %s", TTF_GetError());
        return false;
    }
    return true;
}

} // namespace

FontRegistry& FontRegistry::shared() {
    static FontRegistry r;
    return r;
}

FontRegistry::~FontRegistry() {
    closeAll();
}

void FontRegistry::registerFont(const std::string& name, const std::string& path) {
    // A second registration of the same name replaces the first. Fonts already open are
    // unaffected, as they are kept by path.
    m_registered[name] = path;
}

std::string FontRegistry::resolve(const std::string& name) const {
    auto it = m_registered.find(name);
    if (it != m_registered.end()) {
        std::string full = FileUtils::shared().fullPathForFilename(it->second);
        // fullPathForFilename returns a name it cannot find unchanged, so the result has to be
        // checked. A registered file that is missing falls through to the lookups below.
        if (isFile(full))
            return full;
    }
    const FileUtils& files = FileUtils::shared();
    if (!name.empty()) {
        std::vector<std::string> candidates;
        if (hasFontExtension(name))
            candidates.push_back(name);
        candidates.push_back(name + ".ttf");
        candidates.push_back("fonts/" + name + ".ttf");
        for (const auto& c : candidates) {
            std::string full = files.fullPathForFilename(c);
            if (isFile(full))
                return full;
        }
        std::string system = std::string(kSystemFontDir) + (hasFontExtension(name) ? name : name + ".ttf");
        // A name with a slash is not tried here, as it could lead out of the system font folder.
        if (name.find('/') == std::string::npos && isFile(system))
            return system;
    }
    std::string lower = name;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::string fallback = std::string(kSystemFontDir) +
                           (lower.find("bold") != std::string::npos ? kFallbackBold : kFallbackRegular);
    return isFile(fallback) ? fallback : std::string();
}

TTF_Font* FontRegistry::font(const std::string& name, int pixelSize) {
    // Clamped before the key is built, so sizes 0 and 1 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 1000);
    std::string path = resolve(name);
    if (path.empty()) {
        // operator[] adds a missing name as false, so the first failure logs and later ones stay
        // quiet.
        if (!m_reported[name])
            log("engine", LogLevel::Error, "fonts: no font file for \"%s\" and no fallback", name.c_str());
        m_reported[name] = true;
        return nullptr;
    }
    // Keyed by the resolved path, not the name: two names that end at the same fallback share one
    // font.
    auto key = std::make_pair(path, pixelSize);
    auto it = m_open.find(key);
    if (it != m_open.end())
        return it->second;
    if (!ensureTtf())
        return nullptr;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (!f) {
        log("engine", LogLevel::Error, "fonts: cannot open %s: %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    m_open[key] = f;
    return f;
}

void FontRegistry::closeAll() {
    // Fonts must not be closed once SDL_ttf has shut down; in that case the pointers are just
    // dropped.
    if (TTF_WasInit())
        for (auto& [key, f] : m_open)
            TTF_CloseFont(f);
    m_open.clear();
}

} // namespace engine
