#pragma once

#include "engine/IntervalActions.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <string>

namespace engine {

// A node that shows one rectangle of a texture: a whole image, a frame of a sheet, or nothing (an
// empty sprite, used as a holder). Anchor point (0.5, 0.5). Texture rectangles are in texture pixels;
// the content size is the frame's original (untrimmed) size in points, and a trimmed frame is drawn at
// its offset inside it. Tint (colour) and opacity multiply the texture.
class Sprite : public Node, public FrameDisplayTarget {
public:
    const char* className() const override { return "Sprite"; }
    // Every factory returns an autoreleased sprite, or null (with a log line naming what is missing).
    static Sprite* create();
    static Sprite* create(const std::string& imageFile);
    static Sprite* create(const std::string& imageFile, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithFile(const std::string& imageFile);

    // Frames (Animate drives these).
    void setDisplayFrame(SpriteFrame* frame) override;
    SpriteFrame* displayFrame() const override;
    bool isFrameDisplayed(SpriteFrame* frame) const;
    // Shows a frame of the sprite-frame cache; false (frame kept) when the name is unknown.
    bool setDisplayFrameWithName(const std::string& frameName);
    // The name of the frame shown, as the sheet or the cache named it; "" for a sprite that shows a
    // texture of its own (an image file: its texture's key is the file's full path).
    const std::string& getDisplayFrameName() const;

    Texture2D* getTexture() const { return m_texture.get(); }
    // A new texture keeps the current rectangle; the default blend follows the texture's alpha kind.
    void setTexture(Texture2D* texture);
    // Shows `rect` of the texture; the content size becomes `untrimmedSize` (pixels; rect's size if
    // empty) in points, and the rectangle sits at the centre of it moved by `offset` (pixels, y up).
    void setTextureRect(const Rect& rect, bool rotated = false, Size untrimmedSize = {}, Vec2 offset = {});
    const Rect& getTextureRect() const { return m_rect; }
    bool isTextureRectRotated() const { return m_rectRotated; }
    // Where the drawn rectangle's bottom-left corner lies in the node, in points.
    Vec2 getOffsetPosition() const { return m_offsetPosition; }
    // The drawn rectangle in node space (points): the content rectangle less the trimmed margins.
    Rect drawnRect() const;

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    BlendFunc getBlendFunc() const { return m_blend; }
    void setBlendFunc(BlendFunc blend) {
        m_blend = blend;
        m_blendSet = true;
    }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    // The quad this sprite would draw (no texture: nothing to draw, false).
    bool makeQuad(QuadCommand& quad, const AffineTransform& nodeToWorld) const;

protected:
    void updateOffsetPosition();

    RefPtr<Texture2D> m_texture;
    RefPtr<SpriteFrame> m_frame; // the frame shown, if it came from one
    Rect m_rect;
    bool m_rectRotated = false;
    Size m_untrimmedPixels;
    Vec2 m_unflippedOffset; // pixels
    Vec2 m_offsetPosition;  // points
    bool m_flipX = false;
    bool m_flipY = false;
    BlendFunc m_blend = kBlendAlpha;
    bool m_blendSet = false;
};

} // namespace engine
