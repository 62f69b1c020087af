/*
 * Builds the lobby from a prepared account and machine catalogue and checks what it puts on
 * screen: locks, heads, arrows, amounts, the experience bar and the buttons. A test first sets the
 * data, either with set() before openLobby() or by writing to the StaticVars packets between
 * login() and showLobby(), and then inspects the nodes of the lobby it gets back. The data has to
 * come first, since the nodes are made from it. After another openLobby() or showLobby() the nodes
 * are looked up afresh.
 */
#include "LobbyFixture.h"

#include "KvLib/KvButtonContainer.h"
#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/LabelTTF.h"
#include "engine/ProgressTimer.h"
#include "ui/GalleryView.h"

namespace {

using namespace lobbytest;

TEST_F(LobbyTest, MachinesAreLockedBelowTheirOpenLevelAndOpenAtIt) {
    set("level", 2);
    MainScene* l = openLobby();
    ASSERT_NE(l, nullptr);
    shot("lobby");
    // Machine 4 opens at level 3 in the reference catalogue.
    ThemeSprite* fourth = item(4);
    ASSERT_NE(fourth, nullptr);
    EXPECT_TRUE(fourth->isLocked);
    EXPECT_FALSE(fourth->isEnable());
    EXPECT_EQ(texts(fourth), std::vector<std::string>{"Unlocks at Lv 3"});
    EXPECT_EQ(framed(fourth, "icon_lock.png").size(), 1u);
    // Machine 3 is the counterpart at the same level: a lobby that locked everything would pass
    // the checks above but not these.
    ThemeSprite* third = item(3);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->isLocked);
    EXPECT_TRUE(framed(third, "icon_lock.png").empty());

    set("level", 3);
    // The account now stands exactly at machine 4's level, so the comparison must let an equal
    // level in. The pointers above came from the earlier lobby, hence the new item() calls.
    l = openLobby();
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(item(4)->isLocked);
    EXPECT_TRUE(texts(item(4)).empty());
    EXPECT_TRUE(item(5)->isLocked);
}

TEST_F(LobbyTest, EachMachineWearsTheHeadOfItsKindAndTheComingSoonCardEndsTheGallery) {
    ASSERT_TRUE(login());
    // Packets count from 0 and machines from 1, so this is machine 1. The change sits after
    // login() and before showLobby() so that the gallery is built with it.
    StaticVars::s_themePacket[0]->themeType = 9; // a kind the lobby has no head for
    MainScene* l = showLobby();
    ASSERT_NE(l, nullptr);
    // Indexed by kind, with slot 0 unused. Kind 3 gives "t_jackpot"; kind 9 is outside 1 to 5, so
    // the loop expects an empty prefix and no head sprite.
    const char* heads[] = {"", "t_bonusgame", "t_scatter", "t_jackpot", "t_highroller", "t_wild"};
    const auto& items = l->gallery->getThemes();
    ASSERT_EQ(items.size(), StaticVars::s_themePacket.size() + 1);
    // Stops one short of the end, because the last item is the closing card and has no packet
    // behind it.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        ThemeSprite* t = items[i];
        const int kind = StaticVars::s_themePacket[i]->themeType;
        EXPECT_EQ(t->themeId, int(i) + 1);
        EXPECT_EQ(t->themeKind, kind);
        const std::string prefix = kind >= 1 && kind <= 5 ? heads[kind] : "";
        EXPECT_EQ(t->headPrefix, prefix) << t->themeId;
        if (prefix.empty()) {
            EXPECT_FALSE(t->headSprite) << t->themeId;
            continue;
        }
        ASSERT_TRUE(t->headSprite) << t->themeId;
        EXPECT_EQ(t->headSprite->getParent(), t);
        // Its bottom edge on the picture's top edge.
        const engine::Size picture = t->getContentSize(), head = t->headSprite->getContentSize();
        // The position is the head's centre: with a picture 300 high and a head 40 high it is at
        // 320, and the head spans 300 to 340.
        EXPECT_EQ(t->headSprite->getPosition(),
                  (engine::Vec2{picture.width / 2, picture.height + head.height / 2}))
            << t->themeId;
        if (t != l->gallery->getCenter()) { // the centre one is animated
            EXPECT_EQ(framed(t, prefix + "0.png").size(), 1u) << t->themeId;
        }
    }

    ThemeSprite* soon = items.back();
    // Machine ids start at 1, so 0 tells the card from a machine.
    EXPECT_EQ(soon->themeId, 0);
    EXPECT_TRUE(soon->isLocked);
    EXPECT_FALSE(soon->isEnable());
    EXPECT_FALSE(soon->headSprite);
    EXPECT_EQ(texts(soon), std::vector<std::string>{"More\nComing Soon"});
    auto lock = framed(soon, "icon_lock.png");
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_EQ(lock[0]->getPosition(), (engine::Vec2{soon->getContentSize().width / 2, 110}));

    // The arrows sit 10 points inside the window's edges and are not disabled with the other buttons.
    const float gap = getScreenGap().width;
    struct Arrow {
        const char* frame;
        bool left;
    } arrows[] = {{"btn_lobby_left.png", true}, {"btn_lobby_right.png", false}};
    for (const Arrow& a : arrows) {
        auto found = framed(l->contentNode.get(), a.frame);
        ASSERT_EQ(found.size(), 1u) << a.frame;
        const float w = found[0]->getContentSize().width;
        // Half the gap lies on either side of the 960 points. For an arrow 60 wide, a gap of 0
        // gives x = 40 and 920, and a gap of 100 gives -10 and 970.
        EXPECT_EQ(found[0]->getPosition(),
                  (engine::Vec2{a.left ? 10 + w / 2 - gap / 2 : 960 - w / 2 - 10 + gap / 2, 320}))
            << a.frame;
        EXPECT_EQ(found[0]->getZOrder(), 6) << a.frame;
    }
    l->buttons->setEnable(false);
    for (const Arrow& a : arrows)
        EXPECT_TRUE(static_cast<KvButtonSprite*>(framed(l->contentNode.get(), a.frame)[0])->isEnable())
            << a.frame;
}

} // namespace

namespace {

using namespace lobbytest;

TEST_F(LobbyTest, TopBarShowsTheAccountAndFitsLongAmounts) {
    ASSERT_TRUE(login());
    // A reference to the shared packet, so later changes here reach the next showLobby() without
    // another login.
    UserPacket& account = *StaticVars::s_userPacket;
    account.coins = 12345678;
    account.gems = 1234567;
    account.level = 7;
    account.exp = 1200;
    account.minExp = 900;
    account.maxExp = 1500;
    MainScene* l = showLobby();
    ASSERT_NE(l, nullptr);

    ASSERT_TRUE(l->coinLabel);
    EXPECT_EQ(l->coinLabel->getString(), "12,345,678");
    EXPECT_EQ(l->coinLabel->getPosition(), (engine::Vec2{245, 610}));
    // Anchored at its right edge, so a longer amount grows to the left from x = 245.
    EXPECT_EQ(l->coinLabel->getAnchorPoint(), (engine::Vec2{1, 0.5f}));
    EXPECT_EQ(l->coinLabel->getZOrder(), 15);
    ASSERT_GT(l->coinLabel->getContentSize().width, 166) << "the case needs a wide amount";
    // The label is shrunk to fit: a natural width of 200 would need a scale of 0.83 to come to
    // 166.
    EXPECT_FLOAT_EQ(l->coinLabel->getContentSize().width * l->coinLabel->getScale(), 166);
    ASSERT_TRUE(l->gemLabel);
    EXPECT_EQ(l->gemLabel->getPosition(), (engine::Vec2{686, 610}));
    EXPECT_FLOAT_EQ(l->gemLabel->getContentSize().width * l->gemLabel->getScale(), 64);

    auto* bar = dynamic_cast<engine::ProgressTimer*>(l->contentNode->getChildByTag(kTagExpBar));
    ASSERT_NE(bar, nullptr);
    // (1200 - 900) / (1500 - 900) is 300 of 600, or half the bar.
    EXPECT_FLOAT_EQ(bar->getPercentage(), 50);
    EXPECT_EQ(bar->getPosition(), (engine::Vec2{370, 610}));

    // A level without a span of experience shows an empty bar, not a division by zero.
    account.maxExp = account.minExp;
    l = showLobby();
    bar = dynamic_cast<engine::ProgressTimer*>(l->contentNode->getChildByTag(kTagExpBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPercentage(), 0);

    // A small amount shows at full size; coins below 0 show as 0 when the lobby is built.
    account.coins = -5;
    account.gems = 3;
    l = showLobby();
    EXPECT_EQ(l->coinLabel->getString(), "0");
    EXPECT_EQ(l->coinLabel->getScale(), 1);
    account.coins = 999;
    // Updates the label of the standing lobby from the packet, with no rebuild in between.
    l->refreshCoin();
    EXPECT_EQ(l->coinLabel->getString(), "999");
    EXPECT_EQ(l->gemLabel->getString(), "3");

    struct Button {
        const char* frame;
        engine::Vec2 position;
        int z;
    } buttons[] = {{"btn_buy.png", {287, 610}, 6},
                   {"btn_gem_plus.png", {788, 610}, 10},
                   {"btn_setting.png", {921, 610}, 6},
                   {"btn_social.png", {160, 48.5f}, 6},
                   {"btn_leaderboard.png", {380, 52.5f}, 6},
                   {"btn_earn_coin.png", {576, 52.5f}, 6},
                   {"btn_collect_bonus.png", {840, 57.5f}, 6}};
    for (const Button& b : buttons) {
        auto found = framed(l->contentNode.get(), b.frame);
        ASSERT_EQ(found.size(), 1u) << b.frame;
        EXPECT_EQ(found[0]->getPosition(), b.position) << b.frame;
        EXPECT_EQ(found[0]->getZOrder(), b.z) << b.frame;
    }
}

} // namespace
