#pragma once

#include "engine/Geometry.h"

#include <cstdint>
#include <vector>

namespace engine {

class Node;
class Texture2D;

enum class BlendFactor {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha,
};

struct BlendFunc {
    BlendFactor src = BlendFactor::SrcAlpha;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    constexpr bool operator==(const BlendFunc&) const = default;
};
inline constexpr BlendFunc kBlendAlpha{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc kBlendPremultiplied{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc kBlendAdditive{BlendFactor::SrcAlpha, BlendFactor::One};

// One quad to draw: a rectangle of a texture, or a flat colour when there is no texture.
struct QuadCommand {
    const Texture2D* texture = nullptr;
    // Texture pixels, origin top-left, with the frame's upright width and height. When rotated, the
    // frame is stored turned 90 degrees clockwise, so it covers textureRect.size.height pixels across
    // and textureRect.size.width down from textureRect.origin.
    Rect textureRect;
    bool textureRotated = false;
    bool flipX = false;
    bool flipY = false;
    // When set, texCoords (texture pixels, one per corner, same order as `corners`) replace what
    // textureRect, textureRotated and the flips would give: shapes cut out of a frame (radial
    // progress) use it. A triangle repeats its last corner.
    bool explicitTexCoords = false;
    Vec2 texCoords[4];
    // Corners in window points (origin bottom-left): bottom-left, bottom-right, top-left, top-right of
    // the quad as the node sees it, after its world transform.
    Vec2 corners[4];
    // Tint and opacity, multiplied with the texture. Straight (not premultiplied) even when the texture
    // is premultiplied: the renderer scales a premultiplied texel's colour by the opacity itself.
    Color4B color;
    // Applied to colour and alpha alike, as a single GL blend function would.
    BlendFunc blend;
    const Node* node = nullptr; // who asked, for tests and debugging
};

// The texture pixel each corner of the quad shows (texCoords when explicit, otherwise from the rectangle,
// its rotation and the flips), in the order of `corners`.
void quadTextureCorners(const QuadCommand& quad, Vec2 out[4]);

// Where nodes draw. Scissor boxes are in window points.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() {}
    virtual void endFrame() {}
    virtual void drawQuad(const QuadCommand& quad) = 0;
    virtual void enableScissor(const Rect& box) = 0;
    virtual void disableScissor() = 0;
    // Draws go into the texture until the matching pop (render targets nest).
    virtual void pushRenderTarget(Texture2D* target, bool clear, Color4B clearColor) = 0;
    virtual void popRenderTarget() = 0;
    // RGBA rows from the top, of a rectangle of the current target in pixels (origin bottom-left, like
    // points); false if unsupported.
    virtual bool readPixels(const Rect& pixels, std::vector<uint8_t>& out) { return false; }
};

// Draws nothing: the director uses it when no renderer is set, so a frame still visits the scene.
class NullRenderer : public Renderer {
public:
    void drawQuad(const QuadCommand&) override {}
    void enableScissor(const Rect&) override {}
    void disableScissor() override {}
    void pushRenderTarget(Texture2D*, bool, Color4B) override {}
    void popRenderTarget() override {}
};

} // namespace engine
