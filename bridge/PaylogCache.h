#pragma once

#include <functional>
#include <string>
#include <vector>

// The purchase logs the host has not yet had confirmed by the game service, kept in the settings
// store under "pCache" so they survive a crash: each log with every "&" written as ";amp;", followed
// by ",". Every change is flushed at once.
class PaylogCache {
public:
    static constexpr const char* kKey = "pCache";

    // Appends the log. A log that is empty or holds "," (the separator) is refused and logged: it
    // could not be read back as the one log it was.
    static bool save(const std::string& log);
    // Removes every entry equal to the log; other entries stay exactly as they were, even those that
    // end with the same text.
    static void remove(const std::string& log);
    // The stored logs in order, "&" restored.
    static std::vector<std::string> entries();
    // Hands each stored log to send, in order, then empties the cache whatever the outcome.
    static void replay(const std::function<void(const std::string& log)>& send);
};
