#pragma once

#include "protocol/Records.h"
#include "protocol/ResponseData.h"
#include "protocol/SlotRecords.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

// Records written back as JSON objects under their own (camelCase) member names, for the tools and
// for readable test failures. 64-bit members are JSON integers; floats are written in their shortest
// form ("0.5", not "0.5000000"); points are {"x", "y"}. An absent record is null.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeJson(JsonWriter& w, const ResultFields& r);
void writeJson(JsonWriter& w, const UserFields& u);
void writeJson(JsonWriter& w, const EventFields& e);
void writeJson(JsonWriter& w, const PromotionFields& p);
void writeJson(JsonWriter& w, const LobbyFields& l);
void writeJson(JsonWriter& w, const LeaderFields& l);
void writeJson(JsonWriter& w, const FriendFields& f);
void writeJson(JsonWriter& w, const InboxFields& m);
void writeJson(JsonWriter& w, const ProductFields& p);
void writeJson(JsonWriter& w, const BetInfoPacket& b);
void writeJson(JsonWriter& w, const BonusGamePositionFields& b);
void writeJson(JsonWriter& w, const ThemePacket& t); // with its bonusGamePosition
void writeJson(JsonWriter& w, const SlotResultFields& s);
void writeJson(JsonWriter& w, int n);
void writeJson(JsonWriter& w, long long n);
void writeJson(JsonWriter& w, bool b);
void writeJson(JsonWriter& w, float f);
void writeJson(JsonWriter& w, const std::string& text);
void writeJson(JsonWriter& w, const engine::Point& p);

// A record behind a pointer: null when absent.
template <class T> void writeJson(JsonWriter& w, const engine::RefPtr<T>& record) {
    if (record)
        writeJson(w, *record);
    else
        w.Null();
}

template <class T> void writeJson(JsonWriter& w, const std::vector<T>& list) {
    w.StartArray();
    for (const T& item : list)
        writeJson(w, item);
    w.EndArray();
}

// The whole value as text.
template <class T> std::string toJsonText(const T& value) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    writeJson(w, value);
    return {buffer.GetString(), buffer.GetSize()};
}
