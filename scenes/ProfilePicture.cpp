/*
 * Maps picture addresses to files in a cache folder, tests and fills that cache, and cuts a
 * picture to a mask's shape by drawing both off screen. Lookups build their path from the address,
 * while writing takes a bare file name, so the two meet only when that name is the one
 * cacheFileNameForUrl gives for the address. Nothing is kept in memory between calls.
 */
#include "scenes/ProfilePicture.h"

#include "KvLib/KvFileName.h"
#include "core/Helpers.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace ProfilePicture {
namespace {

std::string cacheFolder() {
    return engine::FileUtils::shared().getWritablePath() + kCacheFolder;
}

// Closes the file if the scope is left early. The result of fclose is lost here, so the writer
// closes by hand on the normal path.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

std::string cachedPicturePath(const std::string& url) {
    std::string name = cacheFileNameForUrl(url);
    return name.empty() ? std::string() : cacheFolder() + name;
}

bool isGif(const std::string& url) {
    // The match is exact and case-sensitive: "a.gif" passes, "a.GIF" and "a.gif?s=1" do not.
    size_t dot = url.find_last_of('.');
    return dot != std::string::npos && url.compare(dot + 1, std::string::npos, "gif") == 0;
}

bool isCached(const std::string& url) {
    std::string path = cachedPicturePath(url);
    return !path.empty() && engine::FileUtils::shared().isFileExist(path);
}

bool writeCachedPicture(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    if (!isSafeFileName(fileName) || bytes.empty() || !_mkdir(cacheFolder()))
        return false;
    const std::string path = cacheFolder() + fileName;
    const std::string partial = path + ".part";
    bool ok = false;
    {
        std::unique_ptr<FILE, FileCloser> out(std::fopen(partial.c_str(), "wb"));
        if (out) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
            // Closing flushes buffered bytes, so a full disk may show up only here. release()
            // keeps the deleter from closing a second time, and fclose stands first so that it
            // runs even after a short write.
            ok = std::fclose(out.release()) == 0 && ok;
        }
    }
    if (ok)
        ok = std::rename(partial.c_str(), path.c_str()) == 0;
    // Also reached when the open or the rename failed.
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

engine::Sprite* maskedSpriteWithSprite(engine::Sprite* picture, engine::Sprite* mask) {
    if (!picture || !mask)
        return nullptr;
    const engine::Vec2 picturePosition = picture->getPosition();
    const engine::Vec2 maskPosition = mask->getPosition();
    const engine::Size maskSize = mask->getContentSize();
    const engine::Size pictureSize = picture->getContentSize();
    // With centred anchors, half its own size puts each sprite's lower left corner at the target's
    // origin.
    mask->setPosition(maskSize.width / 2, maskSize.height / 2);
    picture->setPosition(pictureSize.width / 2, pictureSize.height / 2);

    engine::Sprite* result = nullptr;
    if (auto* target = engine::RenderTexture::create(static_cast<int>(std::lround(maskSize.width)),
                                                     static_cast<int>(std::lround(maskSize.height)))) {
        // The mask's alpha is written as it is; the picture then keeps only what the mask covers. The
        // mask is drawn 1:1, so its filtering does not matter, and its texture is a shared sheet whose
        // filtering is left alone.
        mask->setBlendFunc({engine::BlendFactor::One, engine::BlendFactor::Zero});
        // Destination alpha multiplies each picture pixel: 1 keeps it, 0.5 halves it, 0 clears it.
        // The mask must be drawn first, since its own blend overwrites whatever lies beneath.
        picture->setBlendFunc({engine::BlendFactor::DstAlpha, engine::BlendFactor::Zero});
        target->begin();
        target->drawNode(mask);
        target->drawNode(picture);
        target->end();
        result = engine::Sprite::createWithTexture(target->getTexture());
        if (result) {
            // The target's rows come out upside down when used as a texture.
            result->setFlipY(true);
            result->setPosition(maskPosition);
        }
    }
    picture->setPosition(picturePosition);
    mask->setPosition(maskPosition);
    return result;
}

} // namespace ProfilePicture
