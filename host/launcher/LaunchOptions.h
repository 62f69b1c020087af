#pragma once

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
};

// False with a message for an unknown option, a missing value or a value out of range.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& out, std::string& error);
const char* launchUsage();
