#pragma once

#include "engine/IntervalActions.h"
#include "engine/Node.h"
#include "engine/Sprite.h"

#include <vector>

namespace engine {

enum class ProgressTimerType { Radial, Bar };

// Shows part of a sprite by a percentage (0-100); `ProgressTo` drives it. Anchor (0.5, 0.5); the content
// size is the sprite's. Points below are in the sprite's unit square (0,0 bottom-left, 1,1 top-right).
//   Bar: the shown rectangle grows from the midpoint; along an axis with change rate 1 it spans the
//   percentage of the sprite, with rate 0 all of it (midpoint (0, 0.5), rate (1, 0): a bar filling
//   from the left).
//   Radial: a sector around the midpoint sweeping clockwise from twelve o'clock (anticlockwise when
//   reversed); 25 % with the midpoint at the centre is the top-right quarter.
class ProgressTimer : public Node, public ProgressTarget {
public:
    const char* className() const override { return "ProgressTimer"; }
    static ProgressTimer* create(Sprite* sprite); // autoreleased; null without a sprite
    bool initWithSprite(Sprite* sprite);

    void setType(ProgressTimerType type) { m_type = type; }
    ProgressTimerType getType() const { return m_type; }
    float getPercentage() const override { return m_percentage; }
    void setPercentage(float percentage) override;
    // Clamped into the unit square.
    void setMidpoint(Vec2 midpoint);
    Vec2 getMidpoint() const { return m_midpoint; }
    void setBarChangeRate(Vec2 rate);
    Vec2 getBarChangeRate() const { return m_barChangeRate; }
    void setReverseProgress(bool reverse) { m_reverse = reverse; }
    bool isReverseProgress() const { return m_reverse; }
    Sprite* getSprite() const { return m_sprite.get(); }
    void setSprite(Sprite* sprite);

    // Tint and opacity go to the sprite, which is what shows them.
    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    // The shown region as triangles in the unit square (three points each), for drawing and tests.
    std::vector<Vec2> shownTriangles() const;

private:
    RefPtr<Sprite> m_sprite;
    ProgressTimerType m_type = ProgressTimerType::Radial;
    float m_percentage = 0;
    Vec2 m_midpoint{0.5f, 0.5f};
    Vec2 m_barChangeRate{1, 1};
    bool m_reverse = false;
};

} // namespace engine
