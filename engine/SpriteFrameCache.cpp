/*
 * Reads sheets into a map of named frames that sprites look up. The public ways of adding a sheet
 * meet in one loader, which parses and checks everything before it touches the map, so a refused
 * sheet leaves the cache as it was. Sheets are known by full path, and each loaded frame carries
 * that path, which is how removing a sheet finds its own frames.
 */
#include "engine/SpriteFrameCache.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

// Keeps the trailing slash so that a file name can be appended directly: "ui/a.plist" gives "ui/",
// and a bare "a.plist" gives an empty string.
std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A dot counts as an extension only after the last slash: "ui/menu.plist" becomes "ui/menu.png",
// but "art.v2/menu" becomes "art.v2/menu.png" rather than "art.png".
std::string withPngExtension(const std::string& plist) {
    auto dot = plist.find_last_of('.');
    auto slash = plist.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

// The sheet's texture: the metadata's "textureFileName" beside the plist, or the plist's name with ".png".
std::string sheetTexture(const std::string& fullPath, const PlistValue& meta) {
    std::string named = meta["textureFileName"].asString();
    return named.empty() ? withPngExtension(fullPath) : directoryOf(fullPath) + named;
}

// Holds one frame as plain values until the whole sheet has passed its checks.
struct ParsedFrame {
    std::string name;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
};

// On failure `why` says what is wrong, and `out` may be partly filled, so the caller must discard
// it.
bool parseFrame(const std::string& name, const PlistValue& d, ParsedFrame& out, std::string& why) {
    if (!d.isDict()) {
        why = "frame " + name + " is not a dictionary";
        return false;
    }
    float x, y, w, h;
    if (!parsePlistRect(d["frame"].asString(), x, y, w, h) || x < 0 || y < 0 || w <= 0 || h <= 0) {
        why = "frame " + name + " has no valid \"frame\"";
        return false;
    }
    out.name = name;
    out.rect = Rect(x, y, w, h);
    out.rotated = d["rotated"].asBool(false);
    float ox = 0, oy = 0;
    if (d.has("offset") && !parsePlistPoint(d["offset"].asString(), ox, oy)) {
        why = "frame " + name + " has a bad \"offset\"";
        return false;
    }
    out.offset = {ox, oy};
    // Without a "sourceSize" the frame counts as untrimmed. A given one may not be smaller than
    // the frame on either side: 32x32 for a 40x20 frame is refused, because 32 < 40.
    float sw = w, sh = h;
    if (d.has("sourceSize") && (!parsePlistPoint(d["sourceSize"].asString(), sw, sh) || sw < w || sh < h)) {
        why = "frame " + name + " has a bad \"sourceSize\"";
        return false;
    }
    out.sourceSize = {sw, sh};
    return true;
}

} // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    static SpriteFrameCache c;
    return c;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return load(plist, nullptr, {});
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    return load(plist, nullptr, textureFile);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    // The loader takes a null texture as a request to find one itself, so null has to be stopped
    // here.
    if (!texture) {
        log("engine", LogLevel::Error, "sheet %s: no texture given", plist.c_str());
        return false;
    }
    return load(plist, texture, {});
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
    return m_sheets.count(FileUtils::shared().fullPathForFilename(plist)) > 0;
}

// Parses the plist afresh and checks neither format nor frames, so a path returned here does not
// promise that the sheet will be accepted.
std::string SpriteFrameCache::textureFileOf(const std::string& plist) const {
    std::string fullPath = FileUtils::shared().fullPathForFilename(plist);
    PlistValue root;
    if (!loadPropertyListFile(fullPath, root, nullptr) || !root.isDict())
        return "";
    return sheetTexture(fullPath, root["metadata"]);
}

bool SpriteFrameCache::load(const std::string& plist, Texture2D* texture, const std::string& textureFile) {
    std::string fullPath = FileUtils::shared().fullPathForFilename(plist);
    auto refuse = [&](const std::string& why) {
        log("engine", LogLevel::Error, "sheet %s refused: %s", plist.c_str(), why.c_str());
        return false;
    };

    PlistValue root;
    std::string why;
    if (!loadPropertyListFile(fullPath, root, &why))
        return refuse(why);
    if (!root.isDict() || !root["frames"].isDict())
        return refuse("no \"frames\" dictionary");
    const PlistValue& meta = root["metadata"];
    // A missing format reads as -1 and is refused like any other value but 2.
    int64_t format = meta["format"].asInt(-1);
    if (format != 2)
        return refuse("format " + std::to_string(format) + " is not 2");

    std::vector<ParsedFrame> frames;
    for (const auto& [name, d] : root["frames"].dict()) {
        ParsedFrame f;
        if (!parseFrame(name, d, f, why))
            return refuse(why);
        frames.push_back(std::move(f));
    }
    if (frames.empty())
        return refuse("no frames");

    RefPtr<Texture2D> tex = texture;
    if (!tex) {
        std::string file = textureFile.empty() ? sheetTexture(fullPath, meta) : textureFile;
        tex = TextureCache::shared().addImage(file);
        if (!tex)
            return refuse("texture " + file + " cannot be loaded");
    }

    // Every frame must lie inside the texture: drawing reads the texture's pixels directly.
    for (const auto& f : frames) {
        // The stored size is the upright one, so a turned frame covers it with the sides swapped.
        // In a 128 pixel wide texture, a turned 40x20 frame at x = 100 ends at 120 and fits;
        // upright it would end at 140.
        float coverW = f.rotated ? f.rect.size.height : f.rect.size.width;
        float coverH = f.rotated ? f.rect.size.width : f.rect.size.height;
        if (f.rect.origin.x + coverW > tex->getPixelsWide() ||
            f.rect.origin.y + coverH > tex->getPixelsHigh())
            return refuse("frame " + f.name + " lies outside its texture");
    }

    for (const auto& f : frames) {
        SpriteFrame* frame = SpriteFrame::create(tex.get(), f.rect, f.rotated, f.offset, f.sourceSize);
        frame->setName(f.name);
        // The entry's reference keeps the frame alive after the autorelease pool lets go.
        // Overwriting an entry also hands the name to this sheet, so removing the earlier sheet
        // later leaves it alone.
        m_frames[f.name] = {frame, fullPath};
    }
    m_sheets.insert(fullPath);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty())
        return;
    // This renames the caller's own frame: added under two names, it is found by both but reports
    // the last one.
    frame->setName(name);
    m_frames[name] = {frame, {}};
}

// The pointer is borrowed from the cache; a caller that needs the frame after its entry is removed
// or replaced must retain it.
SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const {
    auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second.frame.get();
}

// The sheet still counts as loaded afterwards, even when its last frame goes this way.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    m_frames.erase(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    std::string key = FileUtils::shared().fullPathForFilename(plist);
    if (!m_sheets.erase(key))
        return;
    // Frames that a later sheet replaced under the same name belong to that sheet and stay.
    for (auto it = m_frames.begin(); it != m_frames.end();)
        it = it->second.sheet == key ? m_frames.erase(it) : std::next(it);
}

// Drops only the cache's references, so sprites keep the frames they show.
void SpriteFrameCache::removeSpriteFrames() {
    m_frames.clear();
    m_sheets.clear();
}

} // namespace engine
