// The lobby's buttons that open the overlays, tapped as a player taps them: each overlay opens on the
// lobby, on the tab its button asks for.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvGameList.h"
#include "KvLib/KvHttpTransport.h"
#include "core/StaticVars.h"
#include "overlays/SettingLayer.h"
#include "overlays/ShopLayer.h"
#include "overlays/SocialLayer.h"
#include "scenes/MainScene.h"

using namespace engine;

namespace {

// Successful but empty answers, so the social screen's tabs can finish loading without any rows.
constexpr const char* kEmptyList = R"({"result_packet":{"status":0,"message":""},"friend_packet":[]})";
constexpr const char* kEmptyInbox = R"({"result_packet":{"status":0,"message":""},"inbox_packet":[]})";

// Adds one lookup to the overlay fixture, since a lobby button may take its picture from a sprite
// sheet or from an image file of its own.
class LobbyOpeners : public overlaytest::OverlayTest {
protected:
    // The visible buttons under root showing this sheet frame or image file.
    std::vector<KvButtonSprite*> pressable(Node* root, const std::string& picture) const {
        std::vector<KvButtonSprite*> out = buttons(root, picture);
        // A button with its own image is known by its texture's key, which may have a folder in
        // front, so only the end of the key is compared. The length check comes first because the
        // subtraction would wrap around for a shorter key, such as the empty one used when there
        // is no texture, and compare would then throw.
        for (Node* n : find(root, [&](Node* n) {
                 auto* b = dynamic_cast<KvButtonSprite*>(n);
                 const std::string key = b && b->getTexture() ? b->getTexture()->getKey() : "";
                 return key.size() >= picture.size() &&
                        key.compare(key.size() - picture.size(), picture.size(), picture) == 0;
             }))
            out.push_back(static_cast<KvButtonSprite*>(n));
        return out;
    }
};

TEST_F(LobbyOpeners, EachButtonOpensItsOverlayOnTheLobby) {
    struct Case {
        const char* button;
        const char* popupButton; // on the earn-coins popup the first button opens; nullptr: none
        const char* overlay;
        int tab; // the shop's or the social screen's tab; 0: none
    };
    const Case cases[] = {
        {"btn_buy.png", nullptr, "ShopLayer", kShopTabCoins},
        {"btn_gem_plus.png", nullptr, "ShopLayer", kShopTabGems},
        {"btn_setting.png", nullptr, "SettingLayer", 0},
        {"btn_social.png", nullptr, "SocialLayer", kTagSocialTabFriends},
        {"btn_earn_coin.png", "btn_collect_gift.png", "SocialLayer", kTagSocialTabInbox},
        {"btn_earn_coin.png", "btn_buycoin.png", "ShopLayer", kShopTabCoins},
        {"moxbay_promo/btn_gamelist.png", nullptr, "KvGameList", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + (c.popupButton ? c.popupButton : ""));
        MainScene* lobby = openLobby();
        ASSERT_NE(lobby, nullptr);
        useFakeGameService();
        service.reply("/slot/social/getPlayingFriendList", kEmptyList);
        service.reply("/slot/social/getInbox", kEmptyInbox);
        setHostFlag("sessionOpen", true);
        StaticVars::s_userPacket->facebookId = "100000000000001";
        frames(30);
        std::vector<KvButtonSprite*> pressed = pressable(lobby, c.button);
        ASSERT_EQ(pressed.size(), 1u);
        tapNode(pressed[0]);
        if (c.popupButton) {
            frames(30);
            std::vector<KvButtonSprite*> onPopup =
                buttons(lobby->getChildByTag(kTagEarnCoinPopup), c.popupButton);
            ASSERT_EQ(onPopup.size(), 1u);
            tapNode(onPopup[0]);
        }
        std::vector<Node*> opened =
            find(lobby, [&](Node* n) { return std::string(n->className()) == c.overlay; });
        ASSERT_EQ(opened.size(), 1u);
        Node* overlay = opened[0];
        if (dynamic_cast<KvGameList*>(overlay)) {
            EXPECT_EQ(overlay->getParent(), lobby->contentNode.get());
        } else {
            EXPECT_EQ(overlay->getParent(), lobby);
            EXPECT_EQ(overlay->getZOrder(), 10);
        }
        if (auto* shop = dynamic_cast<ShopLayer*>(overlay)) {
            EXPECT_EQ(shop->tab, c.tab);
        }
        if (auto* social = dynamic_cast<SocialLayer*>(overlay)) {
            KvButtonSprite* shown =
                (c.tab == kTagSocialTabInbox ? social->inboxTab : social->friendsTab).get();
            EXPECT_TRUE(runUntil([&] { return !shown->isEnable(); })) << "not on its tab";
        }
        EXPECT_TRUE(runUntil([] { return KvHttpTransport::runningExchanges() == 0; }));
    }
}

} // namespace

// Two taps on an opener taken in within one frame (a frame held up) open its overlay once, and one
// close takes it away. A second social screen would cancel the first one's request, leaving it under
// a busy indicator that never stops; a second earn-coins popup would stay over the screens the first
// one's buttons lead to.
TEST_F(LobbyOpeners, TwoTapsTakenInTogetherOpenOneOverlayThatOneCloseCloses) {
    struct Case {
        const char* button;
        const char* popupButton; // tapped twice on the earn-coins popup, itself opened by one tap
        bool session;
        const char* overlay;
    };
    const Case cases[] = {
        {"btn_social.png", nullptr, true, "SocialLayer"},
        {"btn_social.png", nullptr, false, "ModalLayer"}, // the connect popup
        {"btn_setting.png", nullptr, true, "SettingLayer"},
        {"btn_earn_coin.png", nullptr, true, "ModalLayer"},
        {"btn_earn_coin.png", "btn_collect_gift.png", true, "SocialLayer"},
        {"btn_buy.png", nullptr, true, "ShopLayer"},
        {"btn_gem_plus.png", nullptr, true, "ShopLayer"},
        {"btn_earn_coin.png", "btn_buycoin.png", true, "ShopLayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + (c.popupButton ? c.popupButton : "") +
                     (c.session ? "" : " (no session)"));
        MainScene* lobby = openLobby();
        ASSERT_NE(lobby, nullptr);
        useFakeGameService();
        service.reply("/slot/social/getPlayingFriendList", kEmptyList);
        service.reply("/slot/social/getInbox", kEmptyInbox);
        setHostFlag("sessionOpen", c.session);
        StaticVars::s_userPacket->facebookId = c.session ? "100000000000001" : "";
        frames(30);
        auto twice = [&](KvButtonSprite* b) {
            const Vec2 at = designPosition(b);
            tapTwice(at.x, at.y);
            frames(2);
        };
        std::vector<KvButtonSprite*> pressed = pressable(lobby, c.button);
        ASSERT_EQ(pressed.size(), 1u);
        if (c.popupButton) {
            tapNode(pressed[0]);
            frames(30);
            std::vector<KvButtonSprite*> onPopup =
                buttons(lobby->getChildByTag(kTagEarnCoinPopup), c.popupButton);
            ASSERT_EQ(onPopup.size(), 1u);
            twice(onPopup[0]);
        } else {
            twice(pressed[0]);
        }
        auto opened = [&] {
            std::vector<Node*> out;
            for (const auto& child : lobby->getChildren())
                if (std::string(child->className()) == c.overlay)
                    out.push_back(child.get());
            return out;
        };
        ASSERT_EQ(opened().size(), 1u);
        if (auto* social = dynamic_cast<SocialLayer*>(opened()[0])) {
            EXPECT_TRUE(runUntil([&] { return social->listView != nullptr; })) << "its tab was not built";
            EXPECT_FALSE(social->indicator && social->indicator->isVisible());
        }
        // The shop builds its panel again when its products come: the close to tap is the one after.
        EXPECT_TRUE(runUntil([] { return KvHttpTransport::runningExchanges() == 0; }));
        frames(30);
        std::vector<KvButtonSprite*> close = buttons(opened()[0], "btn_close.png");
        ASSERT_EQ(close.size(), 1u);
        tapNode(close[0]);
        frame();
        EXPECT_TRUE(opened().empty());
        EXPECT_TRUE(runUntil([] { return KvHttpTransport::runningExchanges() == 0; }));
    }
}
