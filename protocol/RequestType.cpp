/*
 * Keeps one table row per request, giving its path, body parameter, enciphering flag and reply
 * parser, and answers lookups from it. A reply's address is turned into a type by
 * requestTypeForAddress, and parseReply uses that type to run the row's parser. Every row must be
 * filled in: a missing one would be zeroed, leaving null pointers that the address search and
 * parseReply would use.
 */
#include "protocol/RequestType.h"

#include "protocol/HttpUtil.h"

namespace {

// In RequestType order; the index is the value.
const RequestInfo kRequests[kRequestTypeCount] = {
    {"/login/loginUser", "loginInfo=", true, &HttpUtil::getLoginUserPacket},
    {"/play/playResult", "playInfo=", true, &HttpUtil::getSlotResultPacket},
    {"/user/resetBonusTime", "resetInfo=", true, &HttpUtil::getPlayerPacket},
    {"/social/getInviteFriendList", "friendInfo=", true, &HttpUtil::getFriendPacket},
    {"/social/getPlayingFriendList", "friendInfo=", true, &HttpUtil::getFriendPacket},
    {"/social/getInbox", "inboxInfo=", true, &HttpUtil::getInboxPacket},
    {"/social/sendGift", "giftInfo=", true, &HttpUtil::getResultPacket},
    {"/social/allowGift", "inboxInfo=", true, &HttpUtil::getPlayerPacket},
    {"/social/allowCoin", "inboxInfo=", true, &HttpUtil::getPlayerPacket},
    {"/social/deleteInbox", "inboxID=", true, &HttpUtil::getResultPacket},
    {"/notice/checkEvent", "", false, &HttpUtil::getEventPacket},
    {"/user/getShopData", "bid=", false, &HttpUtil::getProductPacket},
    {"/notice/checkMaintainanceData", "", false, &HttpUtil::getJsonPacket},
    {"/notice/getRewardInfo", "rewardInfo=", true, &HttpUtil::getJsonPacket},
    {"/notice/setRewardFromGame", "rewardInfo=", true, &HttpUtil::getPlayerPacket},
    {"/play/finishBonusGame", "finishInfo=", true, &HttpUtil::getPlayerPacket},
    {"/social/getLeaderBoard", "", false, &HttpUtil::getLeaderPacket},
    {"/promotion/setPromotionReward", "promotionInfo=", true, &HttpUtil::getPlayerPacket},
};

} // namespace

const RequestInfo* requestInfo(int type) {
    // Also catches the -1 that requestTypeForAddress returns for an unknown address.
    if (type < 0 || type >= kRequestTypeCount)
        return nullptr;
    // Points into the static table, so it stays valid for the whole run and must not be freed.
    return &kRequests[type];
}

std::string HttpUtil::getURI(int type) {
    const RequestInfo* info = requestInfo(type);
    return info ? info->path : "";
}

// Matches the path anywhere in the address, so the host and a trailing query don't matter. A new
// path containing an older one, such as /social/getInboxCount, would be taken for type 5.
int requestTypeForAddress(std::string_view address) {
    for (int type = 0; type < kRequestTypeCount; ++type)
        if (address.find(kRequests[type].path) != std::string_view::npos)
            return type;
    return -1;
}

engine::RefPtr<ResponsePacket> parseReply(int type, const char* body) {
    const RequestInfo* info = requestInfo(type);
    // The body is passed on unchecked; coping with null or malformed text is left to the parser.
    return info ? info->parse(body) : nullptr;
}
