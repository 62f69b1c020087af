#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Where the game reads its packaged resources and writes its own files.
class FileUtils {
public:
    static FileUtils& shared();

    // The folder the game may write to; always ends with "/". Created when set.
    const std::string& getWritablePath() const { return m_writablePath; }
    void setWritablePath(std::string path);

    // Folders searched, in order, for a relative resource name.
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path);

    // An absolute path is returned as it is; a relative name is looked up in the search paths and the
    // first folder that holds it wins. A name found nowhere is returned unchanged.
    std::string fullPathForFilename(const std::string& name) const;

    bool isFileExist(const std::string& name) const; // absolute, or relative to a search path
    bool getFileData(const std::string& name, std::vector<uint8_t>& out) const;
    std::string getStringFromFile(const std::string& name) const;

private:
    std::string m_writablePath;
    std::vector<std::string> m_searchPaths;
};

std::string withTrailingSlash(std::string path);

} // namespace engine
