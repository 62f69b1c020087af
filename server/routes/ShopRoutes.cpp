// The shop and purchases. The store (which the desktop host buys from) sells a product by handing out
// a receipt signed under the store key of the configuration; the purchase log the host posts to
// "/order/setPaylog" carries that receipt, and its order is credited once, however often it comes.

#include "server/router/Payload.h"
#include "server/router/Router.h"
#include "server/routes/OfferSupport.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"
#include "server/service/StoreReceipt.h"

namespace slotserver {

namespace {

// Length asked of hex() for the part of an order id after "KV.". setPaylog tells a repeated order
// by this id alone, so a shorter one makes it likelier that two sales share an id and the second
// is not credited.
constexpr int kOrderIdDigits = 20;

// The productId sent here is the store id, bundle id and product id in one, which purchase expects
// back as its product_id.
Reply getShopData(ServiceContext& context, const Request& r) {
    const std::string& bundleId = r.text(0);
    if (!platformOfBundle(context.config, bundleId))
        return Reply::refuse(kStatusUnknownBundle, "the shop has no products for the bundle id " + bundleId);
    return Reply::ok([&](JsonOut& j) {
        j.key("product_packet").beginArray();
        for (const Product& p : context.offers.products) {
            // Unlisting hides a product from this list only: purchase and setPaylog still find it
            // by its id, and the sale event may name it.
            if (!p.listed)
                continue;
            j.beginObject();
            j.memberTextInt("sale_type", p.sale);
            j.memberTextInt("product_type", p.type);
            j.member("productId", Offers::storeId(bundleId, p));
            j.memberTextInt("product_value", p.value);
            j.memberTextInt("product_bonus_value", p.bonus);
            j.member("product_price", p.price);
            j.endObject();
        }
        j.endArray();
    });
}

// The store's side: a sale of one product of one build to the account the buyer names.
Reply purchase(ServiceContext& context, const Request& r) {
    const std::string& storeId = r.text(0);
    const int userId = r.number(1);
    const std::string& bundleId = r.text(2);
    if (context.config.storeKey.empty())
        return Reply::refuse(kStatusUnavailable, "the store has no key to sign receipts with");
    const Product* product = context.offers.product(bundleId, storeId);
    // The lookup proves only that the store id begins with the bundle id given. The platform check
    // is what refuses a bundle id the configuration does not have, since a matching pair could be
    // made up for it.
    if (!platformOfBundle(context.config, bundleId) || !product)
        return Reply::refuse(kStatusUnknownProduct,
                             "the store sells no product " + storeId + " for the bundle id " + bundleId);
    if (userId < 1)
        return Reply::refuse(kStatusUnknownUser, "a purchase names the buyer's user id");
    // Nobody pays for a pack the balance could not hold: past the top a credit is cut.
    std::optional<AccountRow> buyer;
    if (!context.store->read([&](StoreTx& tx) { buyer = tx.accounts().byId(userId); }))
        return Reply::refuse(kStatusUnavailable, "the store could not look up the buyer");
    if (!buyer)
        return unknownUser(userId);
    const bool coins = product->type == kProductCoins;
    // The amount is taken from the limit instead of added to the balance, so the sum is never
    // formed. For an amount of 1,000, a balance of exactly kMostBalance - 1,000 still passes and
    // one more is refused.
    if ((coins ? buyer->coins : buyer->gems) > kMostBalance - product->amount())
        return Reply::refuse(kStatusNotAllowed, std::string("the balance cannot hold ") +
                                                    groupedNumber(product->amount()) +
                                                    (coins ? " more coins" : " more gems"));
    // Nothing is stored at the sale. The signed receipt is the only thing that carries buyer and
    // product on to setPaylog, which takes both from it and not from the caller.
    StoreReceipt receipt;
    receipt.orderId = "KV." + context.random->hex(kOrderIdDigits);
    receipt.bundleId = bundleId;
    receipt.productId = storeId;
    receipt.userId = userId;
    receipt.purchaseTime = context.now();
    const SignedReceipt signed_ = signReceipt(receipt, context.config.storeKey);
    return Reply::ok([&](JsonOut& j) {
        j.member("order_id", receipt.orderId);
        j.member("receipt", signed_.receipt);
        j.member("signature", signed_.signature);
    });
}

// The purchase log: "receipt=<receipt>&signature=<signature>". A log seen before (the host crashed
// before it could forget it) answers like the first time but credits nothing more.
Reply setPaylog(ServiceContext& context, const Request& r) {
    // The pointers below point into this vector, so it must stay unchanged for as long as they are
    // used.
    std::vector<std::pair<std::string, std::string>> form;
    if (!parseForm(r.body(), &form))
        return Reply::refuse(kStatusBadPayload, "the purchase log is not a form text");
    const std::string* receiptText = nullptr;
    const std::string* signature = nullptr;
    // Other names are ignored, and of a name that comes twice the last value counts.
    for (const auto& [name, value] : form) {
        if (name == "receipt")
            receiptText = &value;
        else if (name == "signature")
            signature = &value;
    }
    if (!receiptText || !signature)
        return Reply::refuse(kStatusBadPayload, "the purchase log needs a receipt and a signature");
    StoreReceipt receipt;
    std::string why;
    // Nothing of the receipt may be used before this check has passed.
    if (!verifyReceipt(*receiptText, *signature, context.config.storeKey, &receipt, &why))
        return Reply::refuse(kStatusBadReceipt, why);
    // The amount credited is what the offers say now, not at the time of sale. A product taken out
    // of the offers makes its outstanding receipts fail here; setting its "listed" to false keeps
    // them valid.
    const Product* product = context.offers.product(receipt.bundleId, receipt.productId);
    if (!product)
        return Reply::refuse(kStatusUnknownProduct,
                             "the receipt's product " + receipt.productId + " is not sold");
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(receipt.userId);
        if (!a)
            return unknownUser(receipt.userId);
        if (std::optional<OrderRow> seen = tx.orders().byOrderId(receipt.orderId)) {
            if (seen->userId != a->userId)
                return Reply::refuse(kStatusBadReceipt, "the order was credited to another account");
            // A repeat gets the account as it stands now, not as it stood after the first credit.
            return Reply::ok("the order " + receipt.orderId + " was credited before",
                             [&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
        }
        OrderRow order;
        order.orderId = receipt.orderId;
        order.userId = a->userId;
        order.bundleId = receipt.bundleId;
        order.productId = receipt.productId;
        const bool coins = product->type == kProductCoins;
        // One of the two amounts is always 0, so the code below can apply both without asking for
        // the type again.
        order.coins = coins ? product->amount() : 0;
        order.gems = coins ? 0 : product->amount();
        order.at = context.now();
        // The order is added in the same transaction as the credit. If the save below fails, the
        // order is rolled back too; otherwise the host's next try would be answered as credited
        // before, with nothing received.
        if (!tx.orders().add(order))
            return Reply::refuse(kStatusUnavailable, "the order could not be stored");
        // Gems are changed on the row itself, while coins go to save() as an amount with a reason.
        a->gems += order.gems;
        if (!tx.accounts().save(*a, order.coins, "purchase"))
            return Reply::refuse(kStatusUnavailable, "the purchase could not be credited");
        return Reply::ok([&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

} // namespace

// The place of a field in a route's list is the index its handler reads it by: purchase takes
// user_id as r.number(1), so reordering a list means changing the handler too.
void registerShopRoutes(Router& router) {
    router.add(
        {Service::Game, "/user/getShopData", Body::Form, "", {{{"bid", FieldKind::Text}}}, getShopData});
    // The body stays raw and no fields are declared, because setPaylog splits the form itself.
    router.add({Service::Game, "/order/setPaylog", Body::Raw, "", {}, setPaylog});
    router.add(
        {Service::Root,
         router.context().storePrefix + "/purchase",
         Body::Form,
         "",
         {{{"product_id", FieldKind::Text}, {"user_id", FieldKind::Number}, {"bundle_id", FieldKind::Text}}},
         purchase});
}

} // namespace slotserver
