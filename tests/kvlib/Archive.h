#pragma once

// Zip archives made with minizip's writer, the way the artwork server makes them.

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

struct ArchiveEntry {
    std::string name;
    std::string data;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of a zip holding `entries`; `scratch` is a file path the writer may use. Empty on failure.
inline std::string makeArchive(const std::vector<ArchiveEntry>& entries, const std::string& scratch,
                               bool deflate = true) {
    zipFile zf = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return {};
    bool ok = true;
    for (const ArchiveEntry& e : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   deflate ? Z_DEFLATED : 0, deflate ? Z_DEFAULT_COMPRESSION : 0,
                                   1) == ZIP_OK &&
             zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK &&
             zipCloseFileInZip(zf) == ZIP_OK;
    }
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    std::string bytes = ok ? readWholeFile(scratch) : std::string();
    std::remove(scratch.c_str());
    return bytes;
}

// Every regular file below `folder`, as paths relative to it, sorted.
inline std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace testsupport
