#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace slotserver {

// Writes one reply document. The member helpers name the JSON kinds the game's parsers read: a
// "text as int" member goes out as a string holding the number, an "int" member as a JSON integer.
class JsonOut {
public:
    JsonOut() : m_writer(m_buffer) {}

    JsonOut& beginObject() { return done(m_writer.StartObject()); }
    JsonOut& endObject() { return done(m_writer.EndObject()); }
    JsonOut& beginArray() { return done(m_writer.StartArray()); }
    JsonOut& endArray() { return done(m_writer.EndArray()); }
    JsonOut& key(std::string_view k) { return done(m_writer.Key(k.data(), size(k))); }

    JsonOut& text(std::string_view v) { return done(m_writer.String(v.data(), size(v))); }
    JsonOut& textInt(int64_t v) { return text(std::to_string(v)); }
    JsonOut& integer(int64_t v) { return done(m_writer.Int64(v)); }
    JsonOut& boolean(bool v) { return done(m_writer.Bool(v)); }
    JsonOut& number(double v) { return done(m_writer.Double(v)); }
    // A value that is already JSON text (a catalogue layout).
    JsonOut& raw(std::string_view json) {
        return done(m_writer.RawValue(json.data(), json.size(), rapidjson::kObjectType));
    }

    JsonOut& member(std::string_view k, std::string_view v) { return key(k).text(v); }
    JsonOut& memberTextInt(std::string_view k, int64_t v) { return key(k).textInt(v); }
    JsonOut& memberInt(std::string_view k, int64_t v) { return key(k).integer(v); }
    JsonOut& memberBool(std::string_view k, bool v) { return key(k).boolean(v); }

    // A member holding ["1","2"] style or [1,2] style arrays.
    template <class List> JsonOut& intArray(std::string_view k, const List& values) {
        key(k).beginArray();
        for (auto v : values)
            integer(v);
        return endArray();
    }

    std::string str() const { return {m_buffer.GetString(), m_buffer.GetSize()}; }

private:
    static rapidjson::SizeType size(std::string_view s) { return static_cast<rapidjson::SizeType>(s.size()); }
    JsonOut& done(bool) { return *this; }

    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

} // namespace slotserver
