// The lobby's cross-promotion list: opened from the lobby's game-list button, its play button tries the
// game's launch names through the host and falls back to the store page, which its install button
// opens after the install report.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvGameList.h"
#include "KvLib/KvPromoButton.h"
#include "KvLib/KvScrollView.h"
#include "bridge/VelLibController.h"
#include "core/StaticVars.h"
#include "protocol/EncryptUtil.h"

using namespace engine;

namespace {

constexpr const char* kList = R"({"result_packet":{"status":0,"message":""},"game_packet":[
    {"game_title":"Poker","download_url":"http://store/poker","game_id":"301","url_scheme":"kvpoker,kvpokerhd","isInstalled":true},
    {"game_title":"Bingo","download_url":"http://store/bingo","game_id":"302","url_scheme":"kvbingo","isInstalled":false}]})";

class LobbyGameList : public overlaytest::OverlayTest {
protected:
    KvGameList* openList() {
        MainScene* lobby = openLobby();
        EXPECT_NE(lobby, nullptr);
        useFakeGameService();
        service.reply("/promo/promotion/getGameList", kList);
        service.reply("/promo/promotion/setPromotionGame", "{}");
        lobby->showGameList(nullptr);
        KvGameList* list = first<KvGameList>();
        EXPECT_NE(list, nullptr);
        EXPECT_TRUE(runUntil([&] { return list && list->getListView(); }));
        frames(30);
        return list;
    }
    static KvPromoButton* button(KvGameList* list, size_t row) {
        Node* r = list->getListView()->getChildrenNode().at(row).get();
        for (const auto& c : r->getChildren())
            if (auto* b = dynamic_cast<KvPromoButton*>(c.get()))
                return b;
        return nullptr;
    }
    // Two fingers on the node, both taken in within one frame.
    using OverlayTest::tapTwice;
    void tapTwice(Node* node) {
        const Vec2 at = designPosition(node);
        tapTwice(at.x, at.y);
    }
    std::vector<std::string> appCalls() {
        std::vector<std::string> out;
        for (const std::string& c : hostCalls())
            if (c.rfind("runApplication", 0) == 0 || c.rfind("openURL", 0) == 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(LobbyGameList, OpensOnTheLobbyWithTheGamesOfThePromotionService) {
    KvGameList* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getParent(), lobby()->contentNode.get());
    EXPECT_EQ(list->getZOrder(), 100);
    EXPECT_EQ(list->getPosition(), Vec2(480, 320));
    const auto seen = service.seen("/promo/promotion/getGameList");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].payload, "device-0042::889987969::android::en");
    EXPECT_EQ(list->games.size(), 2u);
    shot("list");
}

// The earn-coins popup's free-coins button opens the list: in front, where the player can use it.
TEST_F(LobbyGameList, TheFreeCoinsButtonOfTheEarnCoinsPopupOpensTheListInFront) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    useFakeGameService();
    service.reply("/promo/promotion/getGameList", kList);
    StaticVars::s_freeCoinVisible = true;
    lobby->menuActionEarnCoin(nullptr);
    frames(30);
    std::vector<KvButtonSprite*> freeCoins = buttons(lobby, "btn_freecoin.png");
    ASSERT_EQ(freeCoins.size(), 1u);
    tapNode(freeCoins[0]);
    KvGameList* list = first<KvGameList>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(runUntil([&] { return list->getListView() != nullptr; }));
    frames(30);
    shot("from_earn_coins");
    EXPECT_EQ(lobby->getChildByTag(kTagEarnCoinPopup), nullptr);
    hostCalls();
    tapNode(button(list, 0));
    frames(2);
    EXPECT_FALSE(appCalls().empty()) << "the list's play button did not work";
}

TEST_F(LobbyGameList, PlayTriesEachLaunchNameThenTheStorePage) {
    KvGameList* list = openList();
    ASSERT_NE(list, nullptr);
    hostCalls();
    tapNode(button(list, 0));
    frames(2);
    // The test host starts nothing: both names are tried, then the store page opens.
    EXPECT_EQ(appCalls(), (std::vector<std::string>{"runApplication(kvpoker)", "runApplication(kvpokerhd)",
                                                    "openURL(http://store/poker|false)"}));
    EXPECT_TRUE(service.seen("/promo/promotion/setPromotionGame").empty());
}

// The desktop host starts a game when it registered this device with the cross-promotion service,
// which is what the list shows as installed: every play path of the list starts exactly the games shown
// installed, and falls back to the store page for the others.
TEST_F(LobbyGameList, TheDesktopHostStartsTheGamesTheListShowsInstalled) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    useDesktopHost();
    setSystemProperty("slotgame.storeServiceUrl", server.storeServiceUrl());
    std::string error;
    ASSERT_TRUE(
        server.admin().registerGame(VelLibController::sharedController()->getDeviceID(), "889987971", &error))
        << error;
    lobby->showGameList(nullptr);
    KvGameList* list = first<KvGameList>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(runUntil([&] { return list->getListView() != nullptr; }));
    ASSERT_EQ(list->games.size(), 3u);
    const size_t opened = desktopStrings("openedUrls").size(); // kept for the whole run
    std::vector<bool> shown;
    for (size_t row = 0; row < list->games.size(); ++row) {
        shown.push_back(list->games[row]->isInstalled);
        lobby->onPlayGame(button(list, row));
    }
    frames(2);
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(desktopStrings("launchedApplications"), std::vector<std::string>{"pokerroyale"});
    EXPECT_EQ(desktopStrings("openedUrls").size(), opened + 2);
}

// The lobby tries a game's launch names one after the other in one turn of the main thread, and the
// desktop host asks the store once for all of them: a store that fails (or hangs) keeps the game
// waiting once per tap, not once per name. The next turn asks again.
TEST_F(LobbyGameList, TheDesktopHostAsksTheStoreOncePerTurnOfTheMainThread) {
    ASSERT_NE(openLobby(), nullptr);
    useDesktopHost();
    setSystemProperty("slotgame.storeServiceUrl", server.storeServiceUrl());
    VelLibController* host = VelLibController::sharedController();
    std::string error;
    // Lucky Bingo starts by the names "luckybingo" and "kvbingo".
    ASSERT_TRUE(server.admin().registerGame(host->getDeviceID(), "889987970", &error)) << error;
    ASSERT_TRUE(server.admin().fail("/store/applications", 1, 500, &error)) << error;
    EXPECT_FALSE(host->runApplication("luckybingo"));
    EXPECT_FALSE(host->runApplication("kvbingo")) << "asked the store again in the same turn";
    runHostEvents(); // between frames, as the launcher does
    EXPECT_TRUE(host->runApplication("kvbingo"));
    EXPECT_TRUE(host->runApplication("luckybingo"));
    EXPECT_EQ(desktopStrings("launchedApplications"), (std::vector<std::string>{"kvbingo", "luckybingo"}));
}

TEST_F(LobbyGameList, InstallOpensTheStorePageOnceTheReportHasEnded) {
    KvGameList* list = openList();
    ASSERT_NE(list, nullptr);
    hostCalls();
    tapNode(button(list, 1));
    std::vector<std::string> calls;
    ASSERT_TRUE(runUntil([&] {
        for (const std::string& c : appCalls())
            calls.push_back(c);
        return !calls.empty();
    }));
    EXPECT_EQ(calls, std::vector<std::string>{"openURL(http://store/bingo|false)"});
    const auto reports = service.seen("/promo/promotion/setPromotionGame");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].payload, "device-0042::889987969::302");
}

// Two taps on the lobby's game-list button taken in within one frame (a frame held up) open one list,
// which one close takes away.
TEST_F(LobbyGameList, TwoTapsOnTheGameListButtonInOneFrameOpenOneList) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    useFakeGameService();
    service.reply("/promo/promotion/getGameList", kList);
    frames(30);
    std::vector<Node*> opener = find(lobby, [](Node* n) {
        auto* b = dynamic_cast<KvButtonSprite*>(n);
        return b && b->getTexture() && b->getTexture()->getKey().find("btn_gamelist") != std::string::npos;
    });
    ASSERT_EQ(opener.size(), 1u);
    tapTwice(opener[0]);
    frames(2);
    auto lists = [&] { return find(lobby, [](Node* n) { return dynamic_cast<KvGameList*>(n) != nullptr; }); };
    ASSERT_EQ(lists().size(), 1u);
    auto* list = static_cast<KvGameList*>(lists()[0]);
    ASSERT_TRUE(runUntil([&] { return list->getListView() != nullptr; }));
    EXPECT_EQ(service.seen("/promo/promotion/getGameList").size(), 1u);
    list->menuActionClose(nullptr);
    frame();
    EXPECT_TRUE(lists().empty());
}

} // namespace
