#pragma once

#include "core/SettingsKeys.h"

#include <functional>
#include <string>
#include <vector>

// The purchase logs the host has not yet had confirmed by the game service, kept in the settings
// store under "pCache" so they survive a crash: each log with every "&" written as ";amp;" (and every
// "," as ";comma;", so a log holding the separator still reads back as itself), followed by ",".
// Every change is on disk before the call returns, from whichever thread the host calls on.
class PaylogCache {
public:
    static constexpr const char* kKey = SettingsKeys::kPaylogCache;

    // Appends the log. An empty log is refused and logged: it could not be stored as an entry.
    static bool save(const std::string& log);
    // Removes every entry equal to the log; other entries stay exactly as they were, even those that
    // end with the same text.
    static void remove(const std::string& log);
    // The stored logs in order, "&" and "," restored.
    static std::vector<std::string> entries();
    // Hands each stored log to send, in order, then empties the cache whatever the outcome.
    static void replay(const std::function<void(const std::string& log)>& send);
};
