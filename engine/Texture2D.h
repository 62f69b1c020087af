#pragma once

#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// An image in memory: RGBA, 8 bits per channel, rows from the top. Renderers keep their own copy on
// the device and look it up by `id`; `version` changes when the pixels do, so they upload again.
class Texture2D : public Ref {
public:
    Texture2D() : m_id(nextId()) {}

    // Takes the pixels (width * height * 4 bytes). Returns false when the sizes do not agree.
    bool initWithPixels(int width, int height, std::vector<uint8_t> rgba, bool premultipliedAlpha = false);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    // Size in points (pixels divided by the content scale factor).
    Size getContentSize() const;
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    std::vector<uint8_t>& mutablePixels() { return m_pixels; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    void setPremultipliedAlpha(bool on) { m_premultiplied = on; }
    // Filtering when drawn scaled: smooth by default; "alias" (nearest neighbour) keeps hard edges.
    bool isAntiAlias() const { return m_antiAlias; }
    void setAliasTexParameters() { m_antiAlias = false; }
    void setAntiAliasTexParameters() { m_antiAlias = true; }
    // Render targets keep their rows bottom first, as GL render targets do, so a sprite shows them
    // upright when flipped vertically.
    bool isBottomUp() const { return m_bottomUp; }
    void setBottomUp(bool on) { m_bottomUp = on; }
    // Marks the pixels as changed (render targets and reloads do this).
    void touch() { ++m_version; }

    uint64_t getId() const { return m_id; }
    uint64_t getVersion() const { return m_version; }
    const std::string& getKey() const { return m_key; }
    void setKey(std::string key) { m_key = std::move(key); }

private:
    static uint64_t nextId();

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
    bool m_premultiplied = false;
    bool m_antiAlias = true;
    bool m_bottomUp = false;
    uint64_t m_id;
    uint64_t m_version = 1;
    std::string m_key;
};

} // namespace engine
