#pragma once

#include "engine/RefPtr.h"

#include <string_view>

class ResponsePacket;

// The requests of the game service's API. The values are part of the protocol.
enum RequestType {
    kRequestLoginUser = 0,
    kRequestPlayResult = 1,
    kRequestResetBonusTime = 2,
    kRequestGetInviteFriendList = 3,
    kRequestGetPlayingFriendList = 4,
    kRequestGetInbox = 5,
    kRequestSendGift = 6,
    kRequestAllowGift = 7,
    kRequestAllowCoin = 8,
    kRequestDeleteInbox = 9,
    kRequestCheckEvent = 10,
    kRequestGetShopData = 11,
    kRequestCheckMaintainanceData = 12,
    kRequestGetRewardInfo = 13,
    kRequestSetRewardFromGame = 14,
    kRequestFinishBonusGame = 15,
    kRequestGetLeaderBoard = 16,
    kRequestSetPromotionReward = 17,
};

inline constexpr int kRequestTypeCount = 18;

using ReplyParser = engine::RefPtr<ResponsePacket> (*)(const char* text);

// One row of the request table.
struct RequestInfo {
    const char* path;          // appended to the game service's base address
    const char* bodyParameter; // put before the payload in the body ("" = the payload is the whole body)
    bool enciphered;           // the payload goes through the codec before it is sent
    ReplyParser parse;         // reads the reply body
};

// The row of a request; null for a value outside the table.
const RequestInfo* requestInfo(int type);

// The request a reply belongs to, recognised from the address it was sent to: the first request, in
// table order, whose path the address contains; -1 when it contains none.
int requestTypeForAddress(std::string_view address);

// The reply body parsed with the type's parser; no packet for a type outside the table, an absent
// body or one that is not JSON.
engine::RefPtr<ResponsePacket> parseReply(int type, const char* body);
