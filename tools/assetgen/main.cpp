// assetgen: draws every resource of the manifest into the resource folder.
//
//   assetgen --manifest res/manifest.txt --out build/res [--fonts /usr/share/fonts/truetype/dejavu]
//
// Output: loose files and packaged sheets and archives under --out, downloadable archives under
// --out/downloads with their size and MD5 in downloads/index.json, and the expanded list of every
// file and frame in manifest.expanded.txt.

#include "tools/assetgen/Art.h"
#include "tools/assetgen/Manifest.h"
#include "tools/assetgen/Writers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// Computes the 32-bit FNV-1a hash, which seeds the sound generators from an entry's name, so the
// same name gives the same tune on each run. Bytes are taken as unsigned char because sign
// extension of non-ASCII characters would change the upper bits, and the multiplication wraps
// modulo 2^32 by design.
uint32_t fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

bool writeFile(const fs::path& path, const Bytes& data, std::string* error) {
    std::error_code ec;
    // The error code is not inspected: if the directory could not be made, opening the file below
    // fails and the stream check reports it.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Picks the encoder from the file name's suffix, which is case-sensitive. It touches only its
// arguments apart from the library calls, and the workers in run() call it at the same time, so it
// must not gain shared state.
bool encodeImage(const std::string& name, const Image& img, Bytes* out, std::string* error) {
    if (name.ends_with(".png")) {
        *out = encodePng(img);
    } else if (name.ends_with(".jpg")) {
        *out = encodeJpg(img);
    } else if (name.ends_with(".pvr.ccz")) {
        *out = encodePvrCcz(img);
    } else {
        *error = "no image format for " + name;
        return false;
    }
    if (out->empty()) {
        *error = "cannot encode " + name + ": " + IMG_GetError();
        return false;
    }
    return true;
}

const char* kindName(EntryKind k) {
    switch (k) {
    case EntryKind::Frame:
        return "frame";
    case EntryKind::Glyph:
        return "glyph";
    case EntryKind::Image:
        return "image";
    case EntryKind::Sound:
        return "sound";
    case EntryKind::Music:
        return "music";
    case EntryKind::Font:
        return "font";
    case EntryKind::Particle:
        return "particle";
    }
    // Reached only for a value outside the enumerators; a new kind needs its own case above.
    return "?";
}

// Works in stages that depend on their order: draw every entry, pack the sheets, compress the
// pictures in parallel, then write loose files, archives and the two listings. Returns 0 on
// success and 1 after printing the first failure; files already written by then stay on disk.
int run(const std::string& manifestPath, const fs::path& outDir, const std::string& fontDir) {
    Manifest manifest;
    std::string error;
    if (!loadManifest(manifestPath, &manifest, &error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "assetgen: %s\n", why.c_str());
        return 1;
    };
    Fonts fonts(fontDir);
    // Loads one size up front so that an unusable font folder fails before any drawing is done.
    if (!fonts.get(20)) {
        return fail(fonts.error());
    }

    // Keyed by sheet name; for frames and glyphs an entry's place is the sheet it belongs to.
    std::map<std::string, std::vector<std::pair<std::string, Image>>> sheetFrames;
    std::map<std::string, std::vector<std::pair<std::string, Bytes>>> files; // place -> files in order
    // Pictures wait here and are compressed on all cores at the end; drawing stays on this thread
    // because the font faces are shared.
    struct Pending {
        std::string place;
        // A position rather than a pointer, since the place's vector may reallocate while more
        // files are added.
        size_t index;
        Image image;
    };
    std::vector<Pending> pending;
    auto addPicture = [&](const std::string& place, const std::string& name, Image image) {
        // An empty placeholder reserves the picture's position, so the file order follows the
        // manifest and not the order in which threads finish. With two files already in a place,
        // the picture gets index 2.
        files[place].push_back({name, {}});
        pending.push_back({place, files[place].size() - 1, std::move(image)});
    };
    for (const Entry& e : manifest.entries) {
        std::string where = e.place + "/" + e.name + " (manifest line " + std::to_string(e.line) + ")";
        switch (e.kind) {
        case EntryKind::Frame:
        case EntryKind::Glyph: {
            Image img = e.kind == EntryKind::Frame ? drawArt(e, fonts, &error) : drawGlyph(e, fonts, &error);
            if (img.empty()) {
                return fail(where + ": " + error);
            }
            sheetFrames[e.place].push_back({e.name, std::move(img)});
            break;
        }
        case EntryKind::Image: {
            Image img = drawArt(e, fonts, &error);
            if (img.empty()) {
                return fail(where + ": " + error);
            }
            addPicture(e.place, e.name, std::move(img));
            break;
        }
        case EntryKind::Sound:
        case EntryKind::Music: {
            Bytes data = e.kind == EntryKind::Sound ? effectWav(fnv1a(e.name)) : musicMp3(fnv1a(e.name));
            if (data.empty()) {
                return fail(where + ": cannot encode the sound");
            }
            files[e.place].push_back({e.name, std::move(data)});
            break;
        }
        case EntryKind::Font: {
            Bytes fnt;
            Image page;
            std::string pageName = fontPageName(e.name);
            // The font refers to its page without a folder: "a/b.png" becomes "b.png". Without a
            // slash, rfind gives npos, adding 1 wraps to 0 and the whole name is kept.
            std::string pageFile = pageName.substr(pageName.rfind('/') + 1);
            if (!bitmapFont(fonts, e.fontSize, pageFile, &fnt, &page, &error)) {
                return fail(where + ": " + error);
            }
            files[e.place].push_back({e.name, std::move(fnt)});
            addPicture(e.place, pageName, std::move(page));
            break;
        }
        case EntryKind::Particle: {
            Bytes plist;
            std::string textureName = particleTextureName(e.name);
            if (!particlePlist(e.style, textureName.substr(textureName.rfind('/') + 1), &plist)) {
                return fail(where + ": unknown particle preset " + e.style);
            }
            files[e.place].push_back({e.name, std::move(plist)});
            addPicture(e.place, textureName, particleTexture(e.style));
            break;
        }
        }
    }

    std::string expanded;
    // Sheets need all their frames drawn, and their textures must join the pending pictures before
    // the workers start.
    for (const Sheet& sheet : manifest.sheets) {
        Image texture;
        std::vector<PackedFrame> placed;
        if (!packSheet(sheetFrames[sheet.name], &texture, &placed, &error)) {
            return fail("sheet " + sheet.name + ": " + error);
        }
        files[sheet.place].push_back(
            {sheet.plistName(), sheetPlist(placed, sheet.texture, texture.width(), texture.height())});
        expanded += "sheet " + sheet.place + " " + sheet.plistName() + " " + sheet.texture + " " +
                    std::to_string(texture.width()) + "x" + std::to_string(texture.height()) + "\n";
        // Moves the texture away, so its width and height have to be read before this.
        addPicture(sheet.place, sheet.texture, std::move(texture));
        sheetFrames.erase(sheet.name);
    }

    // One slot per picture lets the workers report errors without a lock.
    std::vector<std::string> errors(pending.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to exactly one worker.
        for (size_t i = next++; i < pending.size(); i = next++) {
            Pending& p = pending[i];
            // at() only looks the place up, whereas operator[] could insert into the map while
            // other threads read it. No vector grows during this stage, so the reference stays
            // valid.
            auto& slot = files.at(p.place)[p.index];
            if (!encodeImage(slot.first, p.image, &slot.second, &errors[i])) {
                errors[i] = p.place + "/" + errors[i];
            }
            // Frees the pixels as soon as they are encoded, to limit peak memory.
            p.image = Image{};
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works too: 8 cores start 7 threads.
    // hardware_concurrency() may return 0, which max() turns into 1, so no extra thread starts.
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread& t : threads) {
        t.join();
    }
    // Checked only after all joins, in picture order, so the reported failure does not depend on
    // thread timing.
    for (const std::string& e : errors) {
        if (!e.empty()) {
            return fail(e);
        }
    }

    // Only the place "res" is written as loose files; the archives take their contents from the
    // place that bears their name.
    for (const auto& [name, data] : files["res"]) {
        if (!writeFile(outDir / name, data, &error)) {
            return fail(error);
        }
    }
    std::string index = "{\n  \"files\": [";
    bool first = true;
    for (const Archive& archive : manifest.archives) {
        fs::path path = archive.packaged ? outDir / archive.name : outDir / "downloads" / archive.name;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (!writeZip(path.string(), files[archive.name], &error)) {
            return fail(error);
        }
        std::ifstream in(path, std::ios::binary);
        // Reads the finished zip back so that size and MD5 describe the bytes on disk. The extra
        // parentheses keep this from parsing as a function declaration.
        Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An archive that is both packaged and downloadable is written twice with identical bytes,
        // so the index entry matches either copy.
        if (archive.packaged && archive.download &&
            !writeFile(outDir / "downloads" / archive.name, zip, &error)) {
            return fail(error);
        }
        if (archive.download) {
            index += std::string(first ? "" : ",") + "\n    {\"name\": \"" + archive.name +
                     "\", \"size\": " + std::to_string(zip.size()) + ", \"md5\": \"" + md5Hex(zip) + "\"}";
            first = false;
        }
        expanded += std::string("archive ") + (archive.packaged ? "packaged " : "") +
                    (archive.download ? "download " : "") + archive.name + "\n";
    }
    index += "\n  ]\n}\n";
    if (!writeFile(outDir / "downloads" / "index.json", Bytes(index.begin(), index.end()), &error)) {
        return fail(error);
    }

    for (const Entry& e : manifest.entries) {
        expanded += std::string(kindName(e.kind)) + " " + e.place + " " + e.name;
        // The size is left out only when both dimensions are zero.
        if (e.width || e.height) {
            expanded += " " + std::to_string(e.width) + "x" + std::to_string(e.height);
        }
        expanded += "\n";
    }
    if (!writeFile(outDir / "manifest.expanded.txt", Bytes(expanded.begin(), expanded.end()), &error)) {
        return fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string manifest, out, fontDir = "/usr/share/fonts/truetype/dejavu";
    // Reads options as name and value pairs; a trailing name without a value is not visited here
    // and is caught by the argc check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--manifest") {
            manifest = argv[i + 1];
        } else if (arg == "--out") {
            out = argv[i + 1];
        } else if (arg == "--fonts") {
            fontDir = argv[i + 1];
        } else {
            // Clearing the manifest path makes the check after the loop print the usage.
            manifest.clear();
            break;
        }
    }
    // argc includes the program name, so complete pairs make it odd: two options give 5, and a
    // stray argument gives 6.
    if (manifest.empty() || out.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: assetgen --manifest FILE --out DIR [--fonts DIR]\n");
        return 2;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "assetgen: %s\n", TTF_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    // The Fonts object is local to run(), so it is destroyed before TTF_Quit() shuts the library
    // down.
    int rc = run(manifest, out, fontDir);
    IMG_Quit();
    TTF_Quit();
    return rc;
}
