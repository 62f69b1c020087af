/*
 * Keeps typed settings in a map in memory and carries them to and from one JSON file. Setting the
 * path replaces the map with the file's content; setters and removals then change only the map,
 * and nothing reaches the disk until a flush. The operations share one non-recursive mutex: the
 * private lookup and load steps expect the caller to hold it, while the private setter takes it
 * itself and must not be called with it held. Getters convert whatever type is stored and use the
 * default only when the key is absent.
 */
#include "engine/UserDefault.h"

#include "engine/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
#include <unistd.h>

namespace engine {

UserDefault& UserDefault::shared() {
    static UserDefault u;
    return u;
}

// Replaces the whole map, so values set before the path was known are dropped rather than merged.
// The lock spans the read, so another thread cannot find a half-filled map.
void UserDefault::setFilePath(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_path = path;
    load();
}

void UserDefault::set(const std::string& key, Value value) {
    std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
}

void UserDefault::setBoolForKey(const std::string& key, bool value) { set(key, value); }
void UserDefault::setIntegerForKey(const std::string& key, int value) { set(key, value); }
void UserDefault::setStringForKey(const std::string& key, const std::string& value) { set(key, value); }

void UserDefault::setDoubleForKey(const std::string& key, double value) {
    // JSON has no NaN or infinity: one such value would make the whole file unreadable next start.
    if (!std::isfinite(value)) {
        log("engine", LogLevel::Error, "settings store: refused a value for %s that is not a finite number",
            key.c_str());
        return;
    }
    set(key, value);
}

bool UserDefault::hasKey(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.count(key) != 0;
}

void UserDefault::removeKey(const std::string& key) {
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
}

void UserDefault::clear() {
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

// flush calls the hook with the lock held, so the hook must not call back into the store; an empty
// function turns it off.
void UserDefault::setBeforeRenameHook(std::function<bool()> hook) {
    std::lock_guard lock(m_mutex);
    m_beforeRename = std::move(hook);
}

// Clears first, so a path that is empty or cannot be opened leaves an empty map instead of the
// previous file's values.
void UserDefault::load() {
    m_values.clear();
    if (m_path.empty())
        return;
    FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f)
        return;
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);

    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        log("engine", LogLevel::Warn, "settings store %s is not readable; starting empty", m_path.c_str());
        return;
    }
    const rapidjson::Value& root = doc;
    for (auto m = root.MemberBegin(); m != root.MemberEnd(); ++m) {
        std::string key(m->name.GetString(), m->name.GetStringLength());
        const auto& v = m->value;
        // IsNumber is also true for integers, so IsInt has to be asked first to keep them as int.
        // 3 loads as int; 3.5 and 3000000000, which exceeds a 32-bit int, load as double. Null,
        // arrays and nested objects match no branch, so they are skipped and the next flush does
        // not write them.
        if (v.IsBool())
            m_values[key] = v.GetBool();
        else if (v.IsInt())
            m_values[key] = v.GetInt();
        else if (v.IsNumber())
            m_values[key] = v.GetDouble();
        else if (v.IsString())
            m_values[key] = std::string(v.GetString(), v.GetStringLength());
    }
}

// The pointer reaches into the map, so it is good only while the caller holds the lock; the
// getters copy the value out before they let go.
const UserDefault::Value* UserDefault::find(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    std::lock_guard lock(m_mutex);
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* b = std::get_if<bool>(v))
        return *b;
    if (auto* i = std::get_if<int>(v))
        return *i != 0;
    if (auto* d = std::get_if<double>(v))
        return *d != 0;
    // The other three types are ruled out by now, so std::get cannot throw. "true", "1" and
    // "12abc" give true; "0" and "yes" give false.
    const auto& s = std::get<std::string>(*v);
    return s == "true" || std::atoi(s.c_str()) != 0;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    std::lock_guard lock(m_mutex);
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* i = std::get_if<int>(v))
        return *i;
    if (auto* b = std::get_if<bool>(v))
        return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(v))
        return static_cast<int>(*d);
    // Text that starts with no number gives 0, not defaultValue, since the key does exist; "12abc"
    // gives 12.
    return std::atoi(std::get<std::string>(*v).c_str());
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) const {
    std::lock_guard lock(m_mutex);
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* d = std::get_if<double>(v))
        return *d;
    if (auto* i = std::get_if<int>(v))
        return *i;
    if (auto* b = std::get_if<bool>(v))
        return *b ? 1 : 0;
    return std::atof(std::get<std::string>(*v).c_str());
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) const {
    return static_cast<float>(getDoubleForKey(key, defaultValue));
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard lock(m_mutex);
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* s = std::get_if<std::string>(v))
        return *s;
    if (auto* i = std::get_if<int>(v))
        return std::to_string(*i);
    if (auto* b = std::get_if<bool>(v))
        return *b ? "true" : "false";
    // %g keeps six significant digits and drops trailing zeros, so 2.5 reads as "2.5" and 3.0 as
    // "3".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(*v));
    return buf;
}

bool UserDefault::flush() {
    std::lock_guard lock(m_mutex);
    if (m_path.empty())
        return true;
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    bool written = w.StartObject();
    for (const auto& [key, value] : m_values) {
        written = written && w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        // The variant's exact type picks the JSON form, so load gets the same type back: a bool is
        // written as true or false, and a double of 3 as 3.0, which stays a double.
        written = written && std::visit(
                                 [&](const auto& v) {
                                     using T = std::decay_t<decltype(v)>;
                                     if constexpr (std::is_same_v<T, int>)
                                         return w.Int(v);
                                     else if constexpr (std::is_same_v<T, bool>)
                                         return w.Bool(v);
                                     else if constexpr (std::is_same_v<T, double>)
                                         return w.Double(v);
                                     else
                                         return w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
                                 },
                                 value);
    }
    written = written && w.EndObject();
    if (!written) {
        // Never replace a readable store with one the next start could not read.
        log("engine", LogLevel::Error, "settings store %s: a value cannot be written; store kept", m_path.c_str());
        return false;
    }

    std::filesystem::path target(m_path);
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    std::string tmp = m_path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        log("engine", LogLevel::Error, "cannot write settings store %s", tmp.c_str());
        return false;
    }
    bool ok = std::fwrite(out.GetString(), 1, out.GetSize(), f) == out.GetSize();
    // The call stands before "&& ok" so that it runs even after an earlier failure; fclose in
    // particular must run to release the handle.
    ok = std::fflush(f) == 0 && ok;
    // Forces the data to disk before the rename; otherwise a power loss could leave the store's
    // name on a file whose content never arrived.
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        log("engine", LogLevel::Error, "cannot write settings store %s", tmp.c_str());
        return false;
    }
    // Stopping here leaves the temporary file behind, as a crash would; the next flush opens the
    // same name with "wb" and overwrites it.
    if (m_beforeRename && !m_beforeRename())
        return false;
    if (std::rename(tmp.c_str(), m_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        log("engine", LogLevel::Error, "cannot replace settings store %s", m_path.c_str());
        return false;
    }
    return true;
}

} // namespace engine
