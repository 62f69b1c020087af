#include "engine/UserDefault.h"

#include "engine/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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

void UserDefault::setFilePath(const std::string& path) {
    m_path = path;
    load();
}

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

const UserDefault::Value* UserDefault::find(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* b = std::get_if<bool>(v))
        return *b;
    if (auto* i = std::get_if<int>(v))
        return *i != 0;
    if (auto* d = std::get_if<double>(v))
        return *d != 0;
    const auto& s = std::get<std::string>(*v);
    return s == "true" || std::atoi(s.c_str()) != 0;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* i = std::get_if<int>(v))
        return *i;
    if (auto* b = std::get_if<bool>(v))
        return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(v))
        return static_cast<int>(*d);
    return std::atoi(std::get<std::string>(*v).c_str());
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) const {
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
    const Value* v = find(key);
    if (!v)
        return defaultValue;
    if (auto* s = std::get_if<std::string>(v))
        return *s;
    if (auto* i = std::get_if<int>(v))
        return std::to_string(*i);
    if (auto* b = std::get_if<bool>(v))
        return *b ? "true" : "false";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(*v));
    return buf;
}

bool UserDefault::flush() {
    if (m_path.empty())
        return true;
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    for (const auto& [key, value] : m_values) {
        w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int>)
                    w.Int(v);
                else if constexpr (std::is_same_v<T, bool>)
                    w.Bool(v);
                else if constexpr (std::is_same_v<T, double>)
                    w.Double(v);
                else
                    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
            },
            value);
    }
    w.EndObject();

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
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        log("engine", LogLevel::Error, "cannot write settings store %s", tmp.c_str());
        return false;
    }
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
