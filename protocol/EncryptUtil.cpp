/*
 * Turns bytes into Base64 or upper-case hex and back, and runs text through AES in CBC mode with
 * the ciphertext carried as hex. The one-argument Encrypt and Decrypt fetch the key pair from
 * GameConfig and pass it to the three-argument forms, which key a new CRijndael per call and work
 * piece by piece through a stack buffer. Hex conversion tries the widest vector path first, hands
 * the remainder to narrower ones and ends with a table lookup, and each path must give the same
 * result for the same input. Failures come back as an empty string.
 */
#include "protocol/EncryptUtil.h"

#include "protocol/CRijndael.h"
#include "protocol/GameConfig.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Hex conversion has a wider path for processors with AVX2, chosen when the program starts.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SLOT_HEX_AVX2 1
#include <immintrin.h>
#endif

namespace {

// A character's position is its 6-bit value. The encoder indexes this string directly and
// makeTables inverts it for the decoder, so the order matters to both.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot clash with a real entry: Base64 values stop at 63 and hex values at 15.
constexpr uint8_t kNotDigit = 0xFF;

// Lookup tables indexed by an unsigned byte, so each possible input character has an entry and no
// range check is needed.
struct Tables {
    std::array<uint8_t, 256> base64Value{};
    std::array<uint8_t, 256> hexValue{}; // upper-case digits only
    std::array<char, 512> hexPair{};     // byte -> its two characters
};

// Runs at compile time, so the tables are ready even for code that runs during static
// initialisation. Both reverse tables are filled with kNotDigit first, and only then do the valid
// characters overwrite their entries.
constexpr Tables makeTables() {
    Tables t;
    for (auto& v : t.base64Value)
        v = kNotDigit;
    for (int i = 0; i < 64; ++i)
        t.base64Value[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
    for (auto& v : t.hexValue)
        v = kNotDigit;
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        t.hexValue[static_cast<uint8_t>(digits[i])] = static_cast<uint8_t>(i);
    for (int b = 0; b < 256; ++b) {
        // Byte 0xA7 is 167, so its characters 'A' and '7' land at 334 and 335.
        t.hexPair[2 * b] = digits[b >> 4];
        t.hexPair[2 * b + 1] = digits[b & 15];
    }
    return t;
}
constexpr Tables kTables = makeTables();

// Sets the rule for malformed pairs that the vector decoders fall back on: a bad first character
// gives 0 whatever follows, and a bad second one leaves the first digit's value alone. "7x" gives
// 7, "x7" gives 0 and "7A" gives 0x7A.
inline uint8_t hexPairValue(unsigned char first, unsigned char second) {
    uint8_t hi = kTables.hexValue[first];
    if (hi == kNotDigit)
        return 0;
    uint8_t lo = kTables.hexValue[second];
    return lo == kNotDigit ? hi : static_cast<uint8_t>(hi << 4 | lo);
}

#if defined(SLOT_HEX_AVX2)

// 32 bytes to 64 characters per step.
__attribute__((target("avx2"))) size_t hexEncodeAvx2(const unsigned char* in, char* out, size_t n) {
    const __m256i mask = _mm256_set1_epi8(0x0F);
    // The byte shuffle looks up within each 128-bit lane separately, so both lanes need their own
    // copy of the sixteen digits.
    const __m256i digits =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>("0123456789ABCDEF")));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        // There is no 8-bit shift, so the 16-bit one drags bits in from the neighbouring byte; the
        // mask removes them.
        __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), mask));
        __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, mask));
        // Interleaving works within 128-bit lanes; the two permutes put the halves back in order.
        __m256i a = _mm256_unpacklo_epi8(hi, lo);
        __m256i b = _mm256_unpackhi_epi8(hi, lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                            _mm256_permute2x128_si256(a, b, 0x31));
    }
    // A multiple of 32, possibly 0; the caller converts the remaining bytes.
    return i;
}

// 64 characters to 32 bytes per step; a step that holds any character other than a digit is done one
// pair at a time. Returns how many bytes were done.
__attribute__((target("avx2"))) size_t hexDecodeAvx2(const unsigned char* in, unsigned char* out, size_t n) {
    // A character is a digit when the class bits of its high and low nibble meet: bit 1 for "0"-"9"
    // (0x30-0x39), bit 2 for "A"-"F" (0x41-0x46). Its value is the low nibble, plus 9 for a letter.
    const __m256i classHigh = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                               0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i classLow = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, //
                                              1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    const __m256i letterAdd = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                               0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask = _mm256_set1_epi8(0x0F);
    const __m256i weights = _mm256_set1_epi16(0x0110); // first digit x 16 + second digit x 1
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i bad = zero;
        __m256i pairs[2];
        for (int k = 0; k < 2; ++k) {
            __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i + 32 * k));
            __m256i hi = _mm256_and_si256(_mm256_srli_epi16(c, 4), mask);
            __m256i lo = _mm256_and_si256(c, mask);
            __m256i cls =
                _mm256_and_si256(_mm256_shuffle_epi8(classHigh, hi), _mm256_shuffle_epi8(classLow, lo));
            // A zero class marks a character that is no digit. 'C' (0x43) has classes 2 and 3,
            // which meet in 2, and its value is 3 + 9 = 12. 'G' (0x47) has 2 and 1, and ':' (0x3A)
            // has 1 and 0, so both come out as zero.
            bad = _mm256_or_si256(bad, _mm256_cmpeq_epi8(cls, zero));
            __m256i value = _mm256_add_epi8(lo, _mm256_shuffle_epi8(letterAdd, hi));
            // Multiplies neighbouring values by 16 and 1 and adds them into one 16-bit lane. The
            // largest sum is 15 * 16 + 15 = 255, so the packing below never has to clamp.
            pairs[k] = _mm256_maddubs_epi16(value, weights);
        }
        // One bad character anywhere in the 64 sends the whole step through hexPairValue, which
        // keeps the result equal to that of the scalar path.
        if (!_mm256_testz_si256(bad, bad)) {
            for (size_t j = i; j < i + 32; ++j)
                out[j] = hexPairValue(in[2 * j], in[2 * j + 1]);
            continue;
        }
        __m256i packed = _mm256_packus_epi16(pairs[0], pairs[1]);
        // Packing also works per lane and leaves the 64-bit quarters in the order 0, 2, 1, 3; 0xD8
        // swaps the middle two back.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

// Static initialisation may run before the runtime's own CPU probe, hence the explicit init.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Writes exactly 2 * n characters and no terminator. The loops share i, so each carries on where
// the last one stopped: for n = 50 the AVX2 step does 32 bytes, the SSE2 step 16 and the table the
// last 2.
void hexEncode(const unsigned char* in, char* out, size_t n) {
    size_t i = 0;
#if defined(SLOT_HEX_AVX2)
    if (kHasAvx2)
        i = hexEncodeAvx2(in, out, n);
#endif
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    // The distance from the character after '9' to 'A', which is 7. Nibble 11 becomes 11 + 48 + 7
    // = 66, 'B', while nibbles up to 9 get no gap.
    const __m128i letterGap = _mm_set1_epi8('A' - '0' - 10);
    auto digitsOf = [&](__m128i nibbles) {
        __m128i gap = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letterGap);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), gap);
    };
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i hi = digitsOf(_mm_and_si128(_mm_srli_epi16(v, 4), mask));
        __m128i lo = digitsOf(_mm_and_si128(v, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(hi, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(hi, lo));
    }
#endif
    for (; i < n; ++i)
        std::memcpy(out + 2 * i, &kTables.hexPair[2 * size_t(in[i])], 2);
}

// Reads 2 * n characters and writes n bytes; the caller must have checked that both are there.
// Malformed characters do not stop it, they are resolved pair by pair by hexPairValue.
void hexDecode(const unsigned char* in, unsigned char* out, size_t n) {
    size_t i = 0;
#if defined(SLOT_HEX_AVX2)
    if (kHasAvx2)
        i = hexDecodeAvx2(in, out, n);
#endif
#if defined(__SSE2__)
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    auto valuesOf = [](__m128i c, __m128i& valid) {
        __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        // SSE2 has no unsigned byte comparison, so d <= 9 is tested as min(d, 9) == d. Characters
        // below '0' wrap round to large values and fail: '/' gives 255.
        __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        __m128i l = _mm_sub_epi8(c, _mm_set1_epi8('A'));
        __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
        valid = _mm_or_si128(isDigit, isLetter);
        return _mm_or_si128(_mm_and_si128(d, isDigit),
                            _mm_and_si128(_mm_add_epi8(l, _mm_set1_epi8(10)), isLetter));
    };
    for (; i + 16 <= n; i += 16) {
        __m128i validA, validB;
        __m128i a = valuesOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)), validA);
        __m128i b = valuesOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)), validB);
        if (_mm_movemask_epi8(_mm_and_si128(validA, validB)) != 0xFFFF) {
            for (size_t j = i; j < i + 16; ++j)
                out[j] = hexPairValue(in[2 * j], in[2 * j + 1]);
            continue;
        }
        // Each 16-bit lane holds (first digit, second digit); the byte is first * 16 + second.
        a = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, lowByte), 4), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, lowByte), 4), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = hexPairValue(in[2 * i], in[2 * i + 1]);
}

// Pieces small enough to stay in the first-level cache between the cipher and the hex conversion.
constexpr size_t kPiece = 32 * 1024;

// MakeKey receives bare pointers with fixed lengths and cannot see how long the views are, so
// their sizes are checked before it is called.
bool keyUsable(std::string_view key, std::string_view iv) {
    return key.size() == GameConfig::kCipherBytes && iv.size() == GameConfig::kCipherBytes;
}

} // namespace

// Stops at the first zero byte, so binary data needs the overload that takes a length. Null gives
// an empty string.
std::string EncryptUtil::base64_encode(const char* text) {
    return text == nullptr ? std::string() : base64_encode(text, std::strlen(text));
}

std::string EncryptUtil::base64_encode(const void* bytes, size_t n) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The writes through o rely on this exact size.
    out.resize((n + 2) / 3 * 4);
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = kBase64Alphabet[(v >> 6) & 63];
        *o++ = kBase64Alphabet[v & 63];
    }
    if (size_t rest = n - i; rest > 0) {
        // One leftover byte yields two characters and "==", two yield three and "=". The absent
        // bytes count as zero bits.
        uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *o++ = kBase64Alphabet[v >> 18];
        *o++ = kBase64Alphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

// Decodes up to the first character outside the alphabet, be it '=', a line break or anything
// else, and returns what it has so far. Padding is therefore optional.
std::string EncryptUtil::base64_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        uint8_t v = kTables.base64Value[static_cast<unsigned char>(ch)];
        if (v == kNotDigit)
            break;
        // At most 6 undelivered bits wait here between characters, so 24 bits are ample and the
        // mask just drops delivered ones. For "TQ==", 19 and 16 make 1232 in 12 bits; shifting
        // right by 4 gives 77, 'M', and the 4 spare bits are discarded.
        acc = (acc << 6 | v) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::string EncryptUtil::Encrypt(std::string_view text) {
    const GameConfig::CipherKeys keys = GameConfig::cipherKeys();
    if (!keys.usable)
        return {};
    // The views point into the local keys object, which has to outlive the call.
    return Encrypt(text, {keys.key.data(), keys.key.size()}, {keys.iv.data(), keys.iv.size()});
}

std::string EncryptUtil::Decrypt(std::string_view hex) {
    const GameConfig::CipherKeys keys = GameConfig::cipherKeys();
    if (!keys.usable)
        return {};
    return Decrypt(hex, {keys.key.data(), keys.key.size()}, {keys.iv.data(), keys.iv.size()});
}

// The result is the hex of the zero-padded ciphertext, at least 32 characters even for empty text,
// so an empty result can only mean failure.
std::string EncryptUtil::Encrypt(std::string_view text, std::string_view key, std::string_view iv) {
    if (!keyUsable(key, iv))
        return {};
    CRijndael cipher;
    if (!cipher.MakeKey(key.data(), iv.data(), 16, 16))
        return {};
    cipher.ResetChain();

    // The padded length always has room for at least one zero byte: a 16-byte text takes 32.
    const size_t n = text.size();
    // The whole blocks are enciphered straight from the caller's text; only the tail of 0 to 15
    // bytes is copied and padded. A 20-byte text has whole = 16 and padded = 32, which makes 64
    // hex characters.
    const size_t whole = n - n % 16;
    const size_t padded = whole + 16;
    std::string out(2 * padded, '\0');
    const char* in = text.data();
    unsigned char block[kPiece];

    // kPiece is a multiple of 16, so no block is split between pieces, and the cipher object
    // carries the chaining block from one call to the next. The pieces must therefore go through
    // in order.
    for (size_t pos = 0; pos < whole; pos += kPiece) {
        size_t piece = std::min(kPiece, whole - pos);
        if (!cipher.Encrypt(in + pos, reinterpret_cast<char*>(block), piece, CRijndael::CBC))
            return {};
        hexEncode(block, out.data() + 2 * pos, piece);
    }
    // Comes after the loop because it chains on the last whole block. The zeros left behind the
    // tail are the padding, and Decrypt takes the first of them as the end of the text.
    unsigned char last[16] = {};
    std::memcpy(last, in + whole, n - whole);
    if (!cipher.Encrypt(reinterpret_cast<char*>(last), reinterpret_cast<char*>(block), 16, CRijndael::CBC))
        return {};
    hexEncode(block, out.data() + 2 * whole, 16);
    return out;
}

// Since the text ends at its first zero byte, one that contains such a byte comes back only up to
// it. An empty result can mean a failure or an empty text.
std::string EncryptUtil::Decrypt(std::string_view hex, std::string_view key, std::string_view iv) {
    if (!keyUsable(key, iv))
        return {};
    CRijndael cipher;
    if (!cipher.MakeKey(key.data(), iv.data(), 16, 16))
        return {};
    cipher.ResetChain();

    const size_t bytes = hex.size() / 2;
    // An odd last character and any incomplete block are ignored: 70 characters make 35 bytes, of
    // which 32 are deciphered.
    const size_t whole = bytes - bytes % 16;
    const auto* in = reinterpret_cast<const unsigned char*>(hex.data());
    std::string out(whole, '\0');
    unsigned char block[kPiece];

    for (size_t pos = 0; pos < whole; pos += kPiece) {
        size_t piece = std::min(kPiece, whole - pos);
        hexDecode(in + 2 * pos, block, piece);
        char* plain = out.data() + pos;
        if (!cipher.Decrypt(reinterpret_cast<const char*>(block), plain, piece, CRijndael::CBC))
            return {};
        // The text ends at its first zero byte; nothing after it needs deciphering.
        if (const void* end = std::memchr(plain, 0, piece)) {
            out.resize(pos + static_cast<size_t>(static_cast<const char*>(end) - plain));
            // The string was allocated for the full ciphertext; when less than half of it is used,
            // the excess is given back instead of staying with the returned string.
            if (out.size() < whole / 2)
                out.shrink_to_fit();
            break;
        }
    }
    return out;
}

// The buffer must hold 2 * n + 1 characters, the last one for the terminator.
void EncryptUtil::CharStr2HexStr(const unsigned char* bytes, char* out, size_t n) {
    hexEncode(bytes, out, n);
    out[2 * n] = '\0';
}

// n counts output bytes, so hex must hold 2 * n characters; no terminator is looked for in the
// input or written to the output.
void EncryptUtil::HexStr2CharStr(const char* hex, unsigned char* out, size_t n) {
    hexDecode(reinterpret_cast<const unsigned char*>(hex), out, n);
}

std::string EncryptUtil::string_format(const char* format, ...) {
    // A formatting error (an unconvertible wide character, say) is not cured by a bigger buffer; the
    // doubling stops here instead of growing without end.
    constexpr size_t kGiveUp = size_t(1) << 20;
    std::vector<char> buffer(3000);
    va_list args;
    va_start(args, format);
    for (;;) {
        va_list attempt;
        // vsnprintf uses up the list it is given, so each attempt works on a fresh copy and args
        // stays intact for the next.
        va_copy(attempt, args);
        int needed = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        // The returned length excludes the terminator, so it must be strictly smaller than the
        // buffer: 2999 characters fit in 3000, but 3000 do not.
        if (needed >= 0 && static_cast<size_t>(needed) < buffer.size()) {
            va_end(args);
            return std::string(buffer.data(), static_cast<size_t>(needed));
        }
        if (needed >= 0) {
            // The exact size is now known, so the next attempt fits.
            buffer.assign(static_cast<size_t>(needed) + 1, '\0');
        } else if (buffer.size() < kGiveUp) {
            // A negative result gives no length to go by. Doubling from 3000 passes the limit at
            // 1,536,000, so a persistent error ends after ten attempts with an empty string.
            buffer.assign(buffer.size() * 2, '\0');
        } else {
            va_end(args);
            return {};
        }
    }
}
