#pragma once

#include <string>

// What the command line asks of the launcher.
struct LaunchOptions {
    bool headless = false; // --headless: no window, a software surface
    int width = 1136;      // --window WxH, in points
    int height = 640;
    long frames = -1;       // --frames N: stop after N frames (-1: until the window closes)
    std::string screenshot; // --screenshot FILE: PNG of the last frame
    std::string config;     // --config FILE: the configuration to load instead of the default
};

// False with a message for an unknown option, a missing value or a value out of range.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& out, std::string& error);
const char* launchUsage();
