// The social screen: its tabs, the inbox (collect, use a gift, delete), the friends who play (gifts)
// and the friends to invite (the grid, ticks, the host's request dialog), with their pictures.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvScrollView.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "overlays/SocialLayer.h"
#include "scenes/MainScene.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine;

namespace {

// The player's own id. SetUp puts it in the user packet, and the tests then look for it as the
// whole inbox payload, after the token in the friend list payload and before the receiver in a
// gift payload.
constexpr const char* kMe = "100000000000001";
constexpr const char* kToken = "tok-ava-7c1e4f";
constexpr const char* kOk = R"({"result_packet":{"status":0,"message":""}})";

// Builds the reply envelope by plain concatenation. Nothing is escaped, so a message must not hold
// quotes, and extra must be empty or start with a comma, because it lands straight after the
// closing brace of result_packet. For example, result("no", 3) gives
// {"result_packet":{"status":3,"message":"no"}}.
std::string result(const std::string& message, int status = 0, const std::string& extra = "") {
    return R"({"result_packet":{"status":)" + std::to_string(status) + R"(,"message":")" + message + "\"}" +
           extra + "}";
}

// A friend record of the reply.
std::string friendJson(int i, const std::string& pic, bool sentGift = false) {
    // The numbers and the gift flag travel as strings, not as JSON numbers. The level is 10 + i,
    // so friend 1 has uid "f1" and level "11", and a row that shows the wrong friend is noticed.
    return R"({"uid":"f)" + std::to_string(i) + R"(","first_name":"Friend)" + std::to_string(i) +
           R"(","last_name":"Longname","pic_square":")" + pic + R"(","is_sent_gift":")" +
           (sentGift ? "1" : "0") + R"(","level":")" + std::to_string(10 + i) + "\"}";
}
// Replies with friends f0 to f(count - 1), none of them sent a gift yet. A count of 0 gives an
// empty but valid list.
std::string friendsReply(int count, const std::string& pic = "") {
    std::string list;
    // The comma goes before every entry but the first, so no trailing comma breaks the JSON.
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + friendJson(i, pic);
    return result("", 0, R"(,"friend_packet":[)" + list + "]");
}

// Shared ground for the tests: a lobby, a fake game service and one picture on disk and one on the
// service. A test sets its replies first and then opens the screen, because opening a tab sends
// that tab's request.
class Social : public overlaytest::OverlayTest {
protected:
    // A fatal assertion in here keeps the test body from running, so the tests may use lobbyLayer
    // without checking it again.
    void SetUp() override {
        OverlayTest::SetUp();
        lobbyLayer = openLobby();
        ASSERT_NE(lobbyLayer, nullptr);
        useFakeGameService();
        // The session and its token must be in place before a tab opens, since the friend list
        // request is expected to carry this token.
        setHostFlag("sessionOpen", true);
        setHostText("socialToken", kToken);
        StaticVars::s_userPacket->facebookId = kMe;
        // A small picture the fake service hands out, and one already in the cache.
        const std::string png = tempDir() + "pic.png";
        // Four bytes a pixel, all 255, so red and alpha stay full and the loop below lowers only
        // green and blue.
        std::vector<uint8_t> pixels(50 * 50 * 4, 255);
        // A row is 50 * 4 = 200 bytes, so i % 200 starts again at 0 on each row and climbs to 196
        // at its right end. All rows are therefore alike.
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i + 1] = pixels[i + 2] = static_cast<uint8_t>(i % 200); // reddish stripes
        ASSERT_TRUE(savePng(png, 50, 50, pixels.data()));
        std::ifstream in(png, std::ios::binary);
        // Stream buffer iterators copy each byte as it is; formatted reading would skip the bytes
        // that look like white space and spoil the PNG.
        pictureBytes.assign(std::istreambuf_iterator<char>(in), {});
        service.serveFile("fresh.png", pictureBytes);
        // The directory has to exist before the copy. The copy throws if cached.png is already
        // there, so each test needs a writable path without it.
        std::filesystem::create_directories(images());
        std::filesystem::copy_file(png, images() + "cached.png");
        // An empty friend list is the default, so a test that merely passes through the friends
        // tab needs no reply of its own. A later reply for the same path takes its place.
        service.reply("/slot/social/getPlayingFriendList", friendsReply(0));
    }
    // Ends in a slash, so a file name can be appended directly. A picture is looked for here under
    // the last part of its address: /files/fresh.png is kept as images/fresh.png.
    std::string images() const { return FileUtils::shared().getWritablePath() + "images/"; }
    std::string url(const std::string& file) const { return service.url("/files/" + file); }

    // The social screen on the lobby, as the lobby's buttons open it; its first tab's reply in.
    SocialLayer* open(kTagSocialTab tab) {
        // The lobby owns the screen once it is added. The pointer handed back is a plain one and
        // must not be used after the screen closes, which is why the tests then search with
        // first<SocialLayer>() instead.
        auto* social = SocialLayer::create(tab);
        lobbyLayer->addChild(social, 10);
        frame();
        // The list view exists only once the tab has been built, so it serves as the sign that the
        // first reply was handled. A timeout marks the test as failed but still returns the
        // screen.
        EXPECT_TRUE(runUntil([&] { return social->listView != nullptr; })) << "the tab was not built";
        return social;
    }
    // A snapshot of plain pointers, empty while there is no list. Removing a row or rebuilding the
    // list outdates it, so the tests ask again after each change.
    std::vector<Node*> rows(SocialLayer* s) const {
        std::vector<Node*> out;
        if (s->listView)
            for (const auto& r : s->listView->getChildrenNode())
                out.push_back(r.get());
        return out;
    }
    static std::vector<std::string> labels(Node* root) {
        std::vector<std::string> out;
        for (Node* n : find(root, [](Node* n) { return dynamic_cast<LabelTTF*>(n) != nullptr; }))
            out.push_back(static_cast<LabelTTF*>(n)->getString());
        return out;
    }
    // Null when the row has no child with this tag or when that child is no button. Inbox rows use
    // 205 for collect and 206 for delete; friend rows use the friend's index as the tag of the
    // gift button.
    static KvButtonSprite* child(Node* row, int tag) {
        return dynamic_cast<KvButtonSprite*>(row->getChildByTag(tag));
    }
    // Masked pictures are sprites of a render target's texture: neither a file nor a frame.
    static size_t maskedPictures(Node* row) {
        // Looks at direct children only and recognises a masked picture by its vertical flip
        // together with its scale. The scale is compared exactly, so a picture scaled to another
        // value than 1.6f would count as missing.
        size_t n = 0;
        for (const auto& c : row->getChildren())
            if (auto* s = dynamic_cast<Sprite*>(c.get()); s && s->isFlipY() && c->getScale() == 1.6f)
                ++n;
        return n;
    }
    // A screen that has not made its indicator yet counts as showing none.
    bool indicatorShown(SocialLayer* s) const { return s->indicator && s->indicator->isVisible(); }
    // Counts every running exchange of the transport, the lobby's included, not just those of this
    // screen. The tests usually run a few more frames afterwards, so that whatever a finished
    // exchange triggers has happened before they look.
    bool settled() const { return KvHttpTransport::runningExchanges() == 0; }
    // Scrolls the grid to its show-more row and presses it.
    void showMore(SocialLayer* s) {
        // The show-more row is the last one and lies below the visible part, so it is scrolled
        // into view and a frame is run before the tap.
        s->listView->setRowIndex(static_cast<int>(rows(s).size()) - 1);
        frame();
        std::vector<KvButtonSprite*> more = buttons(rows(s).back(), "btn_showmore.png");
        ASSERT_EQ(more.size(), 1u);
        tapNode(more[0]);
        frame();
    }

    MainScene* lobbyLayer = nullptr;
    std::string pictureBytes;
};

// ---- Inbox ----------------------------------------------------------------------------------------

TEST_F(Social, InboxShowsMessagesAndGiftsWithTheirPictures) {
    // The three rows take the three ways a picture can go: already on disk, a GIF, and one that
    // must be fetched. SetUp does not give cached.png to the service, so the first picture can
    // only come from the disk.
    service.reply("/slot/social/getInbox",
                  result("", 0,
                         R"(,"inbox_packet":[)"
                         R"({"id":"11","facebook_name":"Ben Osei","facebook_pic":")" +
                             url("cached.png") +
                             R"(","type":"coin","message":"Ben sent you 1,000 coins"},)"
                             R"({"id":"12","facebook_name":"Chloe","facebook_pic":")" +
                             url("anim.gif") +
                             R"(","type":"gift","message":"not shown"},)"
                             R"({"id":"13","facebook_name":"Dev","facebook_pic":")" +
                             url("fresh.png") + R"(","type":"coin","message":"Hi"}])"));
    SocialLayer* social = open(kTagSocialTabInbox);
    EXPECT_STREQ(social->className(), "SocialLayer");
    ASSERT_EQ(gameRequests("/social/getInbox").size(), 1u);
    EXPECT_EQ(gameRequests("/social/getInbox")[0].payload, kMe);
    ASSERT_EQ(social->inboxItems.size(), 3u);
    std::vector<Node*> r = rows(social);
    ASSERT_EQ(r.size(), 3u);

    EXPECT_EQ(labels(r[0]), (std::vector<std::string>{"Ben Osei", "Ben sent you 1,000 coins"}));
    EXPECT_EQ(labels(r[1]), (std::vector<std::string>{"Chloe"})); // a gift shows its picture, no text
    // The reply carries a message for this gift too, so the missing text is the screen's choice
    // and not a gap in the data.
    EXPECT_EQ(framed(r[1], "5spins.png").size(), 1u);
    // Gift and coin rows have the same two buttons in the same places; even the gift's button uses
    // the collect frame.
    for (Node* row : r) {
        ASSERT_NE(child(row, 205), nullptr);
        ASSERT_NE(child(row, 206), nullptr);
        EXPECT_EQ(child(row, 205)->getPosition(), Vec2(546, 41.5f));
        EXPECT_EQ(child(row, 206)->getPosition(), Vec2(675, 41.5f));
        EXPECT_EQ(child(row, 205)->getDisplayFrameName(), "btn_collect.png");
    }
    // Cached: masked at once. GIF: a placeholder, never fetched. New: a placeholder, then the picture.
    EXPECT_EQ(maskedPictures(r[0]), 1u);
    EXPECT_EQ(framed(r[0], "social_pic_no.png").size(), 0u);
    EXPECT_EQ(framed(r[1], "social_pic_no.png").size(), 1u);
    // The fetched picture needs time, so this waits. The first row was checked without waiting,
    // which is what shows that a cached picture appears at once.
    ASSERT_TRUE(runUntil([&] { return maskedPictures(r[2]) == 1; }));
    EXPECT_EQ(framed(r[2], "social_pic_no.png").size(), 0u);
    EXPECT_EQ(framed(r[2], "social_pic_bg.png").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(images() + "fresh.png"));
    EXPECT_EQ(service.count("/files/anim.gif"), 0u);
    EXPECT_FALSE(indicatorShown(social));
    // The tabs: inbox shown plain and disabled, the others dimmed.
    EXPECT_FALSE(social->inboxTab->isEnable());
    EXPECT_EQ(social->inboxTab->getDisplayFrameName(), "tab_inbox.png");
    EXPECT_EQ(social->friendsTab->getDisplayFrameName(), "tab_friends_dis.png");
    EXPECT_TRUE(social->friendsTab->isEnable());
    shot("inbox");
}

TEST_F(Social, AnEmptyInboxSaysSoUntilAnotherTabIsShown) {
    service.reply("/slot/social/getInbox", result("", 0, R"(,"inbox_packet":[])"));
    SocialLayer* social = open(kTagSocialTabInbox);
    auto* label = dynamic_cast<LabelBMFont*>(social->panel->getChildByTag(209));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "You have no message");
    // The inbox again: one label, not two.
    social->menuActionInbox(nullptr);
    // The screen looks the same before and after the second reply, so the wait is on the number of
    // requests and on the transport being idle.
    ASSERT_TRUE(runUntil([&] { return gameRequests("/social/getInbox").size() == 2 && settled(); }));
    frame();
    // Counts all nodes with the tag. getChildByTag would return the first one and hide a
    // duplicate.
    EXPECT_EQ(find(social->panel, [](Node* n) { return n->getTag() == 209; }).size(), 1u);
    tapNode(social->friendsTab);
    // A tab's button is disabled while its tab is on show, so this is the sign that the change has
    // happened.
    ASSERT_TRUE(runUntil([&] { return !social->friendsTab->isEnable(); }));
    EXPECT_EQ(social->panel->getChildByTag(209), nullptr);
}

TEST_F(Social, CollectingCoinsRemovesTheRowAndRefreshesTheLobby) {
    service.reply(
        "/slot/social/getInbox",
        result("", 0,
               R"(,"inbox_packet":[{"id":"21","facebook_name":"Ben","type":"coin","message":"+500"},)"
               R"({"id":"22","facebook_name":"Dev","type":"coin","message":"+700"}])"));
    // Taken from the packet instead of written out, so that the reply describes the same player as
    // the one logged in.
    const int userId = StaticVars::s_userPacket->userId;
    // The id after the question mark names the item that was collected, and so the row to remove.
    // The user packet in the same reply brings the new totals as strings: "987654" ends up as the
    // number 987654 and is drawn as 987,654.
    service.reply("/slot/social/allowCoin", result("allow_coin_ok?21", 0,
                                                   R"(,"user_packet":{"user_id":")" + std::to_string(userId) +
                                                       R"(","coins":"987654","msg_count":"12"})"));
    SocialLayer* social = open(kTagSocialTabInbox);
    KvButtonSprite* collect = child(rows(social)[0], 205);
    tapNode(collect);
    // Disabled by the tap itself, before any answer, so a second tap cannot send the same
    // collection again.
    EXPECT_FALSE(collect->isEnable());
    ASSERT_TRUE(runUntil([&] { return rows(social).size() == 1; }));
    EXPECT_EQ(gameRequests("/social/allowCoin")[0].payload, std::to_string(userId) + "::21");
    EXPECT_EQ(labels(rows(social)[0])[0], "Dev");
    EXPECT_EQ(StaticVars::s_userPacket->coins, 987654);
    EXPECT_EQ(lobbyLayer->coinLabel->getString(), "987,654");
    ASSERT_TRUE(lobbyLayer->messageBadge);
    EXPECT_EQ(lobbyLayer->messageCountLabel->getString(), "12");
    EXPECT_FALSE(indicatorShown(social));

    // Refused: the row stays, its button stays disabled.
    service.reply("/slot/social/allowCoin", result("no", 3));
    // Fetched again, because the earlier button went away with its row.
    collect = child(rows(social)[0], 205);
    tapNode(collect);
    // A refusal changes nothing that could be waited for, so the second request and an idle
    // transport mark the end of the exchange.
    ASSERT_TRUE(runUntil([&] { return gameRequests("/social/allowCoin").size() == 2 && settled(); }));
    frames(2);
    EXPECT_EQ(rows(social).size(), 1u);
    EXPECT_FALSE(collect->isEnable());
}

TEST_F(Social, AGiftClosesTheScreenAndTheLobbyAsksForAMachine) {
    service.reply("/slot/social/getInbox",
                  result("", 0, R"(,"inbox_packet":[{"id":"31","facebook_name":"Ava","type":"gift"}])"));
    SocialLayer* social = open(kTagSocialTabInbox);
    tapNode(child(rows(social)[0], 205));
    frame();
    // The screen is gone by now, so it is searched for and the old pointer is left alone.
    EXPECT_EQ(first<SocialLayer>(), nullptr);
    // The inbox id arrives as the string "31" and is handed to the lobby as a number. No request
    // has gone out yet: the lobby holds the id until a machine is picked.
    EXPECT_EQ(lobbyLayer->giftInboxId, 31);
    EXPECT_TRUE(gameRequests("/social/allowGift").empty());
    EXPECT_TRUE(gameRequests("/social/allowCoin").empty());
}

TEST_F(Social, DeletingRemovesTheRowAndLowersTheBadge) {
    service.reply("/slot/social/getInbox",
                  result("", 0,
                         R"(,"inbox_packet":[{"id":"41","facebook_name":"Ben","type":"coin"},)"
                         R"({"id":"42","facebook_name":"Dev","type":"coin"}])"));
    // The badge is drawn from this count, so the count is set first and the lobby refreshed after
    // it. Starting at 2 leaves one step down for each of the two deletions below.
    StaticVars::s_userPacket->msgCount = 2;
    lobbyLayer->refreshMessageCount();
    SocialLayer* social = open(kTagSocialTabInbox);
    struct Case {
        std::string message;
        size_t rowsLeft;
        int count;
    };
    // Both answers lower the count, but only one with an id removes a row. "delete_ok" leaves 2
    // rows and takes the count from 2 to 1; "delete_ok?42" leaves 1 row and takes it from 1 to 0.
    for (const Case& c : {Case{"delete_ok", 2, 1}, Case{"delete_ok?42", 1, 0}}) {
        SCOPED_TRACE(c.message);
        // Requests add up over the passes, so each pass compares with the number at its own start.
        const size_t sent = gameRequests("/social/deleteInbox").size();
        service.reply("/slot/social/deleteInbox", result(c.message));
        // The last row is item 42 in both passes, since the first answer leaves it in place. That
        // is why both payloads are "42".
        KvButtonSprite* remove = child(rows(social).back(), 206);
        tapNode(remove);
        // Unlike collect, delete stays enabled after a tap, and the second pass depends on it to
        // press the same button again.
        EXPECT_TRUE(remove->isEnable());
        ASSERT_TRUE(
            runUntil([&] { return gameRequests("/social/deleteInbox").size() == sent + 1 && settled(); }));
        frames(2);
        EXPECT_EQ(gameRequests("/social/deleteInbox").back().payload, "42");
        EXPECT_EQ(rows(social).size(), c.rowsLeft);
        EXPECT_EQ(StaticVars::s_userPacket->msgCount, c.count);
    }
    EXPECT_FALSE(lobbyLayer->messageBadge); // no message left: no badge
}

// A picture still on its way when its row is deleted: the fetch holds the placeholder weakly, so the
// placeholder goes with its row; the picture that arrives later is kept in the cache and shown nowhere.
TEST_F(Social, APictureOfADeletedRowArrivesToNothing) {
    // Holds the picture's reply back until open() is called. It is declared before the handler
    // that captures it by reference, and it has to outlive every request that handler serves.
    testsupport::Gate gate;
    service.on("/files/slow.png", [&](const sessiontest::Seen&) {
        gate.wait();
        return sessiontest::Reply{200, pictureBytes};
    });
    service.reply(
        "/slot/social/getInbox",
        result("", 0,
               R"(,"inbox_packet":[{"id":"51","facebook_name":"Ben","type":"coin","facebook_pic":")" +
                   url("slow.png") + R"("},{"id":"52","facebook_name":"Dev","type":"coin","facebook_pic":")" +
                   url("cached.png") + R"("}])"));
    service.reply("/slot/social/deleteInbox", result("delete_ok?51"));
    SocialLayer* social = open(kTagSocialTabInbox);
    // Waits until the service has the request in hand, so the fetch is truly under way when the
    // row is deleted.
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 1; }));
    std::vector<Node*> placeholders = framed(rows(social)[0], "social_pic_no.png");
    ASSERT_EQ(placeholders.size(), 1u);
    // A weak reference does not keep the node alive and reads as null once the node is destroyed.
    // A plain pointer could not tell the two states apart.
    WeakRef<Node> placeholder(placeholders[0]);

    tapNode(child(rows(social)[0], 206));
    ASSERT_TRUE(runUntil([&] { return rows(social).size() == 1; }));
    frames(2);
    // Checked while the gate is still shut. If it were checked after the reply, a fetch that held
    // the placeholder until its end would pass unnoticed.
    EXPECT_EQ(placeholder.get(), nullptr) << "the fetch keeps the placeholder of a deleted row";

    gate.open();
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    frames(3);
    // Deleting a row does not cancel its fetch, unlike closing the screen or changing tabs, so the
    // file is still written.
    EXPECT_TRUE(std::filesystem::exists(images() + "slow.png"));
    ASSERT_EQ(rows(social).size(), 1u);
    EXPECT_EQ(labels(rows(social)[0])[0], "Dev");
    EXPECT_EQ(maskedPictures(rows(social)[0]), 1u);
    EXPECT_FALSE(indicatorShown(social));
}

// ---- Friends who play -----------------------------------------------------------------------------

TEST_F(Social, FriendsTabListsThePlayersOnceAndLeadsToTheInvites) {
    service.reply("/slot/social/getPlayingFriendList",
                  result("", 0,
                         R"(,"friend_packet":[)" + friendJson(0, url("cached.png")) + "," +
                             friendJson(1, url("cached.png"), true) + "]"));
    SocialLayer* social = open(kTagSocialTabFriends);
    ASSERT_EQ(gameRequests("/social/getPlayingFriendList").size(), 1u);
    EXPECT_EQ(gameRequests("/social/getPlayingFriendList")[0].payload, std::string(kToken) + "::" + kMe);
    std::vector<Node*> r = rows(social);
    ASSERT_EQ(r.size(), 3u); // two friends and the add-friend row
    EXPECT_EQ(labels(r[0]), (std::vector<std::string>{"Friend0 Longname", "10"}));
    EXPECT_EQ(labels(r[1]), (std::vector<std::string>{"Friend1 Longname", "11"}));
    EXPECT_EQ(framed(r[0], "lv.png").size(), 1u);
    // The tag equals the friend's index, so the first row is asked for tag 0 and the second for
    // tag 1.
    KvButtonSprite* fresh = child(r[0], 0);
    KvButtonSprite* sent = child(r[1], 1);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(fresh->getPosition(), Vec2(624, 41.5f));
    EXPECT_TRUE(fresh->isEnable());
    // This friend came with is_sent_gift "1", so the button starts out grey and disabled without
    // any tap.
    EXPECT_FALSE(sent->isEnable());
    EXPECT_EQ(sent->getColor(), (Color3B{180, 180, 180}));
    EXPECT_EQ(buttons(r[2], "btn_addfriend.png").size(), 1u);
    EXPECT_EQ(framed(r[2], "social_pic_no.png").size(), 1u);
    shot("friends");

    // The kept list on the next visit; the add-friend button opens the invite tab.
    service.reply("/slot/social/getInviteFriendList", friendsReply(2));
    tapNode(buttons(r[2], "btn_addfriend.png")[0]);
    // The invite tab alone has this background, so it stands for "the invite tab is built" here
    // and for "it was left" further down.
    ASSERT_TRUE(runUntil([&] { return social->inviteBackground != nullptr; }));
    tapNode(social->friendsTab);
    ASSERT_TRUE(runUntil([&] { return !social->friendsTab->isEnable(); }));
    EXPECT_EQ(rows(social).size(), 3u);
    // Still one request after the second visit: the rows came from the list the screen kept.
    EXPECT_EQ(gameRequests("/social/getPlayingFriendList").size(), 1u);
    EXPECT_EQ(social->inviteBackground, nullptr);
    EXPECT_EQ(social->panel->getChildByTag(207), nullptr);
}

TEST_F(Social, AGiftGreysItsButtonAndARefusalLeavesItDisabled) {
    service.reply("/slot/social/getPlayingFriendList", friendsReply(2));
    SocialLayer* social = open(kTagSocialTabFriends);
    struct Case {
        int friendIndex;
        std::string answer;
        bool marked;
    };
    // Both answers have status 0, so the message alone decides. "send_gift_ok?f1" marks friend 1
    // and greys the button; "limit" leaves friend 0 unmarked and the colour as it was.
    for (const Case& c : {Case{1, "send_gift_ok?f1", true}, Case{0, "limit", false}}) {
        SCOPED_TRACE(c.answer);
        service.reply("/slot/social/sendGift", result(c.answer));
        const size_t sent = gameRequests("/social/sendGift").size();
        // The index serves twice, as the position of the row and as the tag of the button in it.
        KvButtonSprite* gift = child(rows(social)[static_cast<size_t>(c.friendIndex)], c.friendIndex);
        tapNode(gift);
        EXPECT_FALSE(gift->isEnable());
        ASSERT_TRUE(
            runUntil([&] { return gameRequests("/social/sendGift").size() == sent + 1 && settled(); }));
        frames(2);
        EXPECT_EQ(gameRequests("/social/sendGift").back().payload,
                  std::string(kMe) + "::f" + std::to_string(c.friendIndex));
        EXPECT_EQ(social->friends[static_cast<size_t>(c.friendIndex)]->isSentGift, c.marked);
        // Holds for both cases: the tap disabled the button and a refusal does not enable it
        // again, so colour is what tells the two outcomes apart.
        EXPECT_FALSE(gift->isEnable());
        EXPECT_EQ(gift->getColor() == (Color3B{180, 180, 180}), c.marked);
    }
}

// ---- Friends to invite ----------------------------------------------------------------------------

TEST_F(Social, TheGridHoldsFiveFriendsARowAndTenRowsAPage) {
    struct Case {
        int friends;
        std::vector<size_t> perRow; // friends in each row; 0 for the show-more row
    };
    // 12 friends fill two rows of five and leave 2 for the third. 60 friends exceed the page of 10
    // * 5 = 50, so ten full rows are followed by an eleventh that holds just the show-more button.
    const Case cases[] = {
        {12, {5, 5, 2}},
        {60, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.friends);
        service.reply("/slot/social/getInviteFriendList", friendsReply(c.friends, url("fresh.png")));
        SocialLayer* social = open(kTagSocialTabInvite);
        // Reads the list anew on each call, so the same lambda serves before and after the
        // show-more press.
        auto perRow = [&] {
            std::vector<size_t> out;
            for (Node* row : rows(social))
                out.push_back(buttons(row, "btn_check.png").size());
            return out;
        };
        EXPECT_EQ(perRow(), c.perRow);
        // One tick button per loaded friend, not per friend in the reply: 12 for the first case,
        // 50 for the second until the next page is loaded.
        EXPECT_EQ(social->checkButtons.size(), std::min<size_t>(c.friends, 50));
        Node* row = rows(social)[0];
        EXPECT_EQ(row->getContentSize(), Size(715, 120));
        EXPECT_EQ(social->checkButtons[1]->getPosition(), Vec2(101 + 136 - 69, 98));
        // 201 is the tag of an unticked button; ticking changes it to 200.
        EXPECT_EQ(social->checkButtons[1]->getTag(), 201);
        // Names cut to ten characters; placeholders carry the friend's index.
        EXPECT_EQ(labels(row)[0], "Friend0 Lo");
        if (c.friends == 12) { // the picture is cached from then on
            EXPECT_NE(dynamic_cast<Sprite*>(row->getChildByTag(3)), nullptr);
        }
        EXPECT_NE(social->panel->getChildByTag(207), nullptr);
        EXPECT_NE(social->panel->getChildByTag(208), nullptr);
        if (c.friends == 60) {
            shot("invite");
            showMore(social);
            // The remaining 10 friends make two more rows, 12 in all. The show-more row has gone,
            // as nothing is left to load.
            EXPECT_EQ(perRow(), (std::vector<size_t>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
            EXPECT_EQ(social->checkButtons.size(), 60u);
        }
        // Fetches still running would be cancelled by the removal, and the next pass should start
        // with an idle transport and an empty lobby.
        ASSERT_TRUE(runUntil([&] { return settled(); }));
        social->removeFromParentAndCleanup(true);
        frame();
    }
}

TEST_F(Social, TicksStopAtFiftyAndSelectAllTogglesTheLoadedGrid) {
    service.reply("/slot/social/getInviteFriendList", friendsReply(60));
    SocialLayer* social = open(kTagSocialTabInvite);
    // Loads the second page first, because the limit of 50 can be tested only with more than 50
    // buttons in the grid.
    showMore(social);
    ASSERT_EQ(social->checkButtons.size(), 60u);
    // Counts a button only when its tag and its visible mark agree, so a tick that changed one
    // without the other lowers the total.
    auto ticked = [&] {
        size_t n = 0;
        for (const auto& c : social->checkButtons)
            n += c->getTag() == 200 && c->getChildByTag(202)->isVisible();
        return n;
    };
    // Select all ticks the first 50; a 51st does nothing; one off, another on.
    social->menuActionSelectAll(nullptr);
    EXPECT_EQ(ticked(), 50u);
    EXPECT_EQ(social->selectedCount, 50);
    EXPECT_EQ(social->checkButtons[50]->getTag(), 201);
    // With 50 ticked the press is ignored: the button keeps tag 201. Once friend 3 is off, the
    // count is 49 and the same press goes through, which brings it back to 50.
    social->menuActionSelect(social->checkButtons[55].get());
    EXPECT_EQ(social->checkButtons[55]->getTag(), 201);
    social->menuActionSelect(social->checkButtons[3].get());
    social->menuActionSelect(social->checkButtons[55].get());
    EXPECT_EQ(social->checkButtons[3]->getTag(), 201);
    EXPECT_EQ(social->checkButtons[55]->getTag(), 200);
    EXPECT_EQ(social->selectedCount, 50);
    // Again: every tick off.
    tapNode(social->panel->getChildByTag(208));
    EXPECT_EQ(ticked(), 0u);
    EXPECT_EQ(social->selectedCount, 0);
}

TEST_F(Social, InvitationsGoToTheHostsDialogAndTheInvitedLeaveTheGrid) {
    service.reply("/slot/social/getInviteFriendList", friendsReply(7));
    SocialLayer* social = open(kTagSocialTabInvite);
    hostCalls();
    // Nothing ticked: the dialog opens with an empty list.
    tapNode(social->panel->getChildByTag(207));
    frame();
    std::vector<std::string> calls = hostCalls();
    // The part after the bar is the list of receivers, empty here. Each uid is followed by a
    // comma, the last one included, so two receivers read "f1,f5,".
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FBRequestDialog(Invite Message|)"), calls.end());
    EXPECT_EQ(social->inviteFriends.size(), 7u);

    tapNode(social->checkButtons[1].get());
    tapNode(social->checkButtons[5].get());
    EXPECT_EQ(social->selectedCount, 2);
    // Select all ticks the other five; they go off again one by one, and select-all stays on.
    tapNode(social->panel->getChildByTag(208));
    // Select all adds to the ticks already there: the two stay on and the other five join them, 2
    // + 5 = 7.
    EXPECT_EQ(social->selectedCount, 7);
    // Unticking by hand leaves the select-all state on. This sets up the check at the end, that a
    // rebuilt grid clears that state; otherwise the next press would untick instead of tick.
    for (size_t i : {0u, 2u, 3u, 4u, 6u})
        tapNode(social->checkButtons[i].get());
    EXPECT_EQ(social->selectedCount, 2);
    tapNode(social->panel->getChildByTag(207));
    frame();
    calls = hostCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FBRequestDialog(Invite Message|f1,f5,)"), calls.end());
    // The uids are kept apart, in grid order, because the friends themselves have already left the
    // list when the host's dialog is open.
    EXPECT_EQ(social->pendingInvites, (std::vector<std::string>{"f1", "f5"}));
    std::vector<std::string> left;
    for (const auto& f : social->inviteFriends)
        left.push_back(f->uid);
    EXPECT_EQ(left, (std::vector<std::string>{"f0", "f2", "f3", "f4", "f6"}));
    // The grid was rebuilt with new buttons and no ticks, so pointers to the old buttons must not
    // be used from here on.
    EXPECT_EQ(social->checkButtons.size(), 5u);
    EXPECT_EQ(social->selectedCount, 0);
    // A rebuilt grid is untouched: select all ticks again at once, though it was on before the dialog.
    social->menuActionSelectAll(nullptr);
    EXPECT_EQ(social->selectedCount, 5);
    // The grid was rebuilt from the list in memory, without a second request.
    EXPECT_EQ(gameRequests("/social/getInviteFriendList").size(), 1u);
}

// ---- Screen ---------------------------------------------------------------------------------------

// Closing, like every tab change, cancels what is still on its way: a picture that was loading keeps
// its placeholder, the request that was out never reaches a handler, and no indicator is left turning.
TEST_F(Social, ClosingOrChangingTabsCancelsWhatIsOnItsWay) {
    testsupport::Gate gate;
    service.on("/files/slow.png", [&](const sessiontest::Seen&) {
        gate.wait();
        return sessiontest::Reply{200, pictureBytes};
    });
    service.reply("/slot/social/getPlayingFriendList",
                  result("", 0, R"(,"friend_packet":[)" + friendJson(0, url("slow.png")) + "]"));
    SocialLayer* social = open(kTagSocialTabFriends);
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 1; }));
    EXPECT_TRUE(indicatorShown(social));
    // The friends tab again, from the kept list: the fetch is cancelled and started anew.
    service.reply("/slot/social/getInviteFriendList", friendsReply(1));
    // The tab is changed while the picture is still held at the gate, so there is a running fetch
    // to cancel.
    tapNode(social->inviteTab);
    ASSERT_TRUE(runUntil([&] { return social->inviteBackground != nullptr; }));
    EXPECT_FALSE(indicatorShown(social));
    // Opened only after the change of tab. The handler can now finish, and its late answer must
    // have no effect.
    gate.open();
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    frames(3);
    // This is the difference from deleting a row: there the late picture still reaches the cache,
    // here it is dropped.
    EXPECT_FALSE(std::filesystem::exists(images() + "slow.png")) << "a cancelled fetch wrote its picture";
    EXPECT_FALSE(indicatorShown(social));

    // at(0) throws when there is no close button, which fails the test in place of reading past
    // the end of the vector.
    tapNode(buttons(social, "btn_close.png").at(0));
    frame();
    EXPECT_EQ(first<SocialLayer>(), nullptr);
}

// The cancel takes the lobby's own exchanges with it: the lobby under the closed screen is left
// waiting for none of them.
TEST_F(Social, TheLobbyWaitsForNothingTheScreenCancelled) {
    testsupport::Gate gate;
    // One gate holds all three paths, so each case below can wait for its own request with the
    // same counter.
    for (const char* path : {"/files/me.png", "/slot/user/resetBonusTime", "/slot/notice/checkEvent"})
        service.on(path, [&](const sessiontest::Seen&) {
            gate.wait();
            return sessiontest::Reply{200, pictureBytes};
        });
    // One kind of exchange the lobby can have under way. The first case has no press, since
    // showing the lobby with a picture address set is enough to start the fetch.
    struct Case {
        const char* what;
        std::string picture;
        void (MainScene::*press)(Ref*);
    };
    const Case cases[] = {
        {"its player picture", url("me.png"), nullptr},
        {"a bonus collection", "", &MainScene::menuActionCollectBonus},
        {"the sale popup's request", "", &MainScene::menuActionEvent},
    };
    StaticVars::s_userPacket->bonusDate = 0;
    StaticVars::s_userPacket->dailyEvent = 0; // no sale popup of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass left the gate open, so it is shut again. The arrivals are not reset,
        // hence the comparison with the number before.
        gate.close();
        const int before = gate.arrived();
        // Set before the lobby is shown, because the lobby starts the fetch as it appears. The
        // other cases leave it empty, so that their pressed request is the one that arrives.
        StaticVars::s_userPacket->facebookPic = c.picture;
        MainScene* lobby = showLobby();
        ASSERT_NE(lobby, nullptr);
        if (c.press)
            (lobby->*c.press)(nullptr);
        ASSERT_TRUE(runUntil([&] { return gate.arrived() == before + 1; }));
        // Makes sure the indicator was turning at all; without this the last checks could pass for
        // a lobby that had never waited.
        ASSERT_TRUE(lobby->indicator && lobby->indicator->isVisible());

        // Opened by hand because open() would put the screen on the fixture's first lobby instead
        // of the one shown in this pass.
        auto* social = SocialLayer::create(kTagSocialTabFriends);
        lobby->addChild(social, 10);
        frame();
        ASSERT_TRUE(runUntil([&] { return social->listView != nullptr; }));
        // Closes while the gate is shut, so the lobby's exchange is still running when the cancel
        // reaches it.
        social->menuActionClose(nullptr);
        frame();
        gate.open();
        ASSERT_TRUE(runUntil([&] { return settled(); }));
        frames(3);
        EXPECT_FALSE(lobby->indicator->isVisible()) << "the lobby's indicator turns for a cancelled exchange";
        // A cancelled collection gets no answer that would end the Collecting state, so the cancel
        // itself has to bring the lobby out of it and give the button back.
        EXPECT_NE(lobby->bonusState, LobbyRules::BonusState::Collecting);
        EXPECT_TRUE(lobby->bonusButton && lobby->bonusButton->isEnable()) << "the bonus cannot be collected";
    }
}

} // namespace
