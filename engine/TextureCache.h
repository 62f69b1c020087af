#pragma once

#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Textures loaded from files, shared by key (the file's full path). PNG and JPEG through SDL_image;
// ".pvr.ccz" texture archives through our own reader. A file written again since it was loaded (the
// game rewrites downloaded pictures under the same name) is read again into a new texture: what is
// on screen keeps the old one until it is built again.
class TextureCache {
public:
    static TextureCache& shared();

    // The texture of a packaged image, loaded on first use and again when the file changed (its
    // identity, size or modification time); null (and a log line naming the file) when the file is
    // missing or does not decode. The cache keeps a reference.
    Texture2D* addImage(const std::string& path);
    // addImage for each of the paths, the files read and decoded on several threads at once and kept in
    // the order given: for the start-up's preloads, whose pictures would otherwise decode one by one.
    void addImages(const std::vector<std::string>& paths);
    // Adds a texture made elsewhere under a key (replacing what that key held).
    void addTexture(const std::string& key, Texture2D* texture);
    Texture2D* textureForKey(const std::string& pathOrKey) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& pathOrKey);
    // Drops the textures nobody but the cache holds (no sprite, frame or label uses them).
    void removeUnusedTextures();
    void removeAllTextures();
    // Reads every file-backed texture again into the same texture objects (after the drawing surface
    // was re-created); renderers upload the new pixels on the next draw.
    void reloadAllTextures();
    size_t size() const { return m_textures.size(); }

    // Texture archives declared as carrying premultiplied alpha (an archive's own flag also counts).
    void setArchivesHavePremultipliedAlpha(bool on) { m_archivesPremultiplied = on; }
    bool archivesHavePremultipliedAlpha() const { return m_archivesPremultiplied; }
    // Key for encrypted texture archives, as four 32-bit words. The archives of this game are not
    // encrypted: the key is kept because the start-up sets it and the asset pipeline shares it, but no
    // reader uses it. It is never logged.
    void setArchiveKey(const std::array<uint32_t, 4>& key) { m_archiveKey = key; }
    const std::array<uint32_t, 4>& archiveKey() const { return m_archiveKey; }

private:
    // What tells a file written again from the one that was read.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static bool stampOf(const std::string& fullPath, FileStamp& out);
    // A file read and decoded, not yet a texture; made on any thread.
    struct Decoded;
    static Decoded decode(const std::string& fullPath);

    std::string keyFor(const std::string& path) const;
    bool loadInto(const std::string& fullPath, Texture2D& texture) const;
    bool finish(const std::string& fullPath, Decoded& decoded, Texture2D& texture) const;
    // The entry of key when its file has not changed since; otherwise null, and a changed entry is gone.
    Texture2D* current(const std::string& key, bool stamped, const FileStamp& stamp);
    Texture2D* keep(const std::string& key, Decoded& decoded, bool stamped, const FileStamp& stamp);

    std::map<std::string, RefPtr<Texture2D>> m_textures;
    std::map<std::string, bool> m_fromFile;
    std::map<std::string, FileStamp> m_stamps; // file-backed entries whose file could be examined
    bool m_archivesPremultiplied = false;
    std::array<uint32_t, 4> m_archiveKey{};
};

} // namespace engine
