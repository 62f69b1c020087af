#include "core/Helpers.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Values.h"

#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {
constexpr float kDesignWidth = 960;
constexpr float kDesignHeight = 640;
} // namespace

const char* itoa(int n) {
    return engine::String::create(std::to_string(n))->getCString();
}

const char* lltoa(long long n) {
    return engine::String::create(std::to_string(n))->getCString();
}

std::string toScoreString(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", n);
    std::string text = buf;
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    size_t length = text.size();
    size_t commas = (length - 1) / 3;
    for (size_t i = 0, at = length - 3 * commas; i < commas; ++i, at += 4)
        text.insert(at, 1, ',');
    return sign + text;
}

bool isContainsString(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        pieces.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return pieces;
}

void replaceString(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty())
        return;
    // Restarting at the replacement itself would find the pattern in it again, forever.
    const bool skipReplacement = replacement.find(pattern) != std::string::npos;
    for (size_t at = text.find(pattern); at != std::string::npos;) {
        text.replace(at, pattern.size(), replacement);
        at = text.find(pattern, skipReplacement ? at + replacement.size() : at);
    }
}

float getScreenRate() {
    engine::Size win = engine::Director::shared().getWinSize();
    return std::min(win.width / kDesignWidth, win.height / kDesignHeight);
}

engine::Size getScreenGap() {
    engine::Director& director = engine::Director::shared();
    engine::Size win = director.getWinSize();
    float c = director.getContentScaleFactor();
    float w = kDesignWidth / c;
    float h = kDesignHeight / c;
    float s = std::min(win.width / w, win.height / h);
    return {win.width - w * s, win.height - h * s};
}

bool _mkdir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A name from an archive (or a caller) may only name something inside the destination folder.
bool staysInside(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return false;
    for (const std::string& part : split(name, '/'))
        if (part == "..")
            return false;
    return true;
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipReader = std::unique_ptr<void, ZipCloser>;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& data) {
    File out(std::fopen(path.c_str(), "wb"));
    if (!out)
        return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out.get()) == data.size();
    return std::fclose(out.release()) == 0 && ok;
}

// One entry: the current file of the reader, already opened. Its data is dropped when destination +
// name cannot be created (a folder inside a flat archive), but it is still read to the end so that a
// damaged entry is noticed.
bool extractCurrentEntry(unzFile zip, const std::string& path) {
    File out(std::fopen(path.c_str(), "wb"));
    bool ok = true;
    char chunk[4096];
    for (;;) {
        int n = unzReadCurrentFile(zip, chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out && std::fwrite(chunk, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n))
            ok = false;
    }
    if (out && std::fclose(out.release()) != 0)
        ok = false;
    // Closing the entry checks its CRC: a stored entry with damaged bytes only shows up here.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0;
}

// Inside the application package: an "assets" path (the device's package), or a file under one of the
// resource folders the engine searches (the desktop build's package folder). The writable folder is
// never part of the package, even when a resource folder holds it.
bool isPackagedPath(const std::string& path) {
    if (isContainsString(path, "assets"))
        return true;
    auto normal = [](const std::string& p) { return std::filesystem::path(p).lexically_normal().string(); };
    const std::string file = normal(path);
    if (startsWithFolder(file, normal(engine::FileUtils::shared().getWritablePath())))
        return false;
    for (const std::string& folder : engine::FileUtils::shared().getSearchPaths())
        if (startsWithFolder(file, normal(folder)))
            return true;
    return false;
}

} // namespace

bool unzip(const std::string& folder, const std::string& archiveName, const std::string& destination) {
    if (!staysInside(archiveName))
        return false;
    const std::string archivePath = folder + archiveName;
    const std::string copyPath = destination + archiveName;
    // Without the folder every entry would be dropped and the archive deleted as if unpacked.
    if (!_mkdir(destination))
        return false;

    // A packaged archive cannot be opened as a file on the device: extract from a copy of its bytes.
    const bool packaged = isPackagedPath(archivePath);
    if (packaged) {
        std::vector<uint8_t> data;
        if (!engine::FileUtils::shared().getFileData(archivePath, data) || !writeWholeFile(copyPath, data)) {
            std::remove(copyPath.c_str());
            return false;
        }
    }
    const std::string openPath = packaged ? copyPath : archivePath;

    bool ok = false;
    {
        ZipReader zip(unzOpen64(openPath.c_str()));
        int step = zip ? unzGoToFirstFile(zip.get()) : UNZ_BADZIPFILE;
        ok = step == UNZ_OK;
        while (ok && step == UNZ_OK) {
            if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
                ok = false;
                break;
            }
            char name[256] = {};
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
                unzCloseCurrentFile(zip.get());
                ok = false;
                break;
            }
            engine::log("engine", engine::LogLevel::Info, "filename : %s \n", name);
            if (!staysInside(name)) {
                unzCloseCurrentFile(zip.get());
                ok = false;
                break;
            }
            ok = extractCurrentEntry(zip.get(), destination + name);
            if (ok)
                step = unzGoToNextFile(zip.get());
        }
        if (ok && step != UNZ_END_OF_LIST_OF_FILE)
            ok = false;
    }

    // The temporary copy of a packaged archive never outlives the extraction. The packaged archive
    // itself belongs to the package and stays; a downloaded one is deleted once it is unpacked.
    if (packaged)
        std::remove(copyPath.c_str());
    if (ok && !packaged) {
        std::remove(archivePath.c_str());
        std::remove(copyPath.c_str());
    }
    return ok;
}
