/*
 * Builds autoreleased frames, letting the rectangle's own size stand in for an original size in
 * which neither side is positive.
 */
#include "engine/SpriteFrame.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
    auto* f = new SpriteFrame;
    f->m_texture = texture;
    f->m_rect = rect;
    f->m_rotated = rotated;
    f->m_offset = offset;
    f->m_originalSize = (originalSize.width > 0 || originalSize.height > 0) ? originalSize : rect.size;
    f->autorelease();
    return f;
}

} // namespace engine
