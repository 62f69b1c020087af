#pragma once

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// A small software canvas for the generated art: straight-alpha RGBA images, anti-aliased shapes
// described by signed distances, and text through SDL_ttf. Everything is deterministic: no clocks,
// no random numbers, the same bytes on every run.
namespace assetgen {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

Rgba mix(Rgba a, Rgba b, float t); // t = 0 gives a
Rgba shade(Rgba c, float factor);  // multiplies r, g, b; alpha kept
Rgba withAlpha(Rgba c, uint8_t a);
Rgba hsv(float hueDegrees, float s, float v);

class Image {
public:
    Image() = default;
    Image(int width, int height); // fully transparent

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }
    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba c);
    // Source-over of c with its alpha scaled by coverage (0..1).
    void blend(int x, int y, Rgba c, float coverage = 1.0f);
    void blit(const Image& src, int x, int y);
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    std::vector<uint8_t>& pixels() { return m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels; // rows from the top
};

struct Point {
    float x = 0;
    float y = 0;
};

// Fills every pixel whose centre lies inside the shape, with a one-pixel soft edge. sdf gives the
// signed distance (negative inside) of a pixel centre; the box bounds the search.
template <typename Sdf>
void fillSdf(Image& img, float x0, float y0, float x1, float y1, Rgba c, const Sdf& sdf) {
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(img.width(), static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(img.height(), static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            float d = sdf(x + 0.5f, y + 0.5f);
            if (d < 0.5f) {
                img.blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
            }
        }
    }
}

void fillRect(Image& img, float x, float y, float w, float h, Rgba c);
void fillRoundRect(Image& img, float x, float y, float w, float h, float radius, Rgba c);
void strokeRoundRect(Image& img, float x, float y, float w, float h, float radius, float thickness, Rgba c);
void fillEllipse(Image& img, float cx, float cy, float rx, float ry, Rgba c);
void fillCircle(Image& img, float cx, float cy, float r, Rgba c);
void strokeCircle(Image& img, float cx, float cy, float r, float thickness, Rgba c);
void drawLine(Image& img, Point a, Point b, float thickness, Rgba c);
void drawPolyline(Image& img, const std::vector<Point>& points, float thickness, Rgba c);
void fillPolygon(Image& img, const std::vector<Point>& points, Rgba c);
// Top colour at y, bottom colour at y + h.
void verticalGradient(Image& img, float x, float y, float w, float h, Rgba top, Rgba bottom);

enum class Align { Left, Centre, Right };

// DejaVu Sans faces by size, opened on demand from one folder.
class Fonts {
public:
    explicit Fonts(std::string folder) : m_folder(std::move(folder)) {}
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null (and the reason in error()) when the face cannot be opened.
    TTF_Font* get(int size, bool bold = true, int outline = 0);
    std::string path(bool bold) const;
    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    std::map<std::tuple<int, bool, int>, TTF_Font*> m_fonts;
    std::string m_error;
};

// One line of text as an image (its height is the face's line height). Empty when nothing renders.
Image renderLine(Fonts& fonts, const std::string& text, int size, Rgba colour, bool bold = true,
                 int outline = 0, Rgba outlineColour = {0, 0, 0, 200});

struct TextStyle {
    Rgba colour{255, 255, 255, 255};
    int maxSize = 40;
    int minSize = 8;
    Align align = Align::Centre;
    bool bold = true;
    int outline = 0; // pixels of dark outline around the letters
    Rgba outlineColour{0, 0, 0, 200};
};

// Draws text ("\n" separates lines) fitted into the box at the largest size up to maxSize; the block
// is centred vertically. Returns the size used (0 when nothing was drawn).
int drawText(Image& img, Fonts& fonts, const std::string& text, float x, float y, float w, float h,
             const TextStyle& style);

} // namespace assetgen
