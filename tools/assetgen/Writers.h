#pragma once

#include "tools/assetgen/Canvas.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// File formats the generator writes. Every function returns the file's bytes (or writes a file) and
// is deterministic.
namespace assetgen {

using Bytes = std::vector<uint8_t>;

Bytes encodePng(const Image& img);
Bytes encodeJpg(const Image& img); // flattened over black; quality 90

// ".pvr.ccz": the 16-byte "CCZ!" header (zlib, version 2, big-endian uncompressed length) and a zlib
// stream of a PVR v3 RGBA8888 texture. The pixels are stored premultiplied by alpha, as the game
// declares for compressed texture archives.
Bytes encodePvrCcz(const Image& img);

struct PackedFrame {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Shelf-packs the frames (tallest first) into one texture of at most kMaxTexture x kMaxTexture.
// False when they do not fit.
inline constexpr int kMaxTexture = 2048;
bool packSheet(const std::vector<std::pair<std::string, Image>>& frames, Image* texture,
               std::vector<PackedFrame>* placed, std::string* error);
// The sheet's XML property list: "frames" and "metadata" (format 2, textureFileName, size).
Bytes sheetPlist(const std::vector<PackedFrame>& frames, const std::string& textureFile, int width,
                 int height);

// A short effect as 16-bit mono WAV (SDL_mixer's effect loader reads WAV by its content, so it loads
// under the game's ".mp3" names), and a looping background track as MP3 (its track loader goes by the
// ".mp3" name). seed picks the tune. Empty on failure.
Bytes effectWav(uint32_t seed);
Bytes musicMp3(uint32_t seed);

// Particle definition with the common keys; preset is fire, dust, bumb or bigwin. False for others.
bool particlePlist(const std::string& preset, const std::string& textureFile, Bytes* out);
Image particleTexture(const std::string& preset);

// Text-format bitmap font of ASCII 32-126 rendered from DejaVu Sans Bold at size pixels.
bool bitmapFont(Fonts& fonts, int size, const std::string& pageFile, Bytes* fnt, Image* page,
                std::string* error);

// Writes a flat zip of the given files (in order) with fixed time stamps.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& files,
              std::string* error);

std::string md5Hex(const Bytes& data);

} // namespace assetgen
