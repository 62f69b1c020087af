/*
 * Cuts the last piece from an address and lets it through only if it is a plain file name both as
 * written and percent-decoded; the decoded form is only tested, and the returned name keeps its
 * escapes.
 */
#include "KvLib/KvFileName.h"

#include "core/Helpers.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape is copied as it stands. "%2F" gives 2 * 16 + 15 = 47,
        // the code of "/".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::string lastUrlComponent(const std::string& url) {
    std::vector<std::string> pieces = split(url, '/');
    return pieces.empty() ? std::string() : pieces.back();
}

bool isSafeFileName(const std::string& name) {
    // "a%2Fb" passes the first test but decodes to "a/b" and fails the second.
    return isPlainName(name) && isPlainName(percentDecoded(name));
}

std::string cacheFileNameForUrl(const std::string& url) {
    std::string name = lastUrlComponent(url);
    return isSafeFileName(name) ? name : std::string();
}
