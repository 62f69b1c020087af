/*
 * Turns a rectangle of a texture, given directly or through a sprite frame, into one quad per
 * draw. The factories allocate a sprite, run an init method and pass both to a helper that
 * autoreleases or deletes. Successful setup ends in setTextureRect, which stores pixel values and
 * derives the content size and offset in points. Drawing only reads that state, so a flip or a new
 * blend shows at the next draw.
 */
#include "engine/Sprite.h"

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {
// Expects a sprite fresh from new that nobody else holds, because a failed init deletes it
// outright. On success the autorelease pool takes over that first reference, so a caller that
// keeps the sprite must retain it.
template <class T> T* finish(T* s, bool ok) {
    if (!ok) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
float contentScale() {
    return Director::shared().getContentScaleFactor();
}
} // namespace

Sprite* Sprite::create() {
    auto* s = new Sprite;
    return finish(s, s->init());
}

Sprite* Sprite::create(const std::string& imageFile) {
    auto* s = new Sprite;
    return finish(s, s->initWithFile(imageFile));
}

Sprite* Sprite::create(const std::string& imageFile, const Rect& rect) {
    Texture2D* t = TextureCache::shared().addImage(imageFile);
    if (!t)
        return nullptr;
    return createWithTexture(t, rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture)
        return nullptr;
    return createWithTexture(texture,
                             Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture)
        return nullptr;
    auto* s = new Sprite;
    return finish(s, s->initWithTexture(texture, rect, rotated));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return nullptr;
    auto* s = new Sprite;
    return finish(s, s->initWithSpriteFrame(frame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(frameName);
    if (!f) {
        log("engine", LogLevel::Warn, "sprite: no frame named %s", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(f);
}

bool Sprite::init() {
    setAnchorPoint({0.5f, 0.5f});
    m_texture = nullptr;
    m_frame = nullptr;
    setTextureRect(Rect());
    return true;
}

bool Sprite::initWithFile(const std::string& imageFile) {
    Texture2D* t = TextureCache::shared().addImage(imageFile);
    if (!t) {
        log("engine", LogLevel::Warn, "sprite: no image %s", imageFile.c_str());
        return false;
    }
    return initWithTexture(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    setAnchorPoint({0.5f, 0.5f});
    // Without a frame, displayFrame describes the plain rectangle and getDisplayFrameName returns
    // an empty string.
    m_frame = nullptr;
    setTexture(texture);
    setTextureRect(rect, rotated);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return false;
    setAnchorPoint({0.5f, 0.5f});
    setDisplayFrame(frame);
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    m_texture = texture;
    // A blend chosen through setBlendFunc sticks across later textures. Until then a null texture
    // gets the same default as one without premultiplied alpha.
    if (!m_blendSet)
        m_blend = (texture && texture->hasPremultipliedAlpha()) ? kBlendPremultiplied : kBlendAlpha;
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, Size untrimmedSize, Vec2 offset) {
    m_rect = rect;
    m_rectRotated = rotated;
    m_untrimmedPixels = (untrimmedSize.width > 0 || untrimmedSize.height > 0) ? untrimmedSize : rect.size;
    m_unflippedOffset = offset;
    float f = contentScale();
    setContentSize({m_untrimmedPixels.width / f, m_untrimmedPixels.height / f});
    updateOffsetPosition();
}

// Centres the rectangle in the untrimmed size, then moves it by the offset, whose sign turns with
// a flip so that the trimmed margins swap sides. With scale 2, a 40x20 rectangle in 64x32 and
// offset (4, -2) give x = (12 + 4) / 2 = 8 and y = (6 - 2) / 2 = 2; flipped in x, x becomes (12 -
// 4) / 2 = 4.
void Sprite::updateOffsetPosition() {
    float f = contentScale();
    float ox = m_flipX ? -m_unflippedOffset.x : m_unflippedOffset.x;
    float oy = m_flipY ? -m_unflippedOffset.y : m_unflippedOffset.y;
    m_offsetPosition = {((m_untrimmedPixels.width - m_rect.size.width) / 2 + ox) / f,
                        ((m_untrimmedPixels.height - m_rect.size.height) / 2 + oy) / f};
}

// The rectangle's size is the upright one even for a frame stored turned, so width and height are
// not swapped here.
Rect Sprite::drawnRect() const {
    float f = contentScale();
    return {m_offsetPosition, {m_rect.size.width / f, m_rect.size.height / f}};
}

void Sprite::setDisplayFrame(SpriteFrame* frame) {
    if (!frame)
        return;
    // Holds the frame for the whole call, since replacing the old frame and texture may drop the
    // last other reference to it.
    RefPtr<SpriteFrame> keep(frame);
    m_frame = frame;
    if (frame->getTexture() != m_texture.get())
        setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize(), frame->getOffset());
}

SpriteFrame* Sprite::displayFrame() const {
    if (m_frame)
        return m_frame.get();
    if (!m_texture)
        return nullptr;
    // Makes a new autoreleased frame on each call, so pointers from two calls differ;
    // isFrameDisplayed compares contents instead.
    return SpriteFrame::create(m_texture.get(), m_rect, m_rectRotated, m_unflippedOffset, m_untrimmedPixels);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == m_texture.get() && frame->getRect() == m_rect &&
           frame->isRotated() == m_rectRotated;
}

const std::string& Sprite::getDisplayFrameName() const {
    static const std::string none;
    return m_frame ? m_frame->getName() : none;
}

bool Sprite::setDisplayFrameWithName(const std::string& frameName) {
    SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(frameName);
    if (!f) {
        log("engine", LogLevel::Warn, "sprite: no frame named %s", frameName.c_str());
        return false;
    }
    setDisplayFrame(f);
    return true;
}

void Sprite::setFlipX(bool flip) {
    m_flipX = flip;
    updateOffsetPosition();
}

void Sprite::setFlipY(bool flip) {
    m_flipY = flip;
    updateOffsetPosition();
}

bool Sprite::makeQuad(QuadCommand& q, const AffineTransform& nodeToWorld) const {
    // An empty rectangle counts as nothing to draw too, and the command is then left untouched.
    if (!m_texture || m_rect.size.width <= 0 || m_rect.size.height <= 0)
        return false;
    setQuadCorners(q, drawnRect(), nodeToWorld);
    q.texture = m_texture.get();
    q.textureRect = m_rect;
    q.textureRotated = m_rectRotated;
    q.flipX = m_flipX;
    q.flipY = m_flipY;
    q.color = {m_color.r, m_color.g, m_color.b, m_opacity};
    q.blend = m_blend;
    q.node = this;
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    QuadCommand q;
    if (makeQuad(q, nodeToWorld))
        renderer.drawQuad(q);
}

} // namespace engine
