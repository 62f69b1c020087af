#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Where generated art has to agree with the screens' layout. Header-only so the resource test checks
// the pictures against the same numbers.
namespace assetgen::layout {

// Pay-line images are 960 x 640, shown centred on the 960 x 640 design space, so a pixel of the image
// is a design point (image y runs down from the top). The reel panel (five 165-point columns of
// 150 x 150 symbols, its centre at design (480, 345) behind a 960 x 450 clip window) puts the visible
// cell centres at design x = 150 + 165 * reel and design y = 495, 345, 195 for rows 0, 1, 2.
inline constexpr int kLineImageWidth = 960;
inline constexpr int kLineImageHeight = 640;
inline constexpr int kCellPitchX = 165;
inline constexpr int kCellPitchY = 150;
constexpr int cellCentreX(int reel) {
    return 150 + kCellPitchX * reel;
}
constexpr int cellCentreY(int row) {
    return 145 + kCellPitchY * row;
} // image coordinates
inline constexpr int kLineThickness = 8; // the coloured stroke
inline constexpr int kLineOutline = 3;   // dark edge on both sides

// The bonus wheel's disc: segment k covers the stop angles [from, to] (degrees clockwise from the
// arrow at the top) and shows its prize there; the disc turns so the drawn angle lands under the arrow.
struct WheelSegment {
    float from;
    float to;
    int prize;
};
inline constexpr std::array<WheelSegment, 13> kWheelSegments = {{
    {-10, 10, 3000},
    {14, 39, 200},
    {42, 67, 300},
    {70, 95, 400},
    {98, 123, 500},
    {126, 151, 700},
    {154, 179, 1500},
    {182, 207, 200},
    {209, 235, 300},
    {237, 263, 400},
    {265, 290, 500},
    {292, 318, 700},
    {321, 346, 1500},
}};

// Where the disc's line between segment k - 1 and segment k is drawn (degrees, clockwise from the
// arrow): halfway between the end of k - 1's stops (they reach up to, not including, its `to` + 1) and
// the first stop of k, so no stop the game draws lands on a line.
// Segment 0's line comes first (below 0); k = 13 is the same line as 0.
constexpr float wheelEdgeBefore(std::size_t k) {
    const std::size_t n = kWheelSegments.size(), at = k % n;
    const WheelSegment& previous = kWheelSegments[(at + n - 1) % n];
    const float previousEnd = previous.to + 1 - (at == 0 ? 360 : 0);
    return (previousEnd + kWheelSegments[at].from) / 2;
}

// The lobby's blind over everything while the player picks a machine for free spins: clear where the
// gallery shows through its clipping window (750 points wide in the middle, from design y 115 to 565),
// in the blind's own 960 x 640 picture (y down).
struct Window {
    int left, top, right, bottom;
};
inline constexpr Window kGiftBlindWindow = {105, 75, 855, 525};

// One colour per prize, so a segment's prize can be read from the picture.
struct PrizeColour {
    int prize;
    uint8_t r, g, b;
};
inline constexpr std::array<PrizeColour, 7> kPrizeColours = {{
    {200, 52, 152, 219},
    {300, 46, 204, 113},
    {400, 155, 89, 182},
    {500, 230, 126, 34},
    {700, 231, 76, 60},
    {1500, 26, 188, 156},
    {3000, 241, 196, 15},
}};

} // namespace assetgen::layout
