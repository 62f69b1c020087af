/*
 * Stores decoded pixels with their dimensions, numbers each texture uniquely and converts its
 * pixel size to points.
 */
#include "engine/Texture2D.h"

#include "engine/Director.h"

#include <atomic>

namespace engine {

uint64_t Texture2D::nextId() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1);
}

// The check precedes every assignment, so a refused call leaves the old pixels and version intact;
// 2 by 3 needs 24 bytes.
bool Texture2D::initWithPixels(int width, int height, std::vector<uint8_t> rgba, bool premultipliedAlpha) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return false;
    m_width = width;
    m_height = height;
    m_pixels = std::move(rgba);
    m_premultiplied = premultipliedAlpha;
    touch();
    return true;
}

Size Texture2D::getContentSize() const {
    float f = Director::shared().getContentScaleFactor();
    return {m_width / f, m_height / f};
}

} // namespace engine
