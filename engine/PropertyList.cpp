/*
 * Reads XML property lists into a tree of PlistValue and gives forgiving typed access to it.
 * loadPropertyListFile() fetches the bytes, and parsePropertyList() turns away unsuitable input,
 * lets libplist parse the rest and has convert() copy the result into engine values, after which
 * the library's own tree is freed. Callers' outputs are written only on success. The accessors do
 * not report errors: a missing key or unsuitable type yields an empty value or the caller's
 * fallback. parseNumber() serves both numeric strings and the braced points and rectangles.
 */
#include "engine/PropertyList.h"

#include "engine/FileUtils.h"

#include <plist/plist.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Returned by reference for absent keys, so lookups can be chained: if "a" is missing, v["a"]["b"]
// is simply this value again.
const PlistValue kNone;
constexpr int kMaxDepth = 64; // sheets and particles are two levels deep; anything this deep is garbage

// Frees the library's tree on whichever return path parsePropertyList() takes.
struct PlistHolder {
    plist_t p = nullptr;
    ~PlistHolder() {
        if (p)
            plist_free(p);
    }
};

// Copies one library node and, recursively, its children. The root has depth 0. A false from a
// child passes up and fails the whole tree, and out is assigned only once a node is complete.
bool convert(plist_t node, PlistValue& out, int depth) {
    if (depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = PlistValue::makeBool(b != 0);
        return true;
    }
    case PLIST_UINT: {
        // The parser keeps every integer in 64 bits; negative ones come back as their two's complement.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = PlistValue::makeInteger(static_cast<int64_t>(v));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        if (!std::isfinite(d))
            return false; // no size, position or colour of ours is infinite
        out = PlistValue::makeReal(d);
        return true;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        out = PlistValue::makeString(s ? s : "");
        // The library hands back an allocated copy of the text, which the caller must free; the
        // same goes for data bytes and dictionary keys.
        std::free(s);
        return true;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        // A null pointer is paired with length 0, which gives an empty vector.
        std::vector<uint8_t> bytes(d, d + (d ? len : 0));
        std::free(d);
        out = PlistValue::makeData(std::move(bytes));
        return true;
    }
    case PLIST_ARRAY: {
        std::vector<PlistValue> items;
        uint32_t n = plist_array_get_size(node);
        // Sized first so that the children can be converted straight into their slots.
        items.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            if (!convert(plist_array_get_item(node, i), items[i], depth + 1))
                return false;
        out = PlistValue::makeArray(std::move(items));
        return true;
    }
    case PLIST_DICT: {
        std::map<std::string, PlistValue> members;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (it) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            // The library signals the end of the dictionary with null results. val still belongs
            // to the tree and must not be freed here, unlike key.
            if (!key || !val) {
                std::free(key);
                break;
            }
            PlistValue v;
            if (!convert(val, v, depth + 1))
                ok = false;
            members[key] = std::move(v);
            std::free(key);
            // Leaves the loop instead of returning, so that the iterator is still freed below.
            if (!ok)
                break;
        }
        std::free(it);
        if (!ok)
            return false;
        out = PlistValue::makeDict(std::move(members));
        return true;
    }
    default:
        out = PlistValue(); // dates, uids: nothing the engine reads
        // The file still loads, and has() finds the key although its value is empty.
        return true;
    }
}

// Accepts a text only if all of it, apart from surrounding spaces, is one finite number: " 12 "
// gives 12, while "12px", "" and "inf" fail and leave out alone.
bool parseNumber(const std::string& s, double& out) {
    const char* begin = s.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (!*begin)
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older ERANGE would otherwise
    // reject a good number.
    errno = 0;
    double d = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(d))
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end)
        return false;
    out = d;
    return true;
}

// Reads the numbers of "{a,b}" or "{{a,b},{c,d}}": braces and commas only, exactly `count` numbers.
bool parseBraced(const std::string& text, float* values, int count) {
    std::string digits;
    int found = 0;
    int depth = 0;
    // Ends the number being collected. Having none is fine, because in "{{1,2},{3,4}}" the comma
    // after the inner brace has nothing before it.
    auto flush = [&]() {
        if (digits.empty())
            return true;
        double d = 0;
        // Checking the count before the write keeps a text with too many numbers from running past
        // the caller's array.
        if (found >= count || !parseNumber(digits, d))
            return false;
        values[found++] = static_cast<float>(d);
        digits.clear();
        return true;
    };
    for (char c : text) {
        if (c == '{') {
            if (!digits.empty())
                return false;
            ++depth;
        } else if (c == '}' || c == ',') {
            if (!flush())
                return false;
            // A closing brace ends its number first and then its level; going below zero means it
            // had no opening partner.
            if (c == '}' && --depth < 0)
                return false;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        } else {
            if (depth == 0)
                return false;
            digits.push_back(c);
        }
    }
    // Catches what the loop cannot: unclosed braces and too few numbers, such as "{1}" for a
    // point. Some values may already be written by then, so callers pass a local array.
    return depth == 0 && digits.empty() && found == count;
}

} // namespace

// The reference points into this value's own map, so it must not outlive the value.
const PlistValue& PlistValue::operator[](const std::string& key) const {
    if (m_type != Type::Dict)
        return kNone;
    auto it = m_dict.find(key);
    return it == m_dict.end() ? kNone : it->second;
}

bool PlistValue::has(const std::string& key) const {
    return m_type == Type::Dict && m_dict.count(key) > 0;
}

double PlistValue::asDouble(double fallback) const {
    switch (m_type) {
    case Type::Bool:
        return m_bool ? 1 : 0;
    case Type::Integer:
        return static_cast<double>(m_int);
    case Type::Real:
        return m_real;
    case Type::String: {
        double d = 0;
        return parseNumber(m_string, d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

int64_t PlistValue::asInt(int64_t fallback) const {
    // Returned directly, because a double cannot hold integers beyond 2^53 exactly.
    if (m_type == Type::Integer)
        return m_int;
    double d = asDouble(static_cast<double>(fallback));
    // Keeps the cast within the 64-bit range, and the negated form also catches NaN. Fractions are
    // cut towards zero: 2.9 gives 2.
    if (!(d > -9.2e18 && d < 9.2e18))
        return fallback;
    return static_cast<int64_t>(d);
}

bool PlistValue::asBool(bool fallback) const {
    if (m_type == Type::Bool)
        return m_bool;
    if (m_type == Type::String) {
        if (m_string == "true" || m_string == "YES")
            return true;
        if (m_string == "false" || m_string == "NO")
            return false;
    }
    // Other strings are tried as numbers, so "1" is true and "0" false; one that is no number
    // comes back as the fallback.
    if (isNumber() || m_type == Type::String)
        return asDouble(fallback ? 1 : 0) != 0;
    return fallback;
}

std::string PlistValue::asString() const {
    switch (m_type) {
    case Type::String:
        return m_string;
    case Type::Integer:
        return std::to_string(m_int);
    case Type::Real: {
        char buf[64];
        // %g keeps six significant digits, so 0.1234567 becomes "0.123457".
        std::snprintf(buf, sizeof buf, "%g", m_real);
        return buf;
    }
    default:
        return {};
    }
}

// The make functions set the type together with its matching field; the accessors choose the field
// by type, so the two must agree.
PlistValue PlistValue::makeBool(bool b) {
    PlistValue v;
    v.m_type = Type::Bool;
    v.m_bool = b;
    return v;
}
PlistValue PlistValue::makeInteger(int64_t i) {
    PlistValue v;
    v.m_type = Type::Integer;
    v.m_int = i;
    return v;
}
PlistValue PlistValue::makeReal(double d) {
    PlistValue v;
    v.m_type = Type::Real;
    v.m_real = d;
    return v;
}
PlistValue PlistValue::makeString(std::string s) {
    PlistValue v;
    v.m_type = Type::String;
    v.m_string = std::move(s);
    return v;
}
PlistValue PlistValue::makeData(std::vector<uint8_t> d) {
    PlistValue v;
    v.m_type = Type::Data;
    v.m_data = std::move(d);
    return v;
}
PlistValue PlistValue::makeArray(std::vector<PlistValue> items) {
    PlistValue v;
    v.m_type = Type::Array;
    v.m_array = std::move(items);
    return v;
}
PlistValue PlistValue::makeDict(std::map<std::string, PlistValue> members) {
    PlistValue v;
    v.m_type = Type::Dict;
    v.m_dict = std::move(members);
    return v;
}

bool parsePropertyList(const uint8_t* bytes, size_t size, PlistValue& out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (!bytes || size == 0)
        return fail("empty property list");
    // The limit also guarantees that the size fits the 32-bit length passed to the parser below.
    if (size > 64u * 1024 * 1024)
        return fail("property list too large");
    // Sheets and particle files are XML. A zero byte is never well-formed XML, and the property-list
    // library stops the process (an assertion) on a text that holds one, so such a file is refused
    // here, and so is the binary form, whose texts may hold zero bytes.
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0)
        return fail("binary property lists are not read");
    if (std::memchr(bytes, 0, size))
        return fail("property list holds a zero byte");
    PlistHolder h;
    plist_from_xml(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &h.p);
    // The pointer stays null when the library could not parse the text.
    if (!h.p)
        return fail("not a property list");
    // Converted into a local first, so that a failure leaves the caller's out as it was.
    PlistValue v;
    if (!convert(h.p, v, 0))
        return fail("property list nested too deeply");
    out = std::move(v);
    return true;
}

bool loadPropertyListFile(const std::string& name, PlistValue& out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!FileUtils::shared().getFileData(name, bytes)) {
        if (error)
            *error = "cannot read file";
        return false;
    }
    return parsePropertyList(bytes.data(), bytes.size(), out, error);
}

bool parsePlistPoint(const std::string& text, float& x, float& y) {
    float v[2];
    if (!parseBraced(text, v, 2))
        return false;
    // Reached only after a full parse: "{10,20}" sets x to 10 and y to 20, and a bad text changes
    // neither.
    x = v[0];
    y = v[1];
    return true;
}

bool parsePlistRect(const std::string& text, float& x, float& y, float& w, float& h) {
    float v[4];
    // Only the count of numbers and the balance of braces matter, so "{{0,0},{32,16}}" and
    // "{0,0,32,16}" read the same.
    if (!parseBraced(text, v, 4))
        return false;
    x = v[0], y = v[1], w = v[2], h = v[3];
    return true;
}

} // namespace engine
