#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {

// An off-screen picture: what is drawn between `begin` and `end` goes into its texture instead of the
// window. Coordinates inside are points with the origin at the texture's bottom-left corner, so a node
// at (w/2, h/2) drawn with `drawNode` is centred in it. The texture keeps its rows bottom first (GL's
// way), so a sprite of it shows it upright when flipped vertically; `getSprite` is such a sprite, and
// the render texture itself draws it centred on its content (anchor 0.5, 0.5). Blend functions of the
// nodes drawn into it apply exactly, alpha included (masks: the mask with (one, zero), then the
// picture with (dst alpha, zero)).
class RenderTexture : public Node {
public:
    const char* className() const override { return "RenderTexture"; }
    static RenderTexture* create(int width, int height); // points; null for an empty size
    bool initWithSize(int width, int height);

    void begin();
    // Begins on a cleared picture; colour channels 0..1.
    void beginWithClear(float r, float g, float b, float a);
    void end();
    void clear(float r, float g, float b, float a);
    // Draws a node (and its children) into the picture, as placed by its own position: call between
    // begin and end.
    void drawNode(Node* node);
    bool isDrawing() const { return m_drawing; }

    Texture2D* getTexture() const { return m_texture.get(); }
    Sprite* getSprite() const { return m_sprite.get(); }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    // The renderer the director draws with (a do-nothing one when none is set).
    static Renderer& currentRenderer();

private:
    RefPtr<Texture2D> m_texture;
    RefPtr<Sprite> m_sprite;
    bool m_drawing = false;
};

} // namespace engine
