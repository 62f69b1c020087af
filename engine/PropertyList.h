#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A property-list value read into plain data, so loaders validate it without touching the parser's
// own types. Numbers keep their kind but read as either (sheets and particles mix reals, integers and
// numeric strings for the same keys).
class PlistValue {
public:
    enum class Type { None, Bool, Integer, Real, String, Array, Dict, Data };

    Type type() const { return m_type; }
    bool isDict() const { return m_type == Type::Dict; }
    bool isArray() const { return m_type == Type::Array; }
    bool isString() const { return m_type == Type::String; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Real; }

    // The member of a dictionary, or a None value when absent (or this is no dictionary).
    const PlistValue& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
    const std::map<std::string, PlistValue>& dict() const { return m_dict; }
    const std::vector<PlistValue>& array() const { return m_array; }

    // Numbers, booleans and numeric strings read as numbers; anything else gives the fallback.
    double asDouble(double fallback = 0) const;
    int64_t asInt(int64_t fallback = 0) const;
    bool asBool(bool fallback = false) const;
    // Strings as they are; numbers formatted; anything else empty.
    std::string asString() const;
    const std::vector<uint8_t>& data() const { return m_data; }

    static PlistValue makeBool(bool b);
    static PlistValue makeInteger(int64_t v);
    static PlistValue makeReal(double v);
    static PlistValue makeString(std::string s);
    static PlistValue makeData(std::vector<uint8_t> d);
    static PlistValue makeArray(std::vector<PlistValue> items);
    static PlistValue makeDict(std::map<std::string, PlistValue> members);

private:
    Type m_type = Type::None;
    bool m_bool = false;
    int64_t m_int = 0;
    double m_real = 0;
    std::string m_string;
    std::vector<uint8_t> m_data;
    std::vector<PlistValue> m_array;
    std::map<std::string, PlistValue> m_dict;
};

// Parses an XML property list. False, with the reason in *error, when it does not parse (a binary
// property list, or a file holding a zero byte, is refused).
bool parsePropertyList(const uint8_t* bytes, size_t size, PlistValue& out, std::string* error = nullptr);
// Reads a packaged file (through FileUtils) and parses it.
bool loadPropertyListFile(const std::string& name, PlistValue& out, std::string* error = nullptr);

// The sheet notations "{x,y}" and "{{x,y},{w,h}}". False when the text is not of that shape.
bool parsePlistPoint(const std::string& text, float& x, float& y);
bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h);

} // namespace engine
