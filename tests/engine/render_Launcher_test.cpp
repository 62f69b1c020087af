/*
 * Checks the launcher's two pure conversions: command-line arguments into launch options, and
 * mouse positions into touch positions. Command lines go through parseLaunchOptions, which either
 * fills a LaunchOptions or returns false with an error text, and launchSeed then turns the options
 * into a seed. No window is opened; the touch test passes the window and pixel sizes in as plain
 * numbers.
 */
#include "LaunchOptions.h"
#include "Launcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LauncherOptions, CommandLinesAreReadOrRefused) {
    // Refused rows give only their arguments and false, as the loop moves on before it compares
    // the other fields. The first row shows the defaults, with -1 frames when no count is given.
    struct Case {
        std::vector<const char*> args;
        bool ok = false;
        bool headless = false;
        int width = 0, height = 0;
        long frames = 0;
        const char* screenshot = "";
    } cases[] = {
        {{}, true, false, 1136, 640, -1, ""},
        {{"--headless", "--frames", "3", "--screenshot", "out.png"}, true, true, 1136, 640, 3, "out.png"},
        {{"--window", "960x640"}, true, false, 960, 640, -1, ""},
        {{"--window", "960"}, false},
        {{"--window", "0x640"}, false},
        {{"--window", "960x640x2"}, false},
        {{"--frames", "0"}, false},
        {{"--frames", "3x"}, false},
        {{"--frames"}, false},
        {{"--screenshot"}, false},
        {{"--fullscreen"}, false},
    };
    for (const auto& c : cases) {
        // The program name takes slot 0, as in a real argv, so the options start at index 1.
        std::vector<const char*> argv = {"slotgame"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        LaunchOptions o;
        std::string error;
        bool ok = parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), o, error);
        std::string line;
        for (auto* a : c.args)
            line += std::string(a) + " ";
        ASSERT_EQ(ok, c.ok) << line;
        if (!ok) {
            // A refusal has to come with a message for the user.
            EXPECT_FALSE(error.empty()) << line;
            continue;
        }
        EXPECT_EQ(o.headless, c.headless) << line;
        EXPECT_EQ(o.width, c.width) << line;
        EXPECT_EQ(o.height, c.height) << line;
        EXPECT_EQ(o.frames, c.frames) << line;
        EXPECT_EQ(o.screenshot, c.screenshot) << line;
    }
    LaunchOptions o;
    std::string error;
    // The largest 32-bit value is still accepted. One more is refused, and so is -1, which must
    // not wrap round to this same number.
    const char* seeded[] = {"slotgame", "--seed", "4294967295"};
    ASSERT_TRUE(parseLaunchOptions(3, seeded, o, error)) << error;
    EXPECT_EQ(launchSeed(o), 4294967295u);
    for (const char* bad : {"-1", "4294967296", "x", ""}) {
        const char* badSeed[] = {"slotgame", "--seed", bad};
        EXPECT_FALSE(parseLaunchOptions(3, badSeed, o, error)) << bad;
    }
    // Without a seed, each start draws its own: two starts dealing the same first value would be a
    // one-in-four-billion coincidence.
    LaunchOptions unseeded;
    EXPECT_NE(launchSeed(unseeded), launchSeed(unseeded));
    const char* withConfig[] = {"slotgame", "--config", "other.json"};
    ASSERT_TRUE(parseLaunchOptions(3, withConfig, o, error));
    EXPECT_EQ(o.config, "other.json");
    // No --fail-shot was given, so this is the default name.
    EXPECT_EQ(o.failShot, "script-failure.png");

    const char* scripted[] = {"slotgame", "--headless", "--script", "play.txt", "--fail-shot", "out/fail.png",
                              "--host-property", "socialToken=abc=1", "--host-property", "pushToken="};
    // The count must match the array: the program name and nine arguments make 10.
    ASSERT_TRUE(parseLaunchOptions(10, scripted, o, error)) << error;
    EXPECT_EQ(o.script, "play.txt");
    EXPECT_EQ(o.failShot, "out/fail.png");
    using Property = std::pair<std::string, std::string>;
    // The option can be repeated and keeps its order. A property splits at its first equals sign,
    // so the value may hold another one or be empty.
    EXPECT_EQ(o.hostProperties, (std::vector<Property>{{"socialToken", "abc=1"}, {"pushToken", ""}}));
    // An empty name, a missing equals sign, and a space or slash in the name are refused.
    for (const char* bad : {"=x", "token", "a b=c", "x/y=1"}) {
        const char* argv[] = {"slotgame", "--host-property", bad};
        EXPECT_FALSE(parseLaunchOptions(3, argv, o, error)) << bad;
    }
}

// Window coordinates count down from the top in points, touches count up from the bottom in
// pixels. In the dense window, (100, 40) doubles to (200, 80), and 1280 - 80 gives y 1200.
TEST(LauncherTouches, MousePositionsBecomePixelsFromTheBottomLeft) {
    struct Case {
        const char* name;
        int x, y, windowW, windowH, pixelW, pixelH;
        engine::Vec2 expected;
    } cases[] = {
        {"top-left corner", 0, 0, 1136, 640, 1136, 640, {0, 640}},
        {"one pixel a point", 100, 40, 1136, 640, 1136, 640, {100, 600}},
        {"high-density window, two pixels a point", 100, 40, 1136, 640, 2272, 1280, {200, 1200}},
        {"bottom-right corner of a dense window", 1136, 640, 1136, 640, 2272, 1280, {2272, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Launcher::touchLocation(c.x, c.y, c.windowW, c.windowH, c.pixelW, c.pixelH), c.expected)
            << c.name;
}

} // namespace
