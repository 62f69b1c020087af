#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How request bodies are taken apart: enciphered payloads, "::" fields, form texts, and the checks
// every field passes before a handler sees it.
namespace slotserver {

// Fields joined by "::", split keeping every empty field, the last one included: "a::::b::" gives
// "a", "", "b", "". The empty text is one empty field.
std::vector<std::string> splitFields(std::string_view payload);

// Standard Base64 with "=" padding: only the alphabet, a length that is a multiple of 4 and padding
// only at the end. False for anything else.
bool decodeBase64Strict(std::string_view text, std::string* out);

// Undoes the game's chain: upper-case hex, AES-128-CBC with zero padding, Base64. False, with the
// reason in *why, for a text that is not whole blocks of upper-case hex or does not decipher to
// Base64 (which is what a wrong key gives).
bool decodePayload(std::string_view hex, std::string_view key, std::string_view iv, std::string* payload,
                   std::string* why);

// "a=1&b=x%20y" as pairs, with "+" and %XX undone. False for a broken escape.
bool parseForm(std::string_view body, std::vector<std::pair<std::string, std::string>>* out);

// A decimal integer within [min, max]: optional "-", digits only, nothing around them.
bool parseNumber(std::string_view text, int64_t min, int64_t max, int64_t* out);

// Text fields carry identifiers, versions, tokens and codes: valid UTF-8 without control characters,
// quotes, semicolons or backslashes, none of which the game ever sends.
bool isCleanText(std::string_view text);

} // namespace slotserver
