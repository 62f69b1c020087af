#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/StaticVars.h"
#include "engine/LabelTTF.h"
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
    ThemeSprite* third = item(3);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->isLocked);
    EXPECT_TRUE(framed(third, "icon_lock.png").empty());

    set("level", 3);
    l = openLobby();
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(item(4)->isLocked);
    EXPECT_TRUE(texts(item(4)).empty());
    EXPECT_TRUE(item(5)->isLocked);
}

} // namespace
