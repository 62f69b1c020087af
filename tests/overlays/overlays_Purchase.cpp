// Buying from the shop through the desktop host's store and the reference service: a pack credited
// once with its log forgotten, a purchase cut short after the service credited it and replayed at the
// next start without a second credit, and purchases that come to nothing.
#include "OverlayFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bridge/PaylogCache.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "overlays/ShopLayer.h"
#include "scenes/MainScene.h"
#include "server/service/StoreReceipt.h"
#include "ui/ModalLayer.h"

#include <chrono>
#include <thread>

using namespace engine;

namespace {

class Purchase : public overlaytest::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        useDesktopStore();
        lobbyLayer = openLobby(); // the desktop host's device: an account of its own
        ASSERT_NE(lobbyLayer, nullptr);
        device = VelLibController::sharedController()->getDeviceID();
    }
    ShopLayer* openShop() {
        lobbyLayer->menuActionBuyCoins(nullptr);
        auto* shop = first<ShopLayer>();
        EXPECT_NE(shop, nullptr);
        EXPECT_TRUE(runUntil([&] { return shop && !shop->productRows.empty(); }));
        frames(30);
        return shop;
    }
    // The row of the store product id.
    static KvButtonSprite* row(ShopLayer* shop, const std::string& productId) {
        for (KvButtonSprite* r : shop->productRows)
            if (shop->products[static_cast<size_t>(r->getTag() - 1)]->productId == productId)
                return r;
        return nullptr;
    }
    static KvButtonSprite* buy(ShopLayer* shop) {
        return dynamic_cast<KvButtonSprite*>(shop->contentNode->getChildByTag(5001)->getChildByTag(5010));
    }
    static KvButtonSprite* close(ShopLayer* shop) {
        return dynamic_cast<KvButtonSprite*>(shop->contentNode->getChildByTag(5001)->getChildByTag(5011));
    }
    // Frames, with the host's answers run between them as the launcher runs them, until done.
    bool untilAnswered(const std::function<bool()>& done) {
        for (int i = 0; i < 4000; ++i) {
            runHostEvents();
            frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    int servedCoins() {
        std::string json, error;
        EXPECT_TRUE(server.admin().show(device, &json, &error)) << error;
        const std::string key = "\"coins\":\"";
        const size_t at = json.find(key);
        return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size());
    }
    size_t cheers() {
        const auto effects = audio().paths("playEffect");
        return static_cast<size_t>(std::count(effects.begin(), effects.end(), "sounds/buy_success.mp3"));
    }

    MainScene* lobbyLayer = nullptr;
    std::string device;
};

TEST_F(Purchase, ACoinPackIsCreditedOnceAndItsLogForgotten) {
    ShopLayer* shop = openShop();
    const int before = StaticVars::s_userPacket->coins;
    tapNode(row(shop, "com.kvgames.slots.coins_2"));
    audio().clear();
    tapNode(buy(shop));
    EXPECT_FALSE(buy(shop)->isEnable());
    ASSERT_TRUE(untilAnswered([&] { return buy(shop)->isEnable(); }));
    // 55,000 and the 5,000 bonus, once: on the service, in the session and on the lobby.
    EXPECT_EQ(servedCoins(), before + 60000);
    EXPECT_EQ(StaticVars::s_userPacket->coins, before + 60000);
    EXPECT_EQ(lobbyLayer->coinLabel->getString(), toScoreString(before + 60000));
    EXPECT_EQ(cheers(), 1u);
    EXPECT_TRUE(PaylogCache::entries().empty()) << "the log is forgotten once the game has the reply";
    EXPECT_FALSE(shop->indicator->isVisible());
    shot("bought");
}

TEST_F(Purchase, APurchaseCutShortAfterTheCreditIsReplayedAtTheNextStartAndCreditedNoMore) {
    ShopLayer* shop = openShop();
    const int before = StaticVars::s_userPacket->coins;
    tapNode(row(shop, "com.kvgames.slots.coins_3"));
    tapNode(buy(shop));
    // The service credits it, but the game's main thread never hears: the process is gone before it.
    for (int i = 0; i < 4000 && pendingHostEvents() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(pendingHostEvents(), 0);
    EXPECT_EQ(servedCoins(), before + 140000);
    ASSERT_EQ(PaylogCache::entries().size(), 1u) << "kept before it was sent";

    // The next start: the loading scene replays the log first; the service knows the order.
    Director::shared().replaceScene(Scene::create());
    frame();
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }, 60)) << screenClass();
    EXPECT_TRUE(PaylogCache::entries().empty());
    EXPECT_EQ(servedCoins(), before + 140000);
    EXPECT_EQ(StaticVars::s_userPacket->coins, before + 140000);
    ASSERT_EQ(gameRequests("/order/setPaylog").size(), 0u); // the reference service took it, not the fake
}

// A pack the store does not sell answers "error": nothing is credited, and the shop does no more than
// give its buttons back.
TEST_F(Purchase, APackTheStoreDoesNotSellCreditsNothing) {
    useFakeGameService(); // the shop's list from the fake service, with a pack the store never heard of
    service.reply("/slot/user/getShopData",
                  R"({"result_packet":{"status":0,"message":""},"product_packet":[)"
                  R"({"product_type":"0","productId":"com.kvgames.slots.coins_99","product_value":"9000000",)"
                  R"("product_bonus_value":"0","product_price":"$0.99"}]})");
    ShopLayer* shop = openShop();
    const int before = StaticVars::s_userPacket->coins;
    audio().clear();
    tapNode(buy(shop));
    ASSERT_TRUE(untilAnswered([&] { return buy(shop)->isEnable(); }));
    EXPECT_EQ(servedCoins(), before);
    EXPECT_EQ(StaticVars::s_userPacket->coins, before);
    EXPECT_EQ(cheers(), 0u);
    EXPECT_EQ(first<ModalLayer>(), nullptr);
    EXPECT_TRUE(PaylogCache::entries().empty());
}

// A store that hands out forged receipts (the host's store address pointed at the fake service): the
// host posts each to the reference service, which credits the genuine one and refuses the others. A
// refusal is "error" to the shop, which then only gives its buttons back: no popup, no cheer, the
// coins unchanged. The refused logs are kept, replayed at the next start, refused again and forgotten.
TEST_F(Purchase, AForgedReceiptCreditsNothingAndTheShopOnlyGivesItsButtonsBack) {
    const std::string key = server.service().context().config.storeKey;
    ASSERT_GE(key.size(), 16u);
    const int userId = StaticVars::s_userPacket->userId;
    auto receipt = [&](const std::string& order, const std::string& product) {
        slotserver::StoreReceipt r;
        r.orderId = order;
        r.bundleId = "com.kvgames.slots";
        r.productId = "com.kvgames.slots." + product;
        r.userId = userId;
        r.purchaseTime = 1'700'000'000;
        return r;
    };
    // The biggest pack, vouched for by the signature of the smallest, or by a key the store never had.
    slotserver::SignedReceipt altered = slotserver::signReceipt(receipt("KV.ALTERED", "coins_5"), key);
    altered.signature = slotserver::signReceipt(receipt("KV.ALTERED", "coins_1"), key).signature;
    struct Case {
        const char* what;
        slotserver::SignedReceipt sold;
        int credited;
    };
    const Case cases[] = {
        {"genuine", slotserver::signReceipt(receipt("KV.GENUINE", "coins_1"), key), 10000},
        {"altered after signing", altered, 0},
        {"signed with another key",
         slotserver::signReceipt(receipt("KV.OTHERKEY", "coins_5"), "not-the-store-key-0123"), 0},
    };
    setSystemProperty("slotgame.storeServiceUrl", service.url("/store"));
    ShopLayer* shop = openShop();
    int coins = StaticVars::s_userPacket->coins;
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.reply("/store/purchase", R"({"result_packet":{"status":0,"message":""},"receipt":")" +
                                             c.sold.receipt + R"(","signature":")" + c.sold.signature +
                                             "\"}");
        audio().clear();
        tapNode(buy(shop));
        ASSERT_FALSE(buy(shop)->isEnable());
        ASSERT_TRUE(untilAnswered([&] { return buy(shop)->isEnable(); }));
        frames(2);
        coins += c.credited;
        EXPECT_EQ(servedCoins(), coins);
        EXPECT_EQ(StaticVars::s_userPacket->coins, coins);
        EXPECT_EQ(lobbyLayer->coinLabel->getString(), toScoreString(coins));
        EXPECT_EQ(cheers(), c.credited ? 1u : 0u);
        ASSERT_NE(close(shop), nullptr);
        EXPECT_TRUE(close(shop)->isEnable());
        EXPECT_FALSE(shop->indicator->isVisible());
        EXPECT_EQ(first<ModalLayer>(), nullptr);
        kept += c.credited ? 0 : 1;
        EXPECT_EQ(PaylogCache::entries().size(), kept);
    }
    ASSERT_EQ(service.count("/store/purchase"), 3u);

    // The next start replays the refused logs: refused again, credited nothing, forgotten.
    Director::shared().replaceScene(Scene::create());
    frame();
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }, 60)) << screenClass();
    EXPECT_TRUE(PaylogCache::entries().empty());
    EXPECT_EQ(servedCoins(), coins);
    EXPECT_EQ(StaticVars::s_userPacket->coins, coins);
}

} // namespace
