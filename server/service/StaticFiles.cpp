/*
 * Serves files from one folder and keeps an index of archive names with their MD5 sums. load()
 * sets the folder and fills the index, which archiveMd5() answers from without touching the disk.
 * read() goes to the disk on each call and does not consult the index, so a file missing from it
 * can still be read. Index names and requested paths pass the same path check.
 */
#include "server/service/StaticFiles.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace slotserver {

namespace {

// Only plain names joined by "/": no "." or ".." part, nothing absolute, no characters that could
// mean something to the file system.
bool safeRelative(std::string_view path) {
    if (path.empty() || path.size() > 512)
        return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is seen: for "a/" the second pass starts at 2, the
    // size, finds an empty part and refuses the path. For "a" start becomes 2, past the size of 1,
    // and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Upper-case digits are refused, so an index entry that uses them is dropped.
bool isMd5(const std::string& s) {
    if (s.size() != 32)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

void StaticFiles::load(const std::string& folder, std::string* warning) {
    // Set before the index is read, so read() works even when the index turns out missing or
    // malformed.
    m_folder = folder;
    m_md5.clear();
    const std::string indexPath = folder + "/downloads/index.json";
    std::ifstream in(indexPath, std::ios::binary);
    if (!in) {
        *warning = indexPath + " cannot be read: no archive will be offered";
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("files") || !doc["files"].IsArray()) {
        *warning = indexPath + " is not an archive index: no archive will be offered";
        return;
    }
    // A malformed entry is skipped without a warning and the rest still load. When a name appears
    // twice, emplace keeps the first.
    for (const auto& f : doc["files"].GetArray()) {
        if (f.IsObject() && f.HasMember("name") && f["name"].IsString() && f.HasMember("md5") &&
            f["md5"].IsString() && isMd5(f["md5"].GetString()) && safeRelative(f["name"].GetString()))
            m_md5.emplace(f["name"].GetString(), f["md5"].GetString());
    }
}

std::optional<std::string> StaticFiles::archiveMd5(std::string_view name) const {
    auto it = m_md5.find(name);
    if (it == m_md5.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> StaticFiles::read(std::string_view relative) const {
    // Without the empty check, a read before load() would resolve against the working directory.
    if (m_folder.empty() || !safeRelative(relative))
        return std::nullopt;
    const std::filesystem::path path = std::filesystem::path(m_folder) / std::string(relative);
    // With an error code the check reports a failure as false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string StaticFiles::contentType(std::string_view relative) {
    // The comparison is case-sensitive: "a.PNG" falls through to application/octet-stream. The
    // size test comes first because substr would throw once the subtraction wrapped around.
    auto ends = [&](std::string_view ext) {
        return relative.size() >= ext.size() && relative.substr(relative.size() - ext.size()) == ext;
    };
    if (ends(".zip"))
        return "application/zip";
    if (ends(".png"))
        return "image/png";
    if (ends(".jpg") || ends(".jpeg"))
        return "image/jpeg";
    if (ends(".json"))
        return "application/json";
    if (ends(".mp3"))
        return "audio/mpeg";
    return "application/octet-stream";
}

} // namespace slotserver
