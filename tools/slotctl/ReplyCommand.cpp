// slotctl reply: read a reply body of the game service the way the game does and print the records.

#include "Command.h"

#include "core/StaticVars.h"
#include "protocol/HttpUtil.h"
#include "protocol/RecordsJson.h"
#include "protocol/RequestType.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kName = "reply";

// The packet members each reply parser fills; the others are not part of that reply.
enum Member : unsigned {
    // One bit for each member, so a reply's members combine with |: kSlotResult | kUser is 2 + 1 =
    // 3.
    kUser = 1u << 0,
    kSlotResult = 1u << 1,
    kEvent = 1u << 2,
    kPromotion = 1u << 3,
    kLobby = 1u << 4,
    kLeaders = 1u << 5,
    kThemes = 1u << 6,
    kInbox = 1u << 7,
    kFriends = 1u << 8,
    kProducts = 1u << 9,
    kFreeCoinVisible = 1u << 10,
    kRawJson = 1u << 11,
};

// Finds the row by comparing member pointers or functions as plain values. A parser without a row
// gives 0, so its reply prints `result` alone; a new parser that fills more needs a row here.
unsigned membersOf(ReplyParser parser) {
    struct Row {
        ReplyParser parser;
        unsigned members;
    };
    static const Row rows[] = {
        {&HttpUtil::getLoginUserPacket, kUser | kEvent | kPromotion | kLobby | kFreeCoinVisible | kThemes},
        {&HttpUtil::getSlotResultPacket, kSlotResult | kUser},
        {&HttpUtil::getPlayerPacket, kUser},
        {&HttpUtil::getFriendPacket, kFriends},
        {&HttpUtil::getInboxPacket, kInbox},
        {&HttpUtil::getProductPacket, kProducts},
        {&HttpUtil::getEventPacket, kEvent},
        {&HttpUtil::getLeaderPacket, kLeaders},
        {&HttpUtil::getResultPacket, 0},
        {&HttpUtil::getJsonPacket, kRawJson},
    };
    for (const Row& row : rows)
        if (row.parser == parser)
            return row.members;
    return 0;
}

// The type of `value` picks the writeJson overload. The key must come first, as the writer expects
// names and values in turn inside an object.
template <class T> void member(JsonWriter& w, const char* name, const T& value) {
    w.Key(name);
    writeJson(w, value);
}

// `result` is written for every packet, the rest only when their bit is set. A member the parser
// does not fill is therefore left out instead of being shown with a value that did not come from
// the reply.
void writePacket(JsonWriter& w, const ResponsePacket& p, unsigned members) {
    w.StartObject();
    member(w, "result", p.result);
    if (members & kUser)
        member(w, "user", p.user);
    if (members & kSlotResult)
        member(w, "slotResult", p.slotResult);
    if (members & kEvent)
        member(w, "event", p.event);
    if (members & kPromotion)
        member(w, "promotion", p.promotion);
    if (members & kLobby)
        member(w, "lobby", p.lobby);
    if (members & kLeaders)
        member(w, "leaders", p.leaders);
    if (members & kThemes)
        member(w, "themes", p.themes);
    if (members & kInbox)
        member(w, "inbox", p.inbox);
    if (members & kFriends)
        member(w, "friends", p.friends);
    if (members & kProducts)
        member(w, "products", p.products);
    if (members & kFreeCoinVisible)
        member(w, "freeCoinVisible", p.freeCoinVisible);
    // A stored "[1]" takes 4 bytes, so n is 3. The empty case is tested first because 0 - 1 in
    // size_t would wrap to a huge length.
    if (members & kRawJson) {
        // The stored bytes end with the body's terminating zero, which is not part of the text.
        size_t n = p.rawJson.empty() ? 0 : p.rawJson.size() - 1;
        w.Key("rawJson");
        w.String(p.rawJson.data(), static_cast<rapidjson::SizeType>(n));
    }
    w.EndObject();
}

// Turns the path into a request type, has parseReply read the body for that type, then prints one
// JSON object. A body that yields no packet is still reported, as "packet": null, and does not by
// itself change the exit status.
int run(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return slotctlUsage(kName);

    // The game hands its parsers the body as zero-terminated text, so a zero byte ends it here too.
    std::string body((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

    int type = requestTypeForAddress(args[0]);
    // This must come before the StaticVars members are written below, so that they are read after
    // the parse.
    engine::RefPtr<ResponsePacket> packet = parseReply(type, body.c_str());

    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    member(w, "requestType", type);
    w.Key("packet");
    // requestInfo is asked only when there is a packet: this relies on parseReply giving one only
    // for a type that has an entry.
    if (packet)
        writePacket(w, *packet, membersOf(requestInfo(type)->parse));
    else
        w.Null();
    // These two live in StaticVars and not in the packet, so they stand beside "packet" and appear
    // only for a login reply that was parsed.
    if (packet && type == kRequestLoginUser) {
        member(w, "maxBetInfo", StaticVars::s_maxBetInfo);
        member(w, "limitLineInfo", StaticVars::s_limitLineInfo);
    }
    w.EndObject();

    // The JSON is complete in memory before anything is printed, and GetSize gives its length
    // without a search for the end.
    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

SLOTCTL_COMMAND(kName, "PATH  (reads the reply body from standard input)", run);
