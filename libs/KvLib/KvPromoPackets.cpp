/*
 * Converts parsed JSON objects into reference-counted records and copies them field by field.
 * Parsing has no failure result: both fromJson methods return a record even for a value that is
 * not an object, so a caller has to look at the fields to tell whether anything was read.
 */
#include "KvLib/KvPromoPackets.h"

namespace {

// Leaves `out` untouched when the key is missing or not a string. The explicit length keeps text
// that contains a NUL character whole.
void readText(const rapidjson::Value& object, const char* key, std::string& out) {
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsString())
        out.assign(it->value.GetString(), it->value.GetStringLength());
}

} // namespace

engine::RefPtr<KvResultPacket> KvResultPacket::fromJson(const rapidjson::Value& object) {
    auto packet = engine::makeRef(new KvResultPacket);
    if (!object.IsObject())
        return packet;
    auto status = object.FindMember("status");
    // IsInt accepts only integers that fit an int: 1 is read, while 1.5 and "1" leave -1.
    if (status != object.MemberEnd() && status->value.IsInt())
        packet->status = status->value.GetInt();
    readText(object, "message", packet->message);
    return packet;
}

engine::RefPtr<KvResultPacket> KvResultPacket::copy() const {
    auto packet = engine::makeRef(new KvResultPacket);
    packet->status = status;
    packet->message = message;
    return packet;
}

engine::RefPtr<KvGameListPacket> KvGameListPacket::fromJson(const rapidjson::Value& object) {
    auto packet = engine::makeRef(new KvGameListPacket);
    if (!object.IsObject())
        return packet;
    readText(object, "game_title", packet->gameTitle);
    readText(object, "icon_url", packet->iconUrl);
    readText(object, "download_url", packet->downloadUrl);
    readText(object, "reward_description", packet->rewardDescription);
    readText(object, "game_id", packet->gameId);
    readText(object, "url_scheme", packet->urlScheme);
    auto installed = object.FindMember("isInstalled");
    // Only a JSON true or false counts; 1 or "true" leaves it false.
    if (installed != object.MemberEnd() && installed->value.IsBool())
        packet->isInstalled = installed->value.GetBool();
    return packet;
}

// A field added to the class has to be added here too, or copies lose it.
engine::RefPtr<KvGameListPacket> KvGameListPacket::copy() const {
    auto packet = engine::makeRef(new KvGameListPacket);
    packet->gameTitle = gameTitle;
    packet->iconUrl = iconUrl;
    packet->downloadUrl = downloadUrl;
    packet->rewardDescription = rewardDescription;
    packet->gameId = gameId;
    packet->urlScheme = urlScheme;
    packet->isInstalled = isInstalled;
    return packet;
}
