/*
 * Sets up scenes and layers and draws the flat colour layer as a single quad. Scenes and layers
 * take the window size when they are initialised, and LayerColor then replaces it with the size it
 * was given. setQuadCorners is shared with the bitmap font label, which calls it for each glyph.
 */
#include "engine/Layer.h"

#include "engine/Director.h"
#include "engine/Scene.h"

namespace engine {

Scene* Scene::create() {
    auto* s = new Scene;
    s->init();
    s->autorelease();
    return s;
}

bool Scene::init() {
    ignoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::shared().getWinSize());
    return true;
}

Layer* Layer::create() {
    auto* l = new Layer;
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool Layer::init() {
    ignoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::shared().getWinSize());
    return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
    Size win = Director::shared().getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor;
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size win = Director::shared().getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a plain init() would dispatch to LayerColor::init, which leads
    // back here without end. It also has to come first, since it sets the window size that is
    // replaced below.
    if (!Layer::init())
        return false;
    m_color = {color.r, color.g, color.b};
    // Alpha is kept apart from the colour as the node's opacity: {0, 0, 0, 128} becomes black at
    // opacity 128.
    m_opacity = color.a;
    setContentSize({width, height});
    return true;
}

// Corners go in rows, min y first and min x before max x, not round the outline. Each is
// transformed by itself, so rotation and skew carry over.
void setQuadCorners(QuadCommand& quad, const Rect& rect, const AffineTransform& nodeToWorld) {
    quad.corners[0] = nodeToWorld.apply({rect.getMinX(), rect.getMinY()});
    quad.corners[1] = nodeToWorld.apply({rect.getMaxX(), rect.getMinY()});
    quad.corners[2] = nodeToWorld.apply({rect.getMinX(), rect.getMaxY()});
    quad.corners[3] = nodeToWorld.apply({rect.getMaxX(), rect.getMaxY()});
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (m_opacity == 0)
        return; // fully transparent: nothing reaches the screen
    QuadCommand q;
    setQuadCorners(q, Rect(0, 0, m_contentSize.width, m_contentSize.height), nodeToWorld);
    q.color = {m_color.r, m_color.g, m_color.b, m_opacity};
    q.blend = m_blend;
    q.node = this;
    renderer.drawQuad(q);
}

} // namespace engine
