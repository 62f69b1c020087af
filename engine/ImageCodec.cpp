/*
 * Turns PNG, JPEG and .pvr.ccz bytes into tightly packed RGBA rows, and writes such rows back as
 * PNG. Both decoders check stated sizes against the limits before allocating for them, and fill
 * out after their last check, so a failed call leaves it as it was. decodeImage finds the size
 * with probeImageSize and then lets SDL_image decode, while decodeTextureArchive inflates with
 * zlib and picks the pixels out of the PVR layout itself. Their refusals go through fail, which
 * passes on the reason and returns false.
 */
#include "engine/ImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace engine {

namespace {

// Returns false so that callers can report and leave in one statement; error may be null when the
// reason is not wanted.
bool fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

void initImageLoaders() {
    // The initializer of a function-local static runs once, even when threads race to it, so later
    // calls cost almost nothing.
    static bool done = [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        return true;
    }();
    (void)done;
}

uint32_t readBE32(const uint8_t* p) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t readBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

constexpr size_t kCczHeader = 16;
constexpr size_t kPvrHeader = 52;
constexpr uint32_t kPvr3Version = 0x03525650;
constexpr uint32_t kPvrFlagPremultiplied = 2;
constexpr uint8_t kPvrFormatRgba8888[8] = {'r', 'g', 'b', 'a', 8, 8, 8, 8};
// Largest archive content accepted: a full-size RGBA texture plus room for metadata.
constexpr uint64_t kMaxArchiveContent = uint64_t(kMaxImageSide) * kMaxImageSide * 4 + 1024 * 1024;

// Width and height from a PNG's IHDR or a JPEG's frame header, read before anything is decoded, so a
// small file that claims a huge picture is refused without allocating for it.
bool probeImageSize(const uint8_t* b, size_t size, uint32_t& w, uint32_t& h) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes are the 8-byte signature, the chunk length and type at 4 bytes each, then width
    // and height at 4 bytes each. IHDR has to be the first chunk.
    if (size >= 24 && std::memcmp(b, kPng, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        w = readBE32(b + 16);
        h = readBE32(b + 20);
        return true;
    }
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    // Walks the JPEG segments from just after the two-byte start marker until a frame header turns
    // up. Running out of bytes first counts as failure.
    size_t i = 2;
    while (i + 4 <= size) {
        if (b[i] != 0xFF)
            return false;
        uint8_t marker = b[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) { // no length
            i += 2;
            continue;
        }
        size_t length = readBE16(b + i + 2);
        // The length counts its own two bytes, so less than 2 is malformed. A segment at offset 2
        // with length 16 ends at 20, where the next marker is expected.
        if (length < 2)
            return false;
        // C4, C8 and CC lie within the frame header range but mark other things (Huffman tables, a
        // reserved code, arithmetic coding settings), so they are skipped like ordinary segments.
        bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // After marker and length comes one byte of sample precision, then height at i + 5 and
            // width at i + 7. The last byte read is i + 8.
            if (i + 9 > size)
                return false;
            h = readBE16(b + i + 5);
            w = readBE16(b + i + 7);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

} // namespace

bool decodeImage(const uint8_t* bytes, size_t size, DecodedImage& out, std::string* error) {
    if (!bytes || size == 0)
        return fail(error, "empty image file");
    // SDL_RWFromConstMem takes the size as an int, so anything above its maximum must be refused
    // before the cast.
    if (size > 0x7fffffff)
        return fail(error, "image file too large");
    uint32_t claimedW = 0, claimedH = 0;
    if (!probeImageSize(bytes, size, claimedW, claimedH))
        return fail(error, "not a PNG or JPEG image");
    // Both limits matter: 8192 by 2048 is exactly the allowed pixel count and passes, while 8192
    // by 8192 passes the side check but has four times too many pixels.
    if (claimedW == 0 || claimedH == 0 || claimedW > uint32_t(kMaxImageSide) || claimedH > uint32_t(kMaxImageSide) ||
        uint64_t(claimedW) * claimedH > kMaxImagePixels)
        return fail(error, "image size out of range");
    initImageLoaders();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!rw)
        return fail(error, "cannot read image");
    // The 1 makes IMG_Load_RW close rw, on failure too, so rw must not be freed or used after
    // this.
    SurfacePtr loaded(IMG_Load_RW(rw, 1), &SDL_FreeSurface);
    if (!loaded)
        return fail(error, "not a PNG or JPEG image");
    // The first check used sizes read straight from the header; this one covers what the decoder
    // really produced.
    if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > kMaxImageSide || loaded->h > kMaxImageSide ||
        uint64_t(loaded->w) * loaded->h > kMaxImagePixels)
        return fail(error, "image size out of range");
    // RGBA32 means the bytes lie in memory as R, G, B, A on any byte order, which is the layout of
    // out.rgba.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface);
    if (!rgba)
        return fail(error, "cannot convert image");
    out.width = rgba->w;
    out.height = rgba->h;
    out.premultiplied = false;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    const auto* src = static_cast<const uint8_t*>(rgba->pixels);
    // Copied row by row because the surface's pitch may include padding, while out.rgba has none.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[size_t(y) * out.width * 4], src + size_t(y) * rgba->pitch,
                    size_t(out.width) * 4);
    return true;
}

bool isTextureArchiveName(const std::string& name) {
    static const std::string suffix = ".pvr.ccz";
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool decodeTextureArchive(const uint8_t* bytes, size_t size, DecodedImage& out, std::string* error) {
    if (!bytes || size < kCczHeader)
        return fail(error, "archive shorter than its header");
    if (std::memcmp(bytes, "CCZ!", 4) != 0)
        return fail(error, "archive has no CCZ! mark");
    if (readBE16(bytes + 4) != 0)
        return fail(error, "archive compression is not zlib");
    if (readBE16(bytes + 6) != 2)
        return fail(error, "archive version is not 2");
    // This length covers everything after inflating: the PVR header, the metadata and the pixels.
    // It must at least hold the header, which is read below without further size checks.
    uint64_t length = readBE32(bytes + 12);
    if (length < kPvrHeader || length > kMaxArchiveContent)
        return fail(error, "archive content length out of range");
    // zlib cannot expand data more than about 1032 times: a larger stated length is a lie, and
    // believing it would mean allocating for it.
    if (length > uint64_t(size - kCczHeader) * 1040 + 1024)
        return fail(error, "archive content length larger than its data can hold");

    std::vector<uint8_t> content(static_cast<size_t>(length));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail(error, "cannot start inflating");
    zs.next_in = const_cast<Bytef*>(bytes + kCczHeader);
    zs.avail_in = static_cast<uInt>(std::min<size_t>(size - kCczHeader, 0xffffffffu));
    zs.next_out = content.data();
    zs.avail_out = static_cast<uInt>(content.size());
    // Z_FINISH asks for the whole stream in one call. Data that would exceed the buffer does not
    // reach Z_STREAM_END, and shorter data fails the comparison with length, so just an exact fit
    // is accepted.
    int rc = inflate(&zs, Z_FINISH);
    uint64_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced != length)
        return fail(error, "archive content does not inflate to its stated length");

    const uint8_t* h = content.data();
    if (readLE32(h) != kPvr3Version)
        return fail(error, "archive content is not a version 3 PVR texture");
    uint32_t flags = readLE32(h + 4);
    if (std::memcmp(h + 8, kPvrFormatRgba8888, 8) != 0)
        return fail(error, "PVR pixel format is not RGBA8888");
    uint32_t colourSpace = readLE32(h + 16);
    uint32_t channelType = readLE32(h + 20);
    uint32_t height = readLE32(h + 24);
    uint32_t width = readLE32(h + 28);
    uint32_t depth = readLE32(h + 32);
    uint32_t surfaces = readLE32(h + 36);
    uint32_t faces = readLE32(h + 40);
    uint32_t mipmaps = readLE32(h + 44);
    uint32_t metadata = readLE32(h + 48);
    if (colourSpace != 0 || channelType != 0)
        return fail(error, "PVR colour space or channel type unsupported");
    if (width == 0 || height == 0 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide) ||
        uint64_t(width) * height > kMaxImagePixels)
        return fail(error, "PVR size out of range");
    if (depth != 1 || surfaces != 1 || faces != 1 || mipmaps < 1)
        return fail(error, "PVR texture is not one flat image");
    // Summed in 64 bits, so a huge metadata size cannot wrap around to a small offset.
    uint64_t pixelsAt = kPvrHeader + uint64_t(metadata);
    uint64_t pixelBytes = uint64_t(width) * height * 4;
    // The first test keeps the subtraction in the second from wrapping below zero. A 4 by 4
    // texture with 15 bytes of metadata has its pixels at 67 and needs 64 bytes, so length must be
    // at least 131.
    if (pixelsAt > length || pixelBytes > length - pixelsAt)
        return fail(error, "PVR pixels extend beyond the archive");
    // Only the first (largest) level is used; further levels, if any, follow it and are ignored.
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.premultiplied = (flags & kPvrFlagPremultiplied) != 0;
    out.rgba.assign(content.begin() + static_cast<ptrdiff_t>(pixelsAt),
                    content.begin() + static_cast<ptrdiff_t>(pixelsAt + pixelBytes));
    return true;
}

bool savePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba)
        return false;
    // The surface borrows the caller's pixels without copying or freeing them, so rgba must stay
    // valid until the PNG is written. Rows must be packed at width * 4 bytes.
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                    SDL_PIXELFORMAT_RGBA32),
                 &SDL_FreeSurface);
    if (!s)
        return false;
    return IMG_SavePNG(s.get(), path.c_str()) == 0;
}

} // namespace engine
