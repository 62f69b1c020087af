/*
 * Draws nodes into a texture by pushing it as the current renderer's target and popping it again.
 * The size in points is scaled to pixels for the texture, while the node and its sprite keep
 * points. A flag tracks whether drawing is open, so begin and end push and pop in pairs and
 * drawNode is refused outside them. The node itself draws by visiting the sprite.
 */
#include "engine/RenderTexture.h"

#include "engine/Director.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint8_t channel(float v) {
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5, then 128.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

Renderer& RenderTexture::currentRenderer() {
    static NullRenderer none;
    Renderer* r = Director::shared().getRenderer();
    return r ? *r : none;
}

RenderTexture* RenderTexture::create(int width, int height) {
    auto* rt = new RenderTexture;
    if (!rt->initWithSize(width, height)) {
        // Not yet autoreleased, so it can be deleted directly.
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

bool RenderTexture::initWithSize(int width, int height) {
    float scale = Director::shared().getContentScaleFactor();
    // At scale 2, 100 points become 200 pixels; the limits below apply to the pixels, while the
    // log shows the points.
    int w = static_cast<int>(std::lround(width * scale)), h = static_cast<int>(std::lround(height * scale));
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        log("engine", LogLevel::Error, "render texture: size %d x %d refused", width, height);
        return false;
    }
    m_texture = makeRef(new Texture2D);
    m_texture->initWithPixels(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0));
    m_texture->setBottomUp(true);
    m_sprite = Sprite::createWithTexture(m_texture.get());
    m_sprite->setFlipY(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize({float(width), float(height)});
    m_sprite->setPosition(float(width) / 2, float(height) / 2);
    return true;
}

void RenderTexture::begin() {
    if (m_drawing)
        return;
    m_drawing = true;
    currentRenderer().pushRenderTarget(m_texture.get(), false, {});
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    // Already open: the picture is neither cleared nor pushed a second time, so one end still
    // matches.
    if (m_drawing)
        return;
    m_drawing = true;
    Color4B c{channel(r), channel(g), channel(b), channel(a)};
    // Renderers that keep no pixels (the recording one) still see the picture start cleared.
    auto& px = m_texture->mutablePixels();
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    m_texture->touch();
    currentRenderer().pushRenderTarget(m_texture.get(), true, c);
}

void RenderTexture::end() {
    if (!m_drawing)
        return;
    m_drawing = false;
    currentRenderer().popRenderTarget();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

void RenderTexture::drawNode(Node* node) {
    if (!node)
        return;
    if (!m_drawing) {
        log("engine", LogLevel::Warn, "render texture: drawNode outside begin/end ignored");
        return;
    }
    // Identity stands in for a parent transform, so where the node's ancestors are placed plays no
    // part.
    node->visit(currentRenderer(), AffineTransform::identity());
}

void RenderTexture::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (m_sprite)
        m_sprite->visit(renderer, nodeToWorld);
}

} // namespace engine
