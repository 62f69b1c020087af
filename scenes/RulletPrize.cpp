/*
 * Turns random numbers into a prize with its segment, then into a stop angle, keeping no state.
 */
#include "scenes/RulletPrize.h"

#include <cstddef>

namespace RulletPrize {

Prize drawPrize(uint32_t roll, uint32_t side) {
    // A roll of 150 gives 50, the 200 prize; an odd side then picks segment 7.
    const int r = static_cast<int>(roll % 100);
    for (const PrizeRow& row : kPrizeTable)
        if (r <= row.lastRoll)
            return {row.reward, (side & 1) ? row.secondSegment : row.firstSegment};
    return {}; // unreachable: the last row ends at 99
}

float getAngle(int segment, uint32_t random) {
    AngleRange range{0, 0};
    if (segment >= 0 && segment < static_cast<int>(kStopAngles.size()))
        range = kStopAngles[static_cast<std::size_t>(segment)];
    // Segment 1 has 26000 steps, from 14 to 39.999.
    const uint32_t steps = static_cast<uint32_t>((range.to - range.from + 1) * 1000);
    return static_cast<float>(range.from + (random % steps) * 0.001);
}

} // namespace RulletPrize
