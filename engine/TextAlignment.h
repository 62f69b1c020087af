#pragma once

#include <string>
#include <vector>

namespace engine {

enum class TextAlignment { Left, Center, Right };
enum class VerticalTextAlignment { Top, Center, Bottom };

// The text split at "\n"; with a width above 0, a line wider than it is also broken at spaces (a word
// wider than the width keeps a line of its own). `measure` gives a piece's width.
template <class Measure>
std::vector<std::string> layoutLines(const std::string& text, float width, Measure measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (width > 0 && measure(line) > width) {
            std::string current;
            size_t pos = 0;
            while (pos <= line.size()) {
                size_t sp = line.find(' ', pos);
                std::string word = line.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
                std::string candidate = current.empty() ? word : current + " " + word;
                if (!current.empty() && measure(candidate) > width) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = candidate;
                }
                if (sp == std::string::npos)
                    break;
                pos = sp + 1;
            }
            lines.push_back(current);
        } else {
            lines.push_back(line);
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

inline float alignOffset(TextAlignment a, float room) {
    return a == TextAlignment::Left ? 0 : a == TextAlignment::Center ? room / 2 : room;
}

} // namespace engine
