/*
 * Turns image files into shared textures and notices when a file has changed on disk. A request
 * resolves its path to a key, stamps the file, and asks current() for a still valid entry;
 * otherwise decode() reads the file and keep() stores the result. Three maps share the same keys,
 * so whatever drops a texture also drops its origin flag and stamp. Only decode() runs on helper
 * threads; the maps are changed on the calling thread and have no lock.
 */
#include "engine/TextureCache.h"

#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/Log.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace engine {

TextureCache& TextureCache::shared() {
    static TextureCache c;
    return c;
}

std::string TextureCache::keyFor(const std::string& path) const {
    return FileUtils::shared().fullPathForFilename(path);
}

// Carries the outcome from decode() to finish(): `read` false means the file gave no bytes, and
// `why` is then empty; `ok` false after a read means the decoder refused them.
struct TextureCache::Decoded {
    bool read = false;
    bool archive = false;
    bool ok = false;
    std::string why;
    DecodedImage image;
};

// Uses no member of the cache and logs nothing itself, which lets addImages run it on several
// threads; failures are reported later by finish().
TextureCache::Decoded TextureCache::decode(const std::string& fullPath) {
    Decoded d;
    std::vector<uint8_t> bytes;
    if (!FileUtils::shared().getFileData(fullPath, bytes))
        return d;
    d.read = true;
    // An archive is recognised by its name or by its first four bytes, so one under another name
    // still reaches the archive reader. The size test keeps the comparison inside short files.
    d.archive = isTextureArchiveName(fullPath) ||
                (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "CCZ!"));
    d.ok = d.archive ? decodeTextureArchive(bytes.data(), bytes.size(), d.image, &d.why)
                     : decodeImage(bytes.data(), bytes.size(), d.image, &d.why);
    return d;
}

// Moves the pixels out of `d`, so a Decoded can be finished only once. Both failure paths return
// before the texture is touched.
bool TextureCache::finish(const std::string& fullPath, Decoded& d, Texture2D& texture) const {
    if (!d.read) {
        log("engine", LogLevel::Error, "texture: cannot read %s", fullPath.c_str());
        return false;
    }
    if (!d.ok) {
        log("engine", LogLevel::Error, "texture: %s refused: %s", fullPath.c_str(), d.why.c_str());
        return false;
    }
    bool premultiplied = d.image.premultiplied || (d.archive && m_archivesPremultiplied);
    return texture.initWithPixels(d.image.width, d.image.height, std::move(d.image.rgba), premultiplied);
}

bool TextureCache::loadInto(const std::string& fullPath, Texture2D& texture) const {
    Decoded d = decode(fullPath);
    return finish(fullPath, d, texture);
}

bool TextureCache::stampOf(const std::string& fullPath, FileStamp& out) {
    struct stat st {};
    if (::stat(fullPath.c_str(), &st) != 0)
        return false;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    out.size = uint64_t(st.st_size);
    // Seconds and nanoseconds are joined in one number: 2 s and 5 ns give 2000000005, so two
    // writes within the same second can still differ.
    out.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

Texture2D* TextureCache::current(const std::string& key, bool stamped, const FileStamp& stamp) {
    auto it = m_textures.find(key);
    if (it == m_textures.end())
        return nullptr;
    auto known = m_stamps.find(key);
    // A file that cannot be examined now (gone, or not a plain file) keeps what was read.
    if (!stamped || known == m_stamps.end() || known->second == stamp)
        return it->second.get();
    // Written again: a new texture, so sprites built from the old one keep showing it.
    m_textures.erase(it);
    m_fromFile.erase(key);
    m_stamps.erase(known);
    return nullptr;
}

// A failed decode stores nothing, so the next request for the key tries the file again. The
// returned pointer is borrowed: the map holds the reference.
Texture2D* TextureCache::keep(const std::string& key, Decoded& decoded, bool stamped,
                              const FileStamp& stamp) {
    auto texture = makeRef(new Texture2D);
    if (!finish(key, decoded, *texture))
        return nullptr;
    texture->setKey(key);
    m_textures[key] = texture;
    m_fromFile[key] = true;
    if (stamped)
        m_stamps[key] = stamp;
    return texture.get();
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty())
        return nullptr;
    std::string key = keyFor(path);
    FileStamp stamp;
    // The stamp is taken before the read. If the file is rewritten in between, the stored stamp is
    // the older one and the next request reads the file again.
    bool stamped = stampOf(key, stamp);
    if (Texture2D* t = current(key, stamped, stamp))
        return t;
    Decoded decoded = decode(key);
    return keep(key, decoded, stamped, stamp);
}

void TextureCache::addImages(const std::vector<std::string>& paths) {
    struct Job {
        std::string key;
        FileStamp stamp;
        bool stamped = false;
        Decoded decoded;
    };
    std::vector<Job> jobs;
    std::set<std::string> queued;
    for (const auto& path : paths) {
        if (path.empty())
            continue;
        Job job;
        job.key = keyFor(path);
        job.stamped = stampOf(job.key, job.stamp);
        // Skips what is already cached, and paths that resolve to a key queued earlier, so each
        // file is decoded once per call.
        if (current(job.key, job.stamped, job.stamp) || !queued.insert(job.key).second)
            continue;
        jobs.push_back(std::move(job));
    }
    // Reading and decoding touch nothing shared; the cache itself is filled on this thread, in order.
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one thread, and each thread writes only its own
        // job; `jobs` must not grow while they run.
        for (size_t i; (i = next++) < jobs.size();)
            jobs[i].decoded = decode(jobs[i].key);
    };
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the
    // subtraction below from wrapping.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works too, hence one less: 3 jobs on 8 cores start 2 helpers.
    const size_t helpers = jobs.size() > 1 ? std::min(jobs.size(), cores) - 1 : 0;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
    for (auto& job : jobs)
        keep(job.key, job.decoded, job.stamped, job.stamp);
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture) {
    if (!texture || key.empty())
        return;
    texture->setKey(key);
    m_textures[key] = texture;
    m_fromFile[key] = false;
    // Without a stamp, current() returns this texture whatever happens to a file of that name.
    m_stamps.erase(key);
}

// The text is tried as a key first, so textures added under a plain name are found without
// resolving a path.
Texture2D* TextureCache::textureForKey(const std::string& pathOrKey) const {
    auto it = m_textures.find(pathOrKey);
    if (it == m_textures.end())
        it = m_textures.find(keyFor(pathOrKey));
    return it == m_textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second.get() == texture) {
            // The side maps go first, because `it->first` dies with the texture's entry.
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
        // Loading into the existing object keeps every holder's pointer valid. On success the
        // stamp is renewed, or addImage would take the file for changed and make a second texture;
        // on failure the old stamp stays, so a changed file is still noticed.
        if (!loadInto(key, *texture))
            log("engine", LogLevel::Warn, "texture: %s kept its old pixels", key.c_str());
        else if (stamped)
            m_stamps[key] = stamp; // the pixels now are the file's as it is
    }
}

} // namespace engine
