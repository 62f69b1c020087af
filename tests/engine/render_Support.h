#pragma once

// Shared by the render suites: a headless software surface as the director's renderer, pixel probes,
// and small fixtures written into the test's temporary folder.

#include "EngineFixture.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Colours compare within one step: SDL's and our own blends round differently.
inline bool near(const Rgba& a, const Rgba& b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// Every render test draws into a 960 x 640 software surface through the real SDL renderer.
class RenderTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        surface = engine::SdlRenderer::createHeadless(960, 640);
        ASSERT_TRUE(surface);
        engine::Director::shared().setRenderer(surface.get());
        engine::FileUtils::shared().setSearchPaths({tempDir()});
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
    }
    void TearDown() override {
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        engine::Director::shared().setRenderer(nullptr);
        EngineTest::TearDown();
        surface.reset();
    }

    // The pixel at (x, y) in window pixels, origin bottom-left.
    Rgba pixel(int x, int y) {
        std::vector<uint8_t> px;
        if (!surface->readPixels(engine::Rect(float(x), float(y), 1, 1), px))
            return {-1, -1, -1, -1};
        return {px[0], px[1], px[2], px[3]};
    }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = tempDir() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return writeFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // A PNG of the given pixels (RGBA rows from the top).
    std::string writePng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
        std::string path = tempDir() + name;
        EXPECT_TRUE(engine::savePng(path, w, h, rgba.data()));
        return path;
    }
    std::string writeSolidPng(const std::string& name, int w, int h, Rgba c) {
        return writePng(name, w, h, solid(w, h, c));
    }
    static std::vector<uint8_t> solid(int w, int h, Rgba c) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i)
            px.insert(px.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
        return px;
    }

    std::unique_ptr<engine::SdlRenderer> surface;
};

// A texture archive as the asset pipeline writes it: "CCZ!" header, zlib stream of a PVR v3 texture.
struct ArchiveSpec {
    uint32_t flags = 2;
    uint32_t width = 2;
    uint32_t height = 2;
    uint32_t metadata = 0;
    uint32_t metadataDelta = 0; // claim more metadata than is written
    uint16_t version = 2;
    int64_t statedLengthDelta = 0; // lie about the uncompressed length
    size_t truncatePixels = 0;     // drop bytes from the end of the pixels
    bool rgbaFormat = true;
};

inline void putLE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
inline void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}

inline std::vector<uint8_t> makeArchive(const ArchiveSpec& s, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> pvr;
    putLE32(pvr, 0x03525650);
    putLE32(pvr, s.flags);
    const uint8_t fmt[8] = {'r', 'g', 'b', 'a', 8, 8, 8, 8};
    const uint8_t other[8] = {'r', 'g', 'b', 0, 5, 6, 5, 0};
    pvr.insert(pvr.end(), s.rgbaFormat ? fmt : other, (s.rgbaFormat ? fmt : other) + 8);
    putLE32(pvr, 0);
    putLE32(pvr, 0);
    putLE32(pvr, s.height);
    putLE32(pvr, s.width);
    for (int i = 0; i < 4; ++i)
        putLE32(pvr, 1);
    putLE32(pvr, s.metadata + s.metadataDelta);
    pvr.insert(pvr.end(), s.metadata, 0xEE);
    pvr.insert(pvr.end(), pixels.begin(), pixels.end() - std::min(pixels.size(), s.truncatePixels));

    uLongf bound = compressBound(pvr.size());
    std::vector<uint8_t> z(bound);
    compress(z.data(), &bound, pvr.data(), pvr.size());
    z.resize(bound);

    std::vector<uint8_t> out = {'C', 'C', 'Z', '!', 0, 0, uint8_t(s.version >> 8), uint8_t(s.version)};
    putBE32(out, 0);
    putBE32(out, uint32_t(int64_t(pvr.size()) + s.statedLengthDelta));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

// A format 2 sheet; each frame is the text of its dictionary body.
inline std::string sheetPlist(const std::vector<std::pair<std::string, std::string>>& frames,
                              const std::string& textureFile, int format = 2) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (auto& [name, body] : frames)
        s += "<key>" + name + "</key><dict>" + body + "</dict>";
    s += "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
         "</integer><key>textureFileName</key><string>" + textureFile +
         "</string><key>size</key><string>{8,8}</string></dict></dict></plist>";
    return s;
}

inline std::string frameBody(const std::string& frame, bool rotated, const std::string& offset,
                             const std::string& sourceSize, const std::string& colorRect) {
    return "<key>frame</key><string>" + frame + "</string><key>offset</key><string>" + offset +
           "</string><key>rotated</key><" + (rotated ? "true" : "false") +
           "/><key>sourceColorRect</key><string>" + colorRect + "</string><key>sourceSize</key><string>" +
           sourceSize + "</string>";
}

} // namespace rendertest
