/*
 * Formats printf-style messages and passes them, one at a time under a single mutex, to standard
 * error and an optional sink. The formatting entry point builds the text, then hands it to
 * logMessage, which takes the lock and writes.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {

namespace {
std::mutex g_logMutex;
LogSink g_sink;
bool g_toStderr = true;
} // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "D";
    case LogLevel::Info:
        return "I";
    case LogLevel::Warn:
        return "W";
    case LogLevel::Error:
        return "E";
    }
    return "?";
}

void logMessage(const char* tag, LogLevel level, const std::string& message) {
    std::lock_guard lock(g_logMutex);
    if (g_toStderr)
        std::fprintf(stderr, "%s/%s: %s\n", logLevelName(level), tag, message.c_str());
    // The mutex is not recursive and is still held here, so a sink must not log or change the log
    // settings.
    if (g_sink)
        g_sink(tag, level, message);
}

void log(const char* tag, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    logMessage(tag, level, text);
}

void setLogSink(LogSink sink) {
    std::lock_guard lock(g_logMutex);
    g_sink = std::move(sink);
}

void setLogToStderr(bool on) {
    std::lock_guard lock(g_logMutex);
    g_toStderr = on;
}

} // namespace engine
