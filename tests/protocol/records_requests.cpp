// The request table: paths, body parameters, ciphering, reply parsers, and how a reply's address is
// matched back to its request.

#include "protocol/HttpUtil.h"
#include "protocol/RequestType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expected row of the request table, spelled out by hand so that requestInfo() is compared
// with literals instead of with itself. The type is held twice, as enumerator and as plain number,
// so inserting or reordering enumerators fails the test even when the lookup still finds a row.
struct Row {
    RequestType type;
    int value;
    const char* path;
    // Holds the trailing "=" when there is a parameter and is an empty string, not null, when
    // there is none. It does not settle the ciphering: getShopData has "bid=" yet is sent with
    // enciphered false.
    const char* bodyParameter;
    bool enciphered;
    ReplyParser parser;
};

// Rows run in value order, 0 to 17. The test looks each one up by its type, so the order here is
// for reading only, but the number of rows must equal kRequestTypeCount.
const Row kTable[] = {
    {kRequestLoginUser, 0, "/login/loginUser", "loginInfo=", true, &HttpUtil::getLoginUserPacket},
    {kRequestPlayResult, 1, "/play/playResult", "playInfo=", true, &HttpUtil::getSlotResultPacket},
    {kRequestResetBonusTime, 2, "/user/resetBonusTime", "resetInfo=", true, &HttpUtil::getPlayerPacket},
    {kRequestGetInviteFriendList, 3, "/social/getInviteFriendList", "friendInfo=", true,
     &HttpUtil::getFriendPacket},
    {kRequestGetPlayingFriendList, 4, "/social/getPlayingFriendList", "friendInfo=", true,
     &HttpUtil::getFriendPacket},
    {kRequestGetInbox, 5, "/social/getInbox", "inboxInfo=", true, &HttpUtil::getInboxPacket},
    {kRequestSendGift, 6, "/social/sendGift", "giftInfo=", true, &HttpUtil::getResultPacket},
    {kRequestAllowGift, 7, "/social/allowGift", "inboxInfo=", true, &HttpUtil::getPlayerPacket},
    {kRequestAllowCoin, 8, "/social/allowCoin", "inboxInfo=", true, &HttpUtil::getPlayerPacket},
    {kRequestDeleteInbox, 9, "/social/deleteInbox", "inboxID=", true, &HttpUtil::getResultPacket},
    {kRequestCheckEvent, 10, "/notice/checkEvent", "", false, &HttpUtil::getEventPacket},
    {kRequestGetShopData, 11, "/user/getShopData", "bid=", false, &HttpUtil::getProductPacket},
    {kRequestCheckMaintainanceData, 12, "/notice/checkMaintainanceData", "", false, &HttpUtil::getJsonPacket},
    {kRequestGetRewardInfo, 13, "/notice/getRewardInfo", "rewardInfo=", true, &HttpUtil::getJsonPacket},
    {kRequestSetRewardFromGame, 14, "/notice/setRewardFromGame", "rewardInfo=", true,
     &HttpUtil::getPlayerPacket},
    {kRequestFinishBonusGame, 15, "/play/finishBonusGame", "finishInfo=", true, &HttpUtil::getPlayerPacket},
    {kRequestGetLeaderBoard, 16, "/social/getLeaderBoard", "", false, &HttpUtil::getLeaderPacket},
    {kRequestSetPromotionReward, 17, "/promotion/setPromotionReward", "promotionInfo=", true,
     &HttpUtil::getPlayerPacket},
};

TEST(RequestTable, EveryRequestHasItsValuePathBodyCipherAndParser) {
    // A request type added without a row here changes the count and stops the test before the
    // loop, so it can't go unchecked.
    ASSERT_EQ(kRequestTypeCount, static_cast<int>(std::size(kTable)));
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(static_cast<int>(row.type), row.value);
        const RequestInfo* info = requestInfo(row.type);
        // Must be an ASSERT, since the lines below dereference info.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->path, row.path);
        EXPECT_STREQ(info->bodyParameter, row.bodyParameter);
        EXPECT_EQ(info->enciphered, row.enciphered);
        EXPECT_EQ(info->parse, row.parser);
        EXPECT_EQ(HttpUtil::getURI(row.type), row.path);
    }
}

TEST(RequestTable, ValuesOutsideTheTableHaveNoRow) {
    // -1 is what requestTypeForAddress gives for an unmatched address, 18 is the first value past
    // the last row (17), and 1000 lies far beyond it.
    for (int type : {-1, 18, 1000}) {
        EXPECT_EQ(requestInfo(type), nullptr) << type;
        EXPECT_EQ(HttpUtil::getURI(type), "") << type;
        // The body is well-formed with status 0, so the missing packet is put down to the type and
        // not to the text.
        EXPECT_FALSE(parseReply(type, R"({"result_packet":{"status":0}})")) << type;
    }
}

TEST(RequestTable, AReplyAddressIsMatchedToItsRequest) {
    struct Case {
        const char* address;
        int expected;
    };
    // A path is found behind any of these hosts and prefixes, and before a query string. In the
    // two-path case playResult (1) wins over setPromotionReward (17) although it stands later in
    // the address, so reordering the real table can change the result.
    const Case cases[] = {
        {"http://127.0.0.1:8080/slot/social/getInbox", kRequestGetInbox},
        {"https://game.invalid/app/login/loginUser", kRequestLoginUser},
        {"/social/getInviteFriendList", kRequestGetInviteFriendList},
        {"/social/getPlayingFriendList?x=1", kRequestGetPlayingFriendList},
        {"/notice/getRewardInfo", kRequestGetRewardInfo},
        // An address holding two paths belongs to the one that comes first in the table.
        {"/promotion/setPromotionReward/play/playResult", kRequestPlayResult},
        {"http://127.0.0.1/user/syncLobbyData", -1},
        {"/social/getinbox", -1}, // the match is case-sensitive
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requestTypeForAddress(c.address), c.expected) << c.address;
}

TEST(RequestTable, AnInboxReplyIsReadByTheInboxParser) {
    // Carries friend and user data beside the inbox, so that the checks at the end can show which
    // parser ran. The id is a JSON string, "7", and is expected back as the number 7.
    const char* body = R"({"result_packet":{"status":0},"inbox_packet":[{"id":"7","type":"gift"}],)"
                       R"("friend_packet":[{"uid":"9"}],"user_packet":{"coins":"5"}})";
    // Takes the type from the address instead of naming it, which ties the address match and the
    // choice of parser together in one path.
    int type = requestTypeForAddress("http://127.0.0.1/game/social/getInbox");
    auto packet = parseReply(type, body);
    ASSERT_TRUE(packet);
    // Stops the test on an empty inbox, before element 0 is read.
    ASSERT_EQ(packet->inbox.size(), 1u);
    EXPECT_EQ(packet->inbox[0]->inboxId, 7);
    EXPECT_EQ(packet->inbox[0]->type, "gift");
    // Both sections are present in the body, so finding them unset shows that the request type
    // picks what is read, not the sections a reply happens to contain.
    EXPECT_TRUE(packet->friends.empty());
    EXPECT_FALSE(packet->user);
}

} // namespace
