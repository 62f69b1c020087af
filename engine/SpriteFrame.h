#pragma once

#include "engine/Geometry.h"
#include "engine/RefPtr.h"
#include "engine/Texture2D.h"

#include <string>

namespace engine {

// A rectangle of a texture shown by a sprite: one frame of a sheet, or a whole image.
class SpriteFrame : public Ref {
public:
    // rect is in texture pixels; when rotated, the frame is stored turned 90 degrees clockwise in the
    // sheet. offset moves the trimmed rectangle's centre from the centre of the untrimmed original.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated = false, Vec2 offset = {},
                               Size originalSize = {}); // autoreleased

    Texture2D* getTexture() const { return m_texture.get(); }
    const Rect& getRect() const { return m_rect; }
    bool isRotated() const { return m_rotated; }
    Vec2 getOffset() const { return m_offset; }
    Size getOriginalSize() const { return m_originalSize; }
    const std::string& getName() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

private:
    RefPtr<Texture2D> m_texture;
    Rect m_rect;
    bool m_rotated = false;
    Vec2 m_offset;
    Size m_originalSize;
    std::string m_name;
};

} // namespace engine
