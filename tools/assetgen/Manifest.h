#pragma once

#include <string>
#include <vector>

// The resource manifest (res/manifest.txt): every file and sheet frame the screens ask for, with the
// look of each. The generator draws from it and the resource test checks the output against it, so the
// two can never disagree about what exists. The file's own header comment describes the format.
namespace assetgen {

enum class EntryKind {
    Frame,    // a frame of a sprite sheet
    Glyph,    // a frame of a number-sprite glyph set (prefix + character name + ".png")
    Image,    // a loose PNG or JPG file
    Sound,    // a short effect
    Music,    // a looping background track
    Font,     // a bitmap font (.fnt plus its page PNG)
    Particle, // a particle definition (.plist plus its texture PNG)
};

struct Entry {
    EntryKind kind = EntryKind::Image;
    std::string place; // sheet name for frames and glyphs; "res" or an archive name for files
    std::string name;  // frame name, or file path relative to its place
    std::string style; // drawing style, optionally ":" and a colour ("button:red")
    int width = 0;     // glyphs: 0, the width follows the character
    int height = 0;
    std::string label;                 // text drawn on the art; may be empty
    std::vector<std::string> captures; // the values the line's {...} groups took for this entry
    std::string prefix;                // glyphs: the glyph-set prefix
    char glyph = 0;                    // glyphs: the character
    int pad = 0;                       // glyphs: empty columns left and right
    int fontSize = 0;                  // fonts: pixel size
    int line = 0;                      // manifest line, for messages
};

struct Sheet {
    std::string name;    // the plist is name + ".plist"
    std::string texture; // file next to the plist: a .png, or a .pvr.ccz
    std::string place;   // "res" or an archive name
    std::string plistName() const { return name + ".plist"; }
};

struct Archive {
    std::string name;      // flat zip, e.g. "theme3.zip"
    bool packaged = false; // written to the resource root (shipped in the application package)
    bool download = false; // written to downloads/ and listed with its MD5 in downloads/index.json
};

struct Manifest {
    std::vector<Sheet> sheets;
    std::vector<Archive> archives;
    std::vector<Entry> entries;

    const Sheet* findSheet(const std::string& name) const;
    const Archive* findArchive(const std::string& name) const;
    // Where a file entry, a sheet's plist or its texture ends up: "res" or an archive name.
    std::string placeOf(const Entry& entry) const;
    // Files (not frames) that an archive holds, by name: loose entries, sheet plists and textures,
    // font pages and particle textures.
    std::vector<std::string> archiveContents(const std::string& archive) const;
};

// Frame name of a glyph: the character itself, except ":" colon, "," comma, "$" dollar, "." dot.
std::string glyphFrameName(const std::string& prefix, char c);
// Companion files written for an entry besides its own file: a font's page, a particle's texture.
std::string fontPageName(const std::string& fntName);
std::string particleTextureName(const std::string& plistName);

bool parseManifest(const std::string& text, Manifest* out, std::string* error);
bool loadManifest(const std::string& path, Manifest* out, std::string* error);

} // namespace assetgen
