#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// Failures and delays asked for by the test controls, matched against the end of a request's path.
struct FaultRow {
    std::string path;
    int failCount = 0;    // requests still to fail
    int failStatus = 500; // their HTTP status
    int delayMs = 0;      // added before every matching request is answered
};

// Settings the test controls write and the service reads on every request.
class ControlTable {
public:
    virtual ~ControlTable() = default;
    virtual std::optional<std::string> setting(std::string_view name) = 0;
    virtual std::map<std::string, std::string> settings() = 0;
    virtual bool setSetting(std::string_view name, std::string_view value) = 0;
    virtual bool clearSetting(std::string_view name) = 0;

    virtual std::vector<FaultRow> faults() = 0;
    virtual bool setFailure(std::string_view path, int count, int status) = 0;
    virtual bool setDelay(std::string_view path, int ms) = 0;
    // Uses up one of the failures asked for this path; false when none is left.
    virtual bool takeFailure(std::string_view path) = 0;
};

} // namespace slotserver
