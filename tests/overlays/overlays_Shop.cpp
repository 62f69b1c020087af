// The shop: rows from request 11 on two tabs, the selection, and purchases through the host.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "overlays/ShopLayer.h"
#include "scenes/MainScene.h"
#include "ui/ModalLayer.h"

#include <algorithm>

using namespace engine;

namespace {

// Drives the shop against a fixed reply and a host whose calls are recorded. The reply is set
// before the shop opens, because opening is what requests it, and the open helper returns once the
// buy button has been built. Nodes are then found by numeric tag, tapped and compared. A purchase
// stays pending until the test calls answerPurchase, which leaves room to check the state between
// the tap and the answer. Changing the tab builds the rows anew, so row pointers are read again
// from productRows afterwards.
constexpr const char* kShopPath = "/slot/user/getShopData";

// Coins, a product of a third kind, more coins, gems: the third kind is on neither tab but counts in
// the tags.
constexpr const char* kProducts = R"({"result_packet":{"status":0,"message":""},"product_packet":[
    {"sale_type":"1","product_type":"0","productId":"coins.small","product_value":"10000","product_bonus_value":"500","product_price":"$0.99"},
    {"sale_type":"3","product_type":"2","productId":"vip.pass","product_value":"1","product_bonus_value":"0","product_price":"$9.99"},
    {"sale_type":"2","product_type":"0","productId":"coins.big","product_value":"1500000","product_bonus_value":"250000","product_price":"$19.99"},
    {"sale_type":"3","product_type":"0","productId":"coins.mid","product_value":"90000","product_bonus_value":"9000","product_price":"$4.99"},
    {"sale_type":"0","product_type":"1","productId":"gems.small","product_value":"20","product_bonus_value":"2","product_price":"$1.99"}]})";

// The tint of the numbers in the selected row. An unselected first row uses the next colour, and
// the other unselected rows use white.
constexpr Color3B kSelected{254, 227, 96};
constexpr Color3B kFirstRow{252, 235, 155};
constexpr Color3B kWhite{255, 255, 255};

class Shop : public overlaytest::OverlayTest {
protected:
    // The reply is in place before a test body runs. A test that needs another one registers it
    // again for the same path before it opens the shop.
    void SetUp() override {
        OverlayTest::SetUp();
        useFakeGameService();
        service.reply(kShopPath, kProducts);
    }
    // The shop over a plain screen, its tab built from the reply.
    ShopLayer* open(kShopTab tab) {
        // The wait checks for children first: until the layer has some, there may be no panel, and
        // panel(shop) would be dereferenced as null. It ends when the buy button exists, which
        // also happens for a failed reply, so the helper serves the tests with empty lists too.
        ShopLayer* shop = showAlone(ShopLayer::create(tab));
        EXPECT_TRUE(
            runUntil([&] { return shop->getChildrenCount() > 0 && panel(shop)->getChildByTag(5010); }));
        frames(30); // popped in
        return shop;
    }
    static Node* panel(ShopLayer* shop) { return shop->contentNode->getChildByTag(5001); }
    // Gives null when the tag is absent or its node is not a button. Tag 5010 is buy and 5011 is
    // close.
    static KvButtonSprite* button(ShopLayer* shop, int tag) {
        return dynamic_cast<KvButtonSprite*>(panel(shop)->getChildByTag(tag));
    }
    // Gives null for a missing tag or another kind of node. In a row, 5003 is the amount, 5004 the
    // bonus, 5005 their total and 5006 the price.
    static KvNumberSprite* number(Node* row, int tag) {
        return dynamic_cast<KvNumberSprite*>(row->getChildByTag(tag));
    }
    // The tint of a number sprite: its glyphs carry it.
    static Color3B tint(KvNumberSprite* n) {
        // Only the first glyph is looked at. A missing or empty number gives black, which equals
        // none of the three expected colours, so the comparison fails instead of crashing.
        return n && !n->getChildren().empty() ? n->getChildren().front()->getColor() : Color3B{0, 0, 0};
    }
    // The defaulted comparison covers the tag and the four texts, so whole lists of rows can be
    // compared in one check, order included.
    struct RowText {
        int tag;
        std::string amount, bonus, total, price;
        bool operator==(const RowText&) const = default;
    };
    static std::vector<RowText> rowTexts(ShopLayer* shop) {
        std::vector<RowText> out;
        // The numbers are read without a null check, so a row lacking one of the four would crash
        // here rather than fail.
        for (KvButtonSprite* row : shop->productRows)
            out.push_back({row->getTag(), number(row, 5003)->getString(), number(row, 5004)->getString(),
                           number(row, 5005)->getString(), number(row, 5006)->getString()});
        return out;
    }
};

TEST_F(Shop, CoinsTabListsTheCoinPacksWithBadgesTotalsAndTheFirstRowSelected) {
    ShopLayer* shop = open(kShopTabCoins);
    EXPECT_STREQ(shop->className(), "ShopLayer");
    ASSERT_EQ(gameRequests("/user/getShopData").size(), 1u);
    EXPECT_EQ(gameRequests("/user/getShopData")[0].body, "bid=com.kvgames.slots");
    // The layer keeps the whole reply, whatever the tab, because a row's tag minus one is an index
    // into it. coins.big is at index 2 and has tag 3, while vip.pass at index 1 would have tag 2
    // and gets no row.
    EXPECT_EQ(shop->products.size(), 5u);

    // Tags are places in the whole reply: the third kind's index is skipped.
    EXPECT_EQ(rowTexts(shop), (std::vector<RowText>{{1, "10,000", "500", "10,500", "$0.99"},
                                                    {3, "1,500,000", "250,000", "1,750,000", "$19.99"},
                                                    {4, "90,000", "9,000", "99,000", "$4.99"}}));
    ASSERT_EQ(shop->productRows.size(), 3u);
    // The rows are 62 apart, counted by their place on the tab: the skipped product leaves no gap.
    const std::vector<float> ys = {452, 390, 328};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shop->productRows[i]->getPosition(), Vec2(442, ys[i]));
    KvButtonSprite* popular = shop->productRows[0];
    KvButtonSprite* best = shop->productRows[1];
    KvButtonSprite* plain = shop->productRows[2];
    // The badge follows sale_type: "1" on the first pack gives 5009, "2" on the second gives 5008,
    // and "3" on the last gives neither.
    EXPECT_NE(popular->getChildByTag(5009), nullptr);
    EXPECT_NE(best->getChildByTag(5008), nullptr);
    EXPECT_EQ(plain->getChildByTag(5008), nullptr);
    EXPECT_EQ(plain->getChildByTag(5009), nullptr);

    // The first row is selected: its own bar, the star, a coin, the gold numbers moved right.
    EXPECT_EQ(shop->selectedRow, popular);
    // The bar of a selected row depends on its place: the first row uses this frame, while the
    // second one uses shop_bar1.png when it is selected.
    EXPECT_EQ(popular->getDisplayFrameName(), "shop_bar2.png");
    ASSERT_NE(popular->getChildByTag(5007), nullptr);
    ASSERT_NE(popular->getChildByTag(5012), nullptr);
    EXPECT_EQ(static_cast<Sprite*>(popular->getChildByTag(5012))->getDisplayFrameName(), "coin.png");
    // Selection moves a row's children. The badge sits at (20, 31) in an unselected row and the
    // price goes from x 619 to 665, so deselecting has to put them back.
    EXPECT_EQ(popular->getChildByTag(5009)->getPosition(), Vec2(42, 46.5f));
    EXPECT_EQ(number(popular, 5005)->getPosition(), Vec2(628, 46.5f));
    EXPECT_EQ(number(popular, 5006)->getPosition(), Vec2(665, 46.5f));
    EXPECT_FLOAT_EQ(number(popular, 5003)->getScale(), 0.85f);
    EXPECT_EQ(tint(number(popular, 5003)), kSelected);
    EXPECT_EQ(best->getDisplayFrameName(), "btn_shop_item.png");
    EXPECT_EQ(number(best, 5003)->getPosition(), Vec2(187, 31));
    EXPECT_EQ(number(best, 5006)->getPosition(), Vec2(619, 31));
    EXPECT_EQ(tint(number(best, 5003)), kWhite);

    shot("coins");
    // The tab headers: coins shown plain, gems a button.
    EXPECT_EQ(framed(panel(shop), "shop_tab_coins_dis.png").size(), 1u);
    EXPECT_EQ(buttons(panel(shop), "shop_tab_gems.png").size(), 1u);
}

TEST_F(Shop, SelectingMovesTheStarIconAndColoursAndTheSameRowAgainChangesNothing) {
    ShopLayer* shop = open(kShopTabCoins);
    KvButtonSprite* first = shop->productRows[0];
    KvButtonSprite* second = shop->productRows[1];
    // Selecting changes the rows in place and does not rebuild them, so both pointers stay valid
    // through this test.
    tapNode(second);
    EXPECT_EQ(shop->selectedRow, second);
    EXPECT_EQ(second->getDisplayFrameName(), "shop_bar1.png");
    EXPECT_NE(second->getChildByTag(5007), nullptr);
    EXPECT_NE(second->getChildByTag(5012), nullptr);
    EXPECT_EQ(tint(number(second, 5004)), kSelected);
    EXPECT_EQ(first->getDisplayFrameName(), "btn_shop_item.png");
    EXPECT_EQ(first->getChildByTag(5007), nullptr);
    EXPECT_EQ(first->getChildByTag(5012), nullptr);
    // The badge is back at its unselected place, which shows that the move is undone and not only
    // the star and the coin removed.
    EXPECT_EQ(first->getChildByTag(5009)->getPosition(), Vec2(20, 31));
    EXPECT_EQ(tint(number(first, 5003)), kFirstRow); // the first row keeps a colour of its own

    // Counted to catch a second star or coin being added when the selected row is tapped again.
    const size_t children = second->getChildrenCount();
    tapNode(second);
    EXPECT_EQ(shop->selectedRow, second);
    EXPECT_EQ(second->getChildrenCount(), children);
}

TEST_F(Shop, TheOtherTabIsBuiltFromTheSameReplyAndAGemPackShowsAGem) {
    ShopLayer* shop = open(kShopTabCoins);
    // at(0) throws if the header is not a button, which fails the test instead of reading past the
    // end of an empty vector.
    tapNode(buttons(panel(shop), "shop_tab_gems.png").at(0));
    frame();
    // The gem pack is the fifth product, so its tag is 5 although it is the only row on its tab.
    EXPECT_EQ(rowTexts(shop), (std::vector<RowText>{{5, "20", "2", "22", "$1.99"}}));
    EXPECT_EQ(static_cast<Sprite*>(shop->productRows[0]->getChildByTag(5012))->getDisplayFrameName(),
              "gem.png");
    EXPECT_EQ(framed(panel(shop), "shop_tab_gems_dis.png").size(), 1u);
    shot("gems");
    tapNode(buttons(panel(shop), "shop_tab_coins.png").at(0));
    frame();
    EXPECT_EQ(shop->productRows.size(), 3u);
    // There and back again, still one request: the tabs are built from the products already held.
    EXPECT_EQ(gameRequests("/user/getShopData").size(), 1u);
}

// A failed reply, or a tab without packs, shows an empty list and no error; buying is ignored.
TEST_F(Shop, AFailedReplyOrAnEmptyTabShowsNoRowsAndBuyDoesNothing) {
    // The three ways to an empty list: an HTTP failure, a refusal and a tab with nothing to show.
    // The refused reply does carry a product, so its status alone must keep the row away.
    struct Case {
        const char* what;
        int status;
        const char* body;
        kShopTab tab;
    };
    const Case cases[] = {
        {"server error", 500, "{}", kShopTabCoins},
        {"refused", 200,
         R"({"result_packet":{"status":1,"message":"no"},"product_packet":[)"
         R"({"product_type":"0","productId":"x","product_value":"1","product_price":"$1"}]})",
         kShopTabCoins},
        {"coins only", 200,
         R"({"result_packet":{"status":0,"message":""},"product_packet":[{"product_type":"0","productId":"c"}]})",
         kShopTabGems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the reply from SetUp for this case, and has to come before open(), which
        // triggers the request.
        service.reply(kShopPath, c.body, c.status);
        ShopLayer* shop = open(c.tab);
        EXPECT_TRUE(shop->productRows.empty());
        EXPECT_EQ(shop->selectedRow, nullptr);
        EXPECT_EQ(first<ModalLayer>(), nullptr);
        // Drops the calls made while opening, so an empty log afterwards means that the tap on buy
        // reached no store.
        hostCalls();
        tapNode(button(shop, 5010));
        frame();
        EXPECT_TRUE(hostCalls().empty());
        EXPECT_TRUE(button(shop, 5010)->isEnable());
        // The indicator may not exist yet when no purchase has been started, so both null and
        // hidden are accepted.
        EXPECT_TRUE(!shop->indicator || !shop->indicator->isVisible());
    }
}

// A purchase disables buy and close and turns the indicator until the host answers; its answer
// refreshes the lobby's coins (or changes nothing for "error") and gives the buttons back.
TEST_F(Shop, TwoTapsOnBuyTakenInTogetherBuyOnce) {
    ShopLayer* shop = open(kShopTabCoins);
    hostCalls();
    // Both taps land before the first one's press has run (a frame held up): the button is still live.
    const Vec2 buy = worldPosition(button(shop, 5010));
    // Two touch ids with no frame between them, so both presses are waiting when the next frame
    // runs.
    tap(buy.x, buy.y, 0);
    tap(buy.x, buy.y, 1);
    frames(2);
    // This test opens no lobby, so there may be no user packet, and the expected call then carries
    // 0.
    const int userId = StaticVars::s_userPacket ? StaticVars::s_userPacket->userId : 0;
    EXPECT_EQ(hostCalls(), std::vector<std::string>{"purchase(coins.small|" + std::to_string(userId) + ")"});
    // Ends the purchase that the first tap began, so the test does not leave it pending.
    answerPurchase("error");
    frames(2);
}

TEST_F(Shop, PurchaseWaitsForTheHostAndRefreshesTheLobby) {
    MainScene* lobby = openLobby();
    ASSERT_NE(lobby, nullptr);
    // The service and its reply are set again once the lobby is open and before the shop sends its
    // request, so the rows are those of kProducts.
    useFakeGameService();
    service.reply(kShopPath, kProducts);
    lobby->menuActionBuyCoins(nullptr);
    auto* shop = first<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(shop->getParent(), lobby);
    EXPECT_EQ(shop->getZOrder(), 10);
    ASSERT_TRUE(runUntil([&] { return !shop->productRows.empty(); }));
    frames(30);
    // Moves the selection off the default first row, so the purchase must name coins.big rather
    // than coins.small.
    tapNode(shop->productRows[1]);
    const int userId = StaticVars::s_userPacket->userId;

    struct Case {
        std::string answer;
        int coins; // afterwards; -1: unchanged
    };
    // Fits the error case only because that case runs first: the second one changes the coins to
    // 1750321.
    const int before = StaticVars::s_userPacket->coins;
    const Case cases[] = {
        {"error", -1},
        {R"({"result_packet":{"status":0,"message":""},"user_packet":{"user_id":")" + std::to_string(userId) +
             R"(","coins":"1750321","gems":"7"}})",
         1750321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        hostCalls();
        // Clears the sounds as well as the host calls, so the count of the success sound below is
        // that of this case alone.
        audio().clear();
        tapNode(button(shop, 5010));
        EXPECT_EQ(hostCalls(),
                  std::vector<std::string>{"purchase(coins.big|" + std::to_string(userId) + ")"});
        EXPECT_FALSE(button(shop, 5010)->isEnable());
        EXPECT_FALSE(button(shop, 5011)->isEnable());
        ASSERT_NE(shop->indicator, nullptr);
        EXPECT_TRUE(shop->indicator->isVisible());
        shot("buying");
        // A tab built meanwhile keeps the purchase's buttons disabled.
        tapNode(buttons(panel(shop), "shop_tab_gems.png").at(0));
        // The tab has been rebuilt with a new set of rows while the purchase is out, and the check
        // below looks the buy button up again rather than keeping a pointer.
        frame();
        EXPECT_FALSE(button(shop, 5010)->isEnable());
        tapNode(buttons(panel(shop), "shop_tab_coins.png").at(0));
        frame();
        // Going to the other tab and back selects the first row again. Without this tap the next
        // pass would buy coins.small and its expected call would not match.
        tapNode(shop->productRows[1]);

        answerPurchase(c.answer);
        frames(2);
        EXPECT_TRUE(button(shop, 5010)->isEnable());
        EXPECT_TRUE(button(shop, 5011)->isEnable());
        EXPECT_FALSE(shop->indicator->isVisible());
        const auto effects = audio().paths("playEffect");
        const bool cheered = std::count(effects.begin(), effects.end(), "sounds/buy_success.mp3") == 1;
        EXPECT_EQ(StaticVars::s_userPacket->coins, c.coins < 0 ? before : c.coins);
        EXPECT_EQ(cheered, c.coins >= 0);
        // The label is compared with the packet in both cases, so after an error it must still
        // show the old total.
        EXPECT_EQ(lobby->coinLabel->getString(), toScoreString(StaticVars::s_userPacket->coins));
    }
}

// Buy and close taken in within one frame (two fingers, or a frame held up): buy first, the shop stays
// open until the store has answered, and the pack it credits shows on the lobby; close first, the shop
// goes and buys nothing.
TEST_F(Shop, CloseTakenInWithBuyWaitsForThePurchase) {
    // Both orders get a lobby and a shop of their own, since one ends with the shop gone and the
    // other with changed coins.
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "close first" : "buy first");
        MainScene* lobby = openLobby();
        ASSERT_NE(lobby, nullptr);
        useFakeGameService();
        service.reply(kShopPath, kProducts);
        lobby->menuActionBuyCoins(nullptr);
        auto* shop = first<ShopLayer>();
        ASSERT_NE(shop, nullptr);
        ASSERT_TRUE(runUntil([&] { return !shop->productRows.empty(); }));
        frames(30);
        const int userId = StaticVars::s_userPacket->userId;
        hostCalls();
        // Both positions are taken before the first tap, while the two buttons are certain to
        // exist.
        const Vec2 buy = worldPosition(button(shop, 5010));
        const Vec2 close = worldPosition(button(shop, 5011));
        // The order of the two tap calls is what the test varies. The touch ids stay the same, 0
        // for buy and 1 for close, and no frame runs between them.
        if (closeFirst)
            tap(close.x, close.y, 1);
        tap(buy.x, buy.y, 0);
        if (!closeFirst)
            tap(close.x, close.y, 1);
        frames(2);
        const std::vector<std::string> calls = hostCalls();
        if (closeFirst) {
            // The close came first: the shop went, and its buy press with it.
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(first<ShopLayer>(), nullptr);
            // The rest of the loop uses the shop, which no longer exists in this order.
            continue;
        }
        EXPECT_EQ(calls, std::vector<std::string>{"purchase(coins.small|" + std::to_string(userId) + ")"});
        // An ASSERT, because the lines below dereference shop and must not run if it has closed.
        ASSERT_EQ(first<ShopLayer>(), shop) << "the shop closed with its purchase out";
        answerPurchase(R"({"result_packet":{"status":0,"message":""},"user_packet":{"user_id":")" +
                       std::to_string(userId) + R"(","coins":"1750321","gems":"7"}})");
        frames(2);
        EXPECT_EQ(StaticVars::s_userPacket->coins, 1750321);
        EXPECT_EQ(lobby->coinLabel->getString(), toScoreString(1750321));
        EXPECT_FALSE(shop->indicator->isVisible());
        // Once the answer is in, close works again. The shop was still open until this tap, so the
        // earlier press on close was dropped and not merely put off.
        tapNode(button(shop, 5011));
        EXPECT_EQ(first<ShopLayer>(), nullptr);
    }
}

} // namespace
