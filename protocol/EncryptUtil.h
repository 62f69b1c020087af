#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The request payload codec: Base64 text, upper-case hex, AES-128-CBC with zero padding.
//
// Encrypt/Decrypt without a key use the cipher key and vector in force (GameConfig::cipherKeys());
// the overloads with an explicit key and vector serve the tools and the reference service. A key or
// vector that is not exactly 16 bytes gives the empty text. Every call keys its own cipher, so all of this is
// re-entrant.
class EncryptUtil {
public:
    // The bytes up to the first zero byte, in the standard alphabet with "=" padding, no line breaks.
    static std::string base64_encode(const char* text);
    static std::string base64_encode(const void* bytes, size_t n);
    // Decodes until the first character outside the alphabet ("=" padding included), ignoring an
    // incomplete final group of one character.
    static std::string base64_decode(std::string_view text);

    // Zero-pads text to the smallest multiple of 16 bytes that holds it and at least one zero byte,
    // enciphers it and returns the ciphertext as upper-case hex (32 characters for the empty text).
    static std::string Encrypt(std::string_view text);
    static std::string Encrypt(std::string_view text, std::string_view key, std::string_view iv);
    // Deciphers the whole 16-byte blocks of the hex text and returns the plaintext up to its first
    // zero byte. Lower-case or other stray characters give a garbled plaintext, not an error.
    static std::string Decrypt(std::string_view hex);
    static std::string Decrypt(std::string_view hex, std::string_view key, std::string_view iv);

    // n bytes to 2n upper-case hex characters, high nibble first, then a terminating zero (out holds
    // 2n + 1 characters).
    static void CharStr2HexStr(const unsigned char* bytes, char* out, size_t n);
    // 2n characters to n bytes. Only "0"-"9" and "A"-"F" are digits: any other character ends its pair
    // early, and the byte keeps what the characters before it gave ("0a" is 0, "1z" is 1, "z1" is 0).
    static void HexStr2CharStr(const char* hex, unsigned char* out, size_t n);

    // printf into a std::string of any length.
    static std::string string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
