/*
 * Turns the command line into launch options and supplies the seed for the random source. The
 * parser walks the arguments once, fills a local copy and hands it over only when the whole line
 * is accepted, so a refused line leaves the caller's options as they were and puts the reason in
 * the error text. Numbers go through one strict helper that checks form and range together.
 */
#include "LaunchOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The whole string must be a decimal number from lo to hi: "12x" stops at the x and is refused, as
// is an empty string. out changes only on success.
bool toLong(const char* s, long lo, long hi, long& out) {
    if (!s || !*s)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno == ERANGE || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

const char* launchUsage() {
    return "usage: slotgame [--headless] [--window WxH] [--frames N] [--screenshot FILE] [--config FILE]\n"
           "                [--script FILE [--fail-shot FILE]] [--host-property NAME=VALUE ...] [--seed N]";
}

bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& out, std::string& error) {
    LaunchOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Steps i onto the value so that the loop does not read it as an option; the next argument
        // is taken whatever it looks like.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--window") {
            const char* v = value("--window");
            if (!v)
                return false;
            std::string s = v;
            // "1136x640" splits at index 4 into 1136 and 640; "800x600x2" is refused because
            // "600x2" is not a number.
            auto x = s.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !toLong(s.substr(0, x).c_str(), 1, 8192, w) ||
                !toLong(s.substr(x + 1).c_str(), 1, 8192, h)) {
                error = "--window wants WIDTHxHEIGHT (1..8192 each), not \"" + s + "\"";
                return false;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            if (!v)
                return false;
            if (!toLong(v, 1, 1000000000L, o.frames)) {
                error = std::string("--frames wants a count of at least 1, not \"") + v + "\"";
                return false;
            }
        } else if (arg == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v)
                return false;
            o.screenshot = v;
        } else if (arg == "--config") {
            const char* v = value("--config");
            if (!v)
                return false;
            o.config = v;
        } else if (arg == "--script") {
            const char* v = value("--script");
            if (!v)
                return false;
            o.script = v;
        } else if (arg == "--fail-shot") {
            const char* v = value("--fail-shot");
            if (!v)
                return false;
            o.failShot = v;
        } else if (arg == "--host-property") {
            const char* v = value("--host-property");
            if (!v)
                return false;
            std::string s = v;
            auto eq = s.find('=');
            // No character outside the set may come before the first '='. "a.b=c=d" gives the name
            // a.b and the value c=d; "a-b=1" is refused, as its '-' at 1 comes before the '=' at
            // 3.
            if (eq == std::string::npos || eq == 0 ||
                s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") <
                    eq) {
                error = "--host-property wants NAME=VALUE (NAME of letters, digits, '.' and '_'), not \"" +
                        s + "\"";
                return false;
            }
            o.hostProperties.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (arg == "--seed") {
            const char* v = value("--seed");
            if (!v)
                return false;
            long seed = 0;
            if (!toLong(v, 0, 4294967295L, seed)) {
                error = std::string("--seed wants a number from 0 to 4294967295, not \"") + v + "\"";
                return false;
            }
            o.seed = static_cast<uint32_t>(seed);
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    out = o;
    return true;
}

uint32_t launchSeed(const LaunchOptions& options) {
    // Tests whether a seed was given, not its value, so --seed 0 is honoured.
    if (options.seed)
        return *options.seed;
    return std::random_device{}();
}
