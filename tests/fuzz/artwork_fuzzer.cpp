// Fuzzes the readers of downloaded artwork: a machine's archive brings sprite sheets, texture
// archives, pictures and particle files from outside. The first byte chooses the reader ("0" to "6"),
// the rest is the file: property list, picture, texture archive, sprite sheet (against a 64 x 64
// texture), bitmap font (with a page image next to it), particle file (with its texture) or the zip
// archive itself. Besides crashes and sanitizer reports, what a reader accepts must hold together: a
// decoded picture has the pixels it claims, an accepted sheet's frames lie inside their texture, and
// an archive writes nothing outside the folder it is unpacked into.

#include "core/Helpers.h"
#include "engine/AutoreleasePool.h"
#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/ParticleSystem.h"
#include "engine/PropertyList.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The files' folder; it outlives every static of the process, so the clean-up at exit can use it.
const std::string& folder() {
    static const std::string* dir = [] {
        // One level more than needed, so that what an archive might put above its folder is seen too.
        auto* d = new std::string((std::filesystem::temp_directory_path() /
                                   ("slot-artwork-fuzz-" + std::to_string(getpid())) / "work")
                                      .string() +
                                  "/");
        std::filesystem::create_directories(*d);
        // What the font and particle files may name next to them.
        std::vector<uint8_t> white(4 * 4 * 4, 255);
        engine::savePng(*d + "page.png", 4, 4, white.data());
        engine::savePng(*d + "dot.png", 4, 4, white.data());
        engine::FileUtils::shared().addSearchPath(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(folder()).parent_path().parent_path(), ec);
        });
        return d;
    }();
    return *dir;
}

std::string write(const char* name, const uint8_t* data, size_t size) {
    std::string path = folder() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// What is directly in the work folder and one level up (where a ".." entry would land): each name
// with its size and time of last change, so that a file written over shows as well as a new one.
std::set<std::string> entriesOf(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    auto add = [&names](const std::string& prefix, const std::filesystem::directory_entry& e) {
        // A folder's own time changes with what is put in it and taken out again; only files count.
        std::error_code ignored;
        const bool file = e.is_regular_file(ignored);
        const auto size = file ? e.file_size(ignored) : 0;
        const auto changed = file ? e.last_write_time(ignored).time_since_epoch().count() : 0;
        names.insert(prefix + e.path().filename().string() + ":" + std::to_string(size) + ":" +
                     std::to_string(changed));
    };
    const std::filesystem::path work(dir);
    for (const auto& e : std::filesystem::directory_iterator(work, ec))
        add("", e);
    for (const auto& e : std::filesystem::directory_iterator(work.parent_path().parent_path(), ec))
        add("../", e);
    return names;
}

void checkImage(const engine::DecodedImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        std::abort();
}

engine::Texture2D* sheetTexture() {
    static engine::RefPtr<engine::Texture2D> texture = [] {
        auto t = engine::makeRef(new engine::Texture2D);
        t->initWithPixels(64, 64, std::vector<uint8_t>(64 * 64 * 4, 128), false);
        return t;
    }();
    return texture.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned mode = static_cast<unsigned char>(data[0] - '0') % 7;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    folder();
    switch (mode) {
    case 0: {
        engine::PlistValue value;
        engine::parsePropertyList(body, n, value);
        break;
    }
    case 1: {
        engine::DecodedImage image;
        if (engine::decodeImage(body, n, image))
            checkImage(image);
        break;
    }
    case 2: {
        engine::DecodedImage image;
        if (engine::decodeTextureArchive(body, n, image))
            checkImage(image);
        break;
    }
    case 3: {
        const std::string path = write("sheet.plist", body, n);
        auto& frames = engine::SpriteFrameCache::shared();
        if (frames.addSpriteFramesWithFile(path, sheetTexture())) {
            // The sheet parsed, so its frame names are the keys of its "frames" dictionary.
            engine::PlistValue sheet;
            if (!engine::parsePropertyList(body, n, sheet))
                std::abort();
            for (const auto& [name, unused] : sheet["frames"].dict()) {
                engine::SpriteFrame* f = frames.spriteFrameByName(name);
                if (!f)
                    continue; // one the loader skipped
                if (f->getTexture() != sheetTexture())
                    std::abort();
                const engine::Rect& r = f->getRect();
                const float w = f->isRotated() ? r.size.height : r.size.width;
                const float h = f->isRotated() ? r.size.width : r.size.height;
                if (r.origin.x < 0 || r.origin.y < 0 || r.origin.x + w > 64 || r.origin.y + h > 64)
                    std::abort();
            }
            frames.removeSpriteFramesFromFile(path);
        }
        break;
    }
    case 4: {
        const std::string path = write("font.fnt", body, n);
        engine::BitmapFont::load(path);
        engine::BitmapFont::purgeCache();
        break;
    }
    case 5: {
        const std::string path = write("fx.plist", body, n);
        engine::ParticleSystem::create(path);
        break;
    }
    case 6: {
        namespace fs = std::filesystem;
        const auto before = entriesOf(folder());
        write("art.zip", body, n);
        unzip(folder(), "art.zip", folder() + "out/");
        std::error_code ec;
        fs::remove(folder() + "art.zip", ec);
        // Whatever the archive held, only the destination folder may have changed.
        fs::remove_all(folder() + "out", ec);
        if (entriesOf(folder()) != before)
            std::abort();
        break;
    }
    }
    engine::AutoreleasePool::current().drain();
    engine::TextureCache::shared().removeUnusedTextures();
    return 0;
}
