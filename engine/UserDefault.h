#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace engine {

// The key-value settings store. Values are typed (int, bool, float, string); a key that is absent
// reads as 0, false or "" (or the default given). A value read as another type is converted the way a
// reader would expect (numbers between each other, "true"/digits from text, text from numbers).
//
// `flush` writes the whole store to a temporary file next to the store and renames it over the old
// one, so a crash at any point leaves either the previous store or the new one, never half a file.
// The game uses it on the main thread; the host's callbacks may reach it from another, so every
// operation takes the store's lock.
class UserDefault {
public:
    static UserDefault& shared();

    // The file the store lives in; loads it (a missing or unreadable file gives an empty store).
    // Until a path is set the store is kept in memory only.
    void setFilePath(const std::string& path);
    const std::string& getFilePath() const { return m_path; }

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    // A value that is not finite (NaN, infinity) cannot be stored as a number: it is refused and logged.
    void setFloatForKey(const std::string& key, float value) { setDoubleForKey(key, value); }
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    void removeKey(const std::string& key);
    void clear();

    // Returns false (and keeps the previous file) when the store cannot be written.
    bool flush();

    // Test hook, run after the temporary file is complete and before the rename; returning false stops
    // the flush there, as a crash at that moment would.
    void setBeforeRenameHook(std::function<bool()> hook);

private:
    using Value = std::variant<int, bool, double, std::string>;
    const Value* find(const std::string& key) const; // with the lock held
    void load();
    void set(const std::string& key, Value value);

    mutable std::mutex m_mutex;
    std::string m_path;
    std::map<std::string, Value> m_values;
    std::function<bool()> m_beforeRename;
};

} // namespace engine
