/*
 * Checks that getScreenRate and getScreenGap fit a 960 by 640 design into the window, over a table
 * of frame sizes and content scales set on the shared Director.
 */
#include "core/Helpers.h"

#include "tests/support/EngineFixture.h"

namespace {

class ScreenFit : public testsupport::EngineTest {};

TEST_F(ScreenFit, RateAndGapFitTheDesignSpaceIntoTheWindow) {
    // For 1024x768 the ratios are 1024/960 = 1.067 and 768/640 = 1.2. The smaller is the rate, so
    // the design's height becomes 682.67 and a gap of 85.33 remains.
    struct Case {
        float frameWidth, frameHeight, contentScale;
        float rate, gapWidth, gapHeight;
    };
    // Window sizes in points are frame / content scale, so the 2x frames below are the same windows.
    const Case cases[] = {
        {960, 640, 1, 1.0f, 0, 0},
        {1136, 640, 1, 1.0f, 176, 0},
        {2272, 1280, 2, 1.0f, 176, 0},
        {1024, 768, 1, 1024.0f / 960, 0, 768 - 640 * (1024.0f / 960)},
        {2048, 1536, 2, 1024.0f / 960, 0, 768 - 640 * (1024.0f / 960)},
        {480, 320, 1, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        engine::Director::shared().setFrameSize(c.frameWidth, c.frameHeight);
        engine::Director::shared().setContentScaleFactor(c.contentScale);
        SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " @" << c.contentScale);
        EXPECT_NEAR(getScreenRate(), c.rate, 1e-5);
        engine::Size gap = getScreenGap();
        EXPECT_NEAR(gap.width, c.gapWidth, 1e-3);
        EXPECT_NEAR(gap.height, c.gapHeight, 1e-3);
    }
}

} // namespace
