#include "engine/TextureCache.h"

#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/Log.h"

#include <sys/stat.h>

#include <vector>

namespace engine {

TextureCache& TextureCache::shared() {
    static TextureCache c;
    return c;
}

std::string TextureCache::keyFor(const std::string& path) const {
    return FileUtils::shared().fullPathForFilename(path);
}

bool TextureCache::loadInto(const std::string& fullPath, Texture2D& texture) const {
    std::vector<uint8_t> bytes;
    if (!FileUtils::shared().getFileData(fullPath, bytes)) {
        log("engine", LogLevel::Error, "texture: cannot read %s", fullPath.c_str());
        return false;
    }
    DecodedImage image;
    std::string why;
    bool archive = isTextureArchiveName(fullPath) ||
                   (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "CCZ!"));
    bool ok = archive ? decodeTextureArchive(bytes.data(), bytes.size(), image, &why)
                      : decodeImage(bytes.data(), bytes.size(), image, &why);
    if (!ok) {
        log("engine", LogLevel::Error, "texture: %s refused: %s", fullPath.c_str(), why.c_str());
        return false;
    }
    bool premultiplied = image.premultiplied || (archive && m_archivesPremultiplied);
    return texture.initWithPixels(image.width, image.height, std::move(image.rgba), premultiplied);
}

bool TextureCache::stampOf(const std::string& fullPath, FileStamp& out) {
    struct stat st {};
    if (::stat(fullPath.c_str(), &st) != 0)
        return false;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    out.size = uint64_t(st.st_size);
    out.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty())
        return nullptr;
    std::string key = keyFor(path);
    FileStamp stamp;
    bool stamped = stampOf(key, stamp);
    auto it = m_textures.find(key);
    if (it != m_textures.end()) {
        auto known = m_stamps.find(key);
        // A file that cannot be examined now (gone, or not a plain file) keeps what was read.
        if (!stamped || known == m_stamps.end() || known->second == stamp)
            return it->second.get();
        // Written again: a new texture, so sprites built from the old one keep showing it.
        m_textures.erase(it);
        m_fromFile.erase(key);
        m_stamps.erase(known);
    }
    auto texture = makeRef(new Texture2D);
    if (!loadInto(key, *texture))
        return nullptr;
    texture->setKey(key);
    m_textures[key] = texture;
    m_fromFile[key] = true;
    if (stamped)
        m_stamps[key] = stamp;
    return texture.get();
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture) {
    if (!texture || key.empty())
        return;
    texture->setKey(key);
    m_textures[key] = texture;
    m_fromFile[key] = false;
    m_stamps.erase(key);
}

Texture2D* TextureCache::textureForKey(const std::string& pathOrKey) const {
    auto it = m_textures.find(pathOrKey);
    if (it == m_textures.end())
        it = m_textures.find(keyFor(pathOrKey));
    return it == m_textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second.get() == texture) {
            m_fromFile.erase(it->first);
            m_stamps.erase(it->first);
            m_textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& pathOrKey) {
    if (Texture2D* t = textureForKey(pathOrKey))
        removeTexture(t);
}

void TextureCache::removeUnusedTextures() {
    // The cache's own reference keeps every entry alive, so reading the count here is safe.
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second->getReferenceCount() == 1) {
            m_fromFile.erase(it->first);
            m_stamps.erase(it->first);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    m_textures.clear();
    m_fromFile.clear();
    m_stamps.clear();
}

void TextureCache::reloadAllTextures() {
    for (auto& [key, texture] : m_textures) {
        if (!m_fromFile[key])
            continue; // made in memory: its pixels are still there
        FileStamp stamp;
        bool stamped = stampOf(key, stamp);
        if (!loadInto(key, *texture))
            log("engine", LogLevel::Warn, "texture: %s kept its old pixels", key.c_str());
        else if (stamped)
            m_stamps[key] = stamp; // the pixels now are the file's as it is
    }
}

} // namespace engine
