#pragma once

#include "core/Helpers.h"

#include <string>
#include <vector>

// The cross-promotion code's names for the shared string and folder helpers; same behaviour.

inline std::vector<std::string> _split(const std::string& text, char separator) {
    return split(text, separator);
}

inline void _replaceString(std::string& text, const std::string& pattern, const std::string& replacement) {
    replaceString(text, pattern, replacement);
}

inline bool __mkdir(const std::string& path) {
    return _mkdir(path);
}
