/*
 * Takes request bodies apart: splits form pairs, deciphers a payload, cuts text into fields and
 * checks single values. decodePayload tests the shape, runs the cipher, then relies on
 * decodeBase64Strict, whose strictness is what exposes a wrong key. The functions share no state
 * and report bad input by returning false, apart from splitFields, which accepts any text. Results
 * are written on success only, except in parseForm, which fills its list as it goes.
 */
#include "server/router/Payload.h"

#include "protocol/EncryptUtil.h"

#include <array>

namespace slotserver {

namespace {

constexpr size_t kBlockHexChars = 32; // one 16-byte cipher block

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Takes both cases for the escapes in parseForm; decodePayload makes its own upper-case test.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::vector<std::string> splitFields(std::string_view payload) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = payload.find("::", start);
        if (at == std::string_view::npos) {
            fields.emplace_back(payload.substr(start));
            return fields;
        }
        fields.emplace_back(payload.substr(start, at - start));
        // The search resumes behind the separator, so "a:::b" gives "a" and ":b". When start
        // reaches the end of the text, the next round adds the last empty field.
        start = at + 2;
    }
}

bool decodeBase64Strict(std::string_view text, std::string* out) {
    if (text.size() % 4 != 0)
        return false;
    size_t padding = 0;
    // Stops at two, so a third "=" stays among the digits and fails the alphabet test.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    for (char c : digits) {
        if (base64Value(static_cast<unsigned char>(c)) < 0)
            return false;
    }
    // "a===" and a padded group whose dropped bits are not zero are not what an encoder writes.
    if (padding > 0) {
        // Two digits carry 12 bits for one byte and three carry 18 for two, which leaves 4 or 2
        // spare bits. "QQ==" passes, as Q is 16 and its low four bits are 0; "QR==" fails, as R is
        // 17. A padded text has at least two digits here, so back() is valid.
        const int last = base64Value(static_cast<unsigned char>(digits.back()));
        if ((padding == 1 && (last & 0x3)) || (padding == 2 && (last & 0xF)))
            return false;
    }
    *out = EncryptUtil::base64_decode(digits);
    return true;
}

bool decodePayload(std::string_view hex, std::string_view key, std::string_view iv, std::string* payload,
                   std::string* why) {
    if (hex.empty() || hex.size() % kBlockHexChars != 0) {
        *why = "the payload is not whole cipher blocks";
        return false;
    }
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            *why = "the payload is not upper-case hex";
            return false;
        }
    }
    const std::string base64 = EncryptUtil::Decrypt(hex, key, iv);
    if (!decodeBase64Strict(base64, payload)) {
        *why = "the payload does not decipher";
        return false;
    }
    return true;
}

// After false, *out may still hold the pairs read before the broken one, so the list counts only
// when this returns true.
bool parseForm(std::string_view body, std::vector<std::pair<std::string, std::string>>* out) {
    out->clear();
    if (body.empty())
        return true;
    auto decode = [](std::string_view in, std::string* text) {
        text->clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (c == '+') {
                text->push_back(' ');
            } else if (c == '%') {
                // Both hex digits must follow: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65,
                // the letter A.
                if (i + 2 >= in.size())
                    return false;
                const int hi = hexValue(in[i + 1]);
                const int lo = hexValue(in[i + 2]);
                if (hi < 0 || lo < 0)
                    return false;
                text->push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                text->push_back(c);
            }
        }
        return true;
    };
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        // Pairs are split first and decoded after, so an escaped "%26" or "%3D" ends up in the
        // text instead of acting as a separator.
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            // Only the first "=" divides: "a=b=c" has the value "b=c", and a name without "=" gets
            // an empty value.
            const size_t eq = pair.find('=');
            std::string name;
            std::string value;
            if (!decode(pair.substr(0, eq), &name))
                return false;
            if (eq != std::string_view::npos && !decode(pair.substr(eq + 1), &value))
                return false;
            out->emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return true;
}

bool parseNumber(std::string_view text, int64_t min, int64_t max, int64_t* out) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    // Eighteen digits stay below 10^18, which int64_t holds, so the loop cannot overflow. Leading
    // zeros count towards the limit, and a lone "-" is refused here.
    if (i == text.size() || text.size() - i > 18)
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool isCleanText(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F || c == '\'' || c == '"' || c == ';' || c == '\\')
                return false;
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, then continuation bytes, shortest form only.
        size_t length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused before bytes past the end are
        // read.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = code << 6 | (d & 0x3F);
        }
        static constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length. The bytes C0 A7 give code 0x27, a single quote, which is
        // below the 0x80 that two bytes must reach, so the ASCII rules above also cover characters
        // spelled too long. Surrogate codes and those past 0x10FFFF are not valid characters.
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace slotserver
