#pragma once

#include <array>
#include <cstdint>

// The bonus wheel's prize draw, made on the device: a prize from a fixed distribution, one of the
// prize's segments on the disc, and a stop angle inside that segment so the wheel visibly lands on it.
namespace RulletPrize {

// Rolls (random number mod 100) up to `lastRoll` win `reward` (after the rows above). Every prize but
// the top one has two segments on the disc; a second random number's lowest bit picks one.
struct PrizeRow {
    int lastRoll;
    int reward;
    int firstSegment;
    int secondSegment;
};
inline constexpr std::array<PrizeRow, 7> kPrizeTable = {{
    {0, 3000, 0, 0},
    {50, 200, 1, 7},
    {79, 300, 2, 8},
    {89, 400, 3, 9},
    {94, 500, 4, 10},
    {97, 700, 5, 11},
    {99, 1500, 6, 12},
}};

// The angle of the disc (degrees clockwise from the arrow) that ends under the arrow when segment k
// wins lies in [from, to + 1). The gaps between ranges keep the stop off the dividing lines.
struct AngleRange {
    int from;
    int to;
};
inline constexpr std::array<AngleRange, 13> kStopAngles = {{
    {-10, 10},
    {14, 39},
    {42, 67},
    {70, 95},
    {98, 123},
    {126, 151},
    {154, 179},
    {182, 207},
    {209, 235},
    {237, 263},
    {265, 290},
    {292, 318},
    {321, 346},
}};

struct Prize {
    int reward = 0;
    int segment = 0;
};

// `roll` decides the prize (mod 100), `side` the segment (lowest bit: 0 the first, 1 the second).
Prize drawPrize(uint32_t roll, uint32_t side);

// A stop angle inside the segment's range, in steps of 0.001 degree: from + (random mod
// trunc((to - from + 1) x 1000)) x 0.001. A segment outside the table stops within [0, 1).
float getAngle(int segment, uint32_t random);

} // namespace RulletPrize
