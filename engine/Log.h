#pragma once

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug, Info, Warn, Error };

// Writes "<level>/<tag>: <message>" to standard error (the platform log's place) and to the sink, if
// one is installed. Safe from any thread.
void log(const char* tag, LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void logMessage(const char* tag, LogLevel level, const std::string& message);

// Tests watch the log through a sink; nullptr removes it. The sink runs under the log's lock.
using LogSink = std::function<void(const std::string& tag, LogLevel level, const std::string& message)>;
void setLogSink(LogSink sink);
// Standard error output can be silenced (the sink still sees everything).
void setLogToStderr(bool on);

const char* logLevelName(LogLevel level);

} // namespace engine
