// Fuzzes every reply parser. The first byte chooses the parser ("0" to "9"), the rest is the body.
// Besides crashes and sanitizer reports, it checks that a packet's deep copy reads back the same.

#include "core/StaticVars.h"
#include "protocol/HttpUtil.h"
#include "protocol/RecordsJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const ReplyParser kParsers[] = {
    &HttpUtil::getResultPacket,    &HttpUtil::getJsonPacket,   &HttpUtil::getPlayerPacket,
    &HttpUtil::getEventPacket,     &HttpUtil::getFriendPacket, &HttpUtil::getInboxPacket,
    &HttpUtil::getProductPacket,   &HttpUtil::getLeaderPacket, &HttpUtil::getSlotResultPacket,
    &HttpUtil::getLoginUserPacket,
};
constexpr size_t kParserCount = sizeof kParsers / sizeof kParsers[0];

std::string text(const ResponsePacket& p) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartArray();
    writeJson(w, p.result);
    writeJson(w, p.user);
    writeJson(w, p.slotResult);
    writeJson(w, p.event);
    writeJson(w, p.promotion);
    writeJson(w, p.lobby);
    writeJson(w, p.leaders);
    writeJson(w, p.themes);
    writeJson(w, p.inbox);
    writeJson(w, p.friends);
    writeJson(w, p.products);
    writeJson(w, p.freeCoinVisible);
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize()) +
           std::string(p.rawJson.begin(), p.rawJson.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ReplyParser parse = kParsers[static_cast<unsigned char>(data[0] - '0') % kParserCount];
    // The game hands parsers zero-terminated text.
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    engine::RefPtr<ResponsePacket> packet = parse(body.c_str());
    if (!packet)
        return 0;
    engine::RefPtr<ResponsePacket> copy = packet->copy();
    if (text(*copy) != text(*packet))
        std::abort();
    StaticVars::setUserPacket(packet->user.get());
    StaticVars::setEventPacket(packet->event.get());
    StaticVars::setThemePackets(packet->themes);
    return 0;
}
