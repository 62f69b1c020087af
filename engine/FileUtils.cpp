/*
 * Turns resource names into file paths and reads whole files into memory. isFileExist and
 * getFileData both go through fullPathForFilename, which tries the search paths in the order they
 * were added, and getStringFromFile builds on getFileData. The writable path and the search paths
 * are stored with a trailing slash, so joining a folder and a name is plain concatenation.
 */
#include "engine/FileUtils.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace engine {

std::string withTrailingSlash(std::string path) {
    // An empty path stays empty: a slash added to it would name the filesystem root.
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

namespace {
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

FileUtils& FileUtils::shared() {
    static FileUtils f;
    return f;
}

void FileUtils::setWritablePath(std::string path) {
    m_writablePath = withTrailingSlash(std::move(path));
    if (!m_writablePath.empty()) {
        std::error_code ec;
        // With the error_code overload a failure does not throw, and m_writablePath stays set.
        std::filesystem::create_directories(m_writablePath, ec);
    }
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    m_searchPaths.clear();
    for (auto& p : paths)
        addSearchPath(std::move(p));
}

void FileUtils::addSearchPath(std::string path) { m_searchPaths.push_back(withTrailingSlash(std::move(path))); }

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty())
        return name;
    if (name.front() == '/')
        return name;
    for (const auto& dir : m_searchPaths) {
        std::string candidate = dir + name;
        if (isRegularFile(candidate))
            return candidate;
    }
    return name;
}

bool FileUtils::isFileExist(const std::string& name) const { return isRegularFile(fullPathForFilename(name)); }

bool FileUtils::getFileData(const std::string& name, std::vector<uint8_t>& out) const {
    out.clear();
    std::string path = fullPathForFilename(name);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart. After
    // an error, out keeps the bytes read so far.
    return !std::ferror(f.get());
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    std::vector<uint8_t> data;
    if (!getFileData(name, data))
        return {};
    return std::string(data.begin(), data.end());
}

} // namespace engine
