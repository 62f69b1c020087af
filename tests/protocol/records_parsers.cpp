// Reading the service's replies: every key of every record, the reading rules (JSON kinds, text
// numbers, lists, points), and the replies that give no packet.

#include "core/StaticVars.h"
#include "protocol/HttpUtil.h"

#include "records_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using engine::Point;

// Login replies store their bet tables in StaticVars and not in the packet, so that state outlives
// a test. Resetting on both sides keeps tables from passing between these tests or on to others in
// the same program.
class ReplyParsers : public ::testing::Test {
protected:
    void SetUp() override { StaticVars::reset(); }
    void TearDown() override { StaticVars::reset(); }

    static rapidjson::Document parse(const std::string& text) {
        rapidjson::Document d;
        d.Parse(text.c_str());
        // EXPECT and not ASSERT, as the fatal form can be used only in functions returning void.
        EXPECT_FALSE(d.HasParseError()) << text;
        return d;
    }
};

// ---- Every key ----------------------------------------------------------------------------------

TEST_F(ReplyParsers, AnAccountReplyFillsEveryMember) {
    // The numbers of the account come as JSON text, while the status and the free spins are real
    // JSON numbers. Both kinds are needed here, because a member reads just the kind meant for it.
    auto packet = HttpUtil::getPlayerPacket(R"({
        "result_packet": {"status": 0, "message": "done"},
        "user_packet": {"user_id": "41", "user_code": "UC41", "facebook_id": "fb41", "facebook_name": "Ann",
            "facebook_pic": "http://pic/41", "check_code": "cc", "level": "7", "exp": "1200",
            "min_exp": "1000", "max_exp": "2000", "level_up_bonus": "300", "coins": "123456",
            "gems": "12", "msg_count": "3", "collect_count": "4", "bonus_date": "3600",
            "daily_event": "86400", "free_spin": [0, 5, 2]}})");
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->result->fields(), (ResultFields{0, "done"}));
    // The values are matched to members by position, so this list depends on the order in which
    // UserFields declares them. The numbers all differ, which makes two swapped keys show up.
    UserFields expected{41,   "UC41",  "fb41",   "Ann",    "http://pic/41", "cc", 7,
                        1200, 1000,    2000,     300,      123456,          12,   3,
                        4,    3600.0f, 86400.0f, {0, 5, 2}};
    ASSERT_TRUE(packet->user);
    EXPECT_EQ(packet->user->fields(), expected);
}

TEST_F(ReplyParsers, SocialAndShopRepliesFillEveryMember) {
    // The three flags do not share a kind: is_app_user is a JSON boolean, the other two are
    // numbers sent as text. The reply also has no "result_packet", and a packet comes back all the
    // same.
    auto friends = HttpUtil::getFriendPacket(R"({"friend_packet": [{"uid": "u1", "first_name": "Bo",
        "last_name": "Li", "pic_square": "http://p/1", "is_app_user": true, "is_sent_request": "1",
        "is_sent_gift": "1", "level": "22"}]})");
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->friends.size(), 1u);
    EXPECT_EQ(friends->friends[0]->fields(),
              (FriendFields{"u1", "Bo", "Li", "http://p/1", true, true, true, 22}));

    auto inbox = HttpUtil::getInboxPacket(R"({"inbox_packet": [{"id": "90", "from": "u2",
        "facebook_name": "Cy", "facebook_pic": "http://p/2", "type": "gift", "message": "hi"}]})");
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->inbox.size(), 1u);
    EXPECT_EQ(inbox->inbox[0]->fields(), (InboxFields{90, "u2", "Cy", "http://p/2", "gift", "hi"}));

    auto shop = HttpUtil::getProductPacket(R"({"product_packet": [{"sale_type": "2", "product_type": "1",
        "productId": "gems_10", "product_value": "10", "product_bonus_value": "2", "product_price": "$0.99"}]})");
    ASSERT_TRUE(shop);
    ASSERT_EQ(shop->products.size(), 1u);
    EXPECT_EQ(shop->products[0]->fields(), (ProductFields{2, 1, "gems_10", 10, 2, "$0.99"}));

    auto leaders = HttpUtil::getLeaderPacket(R"({"leaderboard_packet": [{"name": "Di", "level": "30",
        "exp": "99", "facebook_pic": "http://p/3"}]})");
    ASSERT_TRUE(leaders);
    ASSERT_EQ(leaders->leaders.size(), 1u);
    EXPECT_EQ(leaders->leaders[0]->fields(), (LeaderFields{"Di", 30, 99, "http://p/3"}));

    auto event =
        HttpUtil::getEventPacket(R"({"event_notice": {"picture": "http://p/e", "product_id": ["a", "b"],
        "id": "5", "button_position": [{"x": 10, "y": 20.5}], "button_name": ["btn_a"]}})");
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->event);
    EXPECT_EQ(event->event->fields(),
              (EventFields{"http://p/e", {"a", "b"}, 5, {Point(10, 20.5f)}, {"btn_a"}}));
}

TEST_F(ReplyParsers, ALoginReplyFillsEveryRecordAndTheBetTables) {
    // The largest reply: it fills several records, two static tables and a list of two machines,
    // the second of them an empty object that shows the defaults beside a filled one.
    auto packet = HttpUtil::getLoginUserPacket(R"({
        "result_packet": {"status": 0},
        "user_packet": {"user_id": "8", "coins": "1000"},
        "event_notice": {"id": "3"},
        "promotion_packet": {"picture": "http://p/pr", "url": "http://store/x", "promotion_game_id": "42",
            "open_probability": "30"},
        "lobby_data": {"lobby_version": "4", "theme_count": "2", "lobby_image_checksum": "abc",
            "lobby_image_url": "http://cdn/lobby.zip"},
        "freecoin_visible": "1",
        "bet_data": {"max_bet": [{"level": "1", "value": "100"}, {"level": "5", "value": "500"}],
                     "limit_line": [{"level": "1", "value": "9"}, {"level": "3", "value": "30"}]},
        "theme_packet": [{"theme_version": "2", "theme_checksum": "d41d", "theme_type": "3", "fixed_cost": "50",
            "theme_url": "http://cdn/t1.zip", "jackpot_last_prize": "1,000", "jackpot_last_win_day": "today",
            "bonus_game_type": "1", "theme_limit_line": "25", "theme_bet_min": "10", "theme_open_level": "6",
            "jackpot_coin": "123456789012", "bonus_game_score": [[1, 2], [3]], "theme_payout": [[0, 0, 5, 10, 50]],
            "bonus_game_position": {"start_button": {"x": 1, "y": 2}, "total_win_bg": {"x": 3, "y": 4},
                "total_win_num": {"x": 5, "y": 6}, "fail_bg": {"x": 7, "y": 8},
                "fail_icon": [{"x": 9, "y": 10}, {"x": 11, "y": 12}],
                "item": [{"x": 13, "y": 14, "moveX": 15, "moveY": 16, "scaleTo": 0.5, "scoreX": 17, "scoreY": 18}],
                "end_button": {"x": 19, "y": 20}, "end_reward_total": {"x": 21, "y": 22},
                "end_reward_detail": {"x": 23, "y": 24}}},
            {}]})");
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->result->status, 0);
    ASSERT_TRUE(packet->user);
    EXPECT_EQ(packet->user->userId, 8);
    EXPECT_EQ(packet->user->coins, 1000);
    ASSERT_TRUE(packet->event);
    EXPECT_EQ(packet->event->eventId, 3);
    ASSERT_TRUE(packet->promotion);
    EXPECT_EQ(packet->promotion->fields(), (PromotionFields{"http://p/pr", "http://store/x", "42", 30}));
    ASSERT_TRUE(packet->lobby);
    EXPECT_EQ(packet->lobby->fields(), (LobbyFields{4, 2, "abc", "http://cdn/lobby.zip"}));
    EXPECT_TRUE(packet->freeCoinVisible);
    // The tables are looked up in StaticVars because the packet has no member for them. Both level
    // and value arrive as text and end up as integers, in the order of the reply.
    EXPECT_EQ(StaticVars::s_maxBetInfo, (std::vector<BetInfoPacket>{{1, 100}, {5, 500}}));
    EXPECT_EQ(StaticVars::s_limitLineInfo, (std::vector<BetInfoPacket>{{1, 9}, {3, 30}}));

    ASSERT_EQ(packet->themes.size(), 2u);
    // jackpot_last_prize keeps its comma because it stays text, while jackpot_coin is converted
    // and needs 64 bits: 123456789012 is far beyond a 32-bit int.
    ThemeFields theme{2, "d41d", 3,  50, "http://cdn/t1.zip", "1,000",       "today",
                      1, 25,     10, 6,  123456789012LL,      {{1, 2}, {3}}, {{0, 0, 5, 10, 50}}};
    EXPECT_EQ(packet->themes[0]->fields(), theme);
    // One element of "item" is spread over four lists: x and y give the position {13, 14}, moveX
    // and moveY the move {15, 16}, scaleTo the scale 0.5, scoreX and scoreY the score position
    // {17, 18}.
    BonusGamePositionFields layout{{1, 2},     {3, 4},     {5, 6}, {7, 8},     {{9, 10}, {11, 12}},
                                   {{13, 14}}, {{15, 16}}, {0.5f}, {{17, 18}}, {19, 20},
                                   {21, 22},   {23, 24}};
    ASSERT_TRUE(packet->themes[0]->bonusGamePosition);
    EXPECT_EQ(packet->themes[0]->bonusGamePosition->fields(), layout);
    // An empty element is one machine with every default.
    EXPECT_EQ(packet->themes[1]->fields(), ThemeFields{});
    // The layout record exists even when the reply has no "bonus_game_position", so callers can
    // read through the pointer.
    EXPECT_EQ(packet->themes[1]->bonusGamePosition->fields(), BonusGamePositionFields{});
    // Not part of a login reply.
    EXPECT_FALSE(packet->slotResult);
    EXPECT_TRUE(packet->friends.empty());
}

TEST_F(ReplyParsers, ASpinReplyFillsEveryMember) {
    // Counts, flags and lists are plain JSON values in a spin reply, but the two jackpot amounts
    // are text, like the numbers of the account.
    auto packet = HttpUtil::getSlotResultPacket(R"({"result_packet": {"status": 0},
        "user_packet": {"coins": "950"},
        "slot_packet": {"wild_count": 1, "bonus_count": 3, "win_count": 2, "total_score": 450, "level_up": true,
            "jackpot_coin": "5000000", "jackpot_reward_coin": "0", "is_get_jackpot": false,
            "win_lines": [1, 7], "win_image_count": [3, 5], "bonus_point": [2, 8, 14], "scatter_point": [4],
            "win_point": [[5, 6, 7], [0, 6, 12, 8, 4]],
            "result_data": [[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12], [13, 0, 1]],
            "jackpot_last_prize": "99,000", "jackpot_last_win_day": "2 days ago"}})");
    ASSERT_TRUE(packet);
    ASSERT_TRUE(packet->slotResult);
    // Matched by position with the members of SlotResultFields. The rows of win_point have
    // different lengths, 3 and 5, and each keeps its own.
    SlotResultFields expected{1,
                              3,
                              2,
                              450,
                              true,
                              5000000,
                              0,
                              false,
                              {1, 7},
                              {3, 5},
                              {2, 8, 14},
                              {4},
                              {{5, 6, 7}, {0, 6, 12, 8, 4}},
                              {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 0, 1}},
                              "99,000",
                              "2 days ago"};
    EXPECT_EQ(packet->slotResult->fields(), expected);
    ASSERT_TRUE(packet->user);
    EXPECT_EQ(packet->user->coins, 950);
}

// ---- Key order ----------------------------------------------------------------------------------

// The same document with the members of every object, at every depth, in reverse order.
rapidjson::Value reversed(const rapidjson::Value& v, rapidjson::Document::AllocatorType& a) {
    if (v.IsObject()) {
        rapidjson::Value out(rapidjson::kObjectType);
        // Walks back from the end, stepping before it reads, so an object without members runs no
        // pass at all.
        for (auto m = v.MemberEnd(); m != v.MemberBegin();) {
            --m;
            // Name and value are both built anew in the target's allocator. RapidJSON moves what
            // is passed to AddMember, so handing over the source's own nodes is not an option.
            out.AddMember(rapidjson::Value(m->name, a), reversed(m->value, a), a);
        }
        return out;
    }
    // The elements keep their order, because the position in a list has a meaning for the records;
    // just the objects inside the elements are turned round.
    if (v.IsArray()) {
        rapidjson::Value out(rapidjson::kArrayType);
        for (const rapidjson::Value& e : v.GetArray())
            out.PushBack(reversed(e, a), a);
        return out;
    }
    return rapidjson::Value(v, a);
}

std::string reversedText(const std::string& text) {
    rapidjson::Document in;
    in.Parse(text.c_str());
    rapidjson::Document out;
    // The cast selects the assignment of the base class, which moves the new tree in and leaves
    // the document's allocator in place. The tree has to be built with that same allocator, since
    // its nodes live there.
    static_cast<rapidjson::Value&>(out) = reversed(in, out.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    out.Accept(w);
    return buffer.GetString();
}

// Every record of a packet, and the bet tables a login reply stores, as one text.
std::string everything(const ResponsePacket& p) {
    // Part of the result comes from static state, so this has to be called after the parse it
    // describes and before the next parse or reset.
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
    writeJson(w, StaticVars::s_maxBetInfo);
    writeJson(w, StaticVars::s_limitLineInfo);
    w.EndArray();
    return buffer.GetString();
}

std::string fileText(const char* path) {
    // A file that cannot be opened gives an empty text. That does not pass unnoticed: reversedText
    // turns it into "null" however often it is applied, and the check of the key order below then
    // fails.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A service may list keys in an order of its own: every record reads the same from a reply whose
// keys all come in reverse order, which sends each search for a key round the end of its table.
TEST_F(ReplyParsers, EveryRecordReadsTheSameWithItsKeysInReverseOrder) {
    struct Case {
        const char* what;
        ReplyParser parse;
        std::string body;
    };
    // No body may repeat a key within one object, as the first of two equal keys counts and
    // reversing would change which one that is. The spin reply sets jackpot_reward_coin to 7 and
    // is_get_jackpot to true, because 0 and false would look the same as keys that were never
    // found.
    const Case cases[] = {
        {"account", &HttpUtil::getPlayerPacket,
         R"({"result_packet": {"status": 0, "message": "done"},
            "user_packet": {"user_id": "41", "user_code": "UC41", "facebook_id": "fb41", "facebook_name": "Ann",
            "facebook_pic": "http://pic/41", "check_code": "cc", "level": "7", "exp": "1200",
            "min_exp": "1000", "max_exp": "2000", "level_up_bonus": "300", "coins": "123456",
            "gems": "12", "msg_count": "3", "collect_count": "4", "bonus_date": "3600",
            "daily_event": "86400", "free_spin": [0, 5, 2]}})"},
        {"friends", &HttpUtil::getFriendPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "friend_packet": [{"uid": "u1", "first_name": "Bo",
            "last_name": "Li", "pic_square": "http://p/1", "is_app_user": true, "is_sent_request": "1",
            "is_sent_gift": "1", "level": "22"}]})"},
        {"inbox", &HttpUtil::getInboxPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "inbox_packet": [{"id": "90", "from": "u2",
            "facebook_name": "Cy", "facebook_pic": "http://p/2", "type": "gift", "message": "hi"}]})"},
        {"products", &HttpUtil::getProductPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "product_packet": [{"sale_type": "2",
            "product_type": "1", "productId": "gems_10", "product_value": "10", "product_bonus_value": "2",
            "product_price": "$0.99"}]})"},
        {"leaders", &HttpUtil::getLeaderPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "leaderboard_packet": [{"name": "Di",
            "level": "30", "exp": "99", "facebook_pic": "http://p/3"}]})"},
        {"event", &HttpUtil::getEventPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "event_notice": {"picture": "http://p/e",
            "product_id": ["a", "b"], "id": "5", "button_position": [{"x": 10, "y": 20.5}],
            "button_name": ["btn_a"]}})"},
        {"spin", &HttpUtil::getSlotResultPacket,
         R"({"result_packet": {"status": 0, "message": "m"}, "user_packet": {"user_id": "8", "coins": "950"},
            "slot_packet": {"wild_count": 1, "bonus_count": 3, "win_count": 2, "total_score": 450,
            "level_up": true, "jackpot_coin": "5000000", "jackpot_reward_coin": "7", "is_get_jackpot": true,
            "win_lines": [1, 7], "win_image_count": [3, 5], "bonus_point": [2, 8, 14], "scatter_point": [4],
            "win_point": [[5, 6, 7], [0, 6, 12, 8, 4]],
            "result_data": [[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12], [13, 0, 1]],
            "jackpot_last_prize": "99,000", "jackpot_last_win_day": "2 days ago"}})"},
        {"login", &HttpUtil::getLoginUserPacket, fileText(RECORDS_LOGIN_REPLY)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string backwards = reversedText(c.body);
        // Reversing twice restores the first order in the writer's compact form. Comparing with
        // that, and not with the body itself, keeps differences in white space from counting as a
        // change of order.
        ASSERT_NE(backwards, reversedText(reversedText(c.body))) << "the keys did change order";
        StaticVars::reset();
        auto inOrder = c.parse(c.body.c_str());
        ASSERT_TRUE(inOrder);
        // Turned into text at once, while the bet tables of this reply are still the stored ones.
        const std::string expected = everything(*inOrder);
        StaticVars::reset();
        auto empty = c.parse("{}");
        // Without this check, a parser that found no key in either order would give two equal
        // texts and pass.
        ASSERT_NE(expected, everything(*empty)) << "the reply fills its records";
        StaticVars::reset();
        auto inReverse = c.parse(backwards.c_str());
        ASSERT_TRUE(inReverse);
        EXPECT_EQ(everything(*inReverse), expected);
    }
}

// ---- Reading rules ------------------------------------------------------------------------------

TEST_F(ReplyParsers, StatusIsTakenOnlyAsAJsonInteger) {
    struct Case {
        const char* body;
        int status;
        const char* message;
    };
    // Whatever is not a JSON integer within int range leaves the status at -1. The value
    // 4294967296 is 2 to the 32nd: cut down to 32 bits it would become 0, the very status of the
    // first case. A message of the wrong kind likewise stays empty.
    const Case cases[] = {
        {R"({"result_packet": {"status": 0, "message": "ok"}})", 0, "ok"},
        {R"({"result_packet": {"status": 1}})", 1, ""},
        {R"({"result_packet": {"status": "0"}})", -1, ""},
        {R"({"result_packet": {"status": 0.0}})", -1, ""},
        {R"({"result_packet": {"status": 4294967296}})", -1, ""},
        {R"({"result_packet": {"message": 5}})", -1, ""},
        {R"({"result_packet": "status"})", -1, ""},
        {R"({"status": 0})", -1, ""},
        {R"([{"result_packet": {"status": 0}}])", -1, ""},
    };
    for (const Case& c : cases) {
        // A reply that is valid JSON gives a packet with a result record even when the result part
        // is unusable, so a caller has to look at the status and not just at the pointer.
        auto packet = HttpUtil::getResultPacket(c.body);
        ASSERT_TRUE(packet) << c.body;
        ASSERT_TRUE(packet->result) << c.body;
        EXPECT_EQ(packet->result->fields(), (ResultFields{c.status, c.message})) << c.body;
    }
}

TEST_F(ReplyParsers, NumbersSentAsTextAreReadWithAtoiAndJsonNumbersAreIgnored) {
    struct Case {
        const char* user;
        // A pointer to the member under test lets one table cover several members.
        int UserFields::*member;
        int expected;
    };
    // The texts follow atoi: leading blanks and a sign are accepted, reading stops at the first
    // other character, and a text without digits gives 0. So "12abc" is 12 and "abc" cannot be
    // told from "0".
    const Case cases[] = {
        {R"("coins": 500)", &UserFields::coins, 0},
        {R"("coins": "500")", &UserFields::coins, 500},
        {R"("coins": "-40")", &UserFields::coins, -40},
        {R"("coins": "12abc")", &UserFields::coins, 12},
        {R"("coins": "abc")", &UserFields::coins, 0},
        {R"("coins": " 7")", &UserFields::coins, 7},
        {R"("coins": null)", &UserFields::coins, 0},
        {R"("coins": ["5"])", &UserFields::coins, 0},
        // A repeated key: the first one counts, even when it has the wrong kind.
        {R"("user_id": "77", "user_id": "78")", &UserFields::userId, 77},
        {R"("coins": 5, "coins": "6")", &UserFields::coins, 0},
        {R"("collect_count": true)", &UserFields::collectCount, 0},
    };
    for (const Case& c : cases) {
        // A case holds just the inside of the account object; the braces around it are added here.
        std::string body = std::string(R"({"user_packet": {)") + c.user + "}}";
        auto packet = HttpUtil::getPlayerPacket(body.c_str());
        ASSERT_TRUE(packet && packet->user) << body;
        EXPECT_EQ((*packet->user).*c.member, c.expected) << body;
    }
}

TEST_F(ReplyParsers, TimersAreTextIntegersStoredAsFloats) {
    struct Case {
        const char* user;
        float bonusDate;
        float dailyEvent;
    };
    // The text goes through an integer before it becomes a float, so "59.9" stops at the point and
    // gives 59. The JSON numbers 3600 and 5.5 are ignored, and a timer that is absent stays 0.
    const Case cases[] = {
        {R"("bonus_date": "3600")", 3600.0f, 0},
        {R"("bonus_date": 3600, "daily_event": 5.5)", 0, 0},
        {R"("bonus_date": "59.9", "daily_event": "120")", 59.0f, 120.0f},
    };
    for (const Case& c : cases) {
        std::string body = std::string(R"({"user_packet": {)") + c.user + "}}";
        auto packet = HttpUtil::getPlayerPacket(body.c_str());
        ASSERT_TRUE(packet && packet->user) << body;
        EXPECT_EQ(packet->user->bonusDate, c.bonusDate) << body;
        EXPECT_EQ(packet->user->dailyEvent, c.dailyEvent) << body;
    }
}

TEST_F(ReplyParsers, TextMembersTakeOnlyJsonStrings) {
    auto packet = HttpUtil::getPlayerPacket(
        R"({"user_packet": {"user_code": 12, "facebook_id": null, "facebook_name": "N\u00e9e", "check_code": "a\u0000b"}})");
    ASSERT_TRUE(packet && packet->user);
    EXPECT_EQ(packet->user->userCode, "");
    EXPECT_EQ(packet->user->facebookId, "");
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the final "e" would become part of the escape.
    EXPECT_EQ(packet->user->facebookName, "N\xc3\xa9"
                                          "e");
    // Text is C text, like every number read from text: it ends at an embedded zero.
    EXPECT_EQ(packet->user->checkCode, "a");
}

TEST_F(ReplyParsers, FriendFlagsFollowTheirOwnKinds) {
    struct Case {
        const char* member;
        bool appUser, sentRequest, sentGift;
    };
    // The gift flag is read as a text number and is set when that is above zero: "2" sets it, "0"
    // and "-1" do not. The request flag takes "1x" as 1. For both, a JSON number or boolean counts
    // as absent, while is_app_user accepts nothing but the JSON value true.
    const Case cases[] = {
        {R"("is_sent_gift": "0")", false, false, false},
        {R"("is_sent_gift": "2")", false, false, true},
        {R"("is_sent_gift": "-1")", false, false, false},
        {R"("is_sent_gift": 1)", false, false, false},
        {R"("is_sent_request": "1x")", false, true, false},
        {R"("is_sent_request": true)", false, false, false},
        {R"("is_app_user": true)", true, false, false},
        {R"("is_app_user": "true")", false, false, false},
        {R"("is_app_user": 1)", false, false, false},
    };
    for (const Case& c : cases) {
        std::string body = std::string(R"({"friend_packet": [{)") + c.member + "}]}";
        auto packet = HttpUtil::getFriendPacket(body.c_str());
        ASSERT_TRUE(packet) << body;
        // The size is asserted first, as the element is used without a further check.
        ASSERT_EQ(packet->friends.size(), 1u) << body;
        const FriendPacket& f = *packet->friends[0];
        EXPECT_EQ(f.isAppUser, c.appUser) << body;
        EXPECT_EQ(f.isSentRequest, c.sentRequest) << body;
        EXPECT_EQ(f.isSentGift, c.sentGift) << body;
    }
}

TEST_F(ReplyParsers, ListsHaveOneRecordPerElementOfANonEmptyArray) {
    struct Parser {
        const char* key;
        ReplyParser parse;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        size_t (*count)(const ResponsePacket&);
    };
    const Parser parsers[] = {
        {"friend_packet", &HttpUtil::getFriendPacket,
         [](const ResponsePacket& p) { return p.friends.size(); }},
        {"inbox_packet", &HttpUtil::getInboxPacket, [](const ResponsePacket& p) { return p.inbox.size(); }},
        {"product_packet", &HttpUtil::getProductPacket,
         [](const ResponsePacket& p) { return p.products.size(); }},
        {"leaderboard_packet", &HttpUtil::getLeaderPacket,
         [](const ResponsePacket& p) { return p.leaders.size(); }},
        {"theme_packet", &HttpUtil::getLoginUserPacket,
         [](const ResponsePacket& p) { return p.themes.size(); }},
    };
    struct Case {
        const char* value; // null: key absent
        size_t count;
    };
    // The elements decide the count, not their kinds: an object, a number, a null, a text and an
    // array make five records. A value that is not an array makes none, and that includes an
    // object.
    const Case cases[] = {
        {nullptr, 0}, {"[]", 0}, {"[null]", 1}, {"{}", 0}, {R"("x")", 0}, {R"([{}, 7, null, "s", []])", 5},
    };
    for (const Parser& p : parsers) {
        for (const Case& c : cases) {
            // Each of the five lists meets each of the six values; a null value stands for a reply
            // without the key.
            std::string body = c.value ? std::string("{\"") + p.key + "\": " + c.value + "}" : "{}";
            auto packet = p.parse(body.c_str());
            ASSERT_TRUE(packet) << body;
            EXPECT_EQ(p.count(*packet), c.count) << body;
        }
    }
    auto one = HttpUtil::getFriendPacket(R"({"friend_packet": [null]})");
    ASSERT_TRUE(one);
    ASSERT_EQ(one->friends.size(), 1u);
    ASSERT_TRUE(one->friends[0]);
    // The null element has become a real record with default members, not a null pointer, so the
    // list can be walked without a check for each entry.
    EXPECT_EQ(one->friends[0]->fields(), FriendFields{});
}

TEST_F(ReplyParsers, IndexedRecordsOutsideTheirListHaveDefaults) {
    // One document covers the ways an index can miss: past the end of a real array (friend 1),
    // into a text (inbox), under an absent key (products and leaders), and into an object where an
    // array belongs. In that last case the theme_type inside must not be read either.
    auto d = parse(
        R"({"friend_packet": [{"uid": "a"}], "inbox_packet": "x", "theme_packet": {"theme_type": "3"}})");
    EXPECT_EQ(HttpUtil::getFriendData(d, 0)->uid, "a");
    EXPECT_EQ(HttpUtil::getFriendData(d, 1)->fields(), FriendFields{});
    EXPECT_EQ(HttpUtil::getInboxData(d, 0)->fields(), InboxFields{});
    EXPECT_EQ(HttpUtil::getProductData(d, 0)->fields(), ProductFields{});
    EXPECT_EQ(HttpUtil::getLeaderData(d, 3)->fields(), LeaderFields{});
    EXPECT_EQ(HttpUtil::getThemeData(d, 0)->fields(), ThemeFields{});
}

TEST_F(ReplyParsers, OptionalRecordsExistOnlyWhenTheReplyCarriesTheirObject) {
    // An empty object is enough for the event to exist. A null or a text under the key counts the
    // same as no key, so what matters is the kind of the value and not its presence.
    auto d = parse(R"({"event_notice": {}, "promotion_packet": null, "lobby_data": "v"})");
    EXPECT_TRUE(HttpUtil::getEventData(d));
    EXPECT_FALSE(HttpUtil::getPromotionData(d));
    EXPECT_FALSE(HttpUtil::getLobbyData(d));
    auto empty = parse("{}");
    EXPECT_FALSE(HttpUtil::getEventData(empty));
    EXPECT_FALSE(HttpUtil::getPromotionData(empty));
    EXPECT_FALSE(HttpUtil::getLobbyData(empty));
    // The account and the spin result are always there.
    EXPECT_EQ(HttpUtil::getUserData(empty)->fields(), UserFields{});
    EXPECT_EQ(HttpUtil::getSlotResultData(empty)->fields(), SlotResultFields{});
    EXPECT_EQ(HttpUtil::getResultData(empty)->fields(), ResultFields{});
}

TEST_F(ReplyParsers, EventListsTakeOnlyWellFormedElements) {
    // The bad elements are a number and a null among the texts, and points that lack y, have x as
    // text, or are no object at all. 1e3 is an ordinary JSON number and reads as 1000.
    auto packet = HttpUtil::getEventPacket(R"({"event_notice": {"product_id": ["a", 1, null, "b"],
        "button_position": [{"x": 1, "y": 2}, {"x": 1}, {"x": "1", "y": 2}, null, {"x": -1.5, "y": 1e3}],
        "button_name": [true, "n1"]}})");
    ASSERT_TRUE(packet && packet->event);
    // Skipped elements leave no gap: "b" is fourth in the reply and second in the list. An index
    // into the result is thus not an index into the reply, and the three lists need not line up
    // with each other once something was skipped.
    EXPECT_EQ(packet->event->productIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(packet->event->buttonPositions, (std::vector<Point>{{1, 2}, {-1.5f, 1000}}));
    EXPECT_EQ(packet->event->buttonNames, (std::vector<std::string>{"n1"}));
}

TEST_F(ReplyParsers, SpinResultRules) {
    struct Case {
        const char* slot; // null: no "slot_packet"
        SlotResultFields expected;
    };
    // Starts from a record with default members and applies the one change of the case, so each
    // row names just what differs from the defaults.
    auto with = [](auto set) {
        SlotResultFields f;
        set(f);
        return f;
    };
    // The jackpot amounts are read from text alone, up to 9223372036854775807, the largest 64-bit
    // value. Booleans have to be JSON true, and 1.0 is not taken as an integer, so bonus_count
    // keeps its default.
    const Case cases[] = {
        {nullptr, {}},
        {R"("x")", {}},
        {R"({"jackpot_coin": "123456789012"})", with([](auto& f) { f.jackpotCoin = 123456789012LL; })},
        {R"({"jackpot_coin": 123456789012})", {}},
        {R"({"jackpot_reward_coin": "9223372036854775807"})",
         with([](auto& f) { f.jackpotRewardCoin = 9223372036854775807LL; })},
        {R"({"level_up": "true", "is_get_jackpot": 1})", {}},
        {R"({"level_up": true, "is_get_jackpot": true})",
         with([](auto& f) { f.levelUp = f.isGetJackpot = true; })},
        {R"({"total_score": "450", "bonus_count": 1.0})", {}},
        {R"({"win_lines": [1, "2", 3.5, 4, null]})", with([](auto& f) {
             // Of [1, "2", 3.5, 4, null] the two integers remain, and they move together.
             f.winLines = {1, 4};
         })},
        {R"({"win_point": [[1, 2], "x", [3, "y", 4], [], 5]})", with([](auto& f) {
             // Filtering works on two levels: a row that is not an array disappears, a bad entry
             // is taken out of its row. The row that was empty from the start is still a row and
             // stays, which gives three rows from five elements.
             f.winPoint = {{1, 2}, {3, 4}, {}};
         })},
        {R"({"result_data": [[0, 1, 2], {"a": 1}, [true, 12]]})", with([](auto& f) {
             // The object is dropped as a row, and true is no integer, so the last row shrinks to
             // {12}.
             f.resultData = {{0, 1, 2}, {12}};
         })},
        {R"({"scatter_point": "4", "bonus_point": 4})", {}},
    };
    for (const Case& c : cases) {
        std::string body = R"({"result_packet": {"status": 0})";
        if (c.slot)
            body += std::string(R"(, "slot_packet": )") + c.slot;
        body += "}";
        auto packet = HttpUtil::getSlotResultPacket(body.c_str());
        ASSERT_TRUE(packet) << body;
        ASSERT_TRUE(packet->slotResult) << body;
        EXPECT_EQ(packet->slotResult->fields(), c.expected) << body;
        // The account record is present although these replies carry no "user_packet".
        ASSERT_TRUE(packet->user) << body;
        EXPECT_EQ(packet->result->status, 0) << body;
    }
}

TEST_F(ReplyParsers, MachineRules) {
    struct Case {
        const char* theme;
        ThemeFields expected;
    };
    auto with = [](auto set) {
        ThemeFields f;
        set(f);
        return f;
    };
    // The first row fixes the default minimum bet at 1: an empty machine reads as 1. The JSON
    // number 5 is ignored, so that case also stays at 1 and not at 5.
    const Case cases[] = {
        {"{}", with([](auto& f) { f.themeBetMin = 1; })},
        {R"({"theme_bet_min": "5"})", with([](auto& f) { f.themeBetMin = 5; })},
        {R"({"theme_bet_min": 5})", {}},
        {R"({"jackpot_coin": "123456789012"})", with([](auto& f) { f.jackpotCoin = 123456789012LL; })},
        {R"({"jackpot_coin": 123456789012})", {}},
        {R"({"theme_payout": [[1, 2], "x", [3, "y", 4]]})", with([](auto& f) {
             // Both tables follow the row rules of the spin result: the text is no row, and "y"
             // vanishes from [3, "y", 4]. Columns after a skipped entry therefore move one place
             // to the left.
             f.themePayout = {{1, 2}, {3, 4}};
         })},
        {R"({"bonus_game_score": [[], null, [7]]})", with([](auto& f) {
             // The empty row stays as a row and the null does not, so [7] ends up at index 1.
             f.bonusGameScore = {{}, {7}};
         })},
        {R"({"theme_payout": {"a": [1]}})", {}},
    };
    for (const Case& c : cases) {
        std::string body = std::string(R"({"theme_packet": [)") + c.theme + "]}";
        auto packet = HttpUtil::getLoginUserPacket(body.c_str());
        ASSERT_TRUE(packet) << body;
        ASSERT_EQ(packet->themes.size(), 1u) << body;
        EXPECT_EQ(packet->themes[0]->fields(), c.expected) << body;
    }
}

TEST_F(ReplyParsers, BonusLayoutPointsAndItemListsAreTakenIndependently) {
    struct Case {
        const char* layout;
        BonusGamePositionFields expected;
    };
    auto with = [](auto set) {
        BonusGamePositionFields f;
        set(f);
        return f;
    };
    // A point is taken when both coordinates are JSON numbers; with one of them missing or sent as
    // text the whole point keeps its default. A layout that is a text still gives a layout record
    // with defaults.
    const Case cases[] = {
        {R"("x")", {}},
        {R"({"start_button": {"x": 1}})", {}},
        {R"({"start_button": {"x": "1", "y": 2}})", {}},
        {R"({"start_button": [1, 2]})", {}},
        {R"({"end_button": {"y": 3, "x": 1, "x": 2}})", with([](auto& f) {
             // x occurs twice, and the first one counts: {1, 3}, not {2, 3}. The next case shows
             // the other side of this rule: its first x is a text, and the good one after it does
             // not make up for that, so the point is not taken.
             f.endButton = {1, 3};
         })},
        {R"({"end_button": {"x": "a", "x": 1, "y": 2}})", {}},
        {R"({"fail_bg": {"x": 1, "y": 2}, "fail_bg": {"x": 3, "y": 4}})", with([](auto& f) {
             // The first of two equal keys counts for whole points too.
             f.failBg = {1, 2};
         })},
        {R"({"end_button": {"x": 1.5, "y": -2}})", with([](auto& f) {
             f.endButton = {1.5f, -2};
         })},
        {R"({"fail_icon": [{"x": 1, "y": 2}, null, {"x": 3}, {"x": 4, "y": 5}]})", with([](auto& f) {
             // The null and the point without y are passed over, so the icon at index 3 of the
             // reply becomes index 1.
             f.failIcons = {{1, 2}, {4, 5}};
         })},
        // An item without "scaleTo" adds its position but no scale; each list takes its own pair.
        {R"({"item": [{"x": 1, "y": 2}, {"x": 3, "y": 4, "scaleTo": 1.5, "moveX": 5, "moveY": 6},
                      {"moveX": 7, "moveY": 8, "scoreX": 9, "scoreY": 10}, {"scaleTo": "2"}, null]})",
         with([](auto& f) {
             // Five elements are traced here. The first gives a position, the second a position, a
             // move and the scale, the third a move and a score position; the text "2" is no
             // scale, and null gives nothing. The lists thus stop matching by index: itemScales[0]
             // belongs to the second item, itemPositions[0] to the first.
             f.itemPositions = {{1, 2}, {3, 4}};
             f.itemScales = {1.5f};
             f.itemMoves = {{5, 6}, {7, 8}};
             f.itemScorePositions = {{9, 10}};
         })},
        // Beyond float range saturates rather than overflowing.
        {R"({"total_win_num": {"x": 1e300, "y": -1e300}})", with([](auto& f) {
             // These are the largest finite float and its negative. Converting 1e300 straight to
             // float has no defined result in C++, so the reader has to limit the value first.
             f.totalWinNum = {3.40282347e38f, -3.40282347e38f};
         })},
    };
    for (const Case& c : cases) {
        std::string body = std::string(R"({"theme_packet": [{"bonus_game_position": )") + c.layout + "}]}";
        auto packet = HttpUtil::getLoginUserPacket(body.c_str());
        ASSERT_TRUE(packet) << body;
        ASSERT_EQ(packet->themes.size(), 1u) << body;
        ASSERT_TRUE(packet->themes[0]->bonusGamePosition) << body;
        EXPECT_EQ(packet->themes[0]->bonusGamePosition->fields(), c.expected) << body;
    }
}

TEST_F(ReplyParsers, LoginBetTablesReplaceTheStoredOnesOnlyWhenPresent) {
    // Both stored tables differ from anything the replies contain, so a kept table cannot be
    // mistaken for a replaced one.
    const std::vector<BetInfoPacket> storedBets{{1, 10}, {2, 20}};
    const std::vector<BetInfoPacket> storedLines{{1, 5}};
    struct Case {
        const char* reply;
        std::vector<BetInfoPacket> bets, lines;
    };
    // Each table is decided by itself, and an array is what replaces it. An empty array is still
    // an array and clears the table, while {} leaves the stored one. Inside an array each element
    // gives an entry: null becomes {0, 0}, and the level sent as the number 4 reads as 0 beside
    // the value 7.
    const Case cases[] = {
        {"{}", storedBets, storedLines},
        {R"({"bet_data": "x"})", storedBets, storedLines},
        {R"({"bet_data": {"max_bet": [{"level": "3", "value": "300"}]}})", {{3, 300}}, storedLines},
        {R"({"bet_data": {"limit_line": [{"level": "2", "value": "25"}], "max_bet": {}}})",
         storedBets,
         {{2, 25}}},
        {R"({"bet_data": {"max_bet": [], "limit_line": [null, {"level": 4, "value": "7"}]}})",
         {},
         {{0, 0}, {0, 7}}},
    };
    for (const Case& c : cases) {
        // Stored again for each case, because the one before may have replaced either table.
        StaticVars::s_maxBetInfo = storedBets;
        StaticVars::s_limitLineInfo = storedLines;
        auto packet = HttpUtil::getLoginUserPacket(c.reply);
        ASSERT_TRUE(packet) << c.reply;
        EXPECT_EQ(StaticVars::s_maxBetInfo, c.bets) << c.reply;
        EXPECT_EQ(StaticVars::s_limitLineInfo, c.lines) << c.reply;
    }
    // A reply that is not JSON changes nothing.
    StaticVars::s_maxBetInfo = storedBets;
    // The last brace is missing. The max_bet array is complete before the error, so this also
    // shows that nothing is stored until the whole body has parsed.
    EXPECT_FALSE(HttpUtil::getLoginUserPacket(R"({"bet_data": {"max_bet": []})"));
    EXPECT_EQ(StaticVars::s_maxBetInfo, storedBets);
}

TEST_F(ReplyParsers, FreeCoinVisibleIsTextNotZero) {
    struct Case {
        const char* reply;
        bool visible;
    };
    // Here a negative text counts as visible, unlike the gift flag of a friend, where "-1" is
    // false. A JSON 1 or true is not text and leaves the flag off.
    const Case cases[] = {
        {"{}", false},
        {R"({"freecoin_visible": "1"})", true},
        {R"({"freecoin_visible": "-1"})", true},
        {R"({"freecoin_visible": "0"})", false},
        {R"({"freecoin_visible": 1})", false},
        {R"({"freecoin_visible": true})", false},
    };
    for (const Case& c : cases) {
        auto packet = HttpUtil::getLoginUserPacket(c.reply);
        ASSERT_TRUE(packet) << c.reply;
        EXPECT_EQ(packet->freeCoinVisible, c.visible) << c.reply;
    }
}

// ---- Replies without a packet -------------------------------------------------------------------

TEST_F(ReplyParsers, ABodyThatIsNotOneJsonDocumentGivesNoPacket) {
    const ReplyParser parsers[] = {&HttpUtil::getResultPacket,     &HttpUtil::getJsonPacket,
                                   &HttpUtil::getPlayerPacket,     &HttpUtil::getEventPacket,
                                   &HttpUtil::getFriendPacket,     &HttpUtil::getInboxPacket,
                                   &HttpUtil::getProductPacket,    &HttpUtil::getLeaderPacket,
                                   &HttpUtil::getSlotResultPacket, &HttpUtil::getLoginUserPacket};
    // The last two bodies begin with a complete object and are refused for what follows it. White
    // space after the document is a different matter: the raw parser's test below ends its body
    // with a newline and gets a packet.
    const char* bodies[] = {nullptr,
                            "",
                            "   ",
                            "not json",
                            "<html>502</html>",
                            "{",
                            R"({"a": })",
                            R"({"result_packet": {"status": 0}} trailing)",
                            R"({"a": 1}{"b": 2})"};
    for (ReplyParser parse : parsers)
        for (const char* body : bodies)
            EXPECT_FALSE(parse(body)) << (body ? body : "(null)");
}

TEST_F(ReplyParsers, NestingIsLimitedSoAHostileReplyCannotExhaustTheStack) {
    // The reply object is level 1; n brackets inside it reach level n + 1.
    auto nested = [](size_t brackets) {
        return R"({"result_packet": {"status": 0}, "x": )" + std::string(brackets, '[') +
               std::string(brackets, ']') + "}";
    };
    // With 255 brackets the depth is 256, the deepest that is accepted; one more bracket makes 257
    // and the whole reply is refused. The nesting sits under a key that no record reads, so the
    // limit holds for the document and not just for the parts in use.
    auto atLimit = HttpUtil::getResultPacket(nested(255).c_str());
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->result->status, 0);
    EXPECT_FALSE(HttpUtil::getResultPacket(nested(256).c_str()));
    // A million levels have to end in a plain refusal; a parser that went down one call per level
    // without a limit would run out of stack long before.
    EXPECT_FALSE(HttpUtil::getLoginUserPacket(nested(1000000).c_str()));
}

TEST_F(ReplyParsers, TheRawParserKeepsTheWholeBodyWithItsTerminatingZero) {
    const char* body = "{\"result_packet\": {\"status\": 0}, \"notice\": \"maintenance\"}\n";
    auto packet = HttpUtil::getJsonPacket(body);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->result->status, 0);
    // The stored text keeps the newline after the object and adds one byte for the zero. That zero
    // is what lets the next check build a string from data() alone.
    ASSERT_EQ(packet->rawJson.size(), std::strlen(body) + 1);
    EXPECT_EQ(std::string(packet->rawJson.data()), body);
    EXPECT_EQ(packet->rawJson.back(), '\0');
    // Only the raw parser keeps the body.
    EXPECT_TRUE(HttpUtil::getResultPacket(body)->rawJson.empty());
}

} // namespace
