#pragma once

#include "engine/RefPtr.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

// Draws through SDL's 2D renderer: into a window, or headless into a software surface.
//
// Blending follows GL's single blend function on the source colour S (texel times tint, alpha times
// opacity; a premultiplied texel's colour also times the opacity): result = S * src + D * dst on all
// four channels. Each draw takes one of two paths:
//   - SDL's own blend modes, where they give that result: premultiplied (one, 1 - src alpha) is
//     SDL's "blend" on the texture uploaded unpremultiplied; straight (one, zero) is "none"; (dst
//     colour, 1 - src alpha) is "mul". On the window, whose alpha is never shown, the colour-only
//     matches count as well: straight (src alpha, 1 - src alpha) is "blend", (src alpha, one) and
//     premultiplied (one, one) are "add", (dst colour, zero) is "mod".
//   - Everything else (masks' (one, zero) on premultiplied art, (dst alpha, zero), any other pair, and
//     the colour-only matches when the target is a render target) is composed on the CPU for that
//     draw: the covered pixels are read back, blended exactly, and written back.
// SDL's software renderer draws only upright, unturned rectangles correctly (its triangle path and its
// quarter-turned blits sample the wrong texels), so on a software renderer every other shape (turned
// nodes, turned sheet frames, radial progress) takes the CPU path as well.
// Textures are uploaded once and again only when their version changes; device copies of textures that
// no longer exist are dropped at the end of each frame.
class SdlRenderer : public Renderer {
public:
    // A software surface of that many pixels; null when SDL cannot make one.
    static std::unique_ptr<SdlRenderer> createHeadless(int widthPixels, int heightPixels);
    // The window's renderer (SDL picks accelerated or software). The window is not owned.
    static std::unique_ptr<SdlRenderer> createForWindow(SDL_Window* window);
    ~SdlRenderer() override;

    void beginFrame() override;
    void endFrame() override;
    void drawQuad(const QuadCommand& quad) override;
    void enableScissor(const Rect& box) override;
    void disableScissor() override;
    // Render targets hold their rows bottom first (see Texture2D::isBottomUp); the scissor is off inside
    // one and comes back as it was when it ends.
    void pushRenderTarget(Texture2D* target, bool clear, Color4B clearColor) override;
    void popRenderTarget() override;
    // `pixels` is in the current target's pixels with the origin bottom-left, like points; the rows come
    // back from the top. The window reads as opaque.
    bool readPixels(const Rect& pixels, std::vector<uint8_t>& out) override;

    // The window (or surface) as a PNG: the last frame drawn.
    bool screenshot(const std::string& path);
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    void setClearColor(Color4B c) { m_clearColor = c; }
    // A window only shows a frame when it is presented; to save it afterwards, keep a copy of each.
    void setKeepLastFrame(bool on) { m_keepLastFrame = on; }
    // Scaled textures are smoothed unless they ask for hard edges. Off on headless surfaces, so what a
    // test reads back does not depend on SDL's filtering (its CPU-composed draws sample the same way).
    void setSmoothScaling(bool on);

    // The drawing surface was re-created: every device texture is gone; they upload again when next
    // drawn (render targets from the pixels they read back).
    void invalidateDeviceTextures();
    size_t deviceTextureCount() const { return m_textures.size(); }

    enum class BlendPath { Sdl, Cpu };
    // Which path a draw's blend function takes; intoRenderTarget when a render target is current.
    static BlendPath blendPathFor(const QuadCommand& quad, bool intoRenderTarget);
    bool isSoftware() const { return m_software; }
    struct Stats {
        size_t sdlDraws = 0;
        size_t cpuDraws = 0;
        size_t uploads = 0;
    };
    const Stats& stats() const { return m_stats; }
    void resetStats() { m_stats = {}; }

private:
    struct DeviceTexture {
        SDL_Texture* texture = nullptr;
        uint64_t version = 0;
        WeakRef<Texture2D> owner;
        int width = 0;
        int height = 0;
        bool target = false;
        bool antiAlias = true;
    };
    struct Level {
        Texture2D* target = nullptr; // null: the window
        SDL_Texture* sdlTarget = nullptr;
        int width = 0;
        int height = 0;
        bool scissorOn = false;
        int clip[4] = {0, 0, 0, 0}; // x, y, w, h in SDL pixels (top-left origin)
        bool clipEmpty = false;
        bool dead = false; // a target that could not be made: its draws go nowhere
    };

    SdlRenderer() = default;
    bool initRenderer();
    SDL_Texture* deviceTexture(const Texture2D* texture, bool asTarget);
    void applyClip(const Level& level);
    void toPixels(Vec2 p, float& x, float& y) const;
    void drawWithSdl(const QuadCommand& q, const float* xy, const float* uv);
    void drawWithCpu(const QuadCommand& q, const float* xy, const float* uv);
    void sweepDeadTextures();
    bool readBase(std::vector<uint8_t>& rgba);

    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr; // headless only
    SDL_Renderer* m_renderer = nullptr;
    int m_width = 0;
    int m_height = 0;
    Color4B m_clearColor{0, 0, 0, 255};
    bool m_keepLastFrame = false;
    bool m_smooth = true;
    bool m_software = false;
    std::vector<uint8_t> m_lastFrame;
    bool m_haveLastFrame = false;

    std::unordered_map<uint64_t, DeviceTexture> m_textures;
    std::vector<Level> m_levels;
    SDL_Texture* m_scratch = nullptr;
    int m_scratchW = 0;
    int m_scratchH = 0;
    std::vector<uint8_t> m_cpuPixels;
    std::vector<uint32_t> m_uploadPixels;
    Stats m_stats;
};

} // namespace engine
