// Checks the generated resource folder against the manifest, reading the files the way the game's
// loaders will: property lists with libplist, pictures with SDL2_image, sounds with SDL2_mixer,
// archives with minizip.

#include "protocol/PayLines.h"
#include "protocol/md5.h"
#include "tools/assetgen/Layout.h"
#include "tools/assetgen/Manifest.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <plist/plist.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using assetgen::EntryKind;
using assetgen::Manifest;
using Bytes = std::vector<uint8_t>;

namespace {

// The folder is fixed when the test binary is compiled, so a binary checks the one output tree it
// was built against. Archives offered for download are looked for under its downloads/ subfolder.
const fs::path kRes = SLOT_RES_DIR;

// A file that can't be opened gives nullopt, while an empty file gives an empty Bytes. Callers can
// therefore tell "missing" from "has no content".
std::optional<Bytes> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Compares without printing megabytes when they differ.
bool sameFile(const fs::path& a, const fs::path& b) {
    // Both reads have to succeed before the contents are compared, so two missing files count as
    // different rather than as equal.
    auto x = readFile(a), y = readFile(b);
    return x && y && *x == *y;
}

// Lets a unique_ptr<void> own a minizip handle. A unique_ptr does not run its deleter on null, so
// a failed open needs no special handling.
struct ZipCloser {
    void operator()(void* z) const { unzClose(z); }
};

// Lists the entry names in the order the archive stores them and keeps repeats, which the archive
// test needs to notice an entry stored twice. An archive that can't be opened gives an empty list.
std::vector<std::string> zipNames(const fs::path& path) {
    std::vector<std::string> out;
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(path.c_str()));
    if (!zip) {
        return out;
    }
    // Moving past the last entry returns a code other than UNZ_OK, which is what ends the loop.
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        char name[256];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) {
            out.push_back(name);
        }
    }
    return out;
}

// Returns one entry unpacked, or nullopt when the archive, the entry or its data can't be read.
// The 1 passed to unzLocateFile makes the name match case-sensitive, so "A.png" does not find
// "a.png".
std::optional<Bytes> zipEntry(const fs::path& path, const std::string& name) {
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(path.c_str()));
    if (!zip || unzLocateFile(zip.get(), name.c_str(), 1) != UNZ_OK ||
        unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        return std::nullopt;
    }
    Bytes out;
    char buf[65536];
    int n;
    // unzReadCurrentFile returns the number of bytes read, 0 at the end of the entry and a
    // negative code on an error. The loop stops on both of the last two, so n has to be looked at
    // again afterwards.
    while ((n = unzReadCurrentFile(zip.get(), buf, sizeof buf)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    unzCloseCurrentFile(zip.get());
    // A failed read discards what was collected so far; otherwise a partly unpacked entry would
    // pass for a complete one.
    if (n < 0) {
        return std::nullopt;
    }
    return out;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Decoded as RGBA32 so pixels can be read directly.
Surface loadImage(const Bytes& data) {
    // SDL_RWFromConstMem does not copy, so data has to outlive this call. The closing 1 hands the
    // stream to IMG_Load_RW, which closes it whether or not the picture decodes.
    SDL_Surface* raw = IMG_Load_RW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1);
    if (!raw) {
        return nullptr;
    }
    // RGBA32 means the bytes lie in memory as r, g, b, a on any byte order, which pixelAt depends
    // on. The conversion makes a new surface, so the raw one is freed here, and a failed
    // conversion returns an empty pointer.
    Surface rgba(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(raw);
    return rgba;
}

struct Pixel {
    uint8_t r, g, b, a;
};

// Needs a surface from loadImage, with four bytes a pixel, and coordinates inside it, since
// nothing is range-checked here. Rows are stepped by pitch because a row may be padded: with a
// pitch of 400, pixel (3,2) starts at byte 2 * 400 + 3 * 4 = 812.
Pixel pixelAt(const SDL_Surface* s, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Only the size is kept from a decoded texture. The pixel bytes are checked for their total
// length, not for their content.
struct PvrTexture {
    int width = 0;
    int height = 0;
};

// The outer CCZ header is big-endian and the PVR header inside it little-endian, hence the two
// readers. The bytes 00 00 01 00 are 256 here and 65536 in le32. The casts keep the shifts
// unsigned, as a byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The ".pvr.ccz" layout the texture loader reads; empty optional (and a reason) when anything is off.
std::optional<PvrTexture> readPvrCcz(const Bytes& data, std::string* why) {
    // The size test comes first because the checks below index up to byte 15 of the header. The
    // zlib stream starts right after it, at byte 16.
    if (data.size() < 16 || std::string(data.begin(), data.begin() + 4) != "CCZ!") {
        *why = "no CCZ! header";
        return std::nullopt;
    }
    if (data[4] != 0 || data[5] != 0 || data[6] != 0 || data[7] != 2 || be32(&data[8]) != 0) {
        *why = "compression type, version or reserved word wrong";
        return std::nullopt;
    }
    // length goes in as the room available and comes back as the bytes written. A stream that
    // unpacks to more than announced makes uncompress fail, and one that unpacks to less is caught
    // by comparing length with the buffer size.
    uLongf length = be32(&data[12]);
    Bytes pvr(length);
    if (uncompress(pvr.data(), &length, data.data() + 16, static_cast<uLong>(data.size() - 16)) != Z_OK ||
        length != pvr.size()) {
        *why = "zlib stream does not give the announced length";
        return std::nullopt;
    }
    // The pixel format is spelled out as four channel letters followed by the bits of each
    // channel, so this accepts 8-bit r, g, b, a in that order and nothing else.
    const uint8_t format[8] = {'r', 'g', 'b', 'a', 8, 8, 8, 8};
    // The header is 52 bytes long, so the size is tested before any field is read. The signature
    // is the bytes 'P', 'V', 'R', 3 read as a little-endian number. The last field, the length of
    // extra metadata, has to be zero because the size check below expects the pixels directly
    // after the header.
    if (pvr.size() < 52 || le32(&pvr[0]) != 0x03525650 || le32(&pvr[4]) != 0 ||
        std::memcmp(&pvr[8], format, 8) != 0 || le32(&pvr[16]) != 0 || le32(&pvr[20]) != 0 ||
        le32(&pvr[32]) != 1 || le32(&pvr[36]) != 1 || le32(&pvr[40]) != 1 || le32(&pvr[44]) != 1 ||
        le32(&pvr[48]) != 0) {
        *why = "PVR v3 header fields wrong";
        return std::nullopt;
    }
    // The header stores the height at byte 24 and the width at byte 28, so the two are read in
    // swapped order to fit the struct.
    PvrTexture t{static_cast<int>(le32(&pvr[28])), static_cast<int>(le32(&pvr[24]))};
    // Four bytes a pixel and a single mip level: a 4 x 2 texture has to be 52 + 4 * 2 * 4 = 84
    // bytes. The cast makes the product a size_t instead of an int.
    if (pvr.size() != 52 + static_cast<size_t>(t.width) * t.height * 4) {
        *why = "pixel data does not match width x height";
        return std::nullopt;
    }
    return t;
}

// Frees the whole tree from its root. Nodes obtained with plist_dict_get_item belong to that tree,
// so they are not freed by themselves and must not be used once the Plist is gone.
struct PlistFree {
    void operator()(void* p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// root starts as null, so data that does not parse yields an empty Plist, which the tests can
// assert on.
Plist parsePlist(const Bytes& data) {
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
    return Plist(root);
}

// A missing node or one of another type reads as "", so a test can compare the result directly and
// fail with a readable difference. libplist allocates the string it hands out, so it is copied and
// then freed here.
std::string stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) {
        return "";
    }
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// Reads the "{{x,y},{w,h}}" text of a frame: "{{10,20},{30,40}}" gives 10, 20, 30 and 40. On
// false, some of the outputs may be left unset, so callers should not use them.
bool parseRect(const std::string& s, int* x, int* y, int* w, int* h) {
    return std::sscanf(s.c_str(), "{{%d,%d},{%d,%d}}", x, y, w, h) == 4;
}

std::string md5Hex(const Bytes& data) {
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, data.data(), data.size());
    md5_byte_t d[16];
    md5_finish(&state, d);
    char out[33];
    for (int i = 0; i < 16; ++i) {
        // Each call writes two digits and a terminator, and the next call overwrites that
        // terminator; the last one lands in out[32]. The %02x keeps leading zeros and lower case,
        // so a byte of 10 becomes "0a". The text has to match the download index character for
        // character.
        std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    }
    return out;
}

// Shares one manifest between the tests: it is loaded once for the suite and only read afterwards.
// The tests take their expectations from it and fetch the generated files through readPlaced.
class GeneratedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        s_loaded = assetgen::loadManifest(SLOT_ASSET_MANIFEST, &s_manifest, &error);
        s_error = error;
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    }

    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a manifest
    // that didn't load, and each one reports the loader's own message.
    void SetUp() override { ASSERT_TRUE(s_loaded) << s_error; }

    static const Manifest& manifest() { return s_manifest; }

    // Where an archive was written: the resource root when packaged, downloads/ otherwise.
    static fs::path archivePath(const assetgen::Archive& a) {
        // An archive that is both packaged and downloadable exists twice, and this picks the copy
        // in the resource root. ArchivesAreFlatAndHoldExactlyTheirContents checks that the two
        // copies are identical.
        return a.packaged ? kRes / a.name : kRes / "downloads" / a.name;
    }

    // A file from the resource root or from inside its archive.
    static std::optional<Bytes> readPlaced(const std::string& place, const std::string& name) {
        // A place is either the word "res" or the name of an archive in the manifest. An unknown
        // archive, a missing entry and a missing file all come back as nullopt.
        if (place == "res") {
            return readFile(kRes / name);
        }
        const assetgen::Archive* a = s_manifest.findArchive(place);
        return a ? zipEntry(archivePath(*a), name) : std::nullopt;
    }

    // The pointers refer into s_manifest.entries, so they stay valid as long as the manifest is
    // not changed or reloaded.
    static std::vector<const assetgen::Entry*> entriesOf(EntryKind kind) {
        std::vector<const assetgen::Entry*> out;
        for (const auto& e : s_manifest.entries) {
            if (e.kind == kind) {
                out.push_back(&e);
            }
        }
        return out;
    }

    static inline Manifest s_manifest;
    static inline bool s_loaded = false;
    static inline std::string s_error;
};

// The manifest itself must carry what the start-up and the number sprites are known to load.
TEST_F(GeneratedResources, ManifestNamesWhatStartUpAndNumberSpritesLoad) {
    // Frames and glyphs are pictures inside a sheet and the other kinds go by their own name, so
    // the names are kept apart. A loose file can't stand in for a frame of the same name.
    std::set<std::string> files, frames;
    for (const auto& e : manifest().entries) {
        (e.kind == EntryKind::Frame || e.kind == EntryKind::Glyph ? frames : files).insert(e.name);
    }
    for (const char* sheet : {"ui1", "ui2", "number", "bonus", "effect", "intro", "rullet"}) {
        EXPECT_NE(manifest().findSheet(sheet), nullptr) << sheet;
    }
    EXPECT_EQ(manifest().findSheet("intro")->texture, "intro.pvr.ccz");
    for (const char* sound : {"big_win",    "buy_success", "increase",   "decrease",      "spin_button",
                              "bonus",      "scatter",     "wild",       "win",           "levelup",
                              "bonus_coin", "click",       "spin_stop",  "reel_spin",     "jackpot_reel",
                              "gang_reel",  "sphinx_reel", "wheel_spin", "bonus_success", "bonus_fail",
                              "cardopen",   "jackpot_win", "rewards",    "bgm_lobby",     "double_bgm"}) {
        EXPECT_TRUE(files.count(std::string("sounds/") + sound + ".mp3")) << sound;
    }
    for (int line = 1; line <= 30; ++line) {
        EXPECT_TRUE(files.count("lines/line_" + std::to_string(line) + ".png")) << line;
    }
    struct Glyphs {
        const char* prefix;
        const char* chars;
    };
    // The character sets differ between prefixes: "freespin_" needs just the digits, while
    // "bonus_w_" also needs x and =. Each character is looked up under the name glyphFrameName
    // builds, so this table does not spell out how punctuation is named.
    const Glyphs sets[] = {
        {"ye_", "0123456789,"},
        {"wh_", "0123456789,"},
        {"lv_", "0123456789"},
        {"bonus_r_", "0123456789"},
        {"bonus_y_", "0123456789"},
        {"bonus_w_", "0123456789x="},
        {"bonus_b_", "0123456789"},
        {"freespin_", "0123456789"},
        {"freespin_popup_y_", "0123456789"},
        {"freespin_popup_o_", "0123456789"},
        {"shop_", "0123456789,.$"},
        {"levelup_reward_", "0123456789"},
        {"levelup_level_", "0123456789"},
        {"event_time_", "0123456789:"},
        {"time_", "0123456789:"},
        {"sale_", "0123456789:"},
        {"line_", "0123456789"},
        {"leader_", "0123456789"},
        {"jp_", "0123456789,$"},
        {"bonus_win_7_", "0123456789"},
    };
    for (const Glyphs& g : sets) {
        for (const char* c = g.chars; *c; ++c) {
            EXPECT_TRUE(frames.count(assetgen::glyphFrameName(g.prefix, *c))) << g.prefix << *c;
        }
    }
    // Each of the 12 machines needs four things. For m = 3 they are the frame slot_3_13_9.png, the
    // archive theme3.zip and the pictures machine3.png and unlock_3.jpg.
    for (int m = 1; m <= 12; ++m) {
        std::string n = std::to_string(m);
        EXPECT_TRUE(frames.count("slot_" + n + "_13_9.png")) << m;
        EXPECT_NE(manifest().findArchive("theme" + n + ".zip"), nullptr) << m;
        EXPECT_TRUE(files.count("machine" + n + ".png")) << m;
        EXPECT_TRUE(files.count("unlock_" + n + ".jpg")) << m;
    }
}

// A missing or undecodable picture ends the test at once, because there is nothing left to
// measure. A wrong size is recorded and the loop goes on to the next picture.
TEST_F(GeneratedResources, LooseImagesLoadAtTheirSize) {
    for (const auto* e : entriesOf(EntryKind::Image)) {
        auto data = readPlaced(e->place, e->name);
        ASSERT_TRUE(data) << e->place << "/" << e->name << " missing";
        Surface img = loadImage(*data);
        ASSERT_TRUE(img) << e->name << ": " << IMG_GetError();
        EXPECT_EQ(img->w, e->width) << e->name;
        EXPECT_EQ(img->h, e->height) << e->name;
    }
}

// Ties three sources together for each sheet: the manifest, the property list and the decoded
// texture. Finding each manifest entry in the list and comparing the two counts shows up frames
// missing on either side.
TEST_F(GeneratedResources, EverySheetHoldsItsFramesInsideItsTexture) {
    // For a frame or glyph, place holds the name of its sheet; the sheet's own place then says
    // whether its files are in the resource root or in an archive.
    std::map<std::string, std::vector<const assetgen::Entry*>> bySheet;
    for (const auto& e : manifest().entries) {
        if (e.kind == EntryKind::Frame || e.kind == EntryKind::Glyph) {
            bySheet[e.place].push_back(&e);
        }
    }
    for (const auto& sheet : manifest().sheets) {
        SCOPED_TRACE(sheet.name);
        auto plistData = readPlaced(sheet.place, sheet.plistName());
        auto textureData = readPlaced(sheet.place, sheet.texture);
        ASSERT_TRUE(plistData && textureData);
        int tw = 0, th = 0;
        if (sheet.texture.ends_with(".pvr.ccz")) {
            std::string why;
            auto pvr = readPvrCcz(*textureData, &why);
            ASSERT_TRUE(pvr) << why;
            tw = pvr->width, th = pvr->height;
        } else {
            Surface img = loadImage(*textureData);
            ASSERT_TRUE(img);
            tw = img->w, th = img->h;
        }
        EXPECT_LE(tw, 2048);
        EXPECT_LE(th, 2048);
        Plist root = parsePlist(*plistData);
        ASSERT_TRUE(root);
        plist_t meta = plist_dict_get_item(root.get(), "metadata");
        plist_t frames = plist_dict_get_item(root.get(), "frames");
        ASSERT_TRUE(meta && frames);
        uint64_t format = 0;
        plist_t formatNode = plist_dict_get_item(meta, "format");
        // The type is checked before reading because plist_get_uint_val leaves its output alone
        // for other node types, and format would then just stay 0.
        ASSERT_TRUE(formatNode && plist_get_node_type(formatNode) == PLIST_UINT);
        plist_get_uint_val(formatNode, &format);
        EXPECT_EQ(format, 2u);
        EXPECT_EQ(stringValue(plist_dict_get_item(meta, "textureFileName")), sheet.texture);
        // The size is compared as text, so the spelling counts as well: a 1024 x 512 texture has
        // to read "{1024,512}", without spaces.
        EXPECT_EQ(stringValue(plist_dict_get_item(meta, "size")),
                  "{" + std::to_string(tw) + "," + std::to_string(th) + "}");
        EXPECT_EQ(plist_dict_get_size(frames), bySheet[sheet.name].size()) << "frames not in the manifest";
        for (const auto* e : bySheet[sheet.name]) {
            plist_t f = plist_dict_get_item(frames, e->name.c_str());
            ASSERT_TRUE(f) << e->name << " missing";
            int x, y, w, h;
            ASSERT_TRUE(parseRect(stringValue(plist_dict_get_item(f, "frame")), &x, &y, &w, &h)) << e->name;
            // Right and bottom edges are exclusive. In a texture 1024 wide, a frame at x = 1000
            // may be 24 wide, as 1000 + 24 = 1024, but not 25.
            EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= tw && y + h <= th) << e->name;
            // A zero offset, a colour rectangle starting at the origin and a source size equal to
            // the frame together mean that frames are stored untrimmed.
            EXPECT_EQ(stringValue(plist_dict_get_item(f, "offset")), "{0,0}");
            EXPECT_EQ(stringValue(plist_dict_get_item(f, "sourceColorRect")),
                      "{{0,0},{" + std::to_string(w) + "," + std::to_string(h) + "}}");
            EXPECT_EQ(stringValue(plist_dict_get_item(f, "sourceSize")),
                      "{" + std::to_string(w) + "," + std::to_string(h) + "}");
            // A rotated frame would lie in the texture with its sides swapped. The bounds check
            // above and the tests that sample pixels at x + ... and y + ... rely on frames being
            // stored upright.
            plist_t rotated = plist_dict_get_item(f, "rotated");
            ASSERT_TRUE(rotated && plist_get_node_type(rotated) == PLIST_BOOLEAN);
            EXPECT_FALSE(plist_bool_val_is_true(rotated));
            if (e->kind == EntryKind::Frame) {
                EXPECT_EQ(w, e->width) << e->name;
                EXPECT_EQ(h, e->height) << e->name;
            } else {
                // A number sprite lines its glyphs up by their height: one height per set.
                EXPECT_EQ(h, e->height) << e->name;
            }
        }
    }
}

TEST_F(GeneratedResources, DisabledButtonFacesAreGrey) {
    std::map<std::string, const assetgen::Entry*> frames;
    for (const auto& e : manifest().entries) {
        frames[e.name] = &e;
    }
    int checked = 0;
    for (const auto& [name, e] : frames) {
        // rfind with position 0 matches at the start of the text only, so this keeps entries whose
        // style begins with "button" and whose name ends in "_dis.png".
        if (!name.ends_with("_dis.png") || e->style.rfind("button", 0) != 0) {
            continue;
        }
        const assetgen::Sheet* sheet = manifest().findSheet(e->place);
        ASSERT_TRUE(sheet);
        Plist root = parsePlist(*readPlaced(sheet->place, sheet->plistName()));
        Surface tex = loadImage(*readPlaced(sheet->place, sheet->texture));
        ASSERT_TRUE(root && tex);
        // Measures how colourful one pixel is as the gap between its strongest and weakest
        // channel: (128,130,126) gives 4, (200,120,40) gives 160. In a 160 x 60 frame the pixel
        // taken is 20 from the left and 45 from the top.
        auto saturation = [&](const std::string& frame) {
            plist_t f = plist_dict_get_item(plist_dict_get_item(root.get(), "frames"), frame.c_str());
            int x, y, w, h;
            parseRect(stringValue(plist_dict_get_item(f, "frame")), &x, &y, &w, &h);
            // Sample the face just inside its edge, away from the word.
            Pixel p = pixelAt(tex.get(), x + w / 8, y + h * 3 / 4);
            return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
        };
        // "_dis.png" is 8 characters long, so "buy_dis.png" becomes "buy.png". A disabled face
        // without such a counterpart is tested for greyness alone.
        std::string plain = name.substr(0, name.size() - 8) + ".png";
        EXPECT_LT(saturation(name), 12) << name;
        if (frames.count(plain)) {
            EXPECT_GT(saturation(plain), 40) << plain;
        }
        ++checked;
    }
    // Without a minimum, a change of naming or style that made the filter match nothing would let
    // the test pass without looking at a single button.
    EXPECT_GE(checked, 5);
}

// The sheet test accepts a PNG as well as a packed PVR, depending on the texture's name. This one
// insists that the intro texture exists in the packed form.
TEST_F(GeneratedResources, IntroTextureIsAZlibPackedPvr) {
    auto data = readFile(kRes / "intro.pvr.ccz");
    ASSERT_TRUE(data);
    std::string why;
    auto pvr = readPvrCcz(*data, &why);
    ASSERT_TRUE(pvr) << why;
    EXPECT_GT(pvr->width, 0);
}

TEST_F(GeneratedResources, BitmapFontsParseAndTheirPagesExist) {
    ASSERT_GE(entriesOf(EntryKind::Font).size(), 2u) << "Verdana-bold-30.fnt and Verdana-bold-50.fnt";
    for (const auto* e : entriesOf(EntryKind::Font)) {
        SCOPED_TRACE(e->name);
        auto fnt = readPlaced(e->place, e->name);
        ASSERT_TRUE(fnt);
        std::stringstream in(std::string(fnt->begin(), fnt->end()));
        std::string line, page;
        // The starting values are ones the checks below reject, so a font file without its
        // "common", "chars" or "info" line fails instead of passing unnoticed.
        int scaleW = 0, scaleH = 0, count = -1, size = 0;
        std::set<int> ids;
        bool inside = true;
        while (std::getline(in, line)) {
            if (line.rfind("info ", 0) == 0) {
                std::sscanf(line.c_str() + line.find("size=") + 5, "%d", &size);
            } else if (line.rfind("common ", 0) == 0) {
                std::sscanf(line.c_str() + line.find("scaleW="), "scaleW=%d scaleH=%d", &scaleW, &scaleH);
            } else if (line.rfind("page ", 0) == 0) {
                // Skips the 6 characters of file=" and takes the text up to the next quote:
                // file="a.png" gives a.png.
                size_t q = line.find("file=\"") + 6;
                page = line.substr(q, line.find('"', q) - q);
            } else if (line.rfind("chars ", 0) == 0) {
                // The blank inside each prefix matters: "chars " and "char " differ at the fifth
                // character, so the count line is never taken for a glyph.
                std::sscanf(line.c_str(), "chars count=%d", &count);
            } else if (line.rfind("char ", 0) == 0) {
                int id, x, y, w, h;
                // The fields have to come in this order. Blanks in the format match any run of
                // blanks, so columns padded for alignment parse too.
                ASSERT_EQ(
                    std::sscanf(line.c_str(), "char id=%d x=%d y=%d width=%d height=%d", &id, &x, &y, &w, &h),
                    5)
                    << line;
                ids.insert(id);
                // Collects the result over all glyphs, so a font reports one failure rather than
                // one per glyph. The "common" line has to come before the glyphs, since until then
                // scaleW and scaleH are 0.
                inside = inside && x >= 0 && y >= 0 && x + w <= scaleW && y + h <= scaleH;
            }
        }
        EXPECT_EQ(size, e->fontSize);
        // 95 is 126 - 32 + 1, the number of printable ASCII characters. 95 different ids with 32
        // as the lowest and 126 as the highest leave no room for a gap, and the set would shrink
        // if an id were repeated.
        EXPECT_EQ(count, 95);
        EXPECT_EQ(ids.size(), 95u);
        EXPECT_EQ(*ids.begin(), 32);
        EXPECT_EQ(*ids.rbegin(), 126);
        EXPECT_TRUE(inside);
        // The font names its page without a folder, so only the file name is compared here, while
        // the page itself is read under its full name below.
        EXPECT_EQ(page, fs::path(assetgen::fontPageName(e->name)).filename().string());
        auto pageData = readPlaced(e->place, assetgen::fontPageName(e->name));
        ASSERT_TRUE(pageData);
        Surface img = loadImage(*pageData);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->w, scaleW);
        EXPECT_EQ(img->h, scaleH);
    }
}

TEST_F(GeneratedResources, ParticleFilesCarryTheCommonKeysAndTheirTexture) {
    const char* keys[] = {"maxParticles",
                          "duration",
                          "emitterType",
                          "angle",
                          "angleVariance",
                          "speed",
                          "speedVariance",
                          "particleLifespan",
                          "particleLifespanVariance",
                          "startParticleSize",
                          "startParticleSizeVariance",
                          "finishParticleSize",
                          "finishParticleSizeVariance",
                          "startColorRed",
                          "startColorGreen",
                          "startColorBlue",
                          "startColorAlpha",
                          "startColorVarianceRed",
                          "finishColorRed",
                          "finishColorGreen",
                          "finishColorBlue",
                          "finishColorAlpha",
                          "gravityx",
                          "gravityy",
                          "sourcePositionx",
                          "sourcePositiony",
                          "sourcePositionVariancex",
                          "sourcePositionVariancey",
                          "radialAcceleration",
                          "tangentialAcceleration",
                          "rotationStart",
                          "rotationEnd",
                          "blendFuncSource",
                          "blendFuncDestination",
                          "textureFileName"};
    // The number of particle files is fixed, so adding or dropping one in the manifest means
    // changing this line as well.
    auto particles = entriesOf(EntryKind::Particle);
    EXPECT_EQ(particles.size(), 4u);
    for (const auto* e : particles) {
        SCOPED_TRACE(e->name);
        auto data = readPlaced(e->place, e->name);
        ASSERT_TRUE(data);
        Plist root = parsePlist(*data);
        ASSERT_TRUE(root);
        for (const char* key : keys) {
            EXPECT_TRUE(plist_dict_get_item(root.get(), key)) << key;
        }
        double maxParticles = 0;
        // plist_get_real_val fills its output for real nodes only. A value written as an integer
        // leaves maxParticles at 0 and fails the next check.
        plist_get_real_val(plist_dict_get_item(root.get(), "maxParticles"), &maxParticles);
        EXPECT_GT(maxParticles, 0);
        std::string texture = stringValue(plist_dict_get_item(root.get(), "textureFileName"));
        // The texture is looked up beside the particle file: "fx/a.plist" naming "a.png" leads to
        // "fx/a.png". In a flat archive the parent path is empty and the bare name is left.
        fs::path next = fs::path(e->name).parent_path() / texture;
        auto png = readPlaced(e->place, next.string());
        ASSERT_TRUE(png) << texture;
        EXPECT_TRUE(loadImage(*png));
    }
}

TEST_F(GeneratedResources, SoundsLoadAsEffectsAndMusicWithSdlMixer) {
    // WAV data under ".mp3" names: SDL_mixer recognises the format from the bytes, not the name.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL picks its audio driver when the subsystem starts, so the variable has to be set before
    // this call. The dummy driver needs no sound device, which lets the test run on a machine
    // without one.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // The mixer has to be open before a chunk is loaded, because loading converts the samples to
    // the format chosen here.
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    for (const auto& e : manifest().entries) {
        if (e.kind != EntryKind::Sound && e.kind != EntryKind::Music) {
            continue;
        }
        auto data = readPlaced(e.place, e.name);
        ASSERT_TRUE(data) << e.name;
        if (e.kind == EntryKind::Sound) {
            Mix_Chunk* chunk =
                Mix_LoadWAV_RW(SDL_RWFromConstMem(data->data(), static_cast<int>(data->size())), 1);
            EXPECT_TRUE(chunk) << e.name << ": " << Mix_GetError();
            if (chunk) {
                // alen counts decoded bytes, so a file with a valid header but no samples is
                // caught here.
                EXPECT_GT(chunk->alen, 0u);
                Mix_FreeChunk(chunk);
            }
        }
        // Tracks are opened by file name, as the game does; effects must open that way too.
        fs::path file = e.place == "res" ? kRes / e.name : fs::temp_directory_path() / ("restest_" + e.name);
        // An archived sound has no path of its own, so its bytes are written to a temporary file
        // that can be opened by name. The stream is a temporary that closes at the end of the
        // statement, so the data is on file before the mixer opens it.
        if (e.place != "res") {
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(data->data()),
                       static_cast<std::streamsize>(data->size()));
        }
        if (e.kind == EntryKind::Music) {
            Mix_Music* music = Mix_LoadMUS(file.c_str());
            EXPECT_TRUE(music) << e.name << ": " << Mix_GetError();
            // Music may be read from its file while it plays, so it is released before the
            // temporary file is removed below.
            Mix_FreeMusic(music);
        } else {
            Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
            EXPECT_TRUE(chunk) << e.name << ": " << Mix_GetError();
            Mix_FreeChunk(chunk);
        }
        if (e.place != "res") {
            fs::remove(file);
        }
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(GeneratedResources, ArchivesAreFlatAndHoldExactlyTheirContents) {
    for (const auto& a : manifest().archives) {
        SCOPED_TRACE(a.name);
        std::vector<std::string> listed = zipNames(archivePath(a));
        std::vector<std::string> expected = manifest().archiveContents(a.name);
        // Comparing sets ignores order but hides repeats: a, a, b equals a, b. The comparison of
        // counts that follows, 3 against 2, brings the repeat to light.
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
                  std::set<std::string>(expected.begin(), expected.end()));
        EXPECT_EQ(listed.size(), expected.size()) << "an entry is stored twice";
        for (const std::string& name : listed) {
            EXPECT_EQ(name.find('/'), std::string::npos) << name;
        }
        if (a.packaged && a.download) {
            EXPECT_TRUE(sameFile(kRes / a.name, kRes / "downloads" / a.name)) << "copies differ";
        }
        // Works in both directions: a packaged archive has to be in the resource root, and one
        // meant for download alone must not be there.
        EXPECT_EQ(fs::exists(kRes / a.name), a.packaged);
    }
}

TEST_F(GeneratedResources, DownloadIndexGivesSizeAndMd5OfEveryDownload) {
    auto index = readFile(kRes / "downloads" / "index.json");
    ASSERT_TRUE(index);
    rapidjson::Document doc;
    doc.Parse(reinterpret_cast<const char*>(index->data()), index->size());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.HasMember("files") && doc["files"].IsArray());
    std::map<std::string, std::pair<uint64_t, std::string>> listed;
    for (const auto& f : doc["files"].GetArray()) {
        // rapidjson's operator[] requires the member to exist, so the three names are checked
        // before they are read.
        ASSERT_TRUE(f.HasMember("name") && f.HasMember("size") && f.HasMember("md5"));
        listed[f["name"].GetString()] = {f["size"].GetUint64(), f["md5"].GetString()};
    }
    size_t downloads = 0;
    for (const auto& a : manifest().archives) {
        if (!a.download) {
            continue;
        }
        ++downloads;
        auto data = readFile(kRes / "downloads" / a.name);
        ASSERT_TRUE(data) << a.name;
        ASSERT_TRUE(listed.count(a.name)) << a.name;
        EXPECT_EQ(listed[a.name].first, data->size()) << a.name;
        EXPECT_EQ(listed[a.name].second, md5Hex(*data)) << a.name;
    }
    // Each downloadable archive was found in the index above, so equal counts mean that the index
    // names nothing beyond them.
    EXPECT_EQ(listed.size(), downloads);
}

TEST_F(GeneratedResources, PayLineImagesFollowTheTable) {
    namespace L = assetgen::layout;
    for (int line = 1; line <= PayLines::kLineCount; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        auto data = readFile(kRes / "lines" / ("line_" + std::to_string(line) + ".png"));
        ASSERT_TRUE(data);
        Surface img = loadImage(*data);
        ASSERT_TRUE(img);
        // The size is a fatal check because the cell centres below are positions in a picture of
        // exactly this size; in a smaller one pixelAt could read outside the pixels.
        ASSERT_EQ(img->w, L::kLineImageWidth);
        ASSERT_EQ(img->h, L::kLineImageHeight);
        PayLines::LineColor want = PayLines::lineColor(line);
        for (int reel = 0; reel < PayLines::kReelCount; ++reel) {
            for (int row = 0; row < PayLines::kRowCount; ++row) {
                Pixel p = pixelAt(img.get(), L::cellCentreX(reel), L::cellCentreY(row));
                if (PayLines::kLines[line - 1][reel] == row) {
                    EXPECT_EQ(p.a, 255) << "reel " << reel << " row " << row;
                    EXPECT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b)
                        << "reel " << reel << " row " << row << " has " << int(p.r) << "," << int(p.g) << ","
                        << int(p.b);
                } else {
                    EXPECT_EQ(p.a, 0) << "line drawn through reel " << reel << " row " << row;
                }
            }
        }
        // Two opposite corners have to be clear as well, which rules out a filled background that
        // leaves just the cell centres open.
        EXPECT_EQ(pixelAt(img.get(), 0, 0).a, 0);
        EXPECT_EQ(pixelAt(img.get(), img->w - 1, img->h - 1).a, 0);
    }
}

TEST_F(GeneratedResources, WheelDiscShowsEachPrizeWhereItsStopAnglesAre) {
    // The prize order round the disc, as the bonus wheel draws its prizes.
    const int prizes[13] = {3000, 200, 300, 400, 500, 700, 1500, 200, 300, 400, 500, 700, 1500};
    const float from[13] = {-10, 14, 42, 70, 98, 126, 154, 182, 209, 237, 265, 292, 321};
    const float to[13] = {10, 39, 67, 95, 123, 151, 179, 207, 235, 263, 290, 318, 346};
    Plist root = parsePlist(*readFile(kRes / "rullet.plist"));
    Surface tex = loadImage(*readFile(kRes / "rullet.png"));
    ASSERT_TRUE(root && tex);
    plist_t f = plist_dict_get_item(plist_dict_get_item(root.get(), "frames"), "rullet_contents.png");
    int x, y, w, h;
    ASSERT_TRUE(parseRect(stringValue(plist_dict_get_item(f, "frame")), &x, &y, &w, &h));
    float r = std::min(w, h) / 2.0f;
    for (int k = 0; k < 13; ++k) {
        const assetgen::layout::PrizeColour* want = nullptr;
        // The colour is found by prize, not by segment, so both segments of a repeated prize have
        // to show the same colour.
        for (const auto& pc : assetgen::layout::kPrizeColours) {
            want = pc.prize == prizes[k] ? &pc : want;
        }
        ASSERT_TRUE(want);
        // Both ends of the stop range, just inside, near the rim (clear of the labels).
        for (float angle : {from[k] + 0.5f, to[k] + 0.5f}) {
            // Zero degrees is at the top and angles grow clockwise, hence sine for x and minus
            // cosine for y, which runs downwards. In a 400 x 400 frame r is 200, so 90 degrees
            // lands about 184 right of the centre at its height. The first segment's negative
            // angles need no special care.
            float a = angle * 3.14159265f / 180;
            int px = x + static_cast<int>(w / 2.0f + 0.92f * r * std::sin(a));
            int py = y + static_cast<int>(h / 2.0f - 0.92f * r * std::cos(a));
            Pixel p = pixelAt(tex.get(), px, py);
            EXPECT_TRUE(p.r == want->r && p.g == want->g && p.b == want->b)
                << "segment " << k << " at " << angle << " degrees shows " << int(p.r) << "," << int(p.g)
                << "," << int(p.b);
        }
    }
}

TEST_F(GeneratedResources, LevelStarLeavesItsMiddleToTheLevelNumber) {
    // The lobby and the machine write the player's level across the star's middle.
    const assetgen::Entry* star = nullptr;
    for (const auto& e : manifest().entries)
        star = e.name == "level_star.png" ? &e : star;
    ASSERT_TRUE(star);
    const assetgen::Sheet* sheet = manifest().findSheet(star->place);
    ASSERT_TRUE(sheet);
    Plist root = parsePlist(*readPlaced(sheet->place, sheet->plistName()));
    Surface tex = loadImage(*readPlaced(sheet->place, sheet->texture));
    ASSERT_TRUE(root && tex);
    plist_t f = plist_dict_get_item(plist_dict_get_item(root.get(), "frames"), "level_star.png");
    int x, y, w, h;
    ASSERT_TRUE(parseRect(stringValue(plist_dict_get_item(f, "frame")), &x, &y, &w, &h));
    // The reference colour comes from outside the area scanned below. With h = 100 it is taken at
    // row 30, while the scan covers rows 38 to 62.
    const Pixel face = pixelAt(tex.get(), x + w / 2, y + h / 2 - h / 5); // up the top point
    int marked = 0;
    for (int dy = -h / 8; dy <= h / 8; ++dy)
        for (int dx = -w / 8; dx <= w / 8; ++dx) {
            Pixel p = pixelAt(tex.get(), x + w / 2 + dx, y + h / 2 + dy);
            // Adds 1 for each pixel whose three channel differences sum to more than 30. A shading
            // step of 10 in every channel adds up to exactly 30 and still passes, while clearly
            // different lettering counts.
            marked += std::abs(p.r - face.r) + std::abs(p.g - face.g) + std::abs(p.b - face.b) > 30;
        }
    EXPECT_EQ(marked, 0) << "pixels of a word under the level number";
}

TEST_F(GeneratedResources, GenerationIsDeterministic) {
    // The process id in the folder name keeps test runs going on at the same time from writing
    // into each other's output.
    fs::path out = fs::temp_directory_path() / ("assetgen_again_" + std::to_string(::getpid()));
    std::string cmd = std::string(SLOT_BIN_DIR) + "/assetgen --manifest " + SLOT_ASSET_MANIFEST + " --out " +
                      out.string() + " --fonts " + SLOT_ASSET_FONTS;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    size_t compared = 0;
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        if (!item.is_regular_file()) {
            continue;
        }
        // The path below the new folder is looked up under the resource root, so lines/line_1.png
        // is compared with the file of the same name there, byte for byte.
        fs::path rel = fs::relative(item.path(), out);
        EXPECT_TRUE(sameFile(item.path(), kRes / rel)) << rel << " differs between two runs";
        ++compared;
    }
    fs::remove_all(out);
    // The loop would pass without comparing anything if the generator wrote no files, so a minimum
    // number of comparisons is demanded.
    EXPECT_GT(compared, 100u);
}

} // namespace
