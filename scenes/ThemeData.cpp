#include "scenes/ThemeData.h"

#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "engine/FileUtils.h"
#include "engine/UserDefault.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ThemeData {
namespace {

constexpr const char* kRootKey = "theme_data";
constexpr const char* kVersionKey = "theme_version";

// The stored record, when it is one: an object whose "theme_data" is an array. Anything else (absent,
// not JSON, another shape) counts as no record, so no caller ever reads a member of a value that is not
// an object.
bool readRecord(rapidjson::Document& doc) {
    std::string text = engine::UserDefault::shared().getStringForKey(SettingsKeys::kThemeData);
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    auto it = doc.FindMember(kRootKey);
    return it != doc.MemberEnd() && it->value.IsArray();
}

void writeRecord(const rapidjson::Document& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    engine::UserDefault::shared().setStringForKey(SettingsKeys::kThemeData, buffer.GetString());
    engine::UserDefault::shared().flush();
}

void appendUnpresent(rapidjson::Value& list, rapidjson::Document::AllocatorType& allocator) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember(rapidjson::StringRef(kVersionKey), rapidjson::Value("0", allocator), allocator);
    list.PushBack(entry, allocator);
}

// Unpacks machine index + 1's archive from the package when the package has it.
bool unpackPackagedTheme(int index) {
    char name[32];
    std::snprintf(name, sizeof name, kPackagedArchiveFormat, index + 1);
    engine::FileUtils& files = engine::FileUtils::shared();
    std::string full = files.fullPathForFilename(name);
    // A name found in no resource folder comes back as it was: not in the package.
    if (full == name || !files.isFileExist(full))
        return false;
    std::string folder = full.substr(0, full.find_last_of('/') + 1);
    return unzip(folder, name, files.getWritablePath() + "data/");
}

} // namespace

void initThemeData(int count) {
    rapidjson::Document doc;
    if (readRecord(doc)) {
        rapidjson::Value& list = doc[kRootKey];
        while (list.Size() < static_cast<rapidjson::SizeType>(std::max(count, 0)))
            appendUnpresent(list, doc.GetAllocator());
    } else {
        doc.SetObject();
        rapidjson::Value list(rapidjson::kArrayType);
        for (int i = 0; i < count; ++i)
            appendUnpresent(list, doc.GetAllocator());
        doc.AddMember(rapidjson::StringRef(kRootKey), list, doc.GetAllocator());
    }
    writeRecord(doc);

    for (int index = 0; index < kPackagedThemeCount; ++index)
        if (getThemeVersion(index) == 0 && unpackPackagedTheme(index))
            setThemeVersion(index, kPackagedThemeVersion);
}

int getThemeVersion(int index) {
    rapidjson::Document doc;
    if (index < 0 || !readRecord(doc))
        return 0;
    const rapidjson::Value& list = doc[kRootKey];
    if (static_cast<rapidjson::SizeType>(index) >= list.Size() || !list[index].IsObject())
        return 0;
    auto it = list[index].FindMember(kVersionKey);
    if (it == list[index].MemberEnd() || !it->value.IsString())
        return 0;
    return std::atoi(it->value.GetString());
}

void setThemeVersion(int index, int version) {
    rapidjson::Document doc;
    if (index < 0 || !readRecord(doc))
        return;
    rapidjson::Value& list = doc[kRootKey];
    if (static_cast<rapidjson::SizeType>(index) >= list.Size() || !list[index].IsObject())
        return;
    auto it = list[index].FindMember(kVersionKey);
    if (it == list[index].MemberEnd())
        return;
    it->value.SetString(std::to_string(version).c_str(), doc.GetAllocator());
    writeRecord(doc);
}

} // namespace ThemeData
