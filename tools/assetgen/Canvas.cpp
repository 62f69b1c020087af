/*
 * Draws antialiased shapes, gradients and text into RGBA pixel buffers held in memory. Most shapes
 * are written as a signed distance function, negative inside and positive outside, and handed to
 * fillSdf with a bounding box. Text takes another path: drawText picks a font size, renderLine
 * turns each line into its own image through SDL_ttf, and that image is blitted into place. Blits
 * and gradients reach the pixels through Image::blend, which clips to the image and composites
 * colours not premultiplied by alpha. Fonts keeps every opened face for reuse, so one instance
 * should serve many calls.
 */
#include "tools/assetgen/Canvas.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace assetgen {

namespace {

// Adding 0.5 before the truncating cast rounds to nearest: 127.4 gives 127 and 127.5 gives 128.
// Out-of-range values are clamped first, because converting them straight to uint8_t would be
// undefined.
uint8_t clampByte(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Shrinks the box by r, measures the distance to that inner box, then subtracts r to round the
// corners. With hw 10, hh 5, r 2 and a point 12 right of the centre, qx is 4 and qy is -3, so the
// result is 4 + 0 - 2 = 2. The std::min term supplies the negative distance when the point is
// within the inner box.
float sdRoundBox(float px, float py, float cx, float cy, float hw, float hh, float r) {
    float qx = std::fabs(px - cx) - (hw - r);
    float qy = std::fabs(py - cy) - (hh - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float distToSegment(float px, float py, Point a, Point b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float len2 = dx * dx + dy * dy;
    // Clamping t keeps the nearest point on the segment, which gives lines round ends. A segment
    // of zero length uses t = 0 and so measures the distance to point a.
    float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    float ex = a.x + t * dx - px, ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Empty text gives no lines at all, and a final newline adds no extra line. An empty line in the
// middle is kept, so "a\n\nb" gives three entries.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) {
        lines.push_back(line);
    }
    return lines;
}

// SDL_ttf output (any format) into an Image.
Image fromSurface(SDL_Surface* s) {
    // Takes ownership of s and frees it on every path. A null surface, as from a failed render,
    // becomes an empty image, so callers can test empty() instead of checking SDL.
    if (!s) {
        return {};
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) {
        return {};
    }
    Image img(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        // Copied row by row because pitch may exceed width * 4 when SDL pads its rows, while Image
        // stores them without gaps.
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + rgba->w * 4, img.pixels().begin() + static_cast<size_t>(y) * rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    return img;
}

} // namespace

// Interpolates alpha as well as colour. t itself is not limited to 0..1; only the resulting
// channels are clamped.
Rgba mix(Rgba a, Rgba b, float t) {
    return {clampByte(a.r + (b.r - a.r) * t), clampByte(a.g + (b.g - a.g) * t),
            clampByte(a.b + (b.b - a.b) * t), clampByte(a.a + (b.a - a.a) * t)};
}

// Factors above 1 brighten until a channel saturates: 200 * 1.5 becomes 255. Alpha is left alone.
Rgba shade(Rgba c, float f) {
    return {clampByte(c.r * f), clampByte(c.g * f), clampByte(c.b * f), c.a};
}

Rgba withAlpha(Rgba c, uint8_t a) {
    c.a = a;
    return c;
}

Rgba hsv(float h, float s, float v) {
    // The second fmod brings negative hues into range: -30 becomes 330, and 360 becomes 0.
    h = std::fmod(std::fmod(h, 360.0f) + 360.0f, 360.0f);
    // c is the strongest channel's share, x the second's, and m the grey added to all three. For h
    // 30, s 1, v 1 they are 1, 0.5 and 0, giving 255, 128, 0.
    float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
    float r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return {clampByte((r + m) * 255), clampByte((g + m) * 255), clampByte((b + m) * 255), 255};
}

Image::Image(int width, int height)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height * 4, 0) {}

// Unlike set and blend this does no bounds check, so the caller must keep x and y inside the
// image.
Rgba Image::at(int x, int y) const {
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

void Image::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0) {
        return;
    }
    // Coverage scales the colour's own alpha, so an edge pixel half covered by an opaque colour
    // acts like a half-transparent one.
    float sa = c.a / 255.0f * std::min(coverage, 1.0f);
    if (sa <= 0) {
        return;
    }
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    // A shortcut for an opaque source or an empty destination, where the full formula would also
    // yield the source colour unchanged.
    if (sa >= 1.0f || p[3] == 0) {
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = clampByte(sa * 255);
        return;
    }
    float da = p[3] / 255.0f;
    float oa = sa + da * (1 - sa);
    if (oa <= 0) {
        return;
    }
    // Source-over for straight alpha: each colour is weighted by its alpha, then divided by the
    // combined alpha so the stored channel is not darkened. White with alpha 128 over opaque black
    // gives 128 per channel and alpha 255.
    auto channel = [&](uint8_t s, uint8_t d) { return clampByte((s * sa + d * da * (1 - sa)) / oa); };
    p[0] = channel(c.r, p[0]);
    p[1] = channel(c.g, p[1]);
    p[2] = channel(c.b, p[2]);
    p[3] = clampByte(oa * 255);
}

void Image::blit(const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height(); ++sy) {
        for (int sx = 0; sx < src.width(); ++sx) {
            Rgba c = src.at(sx, sy);
            if (c.a) {
                blend(x + sx, y + sy, c);
            }
        }
    }
}

void fillRect(Image& img, float x, float y, float w, float h, Rgba c) {
    fillRoundRect(img, x, y, w, h, 0, c);
}

void fillRoundRect(Image& img, float x, float y, float w, float h, float r, Rgba c) {
    // A radius beyond half the shorter side would turn the inner box of sdRoundBox inside out. A
    // 40 by 20 box asked for radius 30 gets 10, a pill shape.
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    float cx = x + w / 2, cy = y + h / 2;
    fillSdf(img, x, y, x + w, y + h, c,
            [=](float px, float py) { return sdRoundBox(px, py, cx, cy, w / 2, h / 2, r); });
}

void strokeRoundRect(Image& img, float x, float y, float w, float h, float r, float t, Rgba c) {
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    float cx = x + w / 2, cy = y + h / 2;
    // The stroke lies inside the rectangle so that the art keeps its size.
    fillSdf(img, x, y, x + w, y + h, c, [=](float px, float py) {
        float d = sdRoundBox(px, py, cx, cy, w / 2, h / 2, r);
        // Negative only in the band from the edge to t pixels inside it. With t = 2, d = -1 gives
        // -1 (painted), while d = -3 gives 1 (left open).
        return std::max(d, -d - t);
    });
}

void fillEllipse(Image& img, float cx, float cy, float rx, float ry, Rgba c) {
    float k = std::min(rx, ry);
    fillSdf(img, cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float px, float py) {
        float nx = (px - cx) / rx, ny = (py - cy) / ry;
        // An approximate distance, exact only when both radii are equal. With radii 20 and 10, a
        // point 30 to the right of the centre gives 5 although the edge is 10 away; the zero
        // contour is still the true ellipse.
        return (std::sqrt(nx * nx + ny * ny) - 1) * k;
    });
}

void fillCircle(Image& img, float cx, float cy, float r, Rgba c) {
    fillEllipse(img, cx, cy, r, r, c);
}

void strokeCircle(Image& img, float cx, float cy, float r, float t, Rgba c) {
    fillSdf(img, cx - r, cy - r, cx + r, cy + r, c, [=](float px, float py) {
        float d = std::hypot(px - cx, py - cy) - r;
        return std::max(d, -d - t);
    });
}

void drawLine(Image& img, Point a, Point b, float t, Rgba c) {
    // The box must reach past the end points by half the thickness, since the round ends extend
    // there; the extra pixel leaves room for the soft edge.
    float pad = t / 2 + 1;
    fillSdf(img, std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad,
            std::max(a.y, b.y) + pad, c,
            [=](float px, float py) { return distToSegment(px, py, a, b) - t / 2; });
}

void drawPolyline(Image& img, const std::vector<Point>& pts, float t, Rgba c) {
    if (pts.size() < 2) {
        return;
    }
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    float pad = t / 2 + 1;
    // One distance field for the whole line, so joints are not blended twice.
    fillSdf(img, x0 - pad, y0 - pad, x1 + pad, y1 + pad, c, [&](float px, float py) {
        float d = 1e9f;
        for (size_t i = 1; i < pts.size(); ++i) {
            // Taking the nearest segment merges them all into one shape with round joints.
            d = std::min(d, distToSegment(px, py, pts[i - 1], pts[i]));
        }
        return d - t / 2;
    });
}

void fillPolygon(Image& img, const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3) {
        return;
    }
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    fillSdf(img, x0, y0, x1, y1, c, [&](float px, float py) {
        bool inside = false;
        float d = 1e9f;
        // j trails i by one and starts at the last point, so the closing edge is included without
        // repeating the first point in pts.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& a = pts[i];
            const Point& b = pts[j];
            // Even-odd test: each edge crossed to the right of the point flips inside, so doubly
            // covered areas count as outside. The first condition rejects horizontal edges, which
            // keeps the division from having a zero divisor.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
            d = std::min(d, distToSegment(px, py, a, b));
        }
        return inside ? -d : d;
    });
}

void verticalGradient(Image& img, float x, float y, float w, float h, Rgba top, Rgba bottom) {
    int iy0 = std::max(0, static_cast<int>(y)), iy1 = std::min(img.height(), static_cast<int>(y + h));
    int ix0 = std::max(0, static_cast<int>(x)), ix1 = std::min(img.width(), static_cast<int>(x + w));
    for (int py = iy0; py < iy1; ++py) {
        // Dividing by h - 1 lets the last row reach the bottom colour exactly: with y 0 and h 5,
        // rows 0 to 4 get 0, 0.25, 0.5, 0.75 and 1. A height of 1 or less uses the top colour.
        Rgba c = mix(top, bottom, h > 1 ? (py - y) / (h - 1) : 0);
        for (int px = ix0; px < ix1; ++px) {
            img.blend(px, py, c);
        }
    }
}

// The cache owns the fonts, so pointers from get() die with this object. It must be destroyed
// before TTF_Quit.
Fonts::~Fonts() {
    for (auto& [key, font] : m_fonts) {
        TTF_CloseFont(font);
    }
}

std::string Fonts::path(bool bold) const {
    return m_folder + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

TTF_Font* Fonts::get(int size, bool bold, int outline) {
    // The outline is a setting stored in the TTF_Font itself, so each outline width gets its own
    // opened font; sharing one would change the plain text too.
    auto key = std::make_tuple(size, bold, outline);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) {
        return it->second;
    }
    TTF_Font* font = TTF_OpenFont(path(bold).c_str(), size);
    if (!font) {
        // A failure is recorded but not cached, so the next request for the same key tries to open
        // the file again.
        m_error = "cannot open " + path(bold) + ": " + TTF_GetError();
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    TTF_SetFontOutline(font, outline);
    m_fonts[key] = font;
    return font;
}

Image renderLine(Fonts& fonts, const std::string& text, int size, Rgba colour, bool bold, int outline,
                 Rgba outlineColour) {
    if (text.empty()) {
        return {};
    }
    TTF_Font* font = fonts.get(size, bold);
    if (!font) {
        return {};
    }
    Image fill = fromSurface(TTF_RenderUTF8_Blended(font, text.c_str(), {colour.r, colour.g, colour.b, 255}));
    if (fill.empty() || outline <= 0) {
        if (colour.a != 255) {
            for (int y = 0; y < fill.height(); ++y) {
                for (int x = 0; x < fill.width(); ++x) {
                    Rgba c = fill.at(x, y);
                    // Multiplies the glyph's own alpha rather than replacing it, which keeps the
                    // antialiased edges: 200 with a colour alpha of 128 becomes 100.
                    fill.set(x, y, withAlpha(c, static_cast<uint8_t>(c.a * colour.a / 255)));
                }
            }
        }
        return fill;
    }
    TTF_Font* outer = fonts.get(size, bold, outline);
    if (!outer) {
        return fill;
    }
    Image out = fromSurface(TTF_RenderUTF8_Blended(
        outer, text.c_str(), {outlineColour.r, outlineColour.g, outlineColour.b, outlineColour.a}));
    // The outlined glyphs extend by the outline width on each side, so the fill is shifted by that
    // amount right and down to sit centred on them.
    out.blit(fill, outline, outline);
    return out;
}

// Tries sizes from maxSize downwards and draws at the first one where the block fits the box.
// Returns the size used, or 0 when nothing was drawn because the text was empty, a font failed to
// open or maxSize is below minSize.
int drawText(Image& img, Fonts& fonts, const std::string& text, float x, float y, float w, float h,
             const TextStyle& style) {
    std::vector<std::string> lines = splitLines(text);
    if (lines.empty()) {
        return 0;
    }
    for (int size = style.maxSize; size >= style.minSize; --size) {
        TTF_Font* font = fonts.get(size, style.bold);
        if (!font) {
            return 0;
        }
        // Measured with the plain font, so the outline is added by hand for both sides, as it is
        // for the width below.
        int lineHeight = TTF_FontHeight(font) + 2 * style.outline;
        int widest = 0;
        for (const std::string& line : lines) {
            int lw = 0, lh = 0;
            if (!line.empty()) {
                TTF_SizeUTF8(font, line.c_str(), &lw, &lh);
            }
            widest = std::max(widest, lw + 2 * style.outline);
        }
        // Lines sit a little closer than the face's height; capitals and digits have room to spare.
        int step = static_cast<int>(lineHeight * 0.92f);
        // Only the gaps between lines use the tighter step; the last line counts in full. Three
        // lines of height 40 have a step of 36, so the block is 2 * 36 + 40 = 112.
        int blockHeight = step * static_cast<int>(lines.size() - 1) + lineHeight;
        // At minSize the text is drawn even if it overflows the box.
        if ((widest > w || blockHeight > h) && size > style.minSize) {
            continue;
        }
        float top = y + (h - blockHeight) / 2;
        for (size_t i = 0; i < lines.size(); ++i) {
            Image line = renderLine(fonts, lines[i], size, style.colour, style.bold, style.outline,
                                    style.outlineColour);
            // Nothing to blit for a blank line, but its index still counts in i * step, so the gap
            // stays.
            if (line.empty()) {
                continue;
            }
            float lx = style.align == Align::Left    ? x
                       : style.align == Align::Right ? x + w - line.width()
                                                     : x + (w - line.width()) / 2;
            img.blit(line, static_cast<int>(std::lround(lx)), static_cast<int>(std::lround(top + i * step)));
        }
        return size;
    }
    return 0;
}

} // namespace assetgen
