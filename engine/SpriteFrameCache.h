#pragma once

#include "engine/RefPtr.h"
#include "engine/SpriteFrame.h"

#include <map>
#include <set>
#include <string>

namespace engine {

class Texture2D;

// Sprite frames by name, loaded from sheets: property lists of format 2 ("frames": name -> "frame"
// "{{x,y},{w,h}}", "offset" "{x,y}", "rotated", "sourceColorRect", "sourceSize" "{w,h}"; "metadata":
// "format" 2, "textureFileName", "size"). A later sheet's frame replaces an earlier one of the same name.
class SpriteFrameCache {
public:
    static SpriteFrameCache& shared();

    // The texture is the metadata's "textureFileName" next to the plist (or the plist's name with
    // ".png"). A sheet that does not parse, has no usable frames, names a frame outside its texture or
    // whose texture cannot be loaded is refused as a whole (false, a log line); nothing of it is kept.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    bool isSheetLoaded(const std::string& plist) const;
    // The texture a sheet draws from, as adding it would load it (the metadata's "textureFileName" beside
    // the plist, or the plist's name with ".png"); "" when the sheet cannot be read. For preloading the
    // textures of several sheets at once (TextureCache::addImages) before the sheets are added.
    std::string textureFileOf(const std::string& plist) const;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* spriteFrameByName(const std::string& name) const;

    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames that the sheet added (and that no later sheet replaced).
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();
    size_t size() const { return m_frames.size(); }

private:
    bool load(const std::string& plist, Texture2D* texture, const std::string& textureFile);

    struct Entry {
        RefPtr<SpriteFrame> frame;
        std::string sheet; // full path of the plist that added it; empty when added directly
    };
    std::map<std::string, Entry> m_frames;
    std::set<std::string> m_sheets; // full plist paths
};

} // namespace engine
