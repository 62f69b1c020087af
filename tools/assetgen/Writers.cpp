/*
 * Turns images, tones and presets into the bytes of finished files: PNG, JPG, compressed PVR
 * textures, sprite sheets, WAV, MP3, particle definitions, bitmap fonts and zip archives. Encoders
 * return a byte vector, and the image and MP3 ones return it empty on failure; only writeZip
 * touches the disk. packSheet produces a texture and a list of placements, which sheetPlist
 * describes as text and bitmapFont reuses for its glyphs. Sound variations come from a seed and
 * zip entries carry a fixed date, so equal input leads to equal output.
 */
#include "tools/assetgen/Writers.h"

#include "protocol/md5.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <lame/lame.h>
#include <minizip/zip.h>
#include <plist/plist.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace assetgen {

namespace {

// SDL_image writes through an SDL_RWops; this one appends to a byte vector.
struct MemoryOut {
    // Not owned: it points at the vector in saveWith, which outlives the stream. pos is separate
    // from the vector's end because an encoder may seek back and overwrite earlier bytes.
    Bytes* data;
    size_t pos = 0;
};

// Writes at the current position, overwriting what is there and growing the vector when needed.
// Like every SDL2 write callback it returns the number of items, not bytes.
size_t SDLCALL memWrite(SDL_RWops* ctx, const void* ptr, size_t size, size_t num) {
    auto* m = static_cast<MemoryOut*>(ctx->hidden.unknown.data1);
    size_t n = size * num;
    // Growing fills with zeros, so a gap left by seeking past the end reads as zero bytes.
    if (m->pos + n > m->data->size()) {
        m->data->resize(m->pos + n);
    }
    std::memcpy(m->data->data() + m->pos, ptr, n);
    m->pos += n;
    return num;
}

// The stream is for output only; zero tells SDL that no items were read.
size_t SDLCALL memRead(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

// An offset of -4 from the end of 100 bytes lands on 96. A target before the start returns -1 and
// leaves the position as it was; one past the end is allowed and takes effect at the next write.
Sint64 SDLCALL memSeek(SDL_RWops* ctx, Sint64 offset, int whence) {
    auto* m = static_cast<MemoryOut*>(ctx->hidden.unknown.data1);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->pos)
                                          : static_cast<Sint64>(m->data->size());
    Sint64 to = base + offset;
    if (to < 0) {
        return -1;
    }
    m->pos = static_cast<size_t>(to);
    return to;
}

Sint64 SDLCALL memSize(SDL_RWops* ctx) {
    return static_cast<Sint64>(static_cast<MemoryOut*>(ctx->hidden.unknown.data1)->data->size());
}

// Nothing is released here: saveWith frees the SDL_RWops itself, and the vector has to survive the
// save.
int SDLCALL memClose(SDL_RWops*) {
    return 0;
}

// Runs one SDL_image saver against a byte vector and returns what it wrote. save gets the surface
// and the stream and must return 0 on success, without freeing either of them.
template <typename Save> Bytes saveWith(const Image& img, Save save) {
    Bytes out;
    MemoryOut mem{&out};
    // The surface borrows the image's pixels instead of copying them, so img must stay alive and
    // unchanged until the surface is freed. The row length is width * 4 because rows are stored
    // without padding.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(img.pixels().data()), img.width(),
                                           img.height(), 32, img.width() * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_RWops* rw = SDL_AllocRW();
    if (!surface || !rw) {
        SDL_FreeSurface(surface);
        SDL_FreeRW(rw);
        return {};
    }
    rw->write = memWrite;
    rw->read = memRead;
    rw->seek = memSeek;
    rw->size = memSize;
    rw->close = memClose;
    // Hands the callbacks their state. mem is a local, so the stream must not be used after this
    // function.
    rw->hidden.unknown.data1 = &mem;
    bool ok = save(surface, rw) == 0;
    SDL_FreeRW(rw);
    SDL_FreeSurface(surface);
    // Output of a failed save is dropped, so a caller never receives half a file.
    return ok ? out : Bytes{};
}

// Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void putLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void putLe16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Highest byte first, as the CCZ header needs; 0x01020304 is stored as 01 02 03 04.
void putBe32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Takes ownership of root and frees the whole tree, so the caller must not use it or any of its
// nodes afterwards.
Bytes plistXml(plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    Bytes out(xml, xml + length);
    plist_to_xml_free(xml);
    plist_free(root);
    return out;
}

// For 1, 2, 30, 40 the text is {{1,2},{30,40}}, the way cocos2d plists write a rectangle.
std::string rectText(int x, int y, int w, int h) {
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," +
           std::to_string(h) + "}}";
}

std::string sizeText(int w, int h) {
    return "{" + std::to_string(w) + "," + std::to_string(h) + "}";
}

// Shelf packing at one texture width; returns the height used, or -1 when a frame is too wide.
int shelfPack(const std::vector<std::pair<std::string, Image>>& frames, const std::vector<size_t>& order,
              int width, std::vector<PackedFrame>* placed) {
    // Pixels kept free around frames and along the edges, so that smoothed sampling at a frame's
    // border does not pick up its neighbour.
    constexpr int kPad = 2;
    // packSheet calls this once per candidate width with the same vector, so results of the
    // previous try must go.
    placed->clear();
    int x = kPad, y = kPad, shelf = 0;
    for (size_t i : order) {
        const Image& img = frames[i].second;
        // The frame needs its own width plus padding on both sides; if that exceeds the texture,
        // no arrangement at this width can work.
        if (img.width() + 2 * kPad > width) {
            return -1;
        }
        // Starts a new shelf when the frame would pass the right edge. At width 256, frames of 100
        // x 50 go to x = 2 and 104; the third would start at 206 and end past the edge, so it
        // moves to x = 2, y = 2 + 50 + 2 = 54.
        if (x + img.width() + kPad > width) {
            y += shelf + kPad;
            x = kPad;
            shelf = 0;
        }
        placed->push_back({frames[i].first, x, y, img.width(), img.height()});
        x += img.width() + kPad;
        shelf = std::max(shelf, img.height());
    }
    return y + shelf + kPad;
}

// Shared by the WAV header, both tone generators and the MP3 encoder. They must agree, or sounds
// would play at the wrong pitch and speed.
uint32_t wavSampleRate() {
    return 22050;
}

// Writes a 44-byte header followed by the samples as 16-bit little-endian mono.
Bytes wav(const std::vector<int16_t>& samples) {
    Bytes b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(t[i]));
        }
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size counts everything after its own first 8 bytes: 44 - 8 = 36 header bytes plus
    // the samples.
    putLe32(b, 36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    // Length of the format block that follows, up to and including the bits per sample.
    putLe32(b, 16);
    putLe16(b, 1); // PCM
    putLe16(b, 1); // mono
    putLe32(b, wavSampleRate());
    // Bytes per second: one channel of two bytes, so 22050 * 2 = 44100. The next two values are
    // the bytes per sample frame and the bits per sample.
    putLe32(b, wavSampleRate() * 2);
    putLe16(b, 2);
    putLe16(b, 16);
    tag("data");
    putLe32(b, dataBytes);
    for (int16_t s : samples) {
        putLe16(b, static_cast<uint16_t>(s));
    }
    return b;
}

// Clamping comes before scaling, so a loud sum flattens at the limit instead of wrapping round in
// 16 bits. 0.5 becomes 16000, and the peak of 32000 stays below the type's maximum.
int16_t toSample(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000));
}

} // namespace

// The final 0 tells SDL_image not to close the stream, because saveWith frees it.
Bytes encodePng(const Image& img) {
    return saveWith(img, [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SavePNG_RW(s, rw, 0); });
}

// JPEG has no alpha channel, so the image is first laid over black. A channel of 200 at alpha 128
// becomes 200 * 128 / 255 = 100; opaque pixels keep their colour.
Bytes encodeJpg(const Image& img) {
    Image flat(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            Rgba c = img.at(x, y);
            flat.set(x, y,
                     {static_cast<uint8_t>(c.r * c.a / 255), static_cast<uint8_t>(c.g * c.a / 255),
                      static_cast<uint8_t>(c.b * c.a / 255), 255});
        }
    }
    return saveWith(flat, [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 0, 90); });
}

// Builds a PVR version 3 file in memory, compresses it with zlib and puts a CCZ header in front.
// The PVR header fields have fixed positions, so their order here is the format itself.
Bytes encodePvrCcz(const Image& img) {
    Bytes pvr;
    putLe32(pvr, 0x03525650); // version
    putLe32(pvr, 0);          // flags
    // The pixel format takes eight bytes: four channel names, then the bits of each channel in the
    // same order.
    for (uint8_t b : std::initializer_list<uint8_t>{'r', 'g', 'b', 'a', 8, 8, 8, 8}) {
        pvr.push_back(b);
    }
    putLe32(pvr, 0); // colour space: linear
    putLe32(pvr, 0); // channel type: unsigned normalised bytes
    // The format puts height before width.
    putLe32(pvr, static_cast<uint32_t>(img.height()));
    putLe32(pvr, static_cast<uint32_t>(img.width()));
    putLe32(pvr, 1); // depth
    putLe32(pvr, 1); // surfaces
    putLe32(pvr, 1); // faces
    putLe32(pvr, 1); // mipmap levels
    putLe32(pvr, 0); // metadata bytes
    const std::vector<uint8_t>& px = img.pixels();
    size_t header = pvr.size();
    pvr.resize(header + px.size());
    // Colours are multiplied by alpha here, while Image keeps them straight. Adding 127 rounds to
    // the nearest value: 3 at alpha 128 gives (384 + 127) / 255 = 2, where plain division would
    // give 1.
    for (size_t i = 0; i < px.size(); i += 4) {
        uint32_t a = px[i + 3];
        pvr[header + i] = static_cast<uint8_t>((px[i] * a + 127) / 255);
        pvr[header + i + 1] = static_cast<uint8_t>((px[i + 1] * a + 127) / 255);
        pvr[header + i + 2] = static_cast<uint8_t>((px[i + 2] * a + 127) / 255);
        pvr[header + i + 3] = static_cast<uint8_t>(a);
    }
    // compressBound is the largest size zlib can need for this input. compress2 then replaces
    // packed with the size really used, and the buffer is cut to that.
    uLongf packed = compressBound(static_cast<uLong>(pvr.size()));
    Bytes z(packed);
    if (compress2(z.data(), &packed, pvr.data(), static_cast<uLong>(pvr.size()), 6) != Z_OK) {
        return {};
    }
    z.resize(packed);
    // The CCZ signature, then two 16-bit big-endian numbers: compression type 0, which is zlib,
    // and version 2.
    Bytes out{'C', 'C', 'Z', '!', 0, 0, 0, 2};
    putBe32(out, 0);
    // The uncompressed length, which tells a loader how much memory to reserve before unpacking.
    putBe32(out, static_cast<uint32_t>(pvr.size()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

// Arranges the frames on the narrowest texture that takes them, copies their pixels in and returns
// the placements sorted by name. Returns false with a message when even the widest try does not
// fit.
bool packSheet(const std::vector<std::pair<std::string, Image>>& frames, Image* texture,
               std::vector<PackedFrame>* placed, std::string* error) {
    // Sorting indices leaves the images where they are, and order still leads from a placement
    // back to its source image.
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first keeps frames of similar height on one shelf, which wastes less space. Width
    // and then name break ties, so with distinct names the layout does not depend on the order of
    // the input.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Image& ia = frames[a].second;
        const Image& ib = frames[b].second;
        if (ia.height() != ib.height()) {
            return ia.height() > ib.height();
        }
        if (ia.width() != ib.width()) {
            return ia.width() > ib.width();
        }
        return frames[a].first < frames[b].first;
    });
    int width = 0, height = -1;
    // Each try refills placed, so after the break it holds the arrangement for the chosen width.
    for (int w : {256, 512, 1024, 2048}) {
        int h = shelfPack(frames, order, w, placed);
        if (h > 0 && (h <= w || (w == kMaxTexture && h <= kMaxTexture))) {
            width = w;
            height = h;
            break;
        }
    }
    if (height < 0) {
        *error = "frames do not fit in " + std::to_string(kMaxTexture) + " x " + std::to_string(kMaxTexture);
        return false;
    }
    // Rounds the height up to a multiple of 4: 54 becomes (54 + 3) / 4 * 4 = 56.
    height = (height + 3) / 4 * 4;
    *texture = Image(width, height);
    // placed[k] was made from frames[order[k]], and this pairing holds only until the sort below.
    // The pixels must therefore be copied first.
    for (size_t k = 0; k < placed->size(); ++k) {
        const PackedFrame& p = (*placed)[k];
        const Image& src = frames[order[k]].second;
        for (int y = 0; y < p.height; ++y) {
            // Copies one row of 4-byte pixels. The source row is as wide as the frame, while the
            // target row is as wide as the texture, so a frame can't be copied in one block.
            std::copy_n(src.pixels().begin() + static_cast<size_t>(y) * p.width * 4, p.width * 4,
                        texture->pixels().begin() + (static_cast<size_t>(p.y + y) * width + p.x) * 4);
        }
    }
    // Name order makes the plist stable and lets bitmapFont find a glyph by its index.
    std::sort(placed->begin(), placed->end(),
              [](const PackedFrame& a, const PackedFrame& b) { return a.name < b.name; });
    return true;
}

// Describes a packed texture as a cocos2d sprite sheet. Each node belongs to its parent once it is
// set there, so freeing root in plistXml releases them all.
Bytes sheetPlist(const std::vector<PackedFrame>& frames, const std::string& textureFile, int width,
                 int height) {
    plist_t root = plist_new_dict();
    plist_t dict = plist_new_dict();
    for (const PackedFrame& f : frames) {
        plist_t fr = plist_new_dict();
        plist_dict_set_item(fr, "frame", plist_new_string(rectText(f.x, f.y, f.width, f.height).c_str()));
        // Frames are packed whole and upright, so there is no offset or rotation, and the source
        // size equals the size in the texture.
        plist_dict_set_item(fr, "offset", plist_new_string("{0,0}"));
        plist_dict_set_item(fr, "rotated", plist_new_bool(0));
        plist_dict_set_item(fr, "sourceColorRect",
                            plist_new_string(rectText(0, 0, f.width, f.height).c_str()));
        plist_dict_set_item(fr, "sourceSize", plist_new_string(sizeText(f.width, f.height).c_str()));
        plist_dict_set_item(dict, f.name.c_str(), fr);
    }
    plist_dict_set_item(root, "frames", dict);
    plist_t meta = plist_new_dict();
    // The format number tells the loader which keys to expect; 2 goes with the frame, offset,
    // rotated and source keys written above.
    plist_dict_set_item(meta, "format", plist_new_uint(2));
    plist_dict_set_item(meta, "textureFileName", plist_new_string(textureFile.c_str()));
    plist_dict_set_item(meta, "size", plist_new_string(sizeText(width, height).c_str()));
    plist_dict_set_item(root, "metadata", meta);
    return plistXml(root);
}

// Different parts of the seed choose the first pitch, the interval to the second note and the
// length. Seed 0 gives 330 Hz, then 330 * 1.25 = 412.5 Hz, over 0.16 seconds; the longest effect
// lasts 0.31 seconds.
Bytes effectWav(uint32_t seed) {
    // Two quick notes whose pitch and length follow from the seed: distinct, short and clean.
    double f0 = 330.0 * std::pow(2.0, (seed % 12) / 12.0);
    double f1 = f0 * ((seed >> 4) % 2 ? 1.5 : 1.25);
    double seconds = 0.16 + 0.05 * ((seed >> 8) % 4);
    size_t n = static_cast<size_t>(seconds * wavSampleRate());
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / wavSampleRate();
        double f = i < n / 2 ? f0 : f1;
        // Rises over the first 5 milliseconds to avoid a click, then decays. At the end the level
        // is down to about 2 percent (e to the power -4), so the sound doesn't break off audibly.
        double env = std::min(1.0, t / 0.005) * std::exp(-4.0 * t / seconds);
        s[i] = toSample(0.5 * env * std::sin(2 * M_PI * f * t));
    }
    return wav(s);
}

Bytes musicMp3(uint32_t seed) {
    // A four-bar arpeggio that loops seamlessly (each note's envelope starts and ends at zero).
    static const int scale[] = {0, 4, 7, 12, 7, 4, 2, 5, 9, 14, 9, 5};
    // The remainder by 7 picks the key, the quotient picks where in the scale the tune begins.
    // Seed 15 gives one semitone above 220 Hz and starts at scale[2], which is 7 semitones above
    // the root.
    double root = 220.0 * std::pow(2.0, (seed % 7) / 12.0);
    double beat = 0.25;
    int notes = 16;
    // 0.25 * 22050 is cut to 5512 whole samples. The buffer is sized from this number, so all 16
    // notes fill it without a gap: 88192 samples, about four seconds.
    size_t perNote = static_cast<size_t>(beat * wavSampleRate());
    std::vector<int16_t> s(perNote * notes);
    for (int k = 0; k < notes; ++k) {
        double f = root * std::pow(2.0, scale[(k + seed / 7) % 12] / 12.0);
        for (size_t i = 0; i < perNote; ++i) {
            double t = static_cast<double>(i) / wavSampleRate();
            double env = std::sin(M_PI * static_cast<double>(i) / perNote);
            // The second sine is an overtone one octave up at 0.3 of the strength. The sum stays
            // within 0.3 * 1.3 = 0.39, so toSample never has to clamp it.
            s[k * perNote + i] =
                toSample(0.3 * env * (std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t)));
        }
    }
    // SDL_mixer opens "*.mp3" tracks as MPEG audio whatever their content, so tracks are real MP3.
    lame_t lame = lame_init();
    if (!lame) {
        return {};
    }
    lame_set_in_samplerate(lame, static_cast<int>(wavSampleRate()));
    lame_set_out_samplerate(lame, static_cast<int>(wavSampleRate()));
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 5);
    // Switches off the information frame that LAME would otherwise reserve at the start and that
    // has to be filled in after encoding.
    lame_set_bWriteVbrTag(lame, 0);
    Bytes out;
    if (lame_init_params(lame) == 0) {
        // The worst case LAME gives for its output: 1.25 bytes per sample plus 7200.
        out.resize(s.size() * 5 / 4 + 7200);
        // The same samples serve as left and right input, as the encoder is set to mono.
        int n = lame_encode_buffer(lame, s.data(), s.data(), static_cast<int>(s.size()), out.data(),
                                   static_cast<int>(out.size()));
        // Flushing appends the frames still held in the encoder after the n bytes already written.
        // It is skipped when encoding failed, since a negative n is no valid offset.
        int m = n < 0 ? -1 : lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
        out.resize(n < 0 || m < 0 ? 0 : static_cast<size_t>(n + m));
    }
    lame_close(lame);
    return out;
}

// Writes a preset as a flat cocos2d particle plist. An unknown preset returns false and leaves
// *out untouched.
bool particlePlist(const std::string& preset, const std::string& textureFile, Bytes* out) {
    // The presets below fill these fields by position. Nearly all are doubles, so inserting or
    // moving a field here shifts the values without an error from the compiler; every preset must
    // be changed along with it.
    struct P {
        double maxParticles, duration, angle, angleVar, speed, speedVar, life, lifeVar;
        double startSize, startSizeVar, finishSize, finishSizeVar;
        double sr, sg, sb, sa, svr, svg, svb, sva;
        double fr, fg, fb, fa;
        double gx, gy, pvx, pvy, radial, tangential;
        int blendSrc, blendDst;
    };
    P p{};
    // Read against the fields above, fire is 60 particles over 1.5 seconds, aimed at 90 degrees
    // give or take 20, at speed 40 give or take 15.
    if (preset == "fire") {
        p = {60,   1.5, 90,   20,  40, 15,  0.5, 0.2, 28, 8,  6, 2, 1, 0.55, 0.1, 0.9,
             0.05, 0.1, 0.05, 0.1, 1,  0.2, 0,   0,   0,  30, 4, 4, 0, 0,    770, 1};
    } else if (preset == "dust") {
        p = {80, 1.5,  90,  360, 30, 10,  0.8, 0.3, 16, 6, 4, 2, 1, 0.95, 0.6, 0.9,
             0,  0.05, 0.2, 0.1, 1,  0.8, 0.2, 0,   0,  0, 6, 6, 0, 0,    770, 1};
    } else if (preset == "bumb") {
        p = {120, 0.2, 90,  360, 220, 60,  0.6, 0.2, 36, 10,   8,  4,  1,    0.6, 0.2, 1,
             0,   0.2, 0.1, 0,   0.4, 0.4, 0.4, 0,   0,  -150, 10, 10, -200, 0,   770, 771};
    } else if (preset == "bigwin") {
        p = {200, 1.5,  90,  40, 420, 100, 1.6, 0.4, 26, 10,   18,  6,  1, 0.85, 0.2, 1,
             0,   0.15, 0.2, 0,  1,   0.6, 0.1, 0.2, 0,  -400, 200, 10, 0, 0,    770, 1};
    } else {
        return false;
    }
    plist_t root = plist_new_dict();
    // Keys must be spelled exactly as the particle format has them, including the lower-case x and
    // y in gravityx, because the loader looks values up by name.
    auto real = [&](const char* key, double v) { plist_dict_set_item(root, key, plist_new_real(v)); };
    real("maxParticles", p.maxParticles);
    real("duration", p.duration);
    real("emitterType", 0);
    real("angle", p.angle);
    real("angleVariance", p.angleVar);
    real("speed", p.speed);
    real("speedVariance", p.speedVar);
    real("particleLifespan", p.life);
    real("particleLifespanVariance", p.lifeVar);
    real("startParticleSize", p.startSize);
    real("startParticleSizeVariance", p.startSizeVar);
    real("finishParticleSize", p.finishSize);
    real("finishParticleSizeVariance", p.finishSizeVar);
    real("startColorRed", p.sr);
    real("startColorGreen", p.sg);
    real("startColorBlue", p.sb);
    real("startColorAlpha", p.sa);
    real("startColorVarianceRed", p.svr);
    real("startColorVarianceGreen", p.svg);
    real("startColorVarianceBlue", p.svb);
    real("startColorVarianceAlpha", p.sva);
    real("finishColorRed", p.fr);
    real("finishColorGreen", p.fg);
    real("finishColorBlue", p.fb);
    real("finishColorAlpha", p.fa);
    real("finishColorVarianceRed", 0);
    real("finishColorVarianceGreen", 0);
    real("finishColorVarianceBlue", 0);
    real("finishColorVarianceAlpha", 0);
    real("gravityx", p.gx);
    real("gravityy", p.gy);
    real("sourcePositionx", 0);
    real("sourcePositiony", 0);
    real("sourcePositionVariancex", p.pvx);
    real("sourcePositionVariancey", p.pvy);
    real("radialAcceleration", p.radial);
    real("radialAccelVariance", 0);
    real("tangentialAcceleration", p.tangential);
    real("tangentialAccelVariance", 0);
    real("rotationStart", 0);
    real("rotationStartVariance", 0);
    real("rotationEnd", 0);
    real("rotationEndVariance", 0);
    real("maxRadius", 0);
    real("maxRadiusVariance", 0);
    real("minRadius", 0);
    real("rotatePerSecond", 0);
    real("rotatePerSecondVariance", 0);
    plist_dict_set_item(root, "blendFuncSource", plist_new_uint(static_cast<uint64_t>(p.blendSrc)));
    plist_dict_set_item(root, "blendFuncDestination", plist_new_uint(static_cast<uint64_t>(p.blendDst)));
    plist_dict_set_item(root, "textureFileName", plist_new_string(textureFile.c_str()));
    plist_dict_set_item(root, "configName", plist_new_string(preset.c_str()));
    *out = plistXml(root);
    return true;
}

// A round white spot whose shape lies in the alpha alone; being white, it takes on the colours of
// the particle definition.
Image particleTexture(const std::string& preset) {
    int size = preset == "bigwin" ? 24 : 32;
    Image img(size, size);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance from the centre in units of the radius, measured at the pixel's centre: 0
            // in the middle, 1 at the rim. Pixels from 1 outwards keep the transparency the image
            // starts with.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            if (d < 1) {
                // bigwin is solid up to 0.8 and then falls in a straight line: (1 - 0.9) * 5 = 0.5
                // at 0.9. The other presets fade from the centre by the square, so halfway out the
                // alpha is 0.25, stored as 64.
                float a = preset == "bigwin" ? (d < 0.8f ? 1.0f : (1 - d) * 5) : (1 - d) * (1 - d);
                img.set(x, y, {255, 255, 255, static_cast<uint8_t>(std::lround(255 * a))});
            }
        }
    }
    return img;
}

// Renders each character, trims it, packs the results into one page with packSheet and writes the
// .fnt text that maps characters to rectangles. On failure the message comes from the font cache
// or from the packer.
bool bitmapFont(Fonts& fonts, int size, const std::string& pageFile, Bytes* fnt, Image* page,
                std::string* error) {
    TTF_Font* font = fonts.get(size, true);
    if (!font) {
        *error = fonts.error();
        return false;
    }
    struct Glyph {
        int id;
        Image img;
        int xoffset = 0, yoffset = 0, advance = 0;
    };
    std::vector<Glyph> glyphs;
    // The printable ASCII range, 95 characters. Text using this font can show no others.
    for (int c = 32; c <= 126; ++c) {
        Glyph g{c, {}};
        int minx, maxx, miny, maxy;
        // Only the advance is kept; the box is measured from the rendered pixels instead.
        TTF_GlyphMetrics(font, static_cast<Uint16>(c), &minx, &maxx, &miny, &maxy, &g.advance);
        Image line =
            c == ' ' ? Image{}
                     : renderLine(fonts, std::string(1, static_cast<char>(c)), size, {255, 255, 255, 255});
        // Trim to the inked box; the offsets keep it where the face puts it.
        int x0 = line.width(), y0 = line.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < line.height(); ++y) {
            for (int x = 0; x < line.width(); ++x) {
                if (line.at(x, y).a) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        }
        // x1 is still -1 when no pixel had any alpha, as for the space. Such a glyph keeps an
        // empty image and zero offsets but still has its advance.
        if (x1 >= 0) {
            g.img = Image(x1 - x0 + 1, y1 - y0 + 1);
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    g.img.set(x - x0, y - y0, line.at(x, y));
                }
            }
            g.xoffset = x0;
            g.yoffset = y0;
        }
        glyphs.push_back(std::move(g));
    }
    std::vector<std::pair<std::string, Image>> frames;
    for (const Glyph& g : glyphs) {
        // Adding 1000 makes all names four digits long, so sorting them as text equals sorting by
        // number; otherwise "100" would come before "32". Blank glyphs get one transparent pixel,
        // so that packSheet returns exactly one placement per glyph.
        frames.push_back({std::to_string(1000 + g.id), g.img.empty() ? Image(1, 1) : g.img});
    }
    std::vector<PackedFrame> placed;
    if (!packSheet(frames, page, &placed, error)) {
        return false;
    }
    std::string text = "info face=\"DejaVu Sans\" size=" + std::to_string(size) +
                       " bold=1 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 "
                       "spacing=2,2\n";
    text += "common lineHeight=" + std::to_string(TTF_FontLineSkip(font)) +
            " base=" + std::to_string(TTF_FontAscent(font)) + " scaleW=" + std::to_string(page->width()) +
            " scaleH=" + std::to_string(page->height()) + " pages=1 packed=0\n";
    text += "page id=0 file=\"" + pageFile + "\"\n";
    text += "chars count=" + std::to_string(glyphs.size()) + "\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        // placed is sorted by name, and the names are 1032..1126, so index i is glyph i.
        const PackedFrame& p = placed[i];
        // The placeholder pixel of a blank glyph is not mentioned in the .fnt: its rectangle is
        // written as zeros and only the advance counts.
        bool blank = g.img.empty();
        char line[200];
        std::snprintf(
            line, sizeof line,
            "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
            g.id, blank ? 0 : p.x, blank ? 0 : p.y, blank ? 0 : p.width, blank ? 0 : p.height, g.xoffset,
            g.yoffset, g.advance);
        text += line;
    }
    fnt->assign(text.begin(), text.end());
    return true;
}

// Creates the archive anew from names and contents, in the order given. On failure a partial file
// may remain at path, so the result must be checked before the archive is used.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& files,
              std::string* error) {
    std::remove(path.c_str());
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        *error = "cannot create " + path;
        return false;
    }
    bool ok = true;
    for (const auto& [name, data] : files) {
        zip_fileinfo info{};
        // A fixed date keeps the archive's bytes, and so its MD5, the same on every run.
        info.tmz_date.tm_year = 2024;
        // Months count from 0 here, so this is January.
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        // These formats are compressed already, so they are stored as they are; everything else is
        // deflated.
        bool packed = name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".ccz");
        int method = packed ? 0 : Z_DEFLATED;
        int level = packed ? 0 : Z_DEFAULT_COMPRESSION;
        // Opening, writing and closing an entry must happen in this order, and the first step that
        // fails skips the rest.
        if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                  0) != ZIP_OK ||
            zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK) {
            *error = "cannot write " + name + " into " + path;
            ok = false;
            break;
        }
    }
    // zipClose stands first in the condition because it has to run even after a failed entry, to
    // release the handle. The test of ok keeps the earlier, more precise message from being
    // replaced.
    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        *error = "cannot finish " + path;
        ok = false;
    }
    return ok;
}

// Gives 32 lower-case digits for the 16 digest bytes, high half first: 0xA7 becomes "a7".
std::string md5Hex(const Bytes& data) {
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, data.data(), data.size());
    md5_byte_t digest[16];
    md5_finish(&state, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (md5_byte_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace assetgen
