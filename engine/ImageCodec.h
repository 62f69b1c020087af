#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A decoded image: RGBA, 8 bits per channel, rows from the top.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool premultiplied = false;
};

inline constexpr int kMaxImageSide = 8192;
// At most this many pixels in one image (64 MB of RGBA), whatever its shape.
inline constexpr uint64_t kMaxImagePixels = uint64_t(4096) * 4096;

// PNG or JPEG (SDL_image). False with the reason when the bytes are not an image we can use.
bool decodeImage(const uint8_t* bytes, size_t size, DecodedImage& out, std::string* error = nullptr);

// A texture archive (".pvr.ccz"): a 16-byte "CCZ!" header (big-endian: compression 0 = zlib, version 2,
// reserved, uncompressed length), then a zlib stream holding a version 3 PVR texture of RGBA8888
// pixels. Every size field is checked against the bytes at hand; a bad archive is refused, never read
// beyond its end.
bool decodeTextureArchive(const uint8_t* bytes, size_t size, DecodedImage& out, std::string* error = nullptr);
bool isTextureArchiveName(const std::string& name);

// Writes RGBA rows from the top as a PNG file.
bool savePng(const std::string& path, int width, int height, const uint8_t* rgba);

} // namespace engine
