// The shop and purchases: products per bundle id as the shop reads them, the store's signed receipts,
// and purchase logs credited once, whatever arrives twice or was tampered with.

#include "ClientTest.h"

#include "server/router/Reply.h"
#include "server/service/StoreReceipt.h"

namespace servertest {
namespace {

// Takes a purchase from the store to the credited balance: the store endpoint answers a product
// and a user with a receipt and signature, and that pair, posted as a purchase log, credits the
// account. The fixture keeps buying and posting apart, so a test can post one log twice, alter it,
// or raise the balance between the two steps. A log belongs to the user it was bought for, so
// login comes before buying.
class Shop : public ClientTest {
protected:
    // The store's receipt for a product, as the desktop host asks for it; its purchase log.
    std::string buy(const std::string& productId, int userId, const std::string& bundle = kBundle) {
        const rapidjson::Document reply = json(
            postRoot("/store/purchase", "product_id=" + productId + "&user_id=" + std::to_string(userId) +
                                            "&bundle_id=" + bundle));
        EXPECT_EQ(replyStatus(reply), 0);
        // EXPECT lets the test run on, so this return keeps the lines below from reading a receipt
        // out of a refusal. The empty string tells the caller that nothing was bought.
        if (replyStatus(reply) != 0)
            return {};
        // The values go in without form escaping, and the receipt comes first: the forgery test
        // cuts the log apart by these exact field names and this order.
        return std::string("receipt=") + reply["receipt"].GetString() +
               "&signature=" + reply["signature"].GetString();
    }
    // The purchase log posted as the host does, read as the purchase completion reads the reply.
    engine::RefPtr<ResponsePacket> setPaylog(const std::string& log) {
        return HttpUtil::getPlayerPacket(post("/order/setPaylog", log).c_str());
    }
};

TEST_F(Shop, EveryBundleSellsItsPacksWithPricesTheShopCanDraw) {
    const GameConfig& c = GameConfig::current();
    const std::set<char> priceGlyphs = glyphs("shop_");
    ASSERT_FALSE(priceGlyphs.empty());
    for (const std::string& bundle : {c.bundleId, c.iosBundleId, c.amazonBundleId}) {
        SCOPED_TRACE(bundle);
        engine::RefPtr<ResponsePacket> p = request(kRequestGetShopData, bundle);
        ASSERT_TRUE(ok(p));
        int coins = 0, gems = 0;
        for (const auto& product : p->products) {
            EXPECT_EQ(product->productId.rfind(bundle + ".", 0), 0u) << product->productId;
            EXPECT_GT(product->productValue, 0);
            EXPECT_GE(product->productBonusValue, 0);
            EXPECT_TRUE(product->saleType >= 0 && product->saleType <= 2);
            ASSERT_FALSE(product->productPrice.empty());
            for (char ch : product->productPrice)
                EXPECT_TRUE(priceGlyphs.count(ch)) << product->productPrice << " has no glyph for " << ch;
            // The comparison adds 0 or 1, so one pass counts coin packs (type 0) and gem packs
            // (type 1).
            coins += product->productType == 0;
            gems += product->productType == 1;
        }
        EXPECT_GE(coins, 4);
        EXPECT_GE(gems, 3);
    }
    EXPECT_EQ(status(request(kRequestGetShopData, "com.example.other")), slotserver::kStatusUnknownBundle);
}

TEST_F(Shop, APurchaseIsCreditedOnceHoweverOftenItsLogArrives) {
    engine::RefPtr<UserPacket> player = login("shop-device");
    ASSERT_TRUE(player);
    const std::string bundle = kBundle;
    engine::RefPtr<ResponsePacket> shop = request(kRequestGetShopData, bundle);
    ASSERT_TRUE(ok(shop));
    // A reference into the shop's reply, so shop has to stay alive while coins is used. The sums
    // below need a coin pack, hence the type check.
    const ProductPacket& coins = *shop->products.front();
    ASSERT_EQ(coins.productType, 0);

    const std::string log = buy(coins.productId, player->userId);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find(','), std::string::npos) << "the host's log cache separates logs with commas";
    engine::RefPtr<ResponsePacket> first = setPaylog(log);
    ASSERT_TRUE(ok(first));
    EXPECT_EQ(first->user->userId, player->userId) << "the purchase completion takes only a real account";
    EXPECT_EQ(first->user->coins, player->coins + coins.productValue + coins.productBonusValue);
    EXPECT_EQ(first->user->checkCode, player->checkCode) << "the whole account comes back";

    // The host crashed before forgetting the log: the replay at the next start says yes again.
    engine::RefPtr<ResponsePacket> replay = setPaylog(log);
    ASSERT_TRUE(ok(replay));
    EXPECT_EQ(replay->user->coins, first->user->coins);
    EXPECT_EQ(account("shop-device")->coins, first->user->coins);

    // A second purchase of the same pack is a new order.
    engine::RefPtr<ResponsePacket> again = setPaylog(buy(coins.productId, player->userId));
    ASSERT_TRUE(ok(again));
    // Differs from the replay in the order behind the receipt. Were logs told apart by user and
    // product alone, this purchase would be taken for the first and add nothing.
    EXPECT_EQ(again->user->coins, first->user->coins + coins.productValue + coins.productBonusValue);

    // Gem packs add gems.
    const auto gemPack = std::find_if(shop->products.begin(), shop->products.end(),
                                      [](const auto& product) { return product->productType == 1; });
    ASSERT_NE(gemPack, shop->products.end());
    engine::RefPtr<ResponsePacket> gems = setPaylog(buy((*gemPack)->productId, player->userId));
    ASSERT_TRUE(ok(gems));
    EXPECT_EQ(gems->user->gems, player->gems + (*gemPack)->productValue + (*gemPack)->productBonusValue);
    EXPECT_EQ(gems->user->coins, again->user->coins);
}

TEST_F(Shop, AForgedOrAlteredReceiptCreditsNothing) {
    engine::RefPtr<UserPacket> player = login("shop-device");
    ASSERT_TRUE(player);
    const std::string product = std::string(kBundle) + ".coins_5";
    const std::string log = buy(product, player->userId);
    ASSERT_FALSE(log.empty());
    // Cuts the log by the lengths of its field names, 8 for receipt= and 11 for &signature=. In
    // receipt=abc&signature=12 the & is at 11, so 11 - 8 = 3 characters from 8 give abc, and the
    // signature starts at 11 + 11 = 22.
    const std::string receipt = log.substr(8, log.find('&') - 8);
    const std::string signature = log.substr(log.find("&signature=") + 11);

    // A receipt of the same shape, for another account's order, signed with a key that is not the store's.
    slotserver::StoreReceipt forged;
    forged.orderId = "KV.FORGED";
    forged.bundleId = kBundle;
    forged.productId = product;
    // The forged order names the logged-in player and the same pack as the real one, so the
    // signing key is what the refusal has to rest on.
    forged.userId = player->userId;
    forged.purchaseTime = 1;
    const slotserver::SignedReceipt wrongKey = slotserver::signReceipt(forged, "not-the-store-key-at-all");

    std::string altered = receipt;
    // The replacement differs from the old character whatever that was: A becomes B and anything
    // else becomes A. The length stays the same and the form still has both fields.
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    std::string flipped = signature;
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string log;
        int status;
    };
    // The status tells how far a log got. With the form unreadable or a field missing it is
    // kStatusBadPayload; with both fields there but not matching it is kStatusBadReceipt. An empty
    // signature counts as there, which is why it differs from no signature.
    const Case cases[] = {
        {"a receipt signed with another key",
         "receipt=" + wrongKey.receipt + "&signature=" + wrongKey.signature, slotserver::kStatusBadReceipt},
        {"an altered receipt", "receipt=" + altered + "&signature=" + signature,
         slotserver::kStatusBadReceipt},
        {"an altered signature", "receipt=" + receipt + "&signature=" + flipped,
         slotserver::kStatusBadReceipt},
        {"no signature", "receipt=" + receipt, slotserver::kStatusBadPayload},
        {"an empty signature", "receipt=" + receipt + "&signature=", slotserver::kStatusBadReceipt},
        {"not a form", "receipt=%zz", slotserver::kStatusBadPayload},
        {"nothing", "", slotserver::kStatusBadPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::RefPtr<ResponsePacket> p = setPaylog(c.log);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->result->status, c.status) << p->result->message;
        EXPECT_EQ(p->user->userId, 0) << "the completion keeps its account";
    }
    EXPECT_EQ(account("shop-device")->coins, player->coins);
    // The real one still counts once.
    EXPECT_TRUE(ok(setPaylog(log)));
    // Also shows that the refused copies did not use up the order: had they marked it as credited,
    // the true log would add nothing now.
    EXPECT_GT(account("shop-device")->coins, player->coins);
}

// The game reads the balances as 32-bit numbers: the store sells no pack the balance could not hold,
// and a pack bought before the balance grew adds only what fits.
TEST_F(Shop, NoPackTakesABalancePastTheMostTheGameCanRead) {
    constexpr int64_t kMost = 2147483647;
    engine::RefPtr<UserPacket> player = login("shop-device");
    ASSERT_TRUE(player);
    const std::string user = std::to_string(player->userId);
    const std::string coinPack = std::string(kBundle) + ".coins_5";
    const std::string gemPack = std::string(kBundle) + ".gems_1";
    // Both packs are bought while the balances are still low, because after the raise below the
    // store refuses the same purchases.
    const std::string coinLog = buy(coinPack, player->userId);
    const std::string gemLog = buy(gemPack, player->userId);
    ASSERT_FALSE(coinLog.empty() || gemLog.empty());

    std::string error;
    // Leaves room for 100 coins and 1 gem. The store has to refuse a pack that needs more, while a
    // log bought earlier fills just the room left: 2147483547 + 100 = 2147483647.
    ASSERT_TRUE(service.admin().set(user, "coins", kMost - 100, &error)) << error;
    ASSERT_TRUE(service.admin().set(user, "gems", kMost - 1, &error)) << error;
    for (const std::string& product : {coinPack, gemPack}) {
        SCOPED_TRACE(product);
        EXPECT_EQ(replyStatus(json(postRoot("/store/purchase", "product_id=" + product + "&user_id=" + user +
                                                                   "&bundle_id=" + kBundle))),
                  slotserver::kStatusNotAllowed);
    }
    engine::RefPtr<ResponsePacket> coins = setPaylog(coinLog);
    ASSERT_TRUE(ok(coins));
    EXPECT_EQ(coins->user->coins, kMost);
    engine::RefPtr<ResponsePacket> gems = setPaylog(gemLog);
    ASSERT_TRUE(ok(gems));
    EXPECT_EQ(gems->user->gems, kMost);
    EXPECT_EQ(account(user)->coins, kMost);
}

TEST_F(Shop, TheStoreRefusesWhatItDoesNotSell) {
    engine::RefPtr<UserPacket> player = login("shop-device");
    ASSERT_TRUE(player);
    const std::string user = std::to_string(player->userId);
    struct Case {
        std::string body;
        int status;
    };
    // The cases spoil one field at a time. A product is looked up within its bundle, so a pack of
    // the iOS bundle and a pack under an unknown bundle both count as unknown products. User 0 is
    // an unknown user like 99999, while leaving the id out gives kStatusBadFields.
    const Case cases[] = {
        {"product_id=com.kvgames.slots.coins_99&user_id=" + user + "&bundle_id=com.kvgames.slots",
         slotserver::kStatusUnknownProduct},
        {"product_id=com.kvgames.slots.ios.coins_1&user_id=" + user + "&bundle_id=com.kvgames.slots",
         slotserver::kStatusUnknownProduct},
        {"product_id=com.kvgames.slots.coins_1&user_id=" + user + "&bundle_id=com.example",
         slotserver::kStatusUnknownProduct},
        {"product_id=com.kvgames.slots.coins_1&user_id=0&bundle_id=com.kvgames.slots",
         slotserver::kStatusUnknownUser},
        {"product_id=com.kvgames.slots.coins_1&user_id=99999&bundle_id=com.kvgames.slots",
         slotserver::kStatusUnknownUser},
        {"product_id=com.kvgames.slots.coins_1&bundle_id=com.kvgames.slots", slotserver::kStatusBadFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(replyStatus(json(postRoot("/store/purchase", c.body))), c.status);
    }
    // The sale's packs are sold although the shop does not list them.
    EXPECT_FALSE(buy(std::string(kBundle) + ".sale_coins_1", player->userId).empty());
}

} // namespace
} // namespace servertest
