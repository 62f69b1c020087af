/*
 * Shows part of a sprite according to a percentage. shownTriangles() turns the percentage,
 * midpoint and mode into triangles in a unit square, without touching the sprite. draw() then
 * spreads those points over the rectangle the sprite's art fills, works out matching texture
 * coordinates and sends quads to the renderer. The setters clamp their input, and the geometry
 * relies on that: a midpoint outside the square or a percentage above 100 would break its
 * assumptions.
 */
#include "engine/ProgressTimer.h"

#include "engine/Layer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Clips a convex polygon to an axis-aligned rectangle.
std::vector<Vec2> clipToRect(std::vector<Vec2> poly, const Rect& r) {
    // Walks the polygon's edges a to b, keeping a when it is inside and adding the crossing point
    // when the edge changes sides. cross therefore runs only when a and b lie on opposite sides,
    // so the divisors in atX and atY are not zero.
    auto clipEdge = [](const std::vector<Vec2>& in, auto inside, auto cross) {
        std::vector<Vec2> out;
        for (size_t i = 0; i < in.size(); ++i) {
            Vec2 a = in[i], b = in[(i + 1) % in.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        return out;
    };
    auto atX = [](Vec2 a, Vec2 b, float x) {
        float t = (x - a.x) / (b.x - a.x);
        return Vec2(x, a.y + t * (b.y - a.y));
    };
    auto atY = [](Vec2 a, Vec2 b, float y) {
        float t = (y - a.y) / (b.y - a.y);
        return Vec2(a.x + t * (b.x - a.x), y);
    };
    float x0 = r.getMinX(), x1 = r.getMaxX(), y0 = r.getMinY(), y1 = r.getMaxY();
    poly = clipEdge(
        poly, [&](Vec2 p) { return p.x >= x0; }, [&](Vec2 a, Vec2 b) { return atX(a, b, x0); });
    if (poly.empty())
        return poly;
    poly = clipEdge(
        poly, [&](Vec2 p) { return p.x <= x1; }, [&](Vec2 a, Vec2 b) { return atX(a, b, x1); });
    if (poly.empty())
        return poly;
    poly = clipEdge(
        poly, [&](Vec2 p) { return p.y >= y0; }, [&](Vec2 a, Vec2 b) { return atY(a, b, y0); });
    if (poly.empty())
        return poly;
    return clipEdge(
        poly, [&](Vec2 p) { return p.y <= y1; }, [&](Vec2 a, Vec2 b) { return atY(a, b, y1); });
}

// Where the ray from m at a clockwise angle from straight up leaves the unit square.
Vec2 rayExit(Vec2 m, float angle) {
    // Sine goes to x and cosine to y so that angle 0 points up and angles grow clockwise. From the
    // centre, angle 0 leaves at (0.5, 1) and a quarter turn at (1, 0.5).
    float dx = std::sin(angle), dy = std::cos(angle);
    // t ends as the distance to the nearest side the ray heads for. Directions under 1e-6 are
    // skipped, as dividing by them would give huge or undefined distances.
    float t = 1e9f;
    if (dx > 1e-6f)
        t = std::min(t, (1 - m.x) / dx);
    if (dx < -1e-6f)
        t = std::min(t, -m.x / dx);
    if (dy > 1e-6f)
        t = std::min(t, (1 - m.y) / dy);
    if (dy < -1e-6f)
        t = std::min(t, -m.y / dy);
    // The clamp takes off rounding that would put the point just outside the square.
    return {std::clamp(m.x + t * dx, 0.0f, 1.0f), std::clamp(m.y + t * dy, 0.0f, 1.0f)};
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    if (!sprite)
        return nullptr;
    auto* p = new ProgressTimer;
    // The result can be ignored: it is false only for a null sprite, which was turned away above.
    p->initWithSprite(sprite);
    p->autorelease();
    return p;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setAnchorPoint({0.5f, 0.5f});
    setSprite(sprite);
    return sprite != nullptr;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    m_sprite = sprite;
    // The size is copied here only, so a sprite that changes size later has to be set again. Null
    // leaves an empty size, and draw() then shows nothing.
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    // Keeps the radial sweep within one turn and the bar's extent within the square.
    m_percentage = std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::setMidpoint(Vec2 midpoint) {
    // rayExit() needs a start inside the square, or its distances to the sides could be negative.
    m_midpoint = {std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f)};
}

void ProgressTimer::setBarChangeRate(Vec2 rate) {
    m_barChangeRate = {std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f)};
}

void ProgressTimer::setColor(const Color3B& color) {
    Node::setColor(color);
    if (m_sprite)
        m_sprite->setColor(color);
}

void ProgressTimer::setOpacity(uint8_t opacity) {
    Node::setOpacity(opacity);
    if (m_sprite)
        m_sprite->setOpacity(opacity);
}

std::vector<Vec2> ProgressTimer::shownTriangles() const {
    std::vector<Vec2> tris;
    float alpha = m_percentage / 100.0f;
    // At zero nothing is shown, even for a bar whose change rates are both 0 and which otherwise
    // spans the whole sprite.
    if (alpha <= 0)
        return tris;
    if (m_type == ProgressTimerType::Bar) {
        float lo[2], hi[2];
        float mid[2] = {m_midpoint.x, m_midpoint.y};
        float rate[2] = {m_barChangeRate.x, m_barChangeRate.y};
        for (int k = 0; k < 2; ++k) {
            // Blends between the full length (rate 0) and the percentage (rate 1): rate 0.5 at 50
            // % gives 0.5 + 0.25 = 0.75.
            float extent = (1 - rate[k]) + rate[k] * alpha;
            lo[k] = mid[k] - extent / 2;
            hi[k] = mid[k] + extent / 2;
            // Slide back inside the square: a bar from an edge grows from that edge.
            if (lo[k] < 0) {
                // Must come before lo is zeroed, since it adds the overshoot to hi. Midpoint 0 at
                // 25 % starts as -0.125 to 0.125 and becomes 0 to 0.25.
                hi[k] -= lo[k];
                lo[k] = 0;
            }
            if (hi[k] > 1) {
                lo[k] -= hi[k] - 1;
                hi[k] = 1;
            }
            lo[k] = std::max(lo[k], 0.0f);
        }
        Vec2 bl{lo[0], lo[1]}, br{hi[0], lo[1]}, tl{lo[0], hi[1]}, tr{hi[0], hi[1]};
        // draw() reads entries 0 and 4 as the bottom-left and top-right corners, so this order
        // must stay.
        tris = {bl, br, tl, br, tr, tl};
        return tris;
    }
    // Radial: walk the square's edge clockwise from twelve o'clock to the sweep's end.
    Vec2 m = m_reverse ? Vec2(1 - m_midpoint.x, m_midpoint.y) : m_midpoint;
    float end = alpha * kTwoPi;
    std::vector<Vec2> rim{rayExit(m, 0)};
    const Vec2 corners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    std::vector<std::pair<float, Vec2>> passed;
    for (Vec2 c : corners) {
        // x comes first to match rayExit(): zero is up, clockwise is positive. From the centre,
        // corner (1, 0) is at three eighths of a turn.
        float a = std::atan2(c.x - m.x, c.y - m.y);
        if (a < 0)
            a += kTwoPi;
        // A corner at angle 0 is already the rim's first point, and one at the end angle is added
        // by the last rayExit().
        if (a > 0 && a < end)
            passed.push_back({a, c});
    }
    std::sort(passed.begin(), passed.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& [a, c] : passed)
        rim.push_back(c);
    rim.push_back(rayExit(m, end));
    // Joins neighbouring rim points to the midpoint. At 25 % from the centre the rim is (0.5, 1),
    // (1, 1), (1, 0.5), which makes two triangles.
    for (size_t i = 0; i + 1 < rim.size(); ++i) {
        Vec2 t[3] = {m, rim[i], rim[i + 1]};
        // A reversed sweep was computed clockwise in a square mirrored left to right; flipping x
        // back makes it anticlockwise.
        for (Vec2& p : t)
            if (m_reverse)
                p.x = 1 - p.x;
        tris.insert(tris.end(), t, t + 3);
    }
    return tris;
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!m_sprite || !m_sprite->getTexture())
        return;
    // Supplies what the emitted quads share. The identity transform is enough because emit
    // replaces the corners and applies nodeToWorld itself.
    QuadCommand base;
    if (!m_sprite->makeQuad(base, AffineTransform::identity()))
        return;
    Vec2 tex[4];
    quadTextureCorners(base, tex);
    Rect drawn = m_sprite->drawnRect();
    Size size = getContentSize();
    // texAt divides by the drawn width and height, so neither may be zero.
    if (drawn.size.width <= 0 || drawn.size.height <= 0 || size.width <= 0 || size.height <= 0)
        return;
    // Texture pixel of a node-space point inside the drawn rectangle.
    auto texAt = [&](Vec2 p) {
        float s = (p.x - drawn.getMinX()) / drawn.size.width;
        float t = (p.y - drawn.getMinY()) / drawn.size.height;
        // Steps along the two texture edges from corner 0, so the art may also lie turned or
        // flipped in the texture.
        return tex[0] + (tex[1] - tex[0]) * s + (tex[2] - tex[0]) * t;
    };

    // The unit square of the percentage, spread over the art that is drawn: for a trimmed frame that
    // is only part of the content size.
    auto onArt = [&](Vec2 u) {
        return Vec2(drawn.getMinX() + u.x * drawn.size.width, drawn.getMinY() + u.y * drawn.size.height);
    };

    auto emit = [&](const Vec2(&c)[4]) {
        QuadCommand q = base;
        for (int k = 0; k < 4; ++k) {
            q.corners[k] = nodeToWorld.apply(c[k]);
            q.texCoords[k] = texAt(c[k]);
        }
        q.explicitTexCoords = true;
        q.node = this;
        renderer.drawQuad(q);
    };

    std::vector<Vec2> tris = shownTriangles();
    if (m_type == ProgressTimerType::Bar) {
        // One upright rectangle (bottom-left, bottom-right, top-left, ..., top-right), kept as one quad.
        if (tris.size() < 6)
            return;
        const Vec2 lo = onArt(tris[0]), hi = onArt(tris[4]);
        float x0 = std::max(lo.x, drawn.getMinX());
        float x1 = std::min(hi.x, drawn.getMaxX());
        float y0 = std::max(lo.y, drawn.getMinY());
        float y1 = std::min(hi.y, drawn.getMaxY());
        if (x1 > x0 && y1 > y0)
            emit({{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}});
        return;
    }
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        std::vector<Vec2> poly;
        for (int k = 0; k < 3; ++k)
            poly.push_back(onArt(tris[i + k]));
        // The points already fall inside the drawn rectangle except for rounding, which this trims
        // so that no texture pixel beyond the art is sampled.
        poly = clipToRect(poly, drawn);
        // Splits the clipped polygon into a fan from its first point. Repeating the last corner
        // folds a quad into a triangle; fewer than three points emit nothing.
        for (size_t k = 1; k + 1 < poly.size(); ++k)
            emit({poly[0], poly[k], poly[k + 1], poly[k + 1]});
    }
}

} // namespace engine
