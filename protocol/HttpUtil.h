#pragma once

#include "engine/RefPtr.h"
#include "protocol/RequestType.h"
#include "protocol/ResponseData.h"

#include <rapidjson/document.h>

#include <string>

namespace engine {
class CallFuncO;
}

// The game service's API: sends requests and turns their replies into records.
class HttpUtil : public engine::Ref {
public:
    // ---- Requests -------------------------------------------------------------------------------

    static HttpUtil* SharedUtil();

    // Sends one request of the table and returns at once: the payload, enciphered unless the table
    // says otherwise, goes after the request's body parameter to the game service's base address +
    // the request's path (a GET when that body is empty). `handler` is a call-back-with-object action
    // on the requesting node; at the frame after the reply it runs with a ResponseData carrying the
    // recognised requestType and, when the reply parsed, its packet, and must end with
    // releaseResponseData. Nothing runs once that node is gone. `timeout` in seconds, 30 when left out.
    // A type outside the table sends nothing; the handler still hears of it (requestType -1).
    void requestData(engine::CallFuncO* handler, const std::string& payload, int type, int timeout);
    void requestData(engine::CallFuncO* handler, const std::string& payload, int type);

    // The completion of every API exchange, on the main thread, with the exchange's KvURL record (any
    // other object is ignored): recognises the request by the record's address, parses the body with
    // that request's parser and runs the record's finishCallback (the handler) with the ResponseData.
    void onHttpResponseCallback(engine::Ref* record);

    // The path of a request ("/login/loginUser"); "" for a value outside the request table.
    static std::string getURI(int type);

    // ---- Reply parsers --------------------------------------------------------------------------
    //
    // Each takes the reply body as zero-terminated text and parses it as one JSON document. No packet
    // when the text is absent or not JSON (a text nested more than 256 levels deep counts as not JSON:
    // the parser recurses per level); otherwise a new packet whose `result` is always filled, plus the
    // members named below. The returned RefPtr holds the packet's only reference.
    //
    // Reading rules, shared by every record: a member is taken only when its key holds the expected
    // JSON kind, otherwise it keeps its default. Numbers the service sends as strings are read with
    // atoi (atoll for 64-bit members); a JSON number where a string is expected is ignored, and the
    // other way round.

    static engine::RefPtr<ResponsePacket> getResultPacket(const char* text);     // nothing else
    static engine::RefPtr<ResponsePacket> getJsonPacket(const char* body);       // rawJson
    static engine::RefPtr<ResponsePacket> getPlayerPacket(const char* text);     // user
    static engine::RefPtr<ResponsePacket> getEventPacket(const char* text);      // event
    static engine::RefPtr<ResponsePacket> getFriendPacket(const char* text);     // friends
    static engine::RefPtr<ResponsePacket> getInboxPacket(const char* text);      // inbox
    static engine::RefPtr<ResponsePacket> getProductPacket(const char* text);    // products
    static engine::RefPtr<ResponsePacket> getLeaderPacket(const char* text);     // leaders
    static engine::RefPtr<ResponsePacket> getSlotResultPacket(const char* text); // slotResult, user
    // user, event, promotion, lobby, freeCoinVisible, themes; and replaces StaticVars::s_maxBetInfo
    // and StaticVars::s_limitLineInfo with the reply's bet tables, each only when the reply has it.
    static engine::RefPtr<ResponsePacket> getLoginUserPacket(const char* text);

    // ---- Record parsers -------------------------------------------------------------------------
    //
    // Each reads one record from a parsed reply (the document's root value) and returns a new one.

    static engine::RefPtr<ResultPacket> getResultData(const rapidjson::Value& document); // always
    static engine::RefPtr<UserPacket> getUserData(const rapidjson::Value& document);     // always
    // None when the reply has no such object: the key is absent, or holds null or anything else that
    // is not an object (an empty popup must not open for "event_notice": null).
    static engine::RefPtr<EventPacket> getEventData(const rapidjson::Value& document);
    static engine::RefPtr<PromotionPacket> getPromotionData(const rapidjson::Value& document);
    static engine::RefPtr<LobbyPacket> getLobbyData(const rapidjson::Value& document);
    static engine::RefPtr<SlotResultPacket> getSlotResultData(const rapidjson::Value& document); // always
    // Element i of the reply's list; all defaults when the element is null, is not an object, or does
    // not exist (the list is absent, not an array, or shorter).
    static engine::RefPtr<LeaderPacket> getLeaderData(const rapidjson::Value& document, size_t i);
    static engine::RefPtr<FriendPacket> getFriendData(const rapidjson::Value& document, size_t i);
    static engine::RefPtr<InboxPacket> getInboxData(const rapidjson::Value& document, size_t i);
    static engine::RefPtr<ProductPacket> getProductData(const rapidjson::Value& document, size_t i);
    static engine::RefPtr<ThemePacket> getThemeData(const rapidjson::Value& document, size_t index);
};
