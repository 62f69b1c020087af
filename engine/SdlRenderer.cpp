/*
 * Draws quads through SDL, and blends them pixel by pixel itself where SDL cannot give the wanted
 * result. The top of m_levels is the current drawing surface: level 0 is the window or headless
 * surface, and each pushed render target sits above it with its own size and clip. drawQuad turns
 * corners into that level's pixels and chooses the SDL or the CPU path. The SDL path draws from
 * device copies of textures, refreshed when their version changes; the CPU path reads the pixels
 * under the quad, blends into them and writes them back. beginFrame and endFrame bracket the
 * drawing, close targets left open and drop copies of dead textures.
 */
#include "engine/SdlRenderer.h"

#include "engine/Director.h"
#include "engine/ImageCodec.h"
#include "engine/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// The SDL blend mode that stands in for a pair of blend factors; Cpu means that none does and
// drawWithCpu must blend.
enum class SdlMode { None, Blend, Add, Mod, Mul, Cpu };

// Chooses the mode by factors and by whether the texture is premultiplied. SDL's Blend multiplies
// colour by alpha itself, so it equals One/OneMinusSrcAlpha on premultiplied art once
// deviceTexture has divided the alpha out. A quad without a texture counts as straight alpha.
SdlMode resolveMode(const QuadCommand& q, bool intoTarget) {
    bool pm = q.texture && q.texture->hasPremultipliedAlpha();
    BlendFactor s = q.blend.src, d = q.blend.dst;
    using F = BlendFactor;
    // Matches on all four channels.
    if (pm && s == F::One && d == F::OneMinusSrcAlpha)
        return SdlMode::Blend;
    if (!pm && s == F::One && d == F::Zero)
        return SdlMode::None;
    if (!pm && s == F::DstColor && d == F::OneMinusSrcAlpha)
        return SdlMode::Mul;
    // A target's alpha is kept and used later, so a match on colour alone is not enough there.
    // With SrcAlpha/OneMinusSrcAlpha, a source alpha of 0.5 over an empty target must give 0.5 *
    // 0.5 = 0.25, while SDL's Blend would store 0.5.
    if (intoTarget)
        return SdlMode::Cpu;
    // Matches on colour only: good enough where alpha is never seen.
    if (!pm && s == F::SrcAlpha && d == F::OneMinusSrcAlpha)
        return SdlMode::Blend;
    if ((!pm && s == F::SrcAlpha && d == F::One) || (pm && s == F::One && d == F::One))
        return SdlMode::Add;
    if (!pm && s == F::DstColor && d == F::Zero)
        return SdlMode::Mod;
    return SdlMode::Cpu;
}

SDL_BlendMode sdlBlend(SdlMode m) {
    switch (m) {
    case SdlMode::None:
        return SDL_BLENDMODE_NONE;
    case SdlMode::Blend:
        return SDL_BLENDMODE_BLEND;
    case SdlMode::Add:
        return SDL_BLENDMODE_ADD;
    case SdlMode::Mod:
        return SDL_BLENDMODE_MOD;
    case SdlMode::Mul:
        return SDL_BLENDMODE_MUL;
    default:
        return SDL_BLENDMODE_NONE;
    }
}

// Returns the multiplier for channel c (0..2 colour, 3 alpha) from source s and destination d,
// both in 0..1. The colour factors read channel c itself, so for c = 3 they give the alpha.
float factor(BlendFactor f, const float* s, const float* d, int c) {
    switch (f) {
    case BlendFactor::Zero:
        return 0;
    case BlendFactor::One:
        return 1;
    case BlendFactor::SrcColor:
        return s[c];
    case BlendFactor::OneMinusSrcColor:
        return 1 - s[c];
    case BlendFactor::SrcAlpha:
        return s[3];
    case BlendFactor::OneMinusSrcAlpha:
        return 1 - s[3];
    case BlendFactor::DstColor:
        return d[c];
    case BlendFactor::OneMinusDstColor:
        return 1 - d[c];
    case BlendFactor::DstAlpha:
        return d[3];
    case BlendFactor::OneMinusDstAlpha:
        return 1 - d[3];
    }
    return 0;
}

// An upright rectangle showing an upright (perhaps mirrored) texture rectangle: the only textured shape
// SDL's software renderer draws correctly (it turns these into blits; its general triangle path and its
// quarter-turned blits show the wrong texels).
bool isPlainRect(const float* xy, const float* uv, bool textured) {
    // Corners: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right.
    bool rect = xy[1] == xy[3] && xy[5] == xy[7] && xy[0] == xy[4] && xy[2] == xy[6];
    if (!rect || !textured)
        return rect;
    return uv[1] == uv[3] && uv[5] == uv[7] && uv[0] == uv[4] && uv[2] == uv[6];
}

// Sums above 1, as additive blending makes, are clamped first; adding 0.5 rounds to nearest, so
// 0.5 becomes 128.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Twice the signed area of the triangle a, b, p: zero when p is on the line through a and b, with
// the sign telling the side. For a (0,0), b (4,0), p (0,3) it is 4 * 3 - 0 = 12.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

// Answers for the blend factors alone. drawQuad may still use the CPU for a quad reported as Sdl,
// when the renderer is a software one and the quad is not a plain rectangle.
SdlRenderer::BlendPath SdlRenderer::blendPathFor(const QuadCommand& quad, bool intoRenderTarget) {
    return resolveMode(quad, intoRenderTarget) == SdlMode::Cpu ? BlendPath::Cpu : BlendPath::Sdl;
}

std::unique_ptr<SdlRenderer> SdlRenderer::createHeadless(int widthPixels, int heightPixels) {
    if (widthPixels <= 0 || heightPixels <= 0)
        return nullptr;
    std::unique_ptr<SdlRenderer> r(new SdlRenderer);
    // An opaque surface, like a window: its alpha is never part of what is shown.
    r->m_surface = SDL_CreateRGBSurfaceWithFormat(0, widthPixels, heightPixels, 32, SDL_PIXELFORMAT_RGB888);
    if (!r->m_surface) {
        log("engine", LogLevel::Error, "renderer: no surface: %s", SDL_GetError());
        return nullptr;
    }
    // Nearest sampling takes one texel per pixel, as drawWithCpu does, so the two paths sample
    // alike.
    r->m_smooth = false;
    r->m_software = true;
    r->m_renderer = SDL_CreateSoftwareRenderer(r->m_surface);
    if (!r->m_renderer || !r->initRenderer()) {
        log("engine", LogLevel::Error, "renderer: no software renderer: %s", SDL_GetError());
        return nullptr;
    }
    return r;
}

// Asks first for a renderer that can draw into textures, which pushRenderTarget needs, then
// settles for the software one. The window stays the caller's: the destructor frees the renderer
// but not the window.
std::unique_ptr<SdlRenderer> SdlRenderer::createForWindow(SDL_Window* window) {
    if (!window)
        return nullptr;
    std::unique_ptr<SdlRenderer> r(new SdlRenderer);
    r->m_window = window;
    r->m_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!r->m_renderer)
        r->m_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r->m_renderer || !r->initRenderer()) {
        log("engine", LogLevel::Error, "renderer: no renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    // The first request may also have ended up with a software renderer, so SDL is asked what it
    // really made; drawQuad depends on the answer.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r->m_renderer, &info) == 0)
        r->m_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    return r;
}

bool SdlRenderer::initRenderer() {
    if (SDL_GetRendererOutputSize(m_renderer, &m_width, &m_height) != 0)
        return false;
    // The base level has no target, which is how the other methods tell the window from a texture.
    // popRenderTarget refuses to remove it, so m_levels.back() is valid from here on.
    m_levels.clear();
    Level base;
    base.width = m_width;
    base.height = m_height;
    m_levels.push_back(base);
    return true;
}

SdlRenderer::~SdlRenderer() {
    // Textures go before the renderer, because destroying a renderer destroys its textures and
    // would leave these pointers dangling.
    invalidateDeviceTextures();
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
}

// Drops what lives on the SDL side and leaves the Texture2D pixels alone, so deviceTexture can
// build each copy again at its next use.
void SdlRenderer::invalidateDeviceTextures() {
    for (auto& [id, dt] : m_textures)
        if (dt.texture)
            SDL_DestroyTexture(dt.texture);
    m_textures.clear();
    if (m_scratch)
        SDL_DestroyTexture(m_scratch);
    m_scratch = nullptr;
    m_scratchW = m_scratchH = 0;
    for (auto& level : m_levels)
        level.sdlTarget = nullptr;
}

// Returns the SDL copy of a texture, made or refreshed as needed, or null when the texture is
// empty or SDL cannot create one. The copy is reused while size and version match. A static copy
// cannot be drawn into, so asking for it as a target replaces it; a target copy also serves for
// plain drawing and is kept.
SDL_Texture* SdlRenderer::deviceTexture(const Texture2D* texture, bool asTarget) {
    int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    if (w <= 0 || h <= 0)
        return nullptr;
    auto it = m_textures.find(texture->getId());
    if (it != m_textures.end()) {
        DeviceTexture& dt = it->second;
        bool reshape = dt.width != w || dt.height != h || (asTarget && !dt.target);
        if (!reshape && dt.version == texture->getVersion()) {
            // Filtering is a setting of the SDL texture, so a change of it alone needs no new
            // upload.
            if (dt.antiAlias != texture->isAntiAlias()) {
                dt.antiAlias = texture->isAntiAlias();
                SDL_SetTextureScaleMode(dt.texture, m_smooth && dt.antiAlias ? SDL_ScaleModeLinear
                                                                             : SDL_ScaleModeNearest);
            }
            return dt.texture;
        }
        if (reshape) {
            // A new size or access kind needs a new SDL texture; dropping the entry sends control
            // into the creation branch below. With just a new version, the texture stays and its
            // pixels are replaced.
            SDL_DestroyTexture(dt.texture);
            m_textures.erase(it);
            it = m_textures.end();
        }
    }
    if (it == m_textures.end()) {
        DeviceTexture dt;
        dt.target = asTarget;
        dt.width = w;
        dt.height = h;
        // Lets sweepDeadTextures find out that the Texture2D is gone.
        dt.owner = const_cast<Texture2D*>(texture);
        dt.texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       asTarget ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC, w, h);
        if (!dt.texture) {
            log("engine", LogLevel::Error, "renderer: cannot make a %dx%d texture: %s", w, h, SDL_GetError());
            return nullptr;
        }
        it = m_textures.emplace(texture->getId(), std::move(dt)).first;
    }
    DeviceTexture& dt = it->second;
    // SDL blends straight alpha: premultiplied art is uploaded unpremultiplied (see blendPathFor).
    const auto& px = texture->getPixels();
    bool pm = texture->hasPremultipliedAlpha();
    m_uploadPixels.resize(size_t(w) * h);
    for (size_t i = 0, n = m_uploadPixels.size(); i < n; ++i) {
        uint32_t r = px[i * 4], g = px[i * 4 + 1], b = px[i * 4 + 2], a = px[i * 4 + 3];
        if (pm) {
            // Zero alpha has no colour to recover and would divide by zero. Otherwise the colour
            // is divided by alpha, with a / 2 added to round: red 64 at alpha 128 gives (64 * 255
            // + 64) / 128 = 128. The cap at 255 covers a colour larger than its alpha.
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
        }
        // ARGB8888 names the order within a 32-bit value, so building it with shifts holds on
        // either byte order.
        m_uploadPixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    SDL_UpdateTexture(dt.texture, nullptr, m_uploadPixels.data(), w * 4);
    SDL_SetTextureScaleMode(dt.texture,
                            m_smooth && texture->isAntiAlias() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    dt.antiAlias = texture->isAntiAlias();
    // Recording the version is what lets the next call return early without an upload.
    dt.version = texture->getVersion();
    ++m_stats.uploads;
    return dt.texture;
}

// Updates the copies that exist now; ones made later read m_smooth in deviceTexture. A texture
// gets linear filtering when both this switch and its own anti-alias flag are on.
void SdlRenderer::setSmoothScaling(bool on) {
    m_smooth = on;
    for (auto& [id, dt] : m_textures)
        SDL_SetTextureScaleMode(dt.texture,
                                m_smooth && dt.antiAlias ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void SdlRenderer::sweepDeadTextures() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.owner.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlRenderer::beginFrame() {
    // A frame always starts on the window; a target left open by a faulty caller is closed here.
    while (m_levels.size() > 1)
        popRenderTarget();
    // The size is read anew each frame so that a resized window gets the right vertical flip and
    // clip limits; if the query fails, the last size stands.
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0) {
        m_width = m_levels[0].width = w;
        m_height = m_levels[0].height = h;
    }
    m_levels[0].scissorOn = false;
    m_levels[0].clipEmpty = false;
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, m_clearColor.r, m_clearColor.g, m_clearColor.b, 255);
    SDL_RenderClear(m_renderer);
}

void SdlRenderer::endFrame() {
    while (m_levels.size() > 1)
        popRenderTarget();
    SDL_RenderFlush(m_renderer);
    if (m_window) {
        // Read before presenting, because the back buffer's contents are undefined afterwards.
        // screenshot relies on this copy.
        if (m_keepLastFrame)
            m_haveLastFrame = readBase(m_lastFrame);
        SDL_RenderPresent(m_renderer);
    }
    sweepDeadTextures();
}

// Reads level 0 as opaque RGBA rows from the top. It expects the window to be the current SDL
// target, so callers make sure that no render target is open.
bool SdlRenderer::readBase(std::vector<uint8_t>& rgba) {
    rgba.resize(size_t(m_width) * m_height * 4);
    if (m_surface) {
        // SDL queues draws, so the surface memory is out of date until they are flushed.
        SDL_RenderFlush(m_renderer);
        if (SDL_ConvertPixels(m_width, m_height, m_surface->format->format, m_surface->pixels,
                              m_surface->pitch, SDL_PIXELFORMAT_RGBA32, rgba.data(), m_width * 4) != 0)
            return false;
    } else if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), m_width * 4) !=
               0) {
        return false;
    }
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return true;
}

bool SdlRenderer::screenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    // A kept frame is used even while a render target is open; a fresh read needs the window to be
    // the current level.
    if (m_window && m_haveLastFrame)
        rgba = m_lastFrame;
    else if (m_levels.size() == 1 && readBase(rgba))
        ;
    else
        return false;
    if (!savePng(path, m_width, m_height, rgba.data())) {
        log("engine", LogLevel::Error, "renderer: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

// Points count up from the bottom, window pixels down from the top. At scale 2 in a 600 pixel high
// window, y = 100 becomes 600 - 200 = 400. A target skips the flip and gets 200, so its first
// stored row is the bottom one; popRenderTarget marks the texture accordingly.
void SdlRenderer::toPixels(Vec2 p, float& x, float& y) const {
    const Level& level = m_levels.back();
    float f = Director::shared().getContentScaleFactor();
    x = p.x * f;
    y = level.target ? p.y * f : level.height - p.y * f;
}

void SdlRenderer::applyClip(const Level& level) {
    // An empty box is not passed to SDL: drawQuad drops quads by itself while clipEmpty is set.
    if (!level.scissorOn || level.clipEmpty) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    SDL_Rect r{level.clip[0], level.clip[1], level.clip[2], level.clip[3]};
    SDL_RenderSetClipRect(m_renderer, &r);
}

void SdlRenderer::enableScissor(const Rect& box) {
    Level& level = m_levels.back();
    float f = Director::shared().getContentScaleFactor();
    // The edges are rounded, not the size, so neighbouring boxes meet without a gap or overlap. At
    // scale 1.5, a box from 1 to 3 covers pixels 2 to 5 and one from 3 to 5 covers 5 to 8.
    int left = static_cast<int>(std::lround(box.getMinX() * f));
    int right = static_cast<int>(std::lround(box.getMaxX() * f));
    int low = static_cast<int>(std::lround(box.getMinY() * f));
    int high = static_cast<int>(std::lround(box.getMaxY() * f));
    // The flip swaps the roles of the edges: in a 600 pixel high window, low 100 and high 300 give
    // top 300 and bottom 500.
    int top = level.target ? low : level.height - high;
    int bottom = level.target ? high : level.height - low;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, level.width);
    bottom = std::min(bottom, level.height);
    level.scissorOn = true;
    level.clipEmpty = right <= left || bottom <= top;
    level.clip[0] = left;
    level.clip[1] = top;
    level.clip[2] = std::max(0, right - left);
    level.clip[3] = std::max(0, bottom - top);
    applyClip(level);
}

void SdlRenderer::disableScissor() {
    Level& level = m_levels.back();
    level.scissorOn = false;
    level.clipEmpty = false;
    applyClip(level);
}

// Makes a texture the current drawing surface until the matching popRenderTarget. Without `clear`,
// new drawing goes over what the texture already shows, since deviceTexture uploads its pixels if
// they are newer than the copy.
void SdlRenderer::pushRenderTarget(Texture2D* target, bool clear, Color4B clearColor) {
    Level level;
    level.target = target;
    SDL_Texture* t = target ? deviceTexture(target, true) : nullptr;
    if (!t || SDL_SetRenderTarget(m_renderer, t) != 0) {
        if (target)
            log("engine", LogLevel::Error, "renderer: cannot draw into a %dx%d target",
                target->getPixelsWide(), target->getPixelsHigh());
        // A failed push still adds a level, so that pushes and pops stay paired. Quads drawn on a
        // dead level are dropped instead of landing on the surface below.
        level.dead = true;
        m_levels.push_back(level);
        return;
    }
    level.sdlTarget = t;
    level.width = target->getPixelsWide();
    level.height = target->getPixelsHigh();
    m_levels.push_back(level);
    // The clip belongs to the outer level, whose own box is put back by applyClip when this one is
    // popped.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    if (clear) {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        SDL_RenderClear(m_renderer);
    }
}

void SdlRenderer::popRenderTarget() {
    if (m_levels.size() <= 1)
        return;
    // A copy, because the level is still needed while its entry is removed.
    Level level = m_levels.back();
    if (!level.dead && level.target) {
        // Keep what was drawn in the texture's own pixels, so it survives a lost device and can be read.
        auto& px = level.target->mutablePixels();
        px.resize(size_t(level.width) * level.height * 4);
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), level.width * 4) ==
            0) {
            level.target->setBottomUp(true);
            level.target->touch();
            // The SDL copy already holds these very pixels, so it takes over the version left by
            // touch(); otherwise the next draw would upload them again.
            auto it = m_textures.find(level.target->getId());
            if (it != m_textures.end())
                it->second.version = level.target->getVersion();
        }
    }
    m_levels.pop_back();
    const Level& outer = m_levels.back();
    SDL_SetRenderTarget(m_renderer, outer.dead ? nullptr : outer.sdlTarget);
    applyClip(outer);
}

// Copies a box of the current level into `out`, rows from the top. The box is in pixels with y
// counted from the bottom. A box that is empty or reaches outside the level fails as a whole
// rather than being trimmed.
bool SdlRenderer::readPixels(const Rect& pixels, std::vector<uint8_t>& out) {
    const Level& level = m_levels.back();
    if (level.dead)
        return false;
    int x = static_cast<int>(pixels.origin.x), y = static_cast<int>(pixels.origin.y);
    int w = static_cast<int>(pixels.size.width), h = static_cast<int>(pixels.size.height);
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > level.width || y + h > level.height)
        return false;
    // In a 600 pixel high window, y = 100 and h = 50 start at row 600 - 150 = 450. A target is
    // stored bottom first, so there y is already the row.
    SDL_Rect r{x, level.target ? y : level.height - (y + h), w, h};
    out.resize(size_t(w) * h * 4);
    if (SDL_RenderReadPixels(m_renderer, &r, SDL_PIXELFORMAT_RGBA32, out.data(), w * 4) != 0)
        return false;
    if (level.target) {
        // Stored bottom first: hand the rows back from the top.
        for (int row = 0; row < h / 2; ++row)
            std::swap_ranges(out.begin() + size_t(row) * w * 4, out.begin() + size_t(row + 1) * w * 4,
                             out.begin() + size_t(h - 1 - row) * w * 4);
    } else {
        for (size_t i = 3; i < out.size(); i += 4)
            out[i] = 255;
    }
    return true;
}

// Draws one quad on the current level. Corners come in points, bottom-left, bottom-right,
// top-left, top-right, and are turned into pixels once for both paths.
void SdlRenderer::drawQuad(const QuadCommand& q) {
    const Level& level = m_levels.back();
    if (level.dead || (level.scissorOn && level.clipEmpty))
        return;
    for (const Vec2& c : q.corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return; // a node with a broken size or position draws nothing rather than garbage
    float xy[8];
    for (int i = 0; i < 4; ++i)
        toPixels(q.corners[i], xy[i * 2], xy[i * 2 + 1]);
    Vec2 tc[4];
    float uv[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (q.texture) {
        quadTextureCorners(q, tc);
        for (int i = 0; i < 4; ++i) {
            uv[i * 2] = tc[i].x;
            uv[i * 2 + 1] = tc[i].y;
        }
    }
    // The CPU takes blends SDL cannot match and, on a software renderer, shapes it would draw
    // wrongly.
    if (resolveMode(q, level.target != nullptr) == SdlMode::Cpu ||
        (m_software && !isPlainRect(xy, uv, q.texture)))
        drawWithCpu(q, xy, uv);
    else
        drawWithSdl(q, xy, uv);
}

// Draws the quad as two triangles. The vertex colour tints straight-alpha texels, which fits
// because deviceTexture has removed any premultiplication.
void SdlRenderer::drawWithSdl(const QuadCommand& q, const float* xy, const float* uv) {
    SDL_BlendMode mode = sdlBlend(resolveMode(q, m_levels.back().target != nullptr));
    SDL_Texture* t = nullptr;
    float tw = 1, th = 1;
    if (q.texture) {
        t = deviceTexture(q.texture, false);
        if (!t)
            return;
        tw = static_cast<float>(q.texture->getPixelsWide());
        th = static_cast<float>(q.texture->getPixelsHigh());
        SDL_SetTextureBlendMode(t, mode);
    } else {
        // Geometry without a texture takes its blend mode from the renderer instead.
        SDL_SetRenderDrawBlendMode(m_renderer, mode);
    }
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {xy[i * 2], xy[i * 2 + 1]};
        v[i].color = {q.color.r, q.color.g, q.color.b, q.color.a};
        // Texture corners are in texels and SDL wants 0..1, hence the division by the texture's
        // size.
        v[i].tex_coord = {std::clamp(uv[i * 2] / tw, 0.0f, 1.0f), std::clamp(uv[i * 2 + 1] / th, 0.0f, 1.0f)};
    }
    static const int indices[6] = {0, 1, 2, 1, 3, 2};
    SDL_RenderGeometry(m_renderer, t, v, 4, indices, 6);
    ++m_stats.sdlDraws;
}

// Draws the quad in three steps: read the destination pixels of its clipped bounding box, blend
// each covered pixel, write the box back. Texels come from the Texture2D itself rather than the
// SDL copy, which also works for a former render target because popRenderTarget stores its pixels
// there.
void SdlRenderer::drawWithCpu(const QuadCommand& q, const float* xy, const float* uv) {
    const Level& level = m_levels.back();
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, xy[i * 2]);
        maxX = std::max(maxX, xy[i * 2]);
        minY = std::min(minY, xy[i * 2 + 1]);
        maxY = std::max(maxY, xy[i * 2 + 1]);
    }
    int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    int x1 = std::min(level.width, static_cast<int>(std::ceil(maxX)));
    int y1 = std::min(level.height, static_cast<int>(std::ceil(maxY)));
    // SDL's clip does not limit the blending loop, so the box is cut to the scissor here.
    if (level.scissorOn) {
        x0 = std::max(x0, level.clip[0]);
        y0 = std::max(y0, level.clip[1]);
        x1 = std::min(x1, level.clip[0] + level.clip[2]);
        y1 = std::min(y1, level.clip[1] + level.clip[3]);
    }
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;

    SDL_Rect area{x0, y0, w, h};
    m_cpuPixels.resize(size_t(w) * h * 4);
    // The headless window is our own surface: read and write it in place instead of through SDL.
    bool direct = m_surface && !level.target;
    uint8_t* surfaceAt = nullptr;
    if (direct) {
        // Queued SDL draws must reach the surface first, or the blend would start from old pixels.
        SDL_RenderFlush(m_renderer);
        surfaceAt = static_cast<uint8_t*>(m_surface->pixels) + size_t(y0) * m_surface->pitch + size_t(x0) * 4;
        if (SDL_ConvertPixels(w, h, m_surface->format->format, surfaceAt, m_surface->pitch,
                              SDL_PIXELFORMAT_RGBA32, m_cpuPixels.data(), w * 4) != 0)
            return;
    } else if (SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_RGBA32, m_cpuPixels.data(), w * 4) !=
               0) {
        return;
    }
    if (!level.target)
        for (size_t i = 3; i < m_cpuPixels.size(); i += 4)
            m_cpuPixels[i] = 255; // the window is opaque

    const Texture2D* tex = q.texture;
    int texW = tex ? tex->getPixelsWide() : 1, texH = tex ? tex->getPixelsHigh() : 1;
    const uint8_t* texels = tex ? tex->getPixels().data() : nullptr;
    // A pixel buffer shorter than the size claims would be read past its end. Nothing has been
    // written yet, so leaving here keeps the surface as it was.
    if (tex && (texW <= 0 || texH <= 0 || tex->getPixels().size() < size_t(texW) * texH * 4))
        return;
    bool pm = tex && tex->hasPremultipliedAlpha();
    // Samples stay inside the quad's own texture area, so a frame never shows its neighbour's pixels.
    float uMin = uv[0], uMax = uv[0], vMin = uv[1], vMax = uv[1];
    for (int i = 1; i < 4; ++i) {
        uMin = std::min(uMin, uv[i * 2]);
        uMax = std::max(uMax, uv[i * 2]);
        vMin = std::min(vMin, uv[i * 2 + 1]);
        vMax = std::max(vMax, uv[i * 2 + 1]);
    }
    // Texture columns 32 to 64 give su0 = 32 and su1 = 63, so a sample landing exactly on 64 is
    // pulled back to 63. The lower bound su0 keeps the range valid when the area has no width.
    int su0 = std::clamp(static_cast<int>(std::floor(uMin)), 0, texW - 1);
    int su1 = std::clamp(static_cast<int>(std::ceil(uMax)) - 1, su0, texW - 1);
    int sv0 = std::clamp(static_cast<int>(std::floor(vMin)), 0, texH - 1);
    int sv1 = std::clamp(static_cast<int>(std::ceil(vMax)) - 1, sv0, texH - 1);

    const float cr = q.color.r / 255.0f, cg = q.color.g / 255.0f, cb = q.color.b / 255.0f,
                ca = q.color.a / 255.0f;
    static const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
    // Marks plain "source over", which has an integer shortcut below; the source factor must fit
    // the kind of alpha.
    bool over = q.blend.dst == BlendFactor::OneMinusSrcAlpha &&
                (pm ? q.blend.src == BlendFactor::One : q.blend.src == BlendFactor::SrcAlpha);
    // A fully transparent source leaves the destination as it is under these factors.
    bool skipsClear = (q.blend.src == BlendFactor::SrcAlpha || q.blend.src == BlendFactor::Zero ||
                       (pm && q.blend.src == BlendFactor::One)) &&
                      (q.blend.dst == BlendFactor::One || q.blend.dst == BlendFactor::OneMinusSrcAlpha);
    for (const auto& tri : tris) {
        float ax = xy[tri[0] * 2], ay = xy[tri[0] * 2 + 1];
        float bx = xy[tri[1] * 2], by = xy[tri[1] * 2 + 1];
        float cx = xy[tri[2] * 2], cy = xy[tri[2] * 2 + 1];
        float area2 = edge(ax, ay, bx, by, cx, cy);
        // A triangle without area covers nothing, and its area is a divisor further down.
        if (std::fabs(area2) < 1e-6f)
            continue;
        // Orient every triangle the same way so the shared diagonal is owned by exactly one of them.
        float sign = area2 > 0 ? 1.0f : -1.0f;
        const float* U = uv;
        // Each edge function is linear in x along a row: the covered pixels of a row lie in one span.
        const float ex[3][4] = {{bx, by, cx, cy}, {cx, cy, ax, ay}, {ax, ay, bx, by}};
        for (int py = y0; py < y1; ++py) {
            float fy = py + 0.5f;
            float lo = float(x0), hi = float(x1);
            for (const auto& e : ex) {
                // edge(e0, e1, p) * sign = A * px + B, with px the pixel centre.
                float A = -(e[3] - e[1]) * sign;
                // The part of the edge function that does not depend on px, constant along the
                // row. The inside of the triangle is where A * px + B is not negative.
                float B = ((e[2] - e[0]) * (fy - e[1]) + (e[3] - e[1]) * e[0]) * sign;
                // A rising edge bounds the span on the left, a falling one on the right. Each
                // bound is widened by one pixel so rounding cannot lose a covered one: A = 2 and B
                // = -10 put the edge at 5 and lo at 4. The tests in the loop below decide exactly.
                if (A > 0)
                    lo = std::max(lo, -B / A - 1.0f);
                else if (A < 0)
                    hi = std::min(hi, -B / A + 1.0f);
                else if (B < 0)
                    hi = lo - 1; // the row misses the triangle
            }
            int spanStart = std::max(x0, static_cast<int>(std::floor(lo)));
            int spanEnd = std::min(x1, static_cast<int>(std::ceil(hi)) + 1);
            for (int px = spanStart; px < spanEnd; ++px) {
                float fx = px + 0.5f;
                // Each value belongs to the corner opposite its edge: w0 to a, w1 to b, w2 to c.
                // After multiplying by sign, negative means outside for either winding.
                float w0 = edge(bx, by, cx, cy, fx, fy) * sign;
                float w1 = edge(cx, cy, ax, ay, fx, fy) * sign;
                float w2 = edge(ax, ay, bx, by, fx, fy) * sign;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                // Pixels exactly on an edge go to one side only (edges leaving rightwards or downwards).
                auto owns = [&](float wv, float ex0, float ey0, float ex1, float ey1) {
                    if (wv > 0)
                        return true;
                    // The two triangles run along their shared diagonal in opposite directions, so
                    // exactly one passes this test and a pixel on the diagonal is blended once.
                    // Twice would show as a seam in translucent quads.
                    float dx = (ex1 - ex0) * sign, dy = (ey1 - ey0) * sign;
                    return dy > 0 || (dy == 0 && dx < 0);
                };
                if (!owns(w0, bx, by, cx, cy) || !owns(w1, cx, cy, ax, ay) || !owns(w2, ax, ay, bx, by))
                    continue;
                // The corner weights are shares of the whole area and add up to 1, so the third
                // follows from the other two.
                float l0 = w0 / (area2 * sign), l1 = w1 / (area2 * sign), l2 = 1 - l0 - l1;
                float src[4] = {cr, cg, cb, ca};
                if (texels) {
                    float u = l0 * U[tri[0] * 2] + l1 * U[tri[1] * 2] + l2 * U[tri[2] * 2];
                    float v = l0 * U[tri[0] * 2 + 1] + l1 * U[tri[1] * 2 + 1] + l2 * U[tri[2] * 2 + 1];
                    // Takes the texel containing the point, without filtering, limited to the
                    // quad's own texture area.
                    int tx = std::clamp(static_cast<int>(std::floor(u)), su0, su1);
                    int ty = std::clamp(static_cast<int>(std::floor(v)), sv0, sv1);
                    const uint8_t* t = texels + (size_t(ty) * texW + tx) * 4;
                    src[0] = t[0] / 255.0f * cr;
                    src[1] = t[1] / 255.0f * cg;
                    src[2] = t[2] / 255.0f * cb;
                    src[3] = t[3] / 255.0f * ca;
                    // Premultiplied texels already include their own alpha but not the quad's. Red
                    // 0.5 at alpha 0.5, drawn at quad alpha 0.5, must become 0.25 at alpha 0.25.
                    if (pm) {
                        src[0] *= ca;
                        src[1] *= ca;
                        src[2] *= ca;
                    }
                }
                if (src[3] <= 0 && skipsClear)
                    continue;
                uint8_t* d8 = &m_cpuPixels[(size_t(py - y0) * w + (px - x0)) * 4];
                if (over) {
                    // The usual "source over" in integers: the same result within a step of rounding.
                    int sa = int(src[3] * 255.0f + 0.5f), keep = 255 - sa;
                    for (int c = 0; c < 3; ++c) {
                        int sc = int(src[c] * 255.0f + 0.5f);
                        // Both terms are scaled by 255, and adding 127 before the division rounds.
                        // Straight colour 200 at alpha 128 over 100 gives 200 * 128 + 100 * 127 =
                        // 38300, which ends as 150. Premultiplied colour already carries its
                        // alpha, so it is weighted by 255 instead.
                        int v = pm ? sc * 255 + d8[c] * keep : sc * sa + d8[c] * keep;
                        d8[c] = uint8_t(std::min(255, (v + 127) / 255));
                    }
                    // The source factor applies to alpha too, so straight alpha is multiplied by
                    // itself, as the general formula below would do.
                    int va = pm ? sa * 255 + d8[3] * keep : sa * sa + d8[3] * keep;
                    d8[3] = uint8_t(std::min(255, (va + 127) / 255));
                    continue;
                }
                // The destination is copied before the pixel is written, because its factors need
                // the old values of all four channels.
                float dst[4] = {d8[0] / 255.0f, d8[1] / 255.0f, d8[2] / 255.0f, d8[3] / 255.0f};
                for (int c = 0; c < 4; ++c)
                    d8[c] = toByte(src[c] * factor(q.blend.src, src, dst, c) +
                                   dst[c] * factor(q.blend.dst, src, dst, c));
            }
        }
    }

    if (direct) {
        // Pixels the quad did not cover go back with the values that were read.
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, m_cpuPixels.data(), w * 4, m_surface->format->format,
                          surfaceAt, m_surface->pitch);
        ++m_stats.cpuDraws;
        return;
    }
    // The scratch texture grows in each direction and is reused for smaller areas: 100x50 followed
    // by 60x80 makes it 100x80.
    if (!m_scratch || m_scratchW < w || m_scratchH < h) {
        if (m_scratch)
            SDL_DestroyTexture(m_scratch);
        m_scratchW = std::max(m_scratchW, w);
        m_scratchH = std::max(m_scratchH, h);
        m_scratch = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                      m_scratchW, m_scratchH);
        if (!m_scratch)
            return;
    }
    SDL_Rect src{0, 0, w, h};
    SDL_UpdateTexture(m_scratch, &src, m_cpuPixels.data(), w * 4);
    // The pixels are final, so they replace what is there; blending or tinting them here would
    // apply the effect twice.
    SDL_SetTextureBlendMode(m_scratch, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(m_scratch, 255, 255, 255);
    SDL_SetTextureAlphaMod(m_scratch, 255);
    SDL_RenderCopy(m_renderer, m_scratch, &src, &area);
    ++m_stats.cpuDraws;
}

} // namespace engine
