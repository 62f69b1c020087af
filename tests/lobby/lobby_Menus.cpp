/*
 * Drives the lobby's menus as a player would: it opens the scene, taps at screen points and checks
 * the nodes, labels and host calls that follow. The tests change StaticVars::s_userPacket between
 * steps, so order counts: values the lobby takes while opening are set before the scene is built,
 * and later ones need a tap, a refresh or a timed frame to show. The helpers search the node tree
 * afresh at each call, so they follow popups and buttons that are removed and made again. Where
 * chance decides, the random numbers are scripted before the lobby opens and the script is cleared
 * right after.
 */
#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/StaticVars.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"
#include "ui/ModalLayer.h"

#include <algorithm>

namespace {

using namespace lobbytest;

constexpr engine::Vec2 kSocialButton{160, 48.5f};
constexpr engine::Vec2 kEarnCoinButton{576, 52.5f};

class Menus : public LobbyTest {
protected:
    // The buttons on a popup's background, by frame, with their places on it.
    std::vector<std::pair<std::string, engine::Vec2>> popupButtons(engine::Node* popup) {
        std::vector<std::pair<std::string, engine::Vec2>> out;
        for (const char* frame : {"btn_close.png", "btn_collect_gift.png", "btn_facebook_connect.png",
                                  "btn_buycoin.png", "btn_freecoin.png", "btn_connect.png"})
            for (engine::Node* n : framed(popup, frame))
                out.emplace_back(frame, n->getPosition());
        return out;
    }
    engine::Node* earnCoinPopup() { return lobby() ? lobby()->getChildByTag(kTagEarnCoinPopup) : nullptr; }
    // Keeps overwriting the match, so the last ModalLayer among the lobby's children wins. Null
    // when there is none; the lobby itself must exist.
    ModalLayer* topPopup() {
        ModalLayer* top = nullptr;
        for (const auto& child : lobby()->getChildren())
            if (auto* m = dynamic_cast<ModalLayer*>(child.get()))
                top = m;
        return top;
    }
    // The name label on the social button.
    engine::LabelTTF* playerName() {
        for (engine::Node* n : find(lobby()->socialButton.get(),
                                    [](engine::Node* n) { return dynamic_cast<engine::LabelTTF*>(n); }))
            return static_cast<engine::LabelTTF*>(n);
        return nullptr;
    }
};

TEST_F(Menus, EarnCoinsOffersFourButtonsOrThreeWithoutFreeCoins) {
    ASSERT_NE(openLobby(), nullptr);
    // The first half counts on the free coin button, so a different starting value stops the test
    // here.
    ASSERT_TRUE(StaticVars::s_freeCoinVisible);
    tapAt(kEarnCoinButton);
    ASSERT_NE(earnCoinPopup(), nullptr);
    EXPECT_EQ(earnCoinPopup()->getZOrder(), 10);
    using Buttons = std::vector<std::pair<std::string, engine::Vec2>>;
    EXPECT_EQ(popupButtons(earnCoinPopup()), (Buttons{{"btn_close.png", {611, 499}},
                                                      {"btn_collect_gift.png", {305.5f, 386}},
                                                      {"btn_facebook_connect.png", {305.5f, 280}},
                                                      {"btn_buycoin.png", {305.5f, 174}},
                                                      {"btn_freecoin.png", {305.5f, 68}}}));
    // The close button's world position is worked out after these frames, when the popup has come
    // to rest, so the tap lands on it.
    frames(30); // the pop-in
    shot("earn_coins");
    // Its close button closes it.
    tapAt(worldPosition(framed(earnCoinPopup(), "btn_close.png")[0]));
    EXPECT_EQ(earnCoinPopup(), nullptr);

    // Both values change while the lobby stays open: the next popup must read them when it is
    // made.
    StaticVars::s_freeCoinVisible = false;
    StaticVars::s_userPacket->facebookId = "fb-1"; // a connected account
    tapAt(kEarnCoinButton);
    ASSERT_NE(earnCoinPopup(), nullptr);
    // Three buttons spread over nearly the same height as four: the steps are 156 (386, 230, 74)
    // instead of 106 (386, 280, 174, 68).
    EXPECT_EQ(popupButtons(earnCoinPopup()), (Buttons{{"btn_close.png", {611, 499}},
                                                      {"btn_collect_gift.png", {305.5f, 386}},
                                                      {"btn_facebook_connect.png", {305.5f, 230}},
                                                      {"btn_buycoin.png", {305.5f, 74}}}));
    // The cast is unchecked and the index is unguarded; the list compared above has already shown
    // that the frame is there. With an account connected the button stays in its place but is
    // disabled and greyed.
    auto* connect = static_cast<KvButtonSprite*>(framed(earnCoinPopup(), "btn_facebook_connect.png")[0]);
    EXPECT_FALSE(connect->isEnable());
    EXPECT_EQ(connect->getColor(), (engine::Color3B{120, 120, 120}));
}

TEST_F(Menus, WithoutASocialSessionTheSocialButtonsOpenTheConnectPopup) {
    ASSERT_NE(openLobby(), nullptr);
    // The calls made so far are read and dropped before the tap, as only those that follow it
    // matter here.
    hostCalls();
    tapAt(kSocialButton);
    // This popup is found by type, as the topmost modal layer, and the pointer is good only until
    // the scene changes at the end of the test.
    ModalLayer* popup = topPopup();
    ASSERT_NE(popup, nullptr);
    using Buttons = std::vector<std::pair<std::string, engine::Vec2>>;
    EXPECT_EQ(popupButtons(popup), (Buttons{{"btn_close.png", {724, 499}}, {"btn_connect.png", {362, 60}}}));
    frames(30);
    shot("connect");

    // Connecting logs in to the social network and starts the session again.
    tapAt(worldPosition(framed(popup, "btn_connect.png")[0]));
    std::vector<std::string> calls = hostCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FBLogin(true)"), calls.end());
    frame();
    EXPECT_EQ(screenClass(), "LoadingScene");
}

TEST_F(Menus, InboxBadgeFollowsTheMessageCount) {
    ASSERT_TRUE(login());
    // Set between the login, which fills the packet, and the building of the scene, so that the
    // lobby opens with a badge already due.
    StaticVars::s_userPacket->msgCount = 3;
    engine::Director::shared().replaceScene(MainScene::scene());
    frames(2);
    MainScene* l = lobby();
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->messageBadge);
    EXPECT_EQ(l->messageBadge->getParent(), l->socialButton.get());
    EXPECT_EQ(l->messageCountLabel->getString(), "3");
    EXPECT_EQ(l->messageCountLabel->getColor(), (engine::Color3B{255, 255, 255}));
    EXPECT_EQ(framed(l->socialButton.get(), "socialmsg_bg1.png").size(), 1u);
    EXPECT_GT(l->messageBadge->numberOfRunningActions(), 0u) << "the badge bobs";
    shot("badge");

    // The order of the cases matters. 9 to 10 crosses from one digit to two and swaps the
    // background, 0 drops the badge, and 2 has to make a new one, which the checks after the loop
    // rely on.
    struct Case {
        int count;
        const char* frame; // nullptr: no badge
    } cases[] = {{9, "socialmsg_bg1.png"}, {10, "socialmsg_bg2.png"}, {0, nullptr}, {2, "socialmsg_bg1.png"}};
    for (const Case& c : cases) {
        StaticVars::s_userPacket->msgCount = c.count;
        l->refreshMessageCount();
        // Both the member and the sprites are checked, so neither a stale pointer nor a badge left
        // on the button passes.
        if (!c.frame) {
            EXPECT_FALSE(l->messageBadge) << c.count;
            EXPECT_TRUE(framed(l->socialButton.get(), "socialmsg_bg1.png").empty());
            EXPECT_TRUE(framed(l->socialButton.get(), "socialmsg_bg2.png").empty());
            continue;
        }
        ASSERT_TRUE(l->messageBadge) << c.count;
        EXPECT_EQ(framed(l->socialButton.get(), c.frame).size(), 1u) << c.count;
        EXPECT_EQ(l->messageCountLabel->getString(), std::to_string(c.count));
        EXPECT_EQ(l->messageBadge->getPosition(), (engine::Vec2{90, 90}));
    }
    // A badge made again after it was dropped is gold and still.
    EXPECT_EQ(l->messageCountLabel->getColor(), (engine::Color3B{255, 216, 0}));
    EXPECT_EQ(l->messageBadge->numberOfRunningActions(), 0u);
}

// The sizes for given names agree with 300 divided by the length in bytes, rounded down: 10 bytes
// give 30, 20 give 15, and 8 give 37 from 37.5. An empty name shows "Guest" at 30, not at the 60
// its five letters would give.
TEST_F(Menus, ThePlayersNameIsSizedByItsLength) {
    struct Case {
        std::string name;
        std::string shown;
        float size;
    } cases[] = {{"", "Guest", 30},
                 {"Ten Bytes!", "Ten Bytes!", 30},
                 {"Twenty Bytes Long...", "Twenty Bytes Long...", 15},
                 {"MWMWMWMW", "MWMWMWMW", 37}};
    for (const Case& c : cases) {
        // Each case logs in again and builds a new scene, so no name or label is carried over from
        // the case before.
        ASSERT_TRUE(login());
        StaticVars::s_userPacket->facebookName = c.name;
        engine::Director::shared().replaceScene(MainScene::scene());
        frames(2);
        ASSERT_NE(playerName(), nullptr);
        EXPECT_EQ(playerName()->getString(), c.shown);
        EXPECT_EQ(playerName()->getFontSize(), c.size) << c.name;
        EXPECT_EQ(playerName()->getPosition(), (engine::Vec2{120, 44}));
        // Drawn inside the social button, not on into the leaderboard button beside it.
        EXPECT_LE(120 + playerName()->getContentSize().width * playerName()->getScale(),
                  lobby()->socialButton->getContentSize().width - 10)
            << c.name;
    }
}

TEST_F(Menus, ThePlayersPictureIsFetchedOnceThenShownFromTheCache) {
    ASSERT_TRUE(login());
    useFakeService();
    // The bytes of a picture the game already has are served as the player's, so what is fetched
    // can be decoded.
    std::vector<uint8_t> png;
    ASSERT_TRUE(engine::FileUtils::shared().getFileData(
        engine::FileUtils::shared().fullPathForFilename("popup_bg.png"), png));
    service.serveFile("me.png", std::string(png.begin(), png.end()));
    // An indicator that was never made counts as not shown.
    auto indicatorShown = [&] { return lobby()->indicator && lobby()->indicator->isVisible(); };
    // The cut picture on the social button, scaled up, where the placeholder was.
    auto masked = [&] {
        return find(lobby()->socialButton.get(),
                    [](engine::Node* n) { return dynamic_cast<engine::Sprite*>(n) && n->getScale() == 1.6f; })
            .size();
    };

    StaticVars::s_userPacket->facebookPic = service.url("/files/me.png");
    ASSERT_NE(showLobby(), nullptr);
    ASSERT_TRUE(runUntil([&] { return masked() == 1; }));
    EXPECT_EQ(framed(lobby()->socialButton.get(), "social_pic_bg.png").size(), 1u);
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(service.count("/files/me.png"), 1u);

    // A new lobby with the same address. The picture is checked with no wait in between, and the
    // frames that follow give an unwanted second request time to show in the count.
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_EQ(masked(), 1u) << "from the cache at once";
    EXPECT_FALSE(indicatorShown());
    frames(30);
    EXPECT_EQ(service.count("/files/me.png"), 1u);

    // A GIF is neither shown nor fetched.
    StaticVars::s_userPacket->facebookPic = service.url("/files/me.gif");
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_FALSE(indicatorShown());
    frames(30);
    EXPECT_EQ(masked(), 0u);
    EXPECT_EQ(service.count("/files/me.gif"), 0u);
}

TEST_F(Menus, SaleButtonCountsDownGoesAtTheEndAndComesBackWithANewSale) {
    set("daily_event", 3);
    // The first draw of the lobby is the sale popup's 30 % chance: 99 keeps it closed.
    engine::Random::shared().script({99});
    ASSERT_NE(openLobby(), nullptr);
    engine::Random::shared().clearScript();
    // Searched for at each call because the button is removed and made again; a pointer kept from
    // the first find would dangle.
    auto sale = [&] {
        return dynamic_cast<KvButtonSprite*>(lobby()->contentNode->getChildByTag(kTagSaleButton));
    };
    ASSERT_NE(sale(), nullptr);
    EXPECT_EQ(sale()->getPosition(), (engine::Vec2{154, 564}));
    EXPECT_GT(sale()->numberOfRunningActions(), 0u) << "the sale button animates";
    ASSERT_TRUE(lobby()->saleTimeLabel);
    EXPECT_EQ(lobby()->saleTimeLabel->getString(), "00:00:03");
    shot("sale");
    frame(1.0f);
    EXPECT_EQ(lobby()->saleTimeLabel->getString(), "00:00:02");
    // The first of these frames takes 2 to 1 and the button stays; the second takes 1 to 0 and
    // removes it.
    frame(1.0f);
    frame(1.0f);
    EXPECT_EQ(sale(), nullptr) << "the sale is over";
    EXPECT_FALSE(lobby()->saleTimeLabel);

    // A new sale (as a sync brings it) makes the button again, still this time.
    StaticVars::s_userPacket->dailyEvent = 100;
    frame(1.0f);
    ASSERT_NE(sale(), nullptr);
    EXPECT_EQ(sale()->numberOfRunningActions(), 0u);
    ASSERT_TRUE(lobby()->saleTimeLabel);
    // The frame's tick comes off first: 100 becomes 99, which is 1 minute 39 seconds.
    EXPECT_EQ(lobby()->saleTimeLabel->getString(), "00:01:39");
}

TEST_F(Menus, TheSalePopupAskedForAgainWhileOnItsWayOpensOnce) {
    std::string error;
    ASSERT_TRUE(server.admin().event(true, 3600, &error)) << error;
    set("daily_event", 3600);
    // Counts the nodes with the popup's tag, since a lookup by tag would not tell one popup from
    // two.
    auto popups = [&] { return find(lobby(), [](engine::Node* n) { return n->getTag() == 90000; }).size(); };
    // The first draw of the lobby, 0, presses the sale button for the player; the loading scene's own
    // call comes while that request is out.
    engine::Random::shared().script({0});
    ASSERT_NE(openLobby(), nullptr);
    engine::Random::shared().clearScript();
    lobby()->menuActionEvent(nullptr);
    ASSERT_TRUE(runUntil([&] { return popups() > 0; }));
    // One popup is not proof enough: a second request could still be out. All exchanges must end,
    // and a few frames pass for their replies to be acted on, before the count is taken.
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frames(5);
    EXPECT_EQ(popups(), 1u);
    lobby()->removeChildByTag(90000, true);

    // A request cut short (closing the leaderboard cancels every exchange) holds no later press back.
    lobby()->menuActionEvent(nullptr);
    lobby()->closeLeaderBoard(nullptr);
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frames(5);
    // With no popup left over from the cancelled request, the one awaited below can come only from
    // the last press.
    ASSERT_EQ(popups(), 0u);
    lobby()->menuActionEvent(nullptr);
    ASSERT_TRUE(runUntil([&] { return popups() == 1; }));
}

} // namespace
