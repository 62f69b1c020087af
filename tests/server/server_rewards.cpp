// Timers and rewards around the lobby (the sale event, the start-up and review rewards, the push token,
// the sync) and the cross-promotion service (registrations, the game list, promotions followed and
// their reward).

#include "ClientTest.h"

#include "KvLib/KvPromoPackets.h"
#include "protocol/Payloads.h"
#include "server/router/Reply.h"

namespace servertest {
namespace {

class Rewards : public ClientTest {
protected:
    // The reward check of the loading scene, read from the raw reply as it reads it: the offer's text,
    // or "" when there is none.
    std::string rewardOffer(int userId) {
        // The fetch itself uses up an offer: once a text has been returned, the next call for the
        // same account gives "" until a new reward is set.
        engine::RefPtr<ResponsePacket> p =
            request(kRequestGetRewardInfo, Payload::getRewardInfo(userId, "1.2.0", "en", kBundle));
        EXPECT_TRUE(ok(p));
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed reply
        // returns "?", which matches neither an expected text nor the "" of no offer.
        if (!ok(p))
            return "?";
        rapidjson::Document doc;
        doc.Parse(p->rawJson.data());
        const rapidjson::Value& r = doc["reward_packet"];
        EXPECT_TRUE(r["has_reward"].IsString());
        // has_reward is a number sent as text, so it goes through atoi: "1" with a string
        // description gives the description, "0" gives "".
        return std::atoi(r["has_reward"].GetString()) > 0 && r["description"].IsString()
                   ? r["description"].GetString()
                   : "";
    }
    // Returns the whole packet, so that a test can read either the refusal's status or the paid
    // user's new coins.
    engine::RefPtr<ResponsePacket> claim(int userId, int kind) {
        return request(kRequestSetRewardFromGame,
                       Payload::setRewardFromGame(userId, kind, "1.2.0", "en", kBundle));
    }
    engine::RefPtr<ResponsePacket> promotionReward(const std::string& device, int userId) {
        return request(kRequestSetPromotionReward, Payload::setPromotionReward(device, userId, "889987969"));
    }
    // The list's rows as the cross-promotion list reads them; none unless its status is 0.
    std::vector<engine::RefPtr<KvGameListPacket>> gameList(const std::string& device,
                                                           const std::string& platform = "ios") {
        // The game id is fixed to the one promotionReward sends as well, which makes this game the
        // one that asks.
        const rapidjson::Document doc = json(postPromotion(
            Payload::kPathGetGameList, Payload::getGameListBody(device, "889987969", platform)));
        // A refused request and an empty list both come back as no rows, so a test that expects
        // rows has to check the size before it indexes. HasMember is asked before the member is
        // read, because rapidjson asserts on a missing one.
        std::vector<engine::RefPtr<KvGameListPacket>> rows;
        if (!doc.IsObject() || !doc.HasMember("result_packet") ||
            KvResultPacket::fromJson(doc["result_packet"])->status != 0 || !doc["game_packet"].IsArray())
            return rows;
        for (const auto& g : doc["game_packet"].GetArray())
            rows.push_back(KvGameListPacket::fromJson(g));
        return rows;
    }
    // What the desktop host asks before it starts another game: the launch names this device has.
    std::vector<std::string> applications(const std::string& device) {
        const rapidjson::Document doc =
            json(postRoot(service.service().context().storePrefix + "/applications", "device_id=" + device));
        std::vector<std::string> names;
        // Unlike gameList, a refusal here fails the test, so an empty result means that the device
        // has no launch names.
        EXPECT_EQ(replyStatus(doc), 0);
        if (replyStatus(doc) == 0 && doc["applications"].IsArray())
            for (const auto& n : doc["applications"].GetArray())
                names.push_back(n.IsString() ? n.GetString() : "?");
        // An entry that is not text was stored as "?", so it shows up in the comparison of names
        // instead of being dropped.
        return names;
    }
};

// Offering and claiming are separate steps. The second check finds no offer, yet the claim after
// it is still paid; the claim is what ends the reward for the account.
TEST_F(Rewards, TheStartUpRewardIsOfferedOnceAndClaimedOnce) {
    engine::RefPtr<UserPacket> player = login("reward-device");
    ASSERT_TRUE(player);
    EXPECT_EQ(rewardOffer(player->userId), "") << "no reward set";
    EXPECT_EQ(status(claim(player->userId, Payload::kRewardKindStartUp)), slotserver::kStatusNothingPending);

    std::string error;
    ASSERT_TRUE(service.admin().reward("Welcome back! 5,000 coins", 5000, &error)) << error;
    EXPECT_EQ(rewardOffer(player->userId), "Welcome back! 5,000 coins");
    EXPECT_EQ(rewardOffer(player->userId), "") << "offered once";
    engine::RefPtr<ResponsePacket> claimed = claim(player->userId, Payload::kRewardKindStartUp);
    ASSERT_TRUE(ok(claimed));
    // player is the packet of the first login and does not change afterwards, so it serves as the
    // baseline: a new guest's 20000 coins become 25000.
    EXPECT_EQ(claimed->user->coins, player->coins + 5000);
    EXPECT_EQ(claimed->user->userId, player->userId);
    EXPECT_EQ(status(claim(player->userId, Payload::kRewardKindStartUp)), slotserver::kStatusNothingPending);
    // Reads the account again, so that the sum is proved to be stored and not just written into
    // the reply.
    EXPECT_EQ(account("reward-device")->coins, player->coins + 5000);

    // A new reward is a new offer, for this account and every other.
    ASSERT_TRUE(service.admin().reward("Weekend gift", 700, &error)) << error;
    // Neither the earlier offer nor the earlier claim blocks this one, so what the server
    // remembers has to belong to one reward, not to the account for good.
    EXPECT_EQ(rewardOffer(player->userId), "Weekend gift");
    engine::RefPtr<UserPacket> other = login("other-device");
    ASSERT_TRUE(other);
    EXPECT_EQ(rewardOffer(other->userId), "Weekend gift");
    // The reward is withdrawn between the offer and the claim. Having seen the text gives no right
    // to the coins: the claim is judged by what is set when it arrives.
    ASSERT_TRUE(service.admin().reward(std::nullopt, 0, &error));
    EXPECT_EQ(status(claim(other->userId, Payload::kRewardKindStartUp)), slotserver::kStatusNothingPending)
        << "a reward turned off is not paid";
    EXPECT_EQ(status(request(kRequestGetRewardInfo, Payload::getRewardInfo(99999, "1.2.0", "en", kBundle))),
              slotserver::kStatusUnknownUser);
}

TEST_F(Rewards, TheReviewPromptAndItsRewardComeOncePerAccount) {
    engine::RefPtr<UserPacket> player = login("review-device");
    ASSERT_TRUE(player);
    // The same body is posted twice, before and after the claim, so a different answer can only
    // come from the account's state.
    const std::string body = Payload::getReviewBody("en", kBundle, player->userId);
    const std::string text = post(Payload::kPathGetReview, body);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "no_review");
    EXPECT_NE(text[0], '{') << "the prompt shows the reply as it is";

    engine::RefPtr<ResponsePacket> reward = claim(player->userId, Payload::kRewardKindReview);
    ASSERT_TRUE(ok(reward));
    EXPECT_EQ(reward->user->coins, player->coins + 1000);
    // Once the reward has been claimed, the prompt's place is taken by the fixed text "no_review".
    EXPECT_EQ(post(Payload::kPathGetReview, body), "no_review");
    EXPECT_EQ(status(claim(player->userId, Payload::kRewardKindReview)), slotserver::kStatusNothingPending);
    EXPECT_EQ(account("review-device")->coins, player->coins + 1000);
    // An unknown kind is a bad field, which keeps it apart from a known kind that has nothing left
    // to pay.
    EXPECT_EQ(status(claim(player->userId, 2)), slotserver::kStatusBadFields);
}

TEST_F(Rewards, TheSaleRunsWithPicturesAndButtonsTheGameHas) {
    std::string error;
    // The second argument is the sale's length in seconds. The login has to report exactly 3600
    // left, so no time may pass on the service's clock between the two calls.
    ASSERT_TRUE(service.admin().event(true, 3600, &error)) << error;
    engine::RefPtr<ResponsePacket> loggedIn = request(kRequestLoginUser, loginPayload("sale-device"));
    ASSERT_TRUE(ok(loggedIn));
    EXPECT_EQ(loggedIn->user->dailyEvent, 3600.0f);
    ASSERT_TRUE(loggedIn->event) << "the login carries the sale so its picture is fetched";

    engine::RefPtr<ResponsePacket> p = request(kRequestCheckEvent, Payload::checkEvent("en", kBundle));
    ASSERT_TRUE(ok(p));
    ASSERT_TRUE(p->event);
    EXPECT_EQ(*p->event, *loggedIn->event);
    const EventPacket& e = *p->event;
    // An empty list would let both loops below pass without checking a button. Position, name and
    // product at the same index describe one button, so the three lists must be equally long.
    ASSERT_FALSE(e.buttonPositions.empty());
    EXPECT_EQ(e.buttonNames.size(), e.buttonPositions.size());
    EXPECT_EQ(e.productIds.size(), e.buttonPositions.size());
    const std::set<std::string> frames = preloadedFrames();
    for (const std::string& name : e.buttonNames)
        EXPECT_TRUE(frames.count(name)) << name << " is not a frame of the game's sheets";
    // The picture is fetched from the address in the event, because an address alone does not show
    // that the server has the file.
    int http = 0;
    EXPECT_FALSE(get(e.picture, &http).empty());
    EXPECT_EQ(http, 200);
    // Its packs are for sale in this bundle.
    engine::RefPtr<UserPacket> player = loggedIn->user;
    for (const std::string& id : e.productIds) {
        EXPECT_EQ(replyStatus(json(postRoot(
                      "/store/purchase", "product_id=" + id + "&user_id=" + std::to_string(player->userId) +
                                             "&bundle_id=" + kBundle))),
                  0)
            << id;
    }
    // The same request with a foreign bundle id is refused outright, not answered with an event
    // that is empty.
    EXPECT_EQ(status(request(kRequestCheckEvent, Payload::checkEvent("en", "com.example"))),
              slotserver::kStatusUnknownBundle);

    // After the switch-off a fresh login is needed, since the packets already received keep their
    // copy of the sale.
    ASSERT_TRUE(service.admin().event(false, 0, &error));
    EXPECT_FALSE(request(kRequestLoginUser, loginPayload("sale-device"))->event) << "no sale, no event";
}

TEST_F(Rewards, TheSyncCarriesTheInboxCountTheTimersAndTheJackpots) {
    engine::RefPtr<UserPacket> player = login("sync-device", kChloeToken);
    ASSERT_TRUE(player);
    std::string error;
    // The inbox message and both timers are set before the clock moves, so the ten seconds count
    // against both timers.
    ASSERT_TRUE(service.admin().inbox("sync-device", "coin", 100, "", &error)) << error;
    ASSERT_TRUE(service.admin().set("sync-device", "bonus_date", 300, &error)) << error;
    ASSERT_TRUE(service.admin().set("sync-device", "daily_event", 90, &error)) << error;
    service.clock().advance(10);
    const rapidjson::Document doc =
        json(post(Payload::kPathSyncLobbyData, Payload::syncLobbyDataBody(player->userId)));
    ASSERT_EQ(replyStatus(doc), 0);
    // The lobby reads these four at the top level, the numbers as text.
    EXPECT_STREQ(doc["message_count"].GetString(), "1");
    // Timers are sent as the seconds left: 300 - 10 = 290 here and 90 - 10 = 80 for the next one.
    EXPECT_STREQ(doc["bonus_date"].GetString(), "290");
    EXPECT_STREQ(doc["daily_event"].GetString(), "80");
    ASSERT_TRUE(doc["jackpot_packet"].IsArray());
    // The ids are collected in reply order and compared as a whole, so an extra machine, a missing
    // one or a swapped pair fails.
    std::vector<std::string> machines;
    for (const auto& entry : doc["jackpot_packet"].GetArray()) {
        machines.push_back(entry["theme_id"].GetString());
        // atoll returns 0 for text that is not a number, so this check also refuses a jackpot that
        // is not numeric.
        EXPECT_GT(std::atoll(entry["theme_jackpot_reward"].GetString()), 0);
    }
    EXPECT_EQ(machines, (std::vector<std::string>{"7", "12"}));
    EXPECT_EQ(replyStatus(json(post(Payload::kPathSyncLobbyData, "user_id=99999"))),
              slotserver::kStatusUnknownUser);
}

TEST_F(Rewards, ThePushTokenIsKeptPerDeviceAndEmptyWhileSwitchedOff) {
    // Reads the row straight from the store, as the test uses no request that returns a push
    // token. The row is copied out inside the callback, where the transaction is available; no
    // value means that the device has no row.
    auto stored = [this](const std::string& device) {
        std::optional<slotserver::PushRow> row;
        service.service().context().store->read(
            [&](slotserver::StoreTx& tx) { row = tx.devices().pushToken(device); });
        return row;
    };
    EXPECT_EQ(
        replyStatus(json(post(Payload::kPathSetApnsToken,
                              Payload::setApnsTokenBody("push-device", "gcm-123", kBundle, "en", "1.2.0")))),
        0);
    ASSERT_TRUE(stored("push-device"));
    EXPECT_EQ(stored("push-device")->token, "gcm-123");
    EXPECT_EQ(stored("push-device")->bundleId, kBundle);
    // An empty token overwrites the stored one and the row stays, so a device that switched
    // notifications off differs from one that was never seen.
    EXPECT_EQ(replyStatus(json(post(Payload::kPathSetApnsToken,
                                    Payload::setApnsTokenBody("push-device", "", kBundle, "en", "1.2.0")))),
              0);
    EXPECT_EQ(stored("push-device")->token, "");
}

TEST_F(Rewards, TheGameListKnowsWhatEachDeviceInstalled) {
    // Taken before any registration, so that the later change of isInstalled can be put down to
    // the registration alone.
    const auto before = gameList("promo-device");
    ASSERT_EQ(before.size(), 3u) << "every other game";
    for (const auto& g : before) {
        SCOPED_TRACE(g->gameTitle);
        EXPECT_FALSE(g->isInstalled);
        EXPECT_FALSE(g->gameId.empty());
        EXPECT_FALSE(g->urlScheme.empty());
        int http = 0;
        EXPECT_EQ(get(g->iconUrl, &http).substr(1, 3), "PNG");
        // The download address has to lead to an HTML page with a heading, whereas the icon has to
        // be a real PNG.
        EXPECT_NE(get(g->downloadUrl, &http).find("<h1>"), std::string::npos);
        EXPECT_EQ(http, 200);
    }
    // The search is for two characters, a backslash and an n, not for a line break; the server
    // sends them as they are.
    EXPECT_NE(before[0]->rewardDescription.find("\\n"), std::string::npos)
        << "the list breaks the line there";

    // The bingo game starts on this device and registers it.
    postPromotion(Payload::kPathSetUserGame, Payload::setUserGameBody("promo-device", "889987970"));
    // The list keeps its three rows after an install; the bingo game is marked instead of removed.
    const auto after = gameList("promo-device");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]->gameId, "889987970");
    EXPECT_TRUE(after[0]->isInstalled);
    EXPECT_FALSE(after[1]->isInstalled);
    EXPECT_FALSE(gameList("other-device")[0]->isInstalled) << "per device";
    // The desktop host starts what the list shows installed, from the same registrations.
    EXPECT_EQ(applications("promo-device"), (std::vector<std::string>{"luckybingo", "kvbingo"}));
    // One registration gave promo-device two launch names, while a device without any gets an
    // empty list and still status 0.
    EXPECT_TRUE(applications("other-device").empty());
    EXPECT_TRUE(gameList("promo-device", "windows").empty()) << "an unknown platform is refused";
}

// A payout needs two things on the same device, the promotion followed and the promoted game
// started there. The test asks for the reward before each step and after the payout, so neither a
// half-finished pair nor a used one can pay.
TEST_F(Rewards, APromotionFollowedAndInstalledPaysOnceAndOtherwiseThereIsNone) {
    engine::RefPtr<UserPacket> player = login("promo-device");
    ASSERT_TRUE(player);
    EXPECT_EQ(status(promotionReward("promo-device", player->userId)), slotserver::kStatusNothingPending)
        << "the normal answer: nothing to show";

    // The login's promotion offer, while the controls run it; its OK button follows it (two fields).
    std::string error;
    // The switch comes before the login because the offer travels in the login reply; the first
    // login above was made without it.
    ASSERT_TRUE(service.admin().promotion(true, &error)) << error;
    engine::RefPtr<ResponsePacket> loggedIn = request(kRequestLoginUser, loginPayload("promo-device"));
    ASSERT_TRUE(ok(loggedIn));
    ASSERT_TRUE(loggedIn->promotion);
    const PromotionPacket& offer = *loggedIn->promotion;
    EXPECT_EQ(offer.promotionGameId, "889987970");
    EXPECT_EQ(offer.openProbability, 100);
    int http = 0;
    EXPECT_FALSE(get(offer.picture, &http).empty());
    EXPECT_EQ(http, 200);
    get(offer.url, &http);
    EXPECT_EQ(http, 200) << offer.url;
    EXPECT_EQ(replyStatus(
                  json(postPromotion(Payload::kPathSetPromotionGame,
                                     Payload::setPromotionGameBody("promo-device", offer.promotionGameId)))),
              0);
    EXPECT_EQ(status(promotionReward("promo-device", player->userId)), slotserver::kStatusNothingPending)
        << "followed but not installed yet";

    // The promoted game starts on the device: the reward is paid once.
    postPromotion(Payload::kPathSetUserGame, Payload::setUserGameBody("promo-device", offer.promotionGameId));
    // The user id comes from the second login on this device, which is the same account, so the
    // coins can still be compared with the first packet.
    engine::RefPtr<ResponsePacket> paid = promotionReward("promo-device", loggedIn->user->userId);
    ASSERT_TRUE(ok(paid));
    EXPECT_EQ(paid->result->message, "Thanks for playing Lucky Bingo Party! 5,000 coins are yours.");
    EXPECT_EQ(paid->user->coins, player->coins + 5000);
    EXPECT_EQ(status(promotionReward("promo-device", player->userId)), slotserver::kStatusNothingPending);

    // The list's install button (three fields) counts as well; an unknown game does not.
    EXPECT_EQ(replyStatus(json(postPromotion(
                  Payload::kPathSetPromotionGame,
                  Payload::setPromotionGameFromListBody("promo-device", "889987969", "889987971")))),
              0);
    // The promoted game's id is checked when it is followed, so an unknown one is refused here and
    // leaves nothing waiting for an install.
    EXPECT_EQ(replyStatus(json(
                  postPromotion(Payload::kPathSetPromotionGame,
                                Payload::setPromotionGameFromListBody("promo-device", "889987969", "123")))),
              slotserver::kStatusUnknownGame);
    // The test control stands in for the poker game's own start on the device.
    std::string registered;
    // The control refuses an unknown game as well. Its third argument receives a text, which the
    // next line prints if the valid id fails.
    ASSERT_FALSE(service.admin().registerGame("promo-device", "123", &registered));
    ASSERT_TRUE(service.admin().registerGame("promo-device", "889987971", &registered)) << registered;
    engine::RefPtr<ResponsePacket> second = promotionReward("promo-device", player->userId);
    ASSERT_TRUE(ok(second));
    // The two promotions pay different sums, and both count from the first login: 20000 + 5000 +
    // 3000 = 28000 for a new guest. A repeated payout of the first one would show here as a wrong
    // total.
    EXPECT_EQ(second->user->coins, player->coins + 5000 + 3000);
    EXPECT_EQ(account("promo-device")->coins, player->coins + 8000);
}

} // namespace
} // namespace servertest
