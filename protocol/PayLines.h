#pragma once

#include <array>
#include <cstdint>

// The one pay-line table of the game. The client draws the line images and tints badges and win boxes
// from it; the reference service evaluates spins with it; the asset generator draws "lines/line_%d.png"
// from it. Header-only and free of engine types so all three can include it.
namespace PayLines {

inline constexpr int kLineCount = 30;
inline constexpr int kReelCount = 5;
inline constexpr int kRowCount = 3;
inline constexpr int kWindowSize = kReelCount * kRowCount; // 15 visible cells

// Row per reel (0 top, 1 middle, 2 bottom) for lines 1 to 30; entry i is line i + 1.
inline constexpr std::array<std::array<int, kReelCount>, kLineCount> kLines = {{
    {1, 1, 1, 1, 1}, // 1  middle
    {0, 0, 0, 0, 0}, // 2  top
    {2, 2, 2, 2, 2}, // 3  bottom
    {0, 1, 2, 1, 0}, // 4  V
    {2, 1, 0, 1, 2}, // 5  inverted V
    {0, 0, 1, 0, 0}, // 6
    {2, 2, 1, 2, 2}, // 7
    {1, 2, 2, 2, 1}, // 8
    {1, 0, 0, 0, 1}, // 9
    {1, 0, 1, 0, 1}, // 10 zigzag up
    {1, 2, 1, 2, 1}, // 11 zigzag down
    {0, 1, 0, 1, 0}, // 12
    {2, 1, 2, 1, 2}, // 13
    {1, 1, 0, 1, 1}, // 14
    {1, 1, 2, 1, 1}, // 15
    {0, 1, 1, 1, 0}, // 16
    {2, 1, 1, 1, 2}, // 17
    {0, 2, 0, 2, 0}, // 18
    {2, 0, 2, 0, 2}, // 19
    {0, 2, 2, 2, 0}, // 20
    {2, 0, 0, 0, 2}, // 21
    {0, 0, 2, 0, 0}, // 22
    {2, 2, 0, 2, 2}, // 23
    {1, 0, 2, 0, 1}, // 24
    {1, 2, 0, 2, 1}, // 25
    {0, 2, 1, 2, 0}, // 26
    {2, 0, 1, 0, 2}, // 27
    {0, 1, 2, 2, 2}, // 28
    {2, 1, 0, 0, 0}, // 29
    {1, 0, 1, 2, 1}, // 30
}};

// Window positions number the cells row by row from the top left.
constexpr int windowPosition(int row, int reel) {
    return row * kReelCount + reel;
}
constexpr int rowOfPosition(int position) {
    return position / kReelCount;
}
constexpr int reelOfPosition(int position) {
    return position % kReelCount;
}

// True for 1 to 30.
constexpr bool isLine(int line) {
    return line >= 1 && line <= kLineCount;
}

// The five window positions of a line (1-based), reel 1 first. Only for isLine(line).
constexpr std::array<int, kReelCount> linePositions(int line) {
    std::array<int, kReelCount> positions{};
    for (int reel = 0; reel < kReelCount; ++reel) {
        positions[reel] = windowPosition(kLines[line - 1][reel], reel);
    }
    return positions;
}

struct LineColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend constexpr bool operator==(const LineColor&, const LineColor&) = default;
};

// Index 0 (white) marks scatter and bonus highlights, 1 to 30 the pay lines.
inline constexpr std::array<LineColor, kLineCount + 1> kLineColors = {{
    {255, 255, 255}, {255, 0, 0},   {255, 222, 0},   {0, 30, 255},  {255, 0, 246},   {18, 196, 0},
    {255, 126, 0},   {144, 0, 255}, {0, 255, 234},   {110, 180, 0}, {0, 126, 255},   {81, 193, 245},
    {0, 189, 116},   {191, 193, 0}, {0, 191, 198},   {149, 0, 204}, {112, 222, 106}, {183, 0, 0},
    {255, 73, 137},  {255, 83, 30}, {154, 255, 164}, {216, 255, 0}, {224, 53, 255},  {45, 53, 205},
    {232, 163, 255}, {255, 180, 0}, {255, 89, 89},   {0, 143, 164}, {234, 0, 182},   {129, 129, 193},
    {0, 218, 190},
}};

// Colour of a line; any index outside 0-30 is black.
constexpr LineColor lineColor(int line) {
    if (line < 0 || line > kLineCount) {
        return {0, 0, 0};
    }
    return kLineColors[line];
}

} // namespace PayLines
