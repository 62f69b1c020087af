// Rewards: the start-up reward the test controls set (offered once to each account, claimed once), the
// review prompt's text and its reward (once per account), and the cross-promotion reward.

#include "server/router/Payload.h"
#include "server/router/Router.h"
#include "server/routes/RouteSupport.h"
#include "server/routes/UserPacket.h"

namespace slotserver {

namespace {

// These names and a key identify a reward row. The start-up reward's key comes from its content;
// the review reward uses an empty key, which gives each account a single row for it.
constexpr const char* kStartUpReward = "startup";
constexpr const char* kReviewReward = "review";
constexpr int kKindReview = 0;
constexpr int kKindStartUp = 1;
// Sent in place of the prompt's text when there is nothing to ask for.
constexpr const char* kNoReview = "no_review";

struct StartUpReward {
    std::string text;
    // The amount comes first because it is all digits: the first colon then ends it, and two
    // different rewards cannot share a key even if the text contains colons. 500 coins with the
    // text "Hi" give "500:Hi".
    int64_t coins = 0;
    // Which reward: a new text or amount is a new reward, offered to every account again.
    std::string key() const { return std::to_string(coins) + ":" + text; }
};

// Builds the reward from two separate settings and returns nothing unless both are present and the
// amount is a number from 1 to 2,000,000,000. Setting the amount to 0 therefore switches the
// reward off.
std::optional<StartUpReward> startUpReward(StoreTx& tx) {
    std::optional<std::string> text = tx.controls().setting(setting::kRewardText);
    std::optional<std::string> coins = tx.controls().setting(setting::kRewardCoins);
    StartUpReward r;
    if (!text || !coins || !parseNumber(*coins, 1, 2'000'000'000, &r.coins))
        return std::nullopt;
    r.text = *text;
    return r;
}

// Offered at the first reward check after it was set; "Later" lets it go.
Reply getRewardInfo(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    // A write transaction although the request only asks: offer() records that the account has
    // seen this reward, which setRewardFromGame later requires.
    return inTransaction(context, [&](StoreTx& tx) {
        if (!tx.accounts().byId(userId))
            return unknownUser(userId);
        const std::optional<StartUpReward> reward = startUpReward(tx);
        const bool offered =
            reward && tx.rewards().offer(userId, kStartUpReward, reward->key(), context.now());
        // An offer that failed in the store could look the same as one already made, so the
        // transaction's state is checked before answering that there is no reward.
        if (tx.failed())
            return Reply::refuse(kStatusUnavailable, "the reward could not be read");
        return Reply::ok([&](JsonOut& j) {
            j.key("reward_packet").beginObject();
            // Having no reward is a normal answer, with 0, an empty description and 0 coins, not a
            // refusal.
            j.memberTextInt("has_reward", offered ? 1 : 0);
            j.member("description", offered ? reward->text : "");
            j.memberTextInt("coins", offered ? reward->coins : 0);
            j.endObject();
        });
    });
}

// Marks the reward as claimed and credits the coins in one transaction, so a failed save does not
// leave a claim without its payment.
Reply setRewardFromGame(ServiceContext& context, const Request& r) {
    const int userId = r.number(0);
    const int kind = r.number(1);
    if (kind != kKindReview && kind != kKindStartUp)
        return Reply::refuse(kStatusBadFields,
                             "the reward kind is 0 (review) or 1 (start-up), not " + std::to_string(kind));
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        int64_t coins = 0;
        if (kind == kKindStartUp) {
            // The settings are read again and the key is rebuilt from them. If the text or amount
            // changed after the offer, the new key has no offered row and the claim is refused
            // until the next reward check.
            const std::optional<StartUpReward> reward = startUpReward(tx);
            const std::optional<RewardRow> row =
                reward ? tx.rewards().find(userId, kStartUpReward, reward->key()) : std::nullopt;
            // The row must exist, have been offered and be unclaimed; claim() comes last because
            // it writes, and its own failure gives the same refusal.
            if (!row || row->offeredAt == 0 || row->claimedAt != 0 ||
                !tx.rewards().claim(userId, kStartUpReward, reward->key(), context.now()))
                return Reply::refuse(kStatusNothingPending, "no start-up reward is waiting for this account");
            coins = reward->coins;
        } else {
            // No earlier offer is needed here, so the result of claim() alone decides whether the
            // account is paid.
            if (!tx.rewards().claim(userId, kReviewReward, "", context.now()))
                return Reply::refuse(kStatusNothingPending, "this account had its review reward already");
            coins = context.offers.reviewCoins;
        }
        if (!tx.accounts().save(*a, coins, kind == kKindStartUp ? "startup reward" : "review reward"))
            return Reply::refuse(kStatusUnavailable, "the reward could not be stored");
        return Reply::ok([&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

// Plain text: the prompt's message, or "no_review" once the account has had its reward.
Reply getReview(ServiceContext& context, const Request& r) {
    const int userId = r.number(2);
    // Starts as false, so an unknown account gets "no_review" instead of an error, as does a read
    // whose callback never runs.
    bool due = false;
    context.store->read([&](StoreTx& tx) {
        if (!tx.accounts().byId(userId))
            return;
        // A missing row and a row without a claim time both mean that the reward is still open.
        const std::optional<RewardRow> row = tx.rewards().find(userId, kReviewReward, "");
        due = !row || row->claimedAt == 0;
    });
    return Reply::plain(due ? context.offers.reviewText : kNoReview);
}

// The promotion reward: the device followed a promotion of another game and that game has since
// registered the device. The normal answer is "none", with a status other than 0.
Reply setPromotionReward(ServiceContext& context, const Request& r) {
    const std::string& deviceId = r.text(0);
    const int userId = r.number(1);
    const std::string& gameId = r.text(2);
    // Only the configured game pays these rewards, so a request in another game's name stops
    // before the store is opened.
    if (gameId != context.config.promotionGameId)
        return Reply::refuse(kStatusUnknownGame, "promotion rewards are paid by game " +
                                                     context.config.promotionGameId + ", not " + gameId);
    return inTransaction(context, [&](StoreTx& tx) {
        std::optional<AccountRow> a = tx.accounts().byId(userId);
        if (!a)
            return unknownUser(userId);
        int64_t coins = 0;
        std::string titles;
        // Each promotion is marked before its coins are added, so one that cannot be marked pays
        // nothing. One whose game has left the offers is skipped unmarked and stays open.
        for (const std::string& promoted : tx.devices().rewardablePromotions(deviceId)) {
            const PromotedGame* game = context.offers.game(promoted);
            if (!game || !tx.devices().markPromotionRewarded(deviceId, promoted, userId, context.now()))
                continue;
            coins += game->rewardCoins;
            // Joins the titles for the message, so three games read "A and B and C".
            titles += (titles.empty() ? "" : " and ") + game->title;
        }
        // The test is on the titles, not the coins, so a promotion worth 0 coins still counts as
        // rewarded and keeps its mark.
        if (titles.empty())
            return Reply::refuse(kStatusNothingPending, "no promotion reward is waiting");
        // All promotions are paid as one sum; if this save fails, the refusal discards the marks
        // made in the loop too.
        if (!tx.accounts().save(*a, coins, "promotion reward"))
            return Reply::refuse(kStatusUnavailable, "the reward could not be stored");
        const std::string message =
            "Thanks for playing " + titles + "! " + groupedNumber(coins) + " coins are yours.";
        return Reply::ok(message, [&](JsonOut& j) { writeUserPacket(j, context, tx, *a); });
    });
}

// getRewardInfo reads only the user id, at position 0.
const FieldList kRewardInfoFields = {{"user id", FieldKind::Number},
                                     {"app version", FieldKind::Text},
                                     {"device language", FieldKind::Text},
                                     {"bundle id", FieldKind::Text}};
// The reward kind sits at position 1, where setRewardFromGame reads it, so a new field must not go
// in before it.
const FieldList kSetRewardFields = {{"user id", FieldKind::Number},
                                    {"reward kind", FieldKind::Number},
                                    {"app version", FieldKind::Text},
                                    {"device language", FieldKind::Text},
                                    {"bundle id", FieldKind::Text}};

} // namespace

void registerRewardRoutes(Router& router) {
    router.add({Service::Game,
                "/notice/getRewardInfo",
                Body::Enciphered,
                "rewardInfo",
                {kRewardInfoFields},
                getRewardInfo});
    router.add({Service::Game,
                "/notice/setRewardFromGame",
                Body::Enciphered,
                "rewardInfo",
                {kSetRewardFields},
                setRewardFromGame});
    // Takes a plain form instead of an enciphered body, and the user id is its third field, hence
    // r.number(2) in getReview.
    router.add(
        {Service::Game,
         "/notice/getReview",
         Body::Form,
         "",
         {{{"language", FieldKind::Text}, {"bundle_id", FieldKind::Text}, {"user_id", FieldKind::Number}}},
         getReview});
    router.add(
        {Service::Game,
         "/promotion/setPromotionReward",
         Body::Enciphered,
         "promotionInfo",
         {{{"device id", FieldKind::Text}, {"user id", FieldKind::Number}, {"game id", FieldKind::Text}}},
         setPromotionReward});
}

} // namespace slotserver
