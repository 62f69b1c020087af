/*
 * Turns the manifest text into lists of sheets, archives and entries, then checks that they fit
 * together. Each line has its brace groups expanded into concrete lines, which are split into
 * words and dispatched on the first word. After the last line, repeated listings are merged, and
 * only then are places and names checked, so a sheet or archive may be declared below the lines
 * that use it. The machines range is the exception: it applies only to lines after it. Failures
 * return false with a message in the caller's error string.
 */
#include "tools/assetgen/Manifest.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

// One distinct {...} group of a line. A group is stored only once it has at least one value, which
// the counting loop in expandLine relies on when it reads values[0].
struct Group {
    std::string text; // the content between the braces, which identifies the group
    std::vector<std::string> values;
};

// Carriage returns count as blanks, so lines ending in CR LF read the same as lines ending in LF.
// Text with nothing but blanks gives an empty string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads "3..7" as 3 and 7. Both ends must be whole numbers and in rising order. The outputs may
// already be written when it returns false, so callers use them only on true; expandLine then
// tries the text as a comma list.
bool parseRange(const std::string& text, int* from, int* to) {
    size_t dots = text.find("..");
    if (dots == std::string::npos) {
        return false;
    }
    char* end = nullptr;
    std::string a = text.substr(0, dots), b = text.substr(dots + 2);
    if (a.empty() || b.empty()) {
        return false;
    }
    *from = static_cast<int>(std::strtol(a.c_str(), &end, 10));
    // strtol stops at the first character it can't use, so reaching the terminator shows that the
    // whole half was a number.
    if (*end != '\0') {
        return false;
    }
    *to = static_cast<int>(std::strtol(b.c_str(), &end, 10));
    return *end == '\0' && *from <= *to;
}

// Expands the {...} groups of one line. Identical groups take the same value in each expansion.
bool expandLine(const std::string& line, int machineFrom, int machineTo, std::vector<std::string>* lines,
                std::vector<std::vector<std::string>>* captures, std::string* error) {
    std::vector<Group> groups;
    for (size_t pos = line.find('{'); pos != std::string::npos; pos = line.find('{', pos + 1)) {
        size_t close = line.find('}', pos);
        if (close == std::string::npos) {
            *error = "unclosed {";
            return false;
        }
        // The text without its braces is the group's identity: two groups are the same when this
        // text matches exactly.
        std::string text = line.substr(pos + 1, close - pos - 1);
        bool known = false;
        for (const Group& g : groups) {
            known = known || g.text == text;
        }
        // A repeated group adds no new dimension and no new capture. A line with {1..2} twice
        // expands to two lines, not four, and $1, $2 in a label count the distinct groups in order
        // of first appearance.
        if (known) {
            continue;
        }
        Group g{text, {}};
        int from = 0, to = 0;
        if (text == "m") {
            // The caller starts with the range 1..0, so from above to means that no machines line
            // has been read yet.
            if (machineFrom > machineTo) {
                *error = "{m} used before a machines line";
                return false;
            }
            from = machineFrom;
            to = machineTo;
            for (int i = from; i <= to; ++i) {
                g.values.push_back(std::to_string(i));
            }
        } else if (parseRange(text, &from, &to)) {
            for (int i = from; i <= to; ++i) {
                g.values.push_back(std::to_string(i));
            }
        } else {
            // Anything else is a comma list: {red,blue} gives two values. An empty item between
            // two commas is kept as an empty value.
            std::stringstream in(text);
            std::string item;
            while (std::getline(in, item, ',')) {
                g.values.push_back(item);
            }
            // getline yields nothing only for empty text, so this catches a bare {}. Without it
            // the loop below would index an empty list.
            if (g.values.empty()) {
                *error = "empty {} group";
                return false;
            }
        }
        groups.push_back(std::move(g));
    }
    // One counter per group, holding the position of its current value. A line without groups
    // still passes through the loop once and comes out unchanged as its single expansion.
    std::vector<size_t> index(groups.size(), 0);
    while (true) {
        // Each expansion starts again from the original line, because the tokens are gone from the
        // previous result.
        std::string out = line;
        std::vector<std::string> values;
        for (size_t i = 0; i < groups.size(); ++i) {
            const std::string token = "{" + groups[i].text + "}";
            const std::string& value = groups[i].values[index[i]];
            // The search resumes behind the inserted value, so replaced text is not scanned again
            // for the same token.
            for (size_t p = out.find(token); p != std::string::npos; p = out.find(token, p + value.size())) {
                out.replace(p, token.size(), value);
            }
            values.push_back(value);
        }
        // lines and captures grow together, so the same index in both belongs to one expansion.
        lines->push_back(out);
        captures->push_back(values);
        // Odometer over the groups, the last one turning fastest, so expansions keep reading order.
        size_t i = groups.size();
        // With {a,b} and {1..2} the counters run 00, 01, 10, 11, giving a1, a2, b1, b2. A counter
        // that reaches its end drops to zero and carries to the group on its left.
        while (i > 0) {
            --i;
            if (++index[i] < groups[i].values.size()) {
                break;
            }
            index[i] = 0;
            // A carry out of the first group means every combination has been produced.
            if (i == 0) {
                return true;
            }
        }
        // Without groups there is nothing to count, so the loop has to be left here.
        if (groups.empty()) {
            return true;
        }
    }
}

// Takes up to count words separated by blanks and, if rest is given, hands over what follows them.
// Blanks inside the remainder are kept, so a label with several words arrives in one piece.
std::vector<std::string> tokens(const std::string& line, size_t count, std::string* rest) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (out.size() < count) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) {
            break;
        }
        size_t end = line.find_first_of(" \t", pos);
        out.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? line.size() : end;
    }
    // When the words run out, pos is either npos or the line's length, and both lead to an empty
    // remainder.
    if (rest) {
        *rest = trim(pos < line.size() ? line.substr(pos) : "");
    }
    return out;
}

// Reads "150x80" as 150 and 80. Both must be above zero, which also rejects a missing half, since
// strtol gives 0 for empty text.
bool parseSize(const std::string& s, int* w, int* h) {
    size_t x = s.find('x');
    if (x == std::string::npos) {
        return false;
    }
    // `end` points into the text it parsed, so each part must outlive its check.
    const std::string width = s.substr(0, x);
    const std::string height = s.substr(x + 1);
    char* end = nullptr;
    *w = static_cast<int>(std::strtol(width.c_str(), &end, 10));
    if (*end != '\0') {
        return false;
    }
    *h = static_cast<int>(std::strtol(height.c_str(), &end, 10));
    return *end == '\0' && *w > 0 && *h > 0;
}

// Builds the drawn text from the label part of an expanded line. With captures {"3"}, the text
// "Level $1" becomes Level 3. Surrounding quotes come off first, so a quoted dash also counts as
// no label.
std::string makeLabel(std::string text, const std::vector<std::string>& captures) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    if (text == "-") {
        return "";
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // One digit is read, so $12 means capture 1 followed by the character 2. A number with no
        // matching capture adds nothing to the label, and its two characters are still consumed.
        if (text[i] == '$' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            size_t n = static_cast<size_t>(text[i + 1] - '0');
            if (n >= 1 && n <= captures.size()) {
                out += captures[n - 1];
            }
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Decides how an entry's place is read: frames and glyphs name a sheet there, every other kind
// names an archive or "res". A new kind that lives inside a sheet has to be excluded here.
bool isFileKind(EntryKind kind) {
    return kind != EntryKind::Frame && kind != EntryKind::Glyph;
}

} // namespace

// Prefix "num_" and '7' give num_7.png. These names share one namespace with ordinary frames in
// parseManifest, so the prefix is what keeps glyph sets apart.
std::string glyphFrameName(const std::string& prefix, char c) {
    switch (c) {
    case ':':
        return prefix + "colon.png";
    case ',':
        return prefix + "comma.png";
    case '$':
        return prefix + "dollar.png";
    case '.':
        return prefix + "dot.png";
    default:
        return prefix + std::string(1, c) + ".png";
    }
}

// Replaces the last extension: "fonts/big.fnt" gives "fonts/big.png". A name without a dot simply
// gets .png added.
std::string fontPageName(const std::string& fntName) {
    return fntName.substr(0, fntName.rfind('.')) + ".png";
}

// Follows the same rule as fontPageName, so a font and a particle with the same stem in one place
// claim the same PNG; parseManifest reports that as a file written twice.
std::string particleTextureName(const std::string& plistName) {
    return plistName.substr(0, plistName.rfind('.')) + ".png";
}

// The result points into the sheets vector, so it holds only until that vector changes. Null means
// no such sheet.
const Sheet* Manifest::findSheet(const std::string& name) const {
    for (const Sheet& s : sheets) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

const Archive* Manifest::findArchive(const std::string& name) const {
    for (const Archive& a : archives) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

// A frame or glyph is resolved through its sheet. The empty result for an unknown sheet can't
// occur for the entries of a manifest that parseManifest accepted.
std::string Manifest::placeOf(const Entry& entry) const {
    if (isFileKind(entry.kind)) {
        return entry.place;
    }
    const Sheet* sheet = findSheet(entry.place);
    return sheet ? sheet->place : "";
}

// Sheet files come first, then loose entries in manifest order. Frames are left out because they
// exist only inside their sheet's texture. The companion files added here must match the ones
// parseManifest checks for collisions.
std::vector<std::string> Manifest::archiveContents(const std::string& archive) const {
    std::vector<std::string> out;
    for (const Sheet& s : sheets) {
        if (s.place == archive) {
            out.push_back(s.plistName());
            out.push_back(s.texture);
        }
    }
    for (const Entry& e : entries) {
        if (!isFileKind(e.kind) || e.place != archive) {
            continue;
        }
        out.push_back(e.name);
        if (e.kind == EntryKind::Font) {
            out.push_back(fontPageName(e.name));
        } else if (e.kind == EntryKind::Particle) {
            out.push_back(particleTextureName(e.name));
        }
    }
    return out;
}

// Works in three steps: read all lines, merge repeated listings, check consistency. The output is
// cleared first and filled as it goes, so after a false return it may hold part of a manifest and
// should not be used.
bool parseManifest(const std::string& text, Manifest* out, std::string* error) {
    *out = Manifest{};
    int machineFrom = 1, machineTo = 0;
    std::stringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Captures lineNo by reference. The later passes set it to an entry's own line before calling
    // this, so their messages also point at the right place.
    auto fail = [&](const std::string& why) {
        *error = "manifest line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string why;
        std::vector<std::string> expanded;
        std::vector<std::vector<std::string>> captures;
        // Handled before expansion, since it sets the range that {m} needs. A later machines line
        // replaces the range for the lines below it.
        if (line.rfind("machines ", 0) == 0) {
            if (!parseRange(trim(line.substr(9)), &machineFrom, &machineTo)) {
                return fail("bad machines range");
            }
            continue;
        }
        if (!expandLine(line, machineFrom, machineTo, &expanded, &captures, &why)) {
            return fail(why);
        }
        for (size_t n = 0; n < expanded.size(); ++n) {
            std::string rest;
            // Five words cover the fixed part of a frame or image line; what remains is the label.
            // Directives with more words split the line again with a higher limit.
            std::vector<std::string> t = tokens(expanded[n], 5, &rest);
            const std::string& what = t[0];
            Entry e;
            e.line = lineNo;
            e.captures = captures[n];
            if (what == "sheet") {
                if (t.size() != 4 || !rest.empty()) {
                    return fail("sheet NAME TEXTURE PLACE");
                }
                out->sheets.push_back({t[1], t[2], t[3]});
                continue;
            }
            if (what == "archive") {
                std::vector<std::string> all = tokens(expanded[n], 8, nullptr);
                Archive a{t.size() > 1 ? t[1] : "", false, false};
                for (size_t i = 2; i < all.size(); ++i) {
                    if (all[i] == "packaged") {
                        a.packaged = true;
                    } else if (all[i] == "download") {
                        a.download = true;
                    } else {
                        return fail("archive NAME [packaged] [download]");
                    }
                }
                // An archive with neither flag would have no destination, so at least one is
                // required.
                if (a.name.empty() || (!a.packaged && !a.download)) {
                    return fail("archive NAME [packaged] [download]");
                }
                out->archives.push_back(a);
                continue;
            }
            if (what == "frame" || what == "image") {
                // For "frame ui play.png button 120x40 Play now", the fifth word gives the size
                // and "Play now" is left in rest as the label.
                if (t.size() < 5 || !parseSize(t[4], &e.width, &e.height)) {
                    return fail(what + " PLACE NAME STYLE WxH [LABEL]");
                }
                e.kind = what == "frame" ? EntryKind::Frame : EntryKind::Image;
                e.place = t[1];
                e.name = t[2];
                e.style = t[3];
                e.label = makeLabel(rest, e.captures);
                out->entries.push_back(e);
            } else if (what == "glyphs") {
                // glyphs SHEET PREFIX CHARS HEIGHT STYLE [pad=N]
                std::vector<std::string> all = tokens(expanded[n], 8, nullptr);
                // Up to eight words are requested although seven is the maximum, so a surplus word
                // is noticed instead of silently dropped.
                if (all.size() < 6 || all.size() > 7) {
                    return fail("glyphs SHEET PREFIX CHARS HEIGHT STYLE [pad=N]");
                }
                e.kind = EntryKind::Glyph;
                e.place = all[1];
                e.prefix = all[2];
                e.height = std::atoi(all[4].c_str());
                e.style = all[5];
                if (all.size() == 7) {
                    if (all[6].rfind("pad=", 0) != 0) {
                        return fail("glyphs: expected pad=N");
                    }
                    e.pad = std::atoi(all[6].c_str() + 4);
                }
                // atoi gives 0 for text that is not a number, so this rejects a malformed height
                // as well as a zero or negative one.
                if (e.height <= 0) {
                    return fail("glyphs: bad height");
                }
                // Every character becomes an entry of its own with the shared settings from e. A
                // repeat within the word would yield the same frame name twice.
                std::set<char> seen;
                for (char c : all[3]) {
                    if (!seen.insert(c).second) {
                        return fail(std::string("glyphs: character repeated: ") + c);
                    }
                    Entry g = e;
                    g.glyph = c;
                    g.name = glyphFrameName(e.prefix, c);
                    out->entries.push_back(g);
                }
            } else if (what == "sound") {
                if (t.size() != 4 || (t[3] != "effect" && t[3] != "music")) {
                    return fail("sound PLACE NAME effect|music");
                }
                e.kind = t[3] == "effect" ? EntryKind::Sound : EntryKind::Music;
                e.place = t[1];
                e.name = t[2];
                e.style = t[3];
                out->entries.push_back(e);
            } else if (what == "font") {
                // The size is read inside the condition; the word count is tested first, so t[3]
                // is touched only when it exists.
                if (t.size() != 4 || (e.fontSize = std::atoi(t[3].c_str())) <= 0) {
                    return fail("font PLACE NAME SIZE");
                }
                e.kind = EntryKind::Font;
                e.place = t[1];
                e.name = t[2];
                out->entries.push_back(e);
            } else if (what == "particle") {
                if (t.size() != 4) {
                    return fail("particle PLACE NAME PRESET");
                }
                e.kind = EntryKind::Particle;
                e.place = t[1];
                e.name = t[2];
                e.style = t[3];
                out->entries.push_back(e);
            } else {
                return fail("unknown directive " + what);
            }
        }
    }

    // A name listed under several screens counts once, provided every listing agrees.
    std::map<std::string, size_t> firstListing;
    std::vector<Entry> unique;
    // Files are identified by place and name, frames by name alone. The same frame name in two
    // sheets therefore meets here, and the differing place makes it an error.
    for (const Entry& e : out->entries) {
        std::string key = isFileKind(e.kind) ? "file " + e.place + "/" + e.name : "frame " + e.name;
        auto [it, fresh] = firstListing.emplace(key, unique.size());
        if (fresh) {
            unique.push_back(e);
            continue;
        }
        // firstListing stores positions, not pointers, because unique may move its elements while
        // it grows.
        const Entry& f = unique[it->second];
        // Captures are not compared: two lines may reach the same result through different groups,
        // and the finished label already reflects them.
        if (f.kind != e.kind || f.place != e.place || f.style != e.style || f.width != e.width ||
            f.height != e.height || f.label != e.label || f.pad != e.pad || f.fontSize != e.fontSize) {
            lineNo = e.line;
            return fail(e.name + " listed differently on line " + std::to_string(f.line));
        }
    }
    out->entries = std::move(unique);

    // Consistency: every place exists, no frame name in two sheets (removing one sheet's frames from
    // the cache would take another sheet's frame with it), no file written twice.
    std::set<std::string> names;
    for (const Sheet& s : out->sheets) {
        if (!names.insert("sheet " + s.name).second) {
            *error = "sheet declared twice: " + s.name;
            return false;
        }
        // "res" is the built-in place and needs no archive line.
        if (s.place != "res" && !out->findArchive(s.place)) {
            *error = "sheet " + s.name + " placed in unknown archive " + s.place;
            return false;
        }
    }
    std::set<std::string> frames;
    std::map<std::string, std::set<std::string>> files; // place -> names
    // The sheets' own files are entered first, so that a loose entry with the name of a plist or
    // texture is caught below.
    for (const Sheet& s : out->sheets) {
        files[s.place].insert(s.plistName());
        files[s.place].insert(s.texture);
    }
    for (const Entry& e : out->entries) {
        lineNo = e.line;
        if (!isFileKind(e.kind)) {
            if (!out->findSheet(e.place)) {
                return fail("unknown sheet " + e.place);
            }
            if (!frames.insert(e.name).second) {
                return fail("frame named twice: " + e.name);
            }
            continue;
        }
        if (e.place != "res" && !out->findArchive(e.place)) {
            return fail("unknown archive " + e.place);
        }
        // Only entries placed in "res" may carry a folder in their name.
        if (e.place != "res" && e.name.find('/') != std::string::npos) {
            return fail("archives are flat: " + e.name);
        }
        // Lists what the entry puts on disk, companion included. A new kind that writes a second
        // file must be added both here and in archiveContents.
        std::vector<std::string> written{e.name};
        if (e.kind == EntryKind::Font) {
            written.push_back(fontPageName(e.name));
        } else if (e.kind == EntryKind::Particle) {
            written.push_back(particleTextureName(e.name));
        }
        for (const std::string& w : written) {
            // Names are kept per place, so the same file name in two archives is no conflict.
            if (!files[e.place].insert(w).second) {
                return fail("file written twice: " + e.place + "/" + w);
            }
        }
    }
    return true;
}

// Reads the whole file before parsing. An empty file is valid and gives an empty manifest.
bool loadManifest(const std::string& path, Manifest* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseManifest(text.str(), out, error);
}

} // namespace assetgen
