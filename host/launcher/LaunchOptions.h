#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the command line asks of the launcher.
struct LaunchOptions {
    bool headless = false; // --headless: no window, a software surface
    int width = 1136;      // --window WxH, in points
    int height = 640;
    long frames = -1;       // --frames N: stop after N frames (-1: until the window closes)
    std::string screenshot; // --screenshot FILE: PNG of the last frame
    std::string config;     // --config FILE: the configuration to load instead of the default
    std::string script;     // --script FILE: scripted play (ScriptRunner.h)
    std::string failShot = "script-failure.png"; // --fail-shot FILE: PNG left by a failing script step
    // --host-property NAME=VALUE: the Java system property slotgame.NAME for the desktop host
    std::vector<std::pair<std::string, std::string>> hostProperties;
    // --seed N: the game's random source starts from N, so a scripted run draws the same boards, decks
    // and wheel stops every time; without it every start draws anew.
    std::optional<uint32_t> seed;
};

// The seed the game's random source starts from: the one asked for, otherwise a fresh one.
uint32_t launchSeed(const LaunchOptions& options);

// False with a message for an unknown option, a missing value or a value out of range.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& out, std::string& error);
const char* launchUsage();
