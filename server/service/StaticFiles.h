#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace slotserver {

// The generated artwork the service hands out: the lobby and machine archives of downloads/ with
// the MD5 the asset generator listed in downloads/index.json, and the rest of the folder as files.
class StaticFiles {
public:
    // Reads the archive index; a folder without one serves its files but no archive (with *warning).
    void load(const std::string& folder, std::string* warning);

    // The MD5 (32 lower-case hex digits) of downloads/<name>; none when the index does not list it.
    std::optional<std::string> archiveMd5(std::string_view name) const;

    // The bytes of the file at `relative` (for example "downloads/theme5.zip"); none for a path that
    // leaves the folder, names a folder or does not exist.
    std::optional<std::string> read(std::string_view relative) const;

    // Content type by extension.
    static std::string contentType(std::string_view relative);

private:
    std::string m_folder;
    std::map<std::string, std::string, std::less<>> m_md5;
};

} // namespace slotserver
