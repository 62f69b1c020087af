// The overlays against the reference service: the shop's packs, the inbox's coin messages and gifts,
// gifts to friends who play with the service's once-a-day rule, and invitations.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvGameList.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvPromoButton.h"
#include "KvLib/KvScrollView.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/LabelTTF.h"
#include "overlays/ShopLayer.h"
#include "overlays/SocialLayer.h"
#include "protocol/Payloads.h"
#include "scenes/MainScene.h"

#include <algorithm>
#include <set>

using namespace engine;

namespace {

// Drives the lobby's overlays against a service that keeps real state, so a test can compare what
// the client holds, what is drawn and what the service has recorded. A test opens a lobby, opens
// an overlay from it, waits with runUntil until the rows are there, taps, and waits again before
// it compares. The fixture's helpers seed that state through the service's admin side and read it
// back without going through the client. Node pointers are borrowed from the screen, so they are
// fetched again after a step that removes rows or closes an overlay.
constexpr const char* kAva = "tok-ava-7c1e4f";
constexpr const char* kAvaId = "100000000000001";

class Reference : public overlaytest::OverlayTest {
protected:
    // Counts the exchanges of the whole transport, not those of one request. It is also true
    // before a request has begun, so the waits after a tap pair it with a visible change such as
    // the number of rows.
    bool settled() const { return KvHttpTransport::runningExchanges() == 0; }
    // The account as the service keeps it: the value of one of its members.
    std::string served(const std::string& field) {
        std::string out, error;
        EXPECT_TRUE(server.admin().show(std::to_string(StaticVars::s_userPacket->userId), &out, &error))
            << error;
        // The reply is searched as text, not parsed: for "coins" the key is nine characters long.
        // In {"coins":"2500"} it is found at 1, the value starts at 10 and the closing quote is at
        // 14, so 14 - 1 - 9 = 4 characters are returned. A field that is missing or written
        // without quotes gives an empty string, and the first match wins.
        const std::string key = "\"" + field + "\":\"";
        const size_t at = out.find(key);
        return at == std::string::npos
                   ? ""
                   : out.substr(at + key.size(), out.find('"', at + key.size()) - at - key.size());
    }
    // Puts the layer on the lobby directly instead of going through a menu action, so a test can
    // choose the tab. The wait is an EXPECT, so after a timeout the layer is still returned and
    // the test goes on with it.
    SocialLayer* openSocial(MainScene* lobby, kTagSocialTab tab) {
        auto* social = SocialLayer::create(tab);
        lobby->addChild(social, 10);
        frame();
        EXPECT_TRUE(runUntil([&] { return social->listView != nullptr && settled(); }));
        frames(2);
        return social;
    }
    // The pointers belong to the list view and follow its order. Take a new vector after a row has
    // been removed, since the old one would still hold the dead row.
    static std::vector<Node*> rows(SocialLayer* s) {
        std::vector<Node*> out;
        for (const auto& r : s->listView->getChildrenNode())
            out.push_back(r.get());
        return out;
    }
    // A set makes the comparison independent of the order of the list, but it also hides
    // duplicates. The tests therefore check the length of the list or of its rows separately.
    static std::set<std::string> uids(const std::vector<RefPtr<FriendPacket>>& list) {
        std::set<std::string> out;
        for (const auto& f : list)
            out.insert(f->uid);
        return out;
    }
    // How many gifts of free spins the service keeps in the inbox of the player with this social id.
    int giftsFor(const std::string& socialId) {
        // Asks the service as the friend, past the client under test, so the count does not depend
        // on what the client believes it sent.
        const std::string body = "inboxInfo=" + Payload::encipher(Payload::getInbox(socialId));
        const std::string reply = server.service().handle("POST", "/slot/social/getInbox", body).body;
        int gifts = 0;
        // Each search starts one character after the last match, so the same gift is not counted
        // twice, and npos ends the loop.
        for (size_t at = reply.find("\"type\":\"gift\""); at != std::string::npos;
             at = reply.find("\"type\":\"gift\"", at + 1))
            ++gifts;
        return gifts;
    }
    // Seeds the inbox of the logged-in player, so the user packet must exist already. An ASSERT in
    // a helper leaves only the helper: the test itself carries on after a failure here.
    void inbox(const std::string& type, int64_t coins) {
        std::string error;
        ASSERT_TRUE(server.admin().inbox(std::to_string(StaticVars::s_userPacket->userId), type, coins,
                                         "100000000000002", &error))
            << error;
    }
};

TEST_F(Reference, TheShopListsTheServicesPacksOnTheirTabs) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    lobby->menuActionBuyCoins(nullptr);
    auto* shop = first<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(runUntil([&] { return !shop->productRows.empty(); }));
    std::vector<std::string> coins;
    // A row's tag is its product's place in the reply plus one, so tag 1 reads products[0].
    for (KvButtonSprite* row : shop->productRows)
        coins.push_back(shop->products[static_cast<size_t>(row->getTag() - 1)]->productId);
    EXPECT_EQ(coins, (std::vector<std::string>{"com.kvgames.slots.coins_1", "com.kvgames.slots.coins_2",
                                               "com.kvgames.slots.coins_3", "com.kvgames.slots.coins_4",
                                               "com.kvgames.slots.coins_5"}));
    // "popular" and "best" as the service marks them.
    EXPECT_NE(shop->productRows[2]->getChildByTag(5009), nullptr);
    EXPECT_NE(shop->productRows[4]->getChildByTag(5008), nullptr);
    shop->initGemsTab();
    // The tab is built by a direct call, and productRows now holds the gem packs in place of the
    // five coin packs.
    EXPECT_EQ(shop->productRows.size(), 4u);
}

TEST_F(Reference, ACoinMessageCollectedAddsItsCoinsAndADeletedOneLowersTheBadge) {
    MainScene* lobby = openSocialLobby(kAva);
    ASSERT_NE(lobby, nullptr);
    inbox("coin", 1500);
    inbox("coin", 700);
    // The baseline for the later sums: collecting 1500 must give exactly this plus 1500, on the
    // client and on the service.
    const int coins = StaticVars::s_userPacket->coins;
    StaticVars::s_userPacket->msgCount = 2; // as the lobby's sync would have it by now
    lobby->refreshMessageCount();
    lobby->menuActionEarnCoin_gift(nullptr);
    auto* social = first<SocialLayer>();
    ASSERT_NE(social, nullptr);
    ASSERT_TRUE(runUntil([&] { return social->listView && rows(social).size() == 2; }));
    ASSERT_EQ(social->inboxItems.size(), 2u);
    shot("inbox");

    // The 1,500-coin message: collected once, its row gone, the account and the lobby in step.
    Node* first = nullptr;
    // The row is found by its message text, so the test does not depend on the order of the inbox.
    // The local variable "first" hides the fixture's first<T>() from here on, which is why the
    // layer was looked up earlier.
    for (Node* r : rows(social))
        if (auto* b = dynamic_cast<KvButtonSprite*>(r->getChildByTag(205));
            b && static_cast<InboxPacket*>(b->getUserObject())->message.find("1500") != std::string::npos)
            first = r;
    ASSERT_NE(first, nullptr) << "no message of 1500 coins";
    tapNode(first->getChildByTag(205));
    // The row going and the exchange ending are separate events. Both are awaited, so the
    // service's record is final when it is read.
    ASSERT_TRUE(runUntil([&] { return rows(social).size() == 1 && settled(); }));
    frames(2);
    EXPECT_EQ(StaticVars::s_userPacket->coins, coins + 1500);
    EXPECT_EQ(served("coins"), std::to_string(coins + 1500));
    EXPECT_EQ(lobby->coinLabel->getString(), toScoreString(coins + 1500));
    EXPECT_EQ(StaticVars::s_userPacket->msgCount, 1);

    // The other one deleted: no coins, no row, no badge.
    tapNode(rows(social)[0]->getChildByTag(206));
    ASSERT_TRUE(runUntil([&] { return rows(social).empty() && settled(); }));
    frames(2);
    // Still only 1500 above the baseline: the 700 of the deleted message were not credited.
    EXPECT_EQ(served("coins"), std::to_string(coins + 1500));
    EXPECT_EQ(StaticVars::s_userPacket->msgCount, 0);
    EXPECT_FALSE(lobby->messageBadge);
    // The inbox fetched again is empty.
    social->menuActionInbox(nullptr);
    ASSERT_TRUE(runUntil([&] { return social->panel->getChildByTag(209) != nullptr; }));
}

TEST_F(Reference, AGiftUsedOpensTheChosenMachineWithItsFreeSpins) {
    MainScene* lobby = openSocialLobby(kAva);
    ASSERT_NE(lobby, nullptr);
    inbox("gift", 0);
    lobby->menuActionEarnCoin_gift(nullptr);
    auto* social = first<SocialLayer>();
    ASSERT_NE(social, nullptr);
    ASSERT_TRUE(runUntil([&] { return social->listView && rows(social).size() == 1; }));
    tapNode(rows(social)[0]->getChildByTag(205));
    frame();
    EXPECT_EQ(first<SocialLayer>(), nullptr);
    // The layer has closed and the lobby holds the gift's id until a machine is chosen. Zero would
    // mean that no gift is waiting.
    ASSERT_GT(lobby->giftInboxId, 0);
    tapMachine(1);
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }, 60));
    // Stops the test on an empty list, before the next line reads element 0.
    ASSERT_FALSE(StaticVars::s_userPacket->freeSpins.empty());
    EXPECT_GT(StaticVars::s_userPacket->freeSpins[0], 0);
}

TEST_F(Reference, AGiftToAFriendGreysItsButtonAndASecondTheSameDayIsRefused) {
    MainScene* lobby = openSocialLobby(kAva);
    ASSERT_NE(lobby, nullptr);
    lobby->menuActionSocial(nullptr);
    auto* social = first<SocialLayer>();
    ASSERT_NE(social, nullptr);
    ASSERT_TRUE(runUntil([&] { return social->listView != nullptr && settled(); }));
    frames(2);
    // The players among Ava's friends, with their levels; the rest are to invite.
    EXPECT_EQ(uids(social->friends),
              (std::set<std::string>{"100000000000004", "100000000000005", "100000000000006",
                                     "100000000000009", "100000000000011", "100000000000013"}));
    // The list has one row more than there are friends.
    ASSERT_EQ(rows(social).size(), social->friends.size() + 1);
    shot("friends");
    auto* gift = dynamic_cast<KvButtonSprite*>(rows(social)[0]->getChildByTag(0));
    ASSERT_NE(gift, nullptr);
    ASSERT_TRUE(gift->isEnable());
    // Copied, because the packets of this layer go when the screen is closed and opened again.
    const std::string friendId = social->friends[0]->uid;
    // Counted before the tap, so gifts the friend already has do not upset the check for exactly
    // one more.
    const int giftsBefore = giftsFor(friendId);
    tapNode(gift);
    ASSERT_TRUE(runUntil([&] { return social->friends[0]->isSentGift && settled(); }));
    EXPECT_EQ(gift->getColor(), (Color3B{180, 180, 180}));
    EXPECT_EQ(giftsFor(friendId), giftsBefore + 1);

    // Sent again the same day (the button is grey; the request is made by hand): refused, the friend
    // gets no second gift and the button stays as it was.
    social->menuActionGift(gift);
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    frames(2);
    EXPECT_EQ(giftsFor(friendId), giftsBefore + 1);
    EXPECT_FALSE(gift->isEnable());
    EXPECT_EQ(gift->getColor(), (Color3B{180, 180, 180}));

    // Opened again, the screen shows the gift as sent from the service's own record.
    social->menuActionClose(nullptr);
    // Lets the closed layer leave before another is opened. The old gift button must not be used
    // after this.
    frame();
    social = openSocial(lobby, kTagSocialTabFriends);
    const std::string sentTo = social->friends.empty() ? "" : social->friends[0]->uid;
    // Guards the reads of element 0 below: an empty friend list ends the test here.
    ASSERT_FALSE(sentTo.empty());
    EXPECT_TRUE(social->friends[0]->isSentGift);
    auto* again = dynamic_cast<KvButtonSprite*>(rows(social)[0]->getChildByTag(0));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEnable());
}

TEST_F(Reference, InvitationsRemoveTheInvitedFriendsFromTheGrid) {
    MainScene* lobby = openSocialLobby(kAva);
    ASSERT_NE(lobby, nullptr);
    SocialLayer* social = openSocial(lobby, kTagSocialTabInvite);
    EXPECT_EQ(
        uids(social->inviteFriends),
        (std::set<std::string>{"100000000000002", "100000000000003", "100000000000008", "100000000000010",
                               "100000000000012", "100000000000014", "100000000000015"}));
    ASSERT_EQ(social->checkButtons.size(), 7u);
    shot("invite");
    // The ids are copied before the invitation removes their packets. Index 6 is the last of
    // seven, so removing index 1 first would shift it to 5.
    const std::string a = social->inviteFriends[1]->uid, b = social->inviteFriends[6]->uid;
    tapNode(social->checkButtons[1].get());
    tapNode(social->checkButtons[6].get());
    // Empties the log of host calls, so that the next read holds only what the invite button
    // caused.
    hostCalls();
    tapNode(social->panel->getChildByTag(207));
    frame();
    const std::vector<std::string> calls = hostCalls();
    // The ids stand in list order, each followed by a comma, so the last one has a trailing comma
    // too.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FBRequestDialog(Invite Message|" + a + "," + b + ",)"),
              calls.end());
    EXPECT_EQ(social->inviteFriends.size(), 5u);
    // Together with the size of five, this shows that exactly the two ticked friends left the
    // grid.
    EXPECT_EQ(uids(social->inviteFriends).count(a) + uids(social->inviteFriends).count(b), 0u);
    EXPECT_EQ(social->checkButtons.size(), 5u);
}

// The list of other games as the promotion service keeps it: a game that registered this device plays,
// the others install.
TEST_F(Reference, TheListOfOtherGamesPlaysTheGamesThisDeviceHas) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    // The registration below must carry the id the client itself uses, or the list would not show
    // the game as present.
    const std::string device = VelLibController::sharedController()->getDeviceID();
    // Poker Royale starts on this device and registers it, as this game does at its start.
    slotserver::Reply registered = server.service().handle(
        "POST", server.service().context().promotionPrefix + Payload::kPathSetUserGame,
        Payload::setUserGameBody(device, "889987971"));
    ASSERT_NE(registered.body.find("\"status\":0"), std::string::npos) << registered.body;
    lobby->showGameList(nullptr);
    auto* list = first<KvGameList>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(runUntil([&] { return list->getListView() != nullptr && settled(); }));
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : list->getListView()->getChildrenNode())
        for (const auto& c : row->getChildren())
            if (auto* b = dynamic_cast<KvPromoButton*>(c.get())) {
                // The key is reduced to the file name after the last slash. Without a slash, npos
                // + 1 wraps to 0 and the whole key is kept.
                const std::string& key = b->getTexture()->getKey();
                rows.push_back({static_cast<KvGameListPacket*>(b->getUserObject())->gameId,
                                key.substr(key.rfind('/') + 1)});
            }
    EXPECT_EQ(rows,
              (std::vector<std::pair<std::string, std::string>>{{"889987970", "gamelist_btn_install.png"},
                                                                {"889987971", "gamelist_btn_play.png"},
                                                                {"889987972", "gamelist_btn_install.png"}}));
    frames(30); // popped in
    shot("gamelist");
}

} // namespace
