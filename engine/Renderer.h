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
    Rect textureRect;            // texture pixels
    bool textureRotated = false; // the rectangle is stored turned 90 degrees clockwise
    bool flipX = false;
    bool flipY = false;
    // Corners in window points (origin bottom-left): bottom-left, bottom-right, top-left, top-right of
    // the quad as the node sees it, after its world transform.
    Vec2 corners[4];
    Color4B color; // tint and opacity, multiplied with the texture
    BlendFunc blend;
    const Node* node = nullptr; // who asked, for tests and debugging
};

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
    // RGBA rows from the top, of a window-pixel rectangle of the current target; false if unsupported.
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
