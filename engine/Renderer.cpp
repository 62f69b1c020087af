/*
 * Works out the texture pixel at each corner of a quad, either copied from explicit coordinates or
 * built from the rectangle, then its rotation, then the flips.
 */
#include "engine/Renderer.h"

#include <utility>

namespace engine {

void quadTextureCorners(const QuadCommand& q, Vec2 out[4]) {
    if (q.explicitTexCoords) {
        for (int i = 0; i < 4; ++i)
            out[i] = q.texCoords[i];
        return;
    }
    float x = q.textureRect.origin.x, y = q.textureRect.origin.y;
    float w = q.textureRect.size.width, h = q.textureRect.size.height;
    Vec2& bl = out[0];
    Vec2& br = out[1];
    Vec2& tl = out[2];
    Vec2& tr = out[3];
    if (q.textureRotated) {
        // Stored turned a quarter clockwise: the upright left edge runs along the stored top edge.
        bl = {x, y};
        // With origin (10, 20), width 30 and height 5, this corner is (10, 50) and the top-left
        // one (15, 20).
        br = {x, y + w};
        tl = {x + h, y};
        tr = {x + h, y + w};
    } else {
        bl = {x, y + h};
        br = {x + w, y + h};
        tl = {x, y};
        tr = {x + w, y};
    }
    if (q.flipX) {
        std::swap(bl, br);
        std::swap(tl, tr);
    }
    if (q.flipY) {
        std::swap(bl, tl);
        std::swap(br, tr);
    }
}

} // namespace engine
