/*
 * Follows the lobby's review prompt and promotion offer from the settings that trigger them to the
 * requests and host calls they cause. Most tests use a fake service, which returns set replies and
 * records each request; the last one takes its prompt and reward from the fixture's own server.
 * The pattern is the same throughout: set play count, review flag or promotion packet, show the
 * lobby, answer or tap, then wait for the effect. Requests finish over several frames, so a check
 * that nothing happened first lets time pass.
 */
#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/FileUtils.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"
#include "scenes/ProfilePicture.h"
#include "ui/ModalLayer.h"

#include <algorithm>

namespace {

using namespace lobbytest;
using engine::UserDefault;

// Service paths under which the tests set replies and look up the recorded requests.
constexpr const char* kReview = "/slot/notice/getReview";
constexpr const char* kSetReward = "/slot/notice/setRewardFromGame";
constexpr const char* kSetPromotionGame = "/promo/promotion/setPromotionGame";

class Review : public LobbyTest {
protected:
    void SetUp() override {
        // The base set-up goes first, as the fake service is switched on in a fixture that is
        // already in place.
        LobbyTest::SetUp();
        useFakeService();
    }
    // The lobby shown with these settings; the first random number it draws is `draw`.
    void enter(int playCount, bool didReview, uint32_t draw) {
        UserDefault::shared().setIntegerForKey(SettingsKeys::kPlayCount, playCount);
        UserDefault::shared().setBoolForKey(SettingsKeys::kDidReview, didReview);
        engine::Random::shared().script({draw});
        ASSERT_NE(showLobby(), nullptr);
        engine::Random::shared().clearScript();
    }
    // Compares whole entries, arguments included, so the call must be spelled exactly as the host
    // records it.
    bool hostWasAsked(const std::string& call) {
        std::vector<std::string> calls = hostCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

TEST_F(Review, PromptIsAskedForOnlyAfterTheThirdStartUnansweredAndOneTimeInFive) {
    service.reply(kReview, "Do you like it?");
    // A prompt needs at least 4 starts, no earlier review and a draw whose last two digits are
    // below 20: 19 passes, 20 fails, and 119 counts as 19.
    struct Case {
        int playCount;
        bool didReview;
        uint32_t draw;
        bool asked;
    } cases[] = {{3, false, 0, false},  {4, false, 0, true}, {4, false, 19, true},
                 {4, false, 20, false}, {9, true, 0, false}, {12, false, 119, true}};
    for (const Case& c : cases) {
        const size_t before = service.count(kReview);
        enter(c.playCount, c.didReview, c.draw);
        // The result is ignored because some cases expect no request; those use up the half
        // second, and the count below decides.
        runUntil([&] { return service.count(kReview) > before; }, 0.5f);
        EXPECT_EQ(service.count(kReview), before + (c.asked ? 1 : 0))
            << c.playCount << " " << c.didReview << " " << c.draw;
        if (c.asked) {
            // The alert is answered so that it is not still open when the next case shows its
            // lobby.
            ASSERT_TRUE(waitForAlert());
            answerAlert(2); // Later
        }
    }
    const auto asked = service.seen(kReview);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().body, "language=en&bundle_id=com.kvgames.slots&user_id=" +
                                     std::to_string(StaticVars::s_userPacket->userId));
}

TEST_F(Review, AcceptingRewardsOpensTheStorePageAndNeverAsksAgain) {
    service.reply(kReview, "Enjoying the game? Rate it!");
    enter(4, false, 0);
    ASSERT_TRUE(waitForAlert());
    std::vector<sessiontest::Alert> alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Rate this game!");
    EXPECT_EQ(alerts[0].message, "Enjoying the game? Rate it!");
    EXPECT_EQ(alerts[0].first, "OK");
    EXPECT_EQ(alerts[0].second, "Later");
    const int userId = StaticVars::s_userPacket->userId;
    hostCalls();
    answerAlert(1);
    ASSERT_TRUE(runUntil([&] { return service.count(kSetReward) == 1; }));
    EXPECT_EQ(service.seen(kSetReward)[0].payload,
              std::to_string(userId) + "::0::1.2.0::en::com.kvgames.slots");
    EXPECT_TRUE(UserDefault::shared().getBoolForKey(SettingsKeys::kDidReview));
    EXPECT_TRUE(hostWasAsked("openURL(http://127.0.0.1:18080/store/android/review/com.kvgames.slots|false)"));
    // The reward's account is shown.
    ASSERT_TRUE(runUntil([&] { return lobby()->coinLabel->getString() == "1,500"; }));

    const size_t before = service.count(kReview);
    // The flag is read back from the settings, not written as true, so this holds only if
    // accepting stored it. Start 5 with draw 0 would otherwise ask again.
    enter(5, UserDefault::shared().getBoolForKey(SettingsKeys::kDidReview), 0);
    frames(30);
    EXPECT_EQ(service.count(kReview), before);
}

TEST_F(Review, NoReviewTextShowsNothing) {
    for (const char* text : {"no_review", ""}) {
        service.reply(kReview, text);
        const size_t before = service.count(kReview);
        enter(4, false, 0);
        // First the request must have gone out, then the frames below give the reply time to open
        // an alert; without both, an empty list would prove nothing.
        ASSERT_TRUE(runUntil([&] { return service.count(kReview) > before; }));
        frames(30);
        EXPECT_TRUE(openAlerts().empty()) << text;
    }
}

TEST_F(Review, PromotionOfferOpensTheStoreAfterTellingTheService) {
    // The offer's picture is in the image cache already, as the login brought it.
    const std::string picture = service.url("/files/promo.png");
    std::vector<uint8_t> png;
    ASSERT_TRUE(engine::FileUtils::shared().getFileData(
        engine::FileUtils::shared().fullPathForFilename("connect_facebook.png"), png));
    // The cache name equals the last part of the offer's address, which is how the lobby finds the
    // picture without fetching it.
    ASSERT_TRUE(ProfilePicture::writeCachedPicture("promo.png", png));
    auto promotion = engine::makeRef(new PromotionPacket);
    promotion->picture = picture;
    promotion->url = "http://store.example/other-game";
    promotion->promotionGameId = "55";
    promotion->openProbability = 100;
    StaticVars::setPromotionPacket(promotion.get());
    // One start is too few for the review prompt, so the only popup to expect is the offer.
    UserDefault::shared().setIntegerForKey(SettingsKeys::kPlayCount, 1);
    // No random number is scripted: at 100 % and, further down, at 0 % the outcome is the same for
    // any draw.
    ASSERT_NE(showLobby(), nullptr);

    // The reference held here keeps the layer alive after the lobby lets go of it, so that its
    // parent can still be read.
    engine::RefPtr<ModalLayer> popup; // kept, to see it gone from the lobby once closed
    for (const auto& child : lobby()->getChildren())
        if (auto* m = dynamic_cast<ModalLayer*>(child.get()))
            popup = m;
    ASSERT_NE(popup, nullptr) << "an offer opened at 100 % shows";
    EXPECT_EQ(popup->getZOrder(), 10);
    auto ok = framed(popup.get(), "btn_event_ok.png");
    ASSERT_EQ(ok.size(), 1u);
    hostCalls();
    tapAt(worldPosition(ok[0]));
    ASSERT_TRUE(runUntil([&] { return service.count(kSetPromotionGame) == 1; }));
    EXPECT_EQ(service.seen(kSetPromotionGame)[0].payload, "device-0042::55");
    // A match searched for at position 0 only, which is a test for how the body begins.
    EXPECT_EQ(service.seen(kSetPromotionGame)[0].body.rfind("promotionGameInfo=", 0), 0u);
    ASSERT_TRUE(runUntil([&] {
        std::vector<std::string> calls = hostCalls();
        return std::find(calls.begin(), calls.end(), "openURL(http://store.example/other-game|false)") !=
               calls.end();
    }));
    // The popup stays until it is closed.
    EXPECT_EQ(popup->getParent(), lobby());
    tapAt(worldPosition(framed(popup.get(), "btn_close.png")[0]));
    EXPECT_EQ(popup->getParent(), nullptr);

    // At 0 % it never shows.
    promotion->openProbability = 0;
    // The packet is the same but for its chance, so a missing picture or address cannot be why no
    // offer shows.
    StaticVars::setPromotionPacket(promotion.get());
    ASSERT_NE(showLobby(), nullptr);
    for (const auto& child : lobby()->getChildren())
        EXPECT_EQ(dynamic_cast<ModalLayer*>(child.get()), nullptr);
}

} // namespace

namespace {

using namespace lobbytest;
using engine::UserDefault;

using ReviewFromTheService = LobbyTest;

TEST_F(ReviewFromTheService, TheServicesPromptIsRewardedOnce) {
    ASSERT_TRUE(login());
    // The balance before the reward is kept, so the test needs no knowledge of how large the
    // reward is.
    const int coins = StaticVars::s_userPacket->coins;
    UserDefault::shared().setIntegerForKey(SettingsKeys::kPlayCount, 4);
    engine::Random::shared().script({0});
    ASSERT_NE(showLobby(), nullptr);
    engine::Random::shared().clearScript();
    ASSERT_TRUE(waitForAlert());
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Rate this game!");
    EXPECT_FALSE(openAlerts()[0].message.empty());
    answerAlert(1);
    ASSERT_TRUE(runUntil([&] { return StaticVars::s_userPacket->coins > coins; }))
        << "the reward is credited";
    EXPECT_TRUE(UserDefault::shared().getBoolForKey(SettingsKeys::kDidReview));

    // Asked again (a new installation would), the service has nothing more to say.
    UserDefault::shared().setBoolForKey(SettingsKeys::kDidReview, false);
    engine::Random::shared().script({0});
    ASSERT_NE(showLobby(), nullptr);
    engine::Random::shared().clearScript();
    // With the flag cleared, 4 starts and draw 0, the prompt is due again and only the service's
    // answer can hold it back. The frames and the wait for open exchanges let that answer arrive
    // before the alerts are checked.
    frames(60);
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frames(5);
    EXPECT_TRUE(openAlerts().empty());
}

} // namespace
