// What every screen shares: the busy indicator, the promotion reward, the end of a purchase, the sale
// popup's request and its picture cache.

#include "SessionFixture.h"

#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Values.h"
#include "scenes/CommonLayer.h"

#include <filesystem>
#include <fstream>

namespace {

using sessiontest::Seen;
using sessiontest::SessionTest;

// The fake service counts, answers and fails requests by their path, so each test names its
// endpoint through one of these two constants.
constexpr const char* kPromotion = "/slot/promotion/setPromotionReward";
constexpr const char* kCheckEvent = "/slot/notice/checkEvent";

// A screen that counts its coin refreshes.
class CountingScreen : public CommonLayer {
public:
    // Follows the engine's create convention: init first, then autorelease, so the caller gets a
    // pointer it does not own. SetUp adds the screen to a scene at once, and that keeps it alive
    // beyond the autorelease.
    static CountingScreen* create() {
        auto* s = new CountingScreen;
        s->init();
        s->autorelease();
        return s;
    }
    // Replaces the real redraw with a count, so a test can tell "redrawn once" from "not redrawn"
    // without looking at a label.
    void refreshCoin() override { ++refreshes; }
    int refreshes = 0;
};

class CommonLayerTest : public SessionTest {
protected:
    // The base fixture goes first, because the scene, the director and the account below build on
    // its environment. Each test then starts from player 77 with 1000 coins, the figure the coin
    // checks compare against.
    void SetUp() override {
        SessionTest::SetUp();
        engine::Scene* scene = engine::Scene::create();
        layer = CountingScreen::create();
        scene->addChild(layer);
        engine::Director::shared().runWithScene(scene);
        UserFields user;
        user.userId = 77;
        user.coins = 1000;
        setUser(user);
    }
    // Replaces the whole account. Assigning through the UserFields base overwrites every field of
    // the new packet, so whatever the caller left unset has its default and nothing carries over
    // from an earlier case.
    static void setUser(const UserFields& fields) {
        auto user = engine::makeRef(new UserPacket);
        static_cast<UserFields&>(*user) = fields;
        StaticVars::setUserPacket(user.get());
    }
    // Not an owning pointer: the running scene holds the screen, so this is good only while that
    // scene lives.
    CountingScreen* layer = nullptr;
};

TEST_F(CommonLayerTest, IndicatorIsMadeOnceAndOnlyShownAndHiddenAfterwards) {
    layer->stopIndicator(); // nothing to hide yet
    EXPECT_EQ(layer->indicator, nullptr);
    layer->startIndicator();
    // A second start without a stop in between must reuse the existing sprite. The loop below
    // compares pointers, so it proves that the current indicator is attached to contentNode
    // exactly once.
    layer->startIndicator();
    ASSERT_NE(layer->indicator, nullptr);
    size_t stars = 0;
    for (const auto& child : layer->contentNode->getChildren())
        stars += child.get() == layer->indicator ? 1 : 0;
    EXPECT_EQ(stars, 1u);
    EXPECT_TRUE(layer->indicator->isFrameDisplayed(
        engine::SpriteFrameCache::shared().spriteFrameByName("level_star.png")));
    EXPECT_EQ(layer->indicator->getZOrder(), 1000);
    EXPECT_EQ(layer->indicator->getPosition(), (engine::Vec2{480, 320}));
    EXPECT_TRUE(layer->indicator->isVisible());

    // It turns once a second, and keeps turning while hidden.
    frames(16);
    // At 60 frames a second, one turn a second is 6 degrees a frame, so 90 degrees take 15 frames.
    // The first of the 16 only starts the motion, which is why the later step from 90 to 180 needs
    // just 15.
    EXPECT_NEAR(layer->indicator->getRotation(), 90, 1);
    layer->stopIndicator();
    EXPECT_FALSE(layer->indicator->isVisible());
    frames(15);
    EXPECT_NEAR(layer->indicator->getRotation(), 180, 1);
}

TEST_F(CommonLayerTest, PromotionRewardIsShownAndCreditedOnlyWhenOneIsWaiting) {
    struct Case {
        const char* name;
        int status;
        bool shown;
        int coins;
    };
    for (const Case c : {Case{"waiting", 0, true, 3000}, Case{"none", 1, false, 1000}}) {
        SCOPED_TRACE(c.name);
        // The "waiting" case leaves 3000 coins behind, so the account goes back to 1000 before
        // each case.
        setUser([] {
            UserFields u;
            u.userId = 77;
            u.coins = 1000;
            return u;
        }());
        layer->refreshes = 0;
        const size_t before = service.count(kPromotion);
        // Both cases get the same message and the same 3000 coins. Only the status differs, so it
        // alone must decide whether the reply is used.
        service.reply(
            kPromotion,
            R"({"result_packet":{"status":)" + std::to_string(c.status) +
                R"(,"message":"2000 coins from Other Game"},"user_packet":{"user_id":"77","coins":"3000"}})");
        layer->checkPromotion();
        ASSERT_TRUE(runUntil([&] { return service.count(kPromotion) > before; }));
        EXPECT_EQ(service.seen(kPromotion).back().payload, "device-0042::77::889987969");
        // Gives the reply time to be handled. The "none" case depends on it: its condition in the
        // next wait is true at once, and an alert shown by mistake would otherwise be missed.
        frames(30);
        ASSERT_TRUE(runUntil([&] { return !c.shown || !openAlerts().empty(); }, 5));
        const auto alerts = openAlerts();
        ASSERT_EQ(alerts.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(alerts[0].title, "Promotion reward");
            EXPECT_EQ(alerts[0].message, "2000 coins from Other Game");
            EXPECT_EQ(alerts[0].first, "OK");
            EXPECT_EQ(alerts[0].second, "");
            answerAlert(1);
        }
        EXPECT_EQ(StaticVars::s_userPacket->coins, c.coins);
        EXPECT_EQ(layer->refreshes, c.shown ? 1 : 0);
    }
}

TEST_F(CommonLayerTest, PurchaseResultReplacesTheAccountOnlyWhenItCarriesOne) {
    struct Case {
        const char* name;
        // The text handed to didPurchased. The word "error" is a case of its own: unlike other
        // text that is not JSON, it brings neither sound nor redraw.
        std::string result;
        int coins;
        bool sound;
        int refreshes;
    };
    const Case cases[] = {
        {"error", "error", 1000, false, 0},
        {"accepted", R"({"result_packet":{"status":0},"user_packet":{"user_id":"77","coins":"9000"}})", 9000,
         true, 1},
        // Not the service's reply: the account stays, the coins are still redrawn.
        {"not JSON", "<html>", 1000, true, 1},
        {"no player", R"({"result_packet":{"status":0},"user_packet":{"coins":"9000"}})", 1000, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFields before;
        before.userId = 77;
        before.coins = 1000;
        setUser(before);
        layer->refreshes = 0;
        // Drops the calls logged by the previous case, whose sound would otherwise count for this
        // one.
        audio().clear();
        // Started before every case, so that each outcome, the error included, has to hide it
        // again.
        layer->startIndicator();
        layer->didPurchased(engine::String::create(c.result));
        EXPECT_FALSE(layer->indicator->isVisible());
        EXPECT_EQ(StaticVars::s_userPacket->coins, c.coins);
        EXPECT_EQ(StaticVars::s_userPacket->userId, 77);
        EXPECT_EQ(layer->refreshes, c.refreshes);
        bool played = false;
        for (const auto& call : audio().calls())
            played = played || (call.op == "playEffect" && call.path == "sounds/buy_success.mp3");
        EXPECT_EQ(played, c.sound);
    }
}

TEST(EventTime, WholeSecondsAsHoursMinutesAndSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    // 3725 is 3600 + 2 * 60 + 5, hence 01:02:05. Fractions are cut, not rounded, so 59.9 stays at
    // 59 and 0.5 counts as nothing left, which gives an empty text like zero and negative times.
    // Hours run past 24: 360000 / 3600 is 100.
    const Case cases[] = {{3725, "01:02:05"},
                          {59.9f, "00:00:59"},
                          {1, "00:00:01"},
                          {360000, "100:00:00"},
                          {0.5f, ""},
                          {0, ""},
                          {-3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(eventTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(CommonLayerTest, EventPictureIsCachedUnderItsLastNameAndFetchedOnlyOnce) {
    service.serveFile("sale.png", "png bytes");
    const std::string url = service.url("/files/sale.png");
    const std::string path = engine::FileUtils::shared().getWritablePath() + "images/sale.png";
    EXPECT_EQ(cachedImagePath(url), path);
    layer->loadEventImage(url);
    // No frame runs between the call and this check, so the picture must be fetched and written by
    // the time loadEventImage returns.
    EXPECT_EQ(service.count("/files/sale.png"), 1u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "png bytes");
    // Another directory but the same last name: the cached file is taken and nothing is requested.
    // A changed picture therefore needs a new file name to be seen.
    layer->loadEventImage(service.url("/other/sale.png"));
    EXPECT_EQ(service.count("/other/sale.png"), 0u);

    // A picture that cannot be had leaves no file behind.
    layer->loadEventImage(service.url("/files/missing.png"));
    EXPECT_FALSE(
        std::filesystem::exists(engine::FileUtils::shared().getWritablePath() + "images/missing.png"));
    // A last name of ".." would lead out of the images directory, so there is no cache path for
    // it.
    EXPECT_EQ(cachedImagePath("http://pics.example/.."), "");
}

TEST_F(CommonLayerTest, EventReplyWithoutAnEventClearsTheStoredOne) {
    auto event = engine::makeRef(new EventPacket);
    event->picture = "http://pics.example/old.png";
    StaticVars::setEventPacket(event.get());
    service.reply(kCheckEvent, R"({"result_packet":{"status":0}})");
    layer->menuActionEvent(nullptr);
    // Checked before any frame runs: the indicator has to appear with the tap, not with the reply.
    EXPECT_TRUE(layer->indicator->isVisible());
    ASSERT_TRUE(runUntil([&] { return !StaticVars::s_eventPacket; }));
    EXPECT_FALSE(layer->indicator->isVisible());
    EXPECT_EQ(service.seen(kCheckEvent)[0].body, "lang=en&bundle_id=com.kvgames.slots");
    EXPECT_EQ(layer->getChildByTag(90000), nullptr);
}

TEST_F(CommonLayerTest, FailedEventRequestKeepsTheStoredEvent) {
    auto event = engine::makeRef(new EventPacket);
    event->picture = "http://pics.example/old.png";
    StaticVars::setEventPacket(event.get());
    service.failNext(kCheckEvent, 1);
    layer->menuActionEvent(nullptr);
    // The stored event is meant to stay as it is, so the hidden indicator is the only sign that
    // the failed request has been handled.
    ASSERT_TRUE(runUntil([&] { return !layer->indicator->isVisible(); }));
    ASSERT_NE(StaticVars::s_eventPacket, nullptr);
    EXPECT_EQ(StaticVars::s_eventPacket->picture, "http://pics.example/old.png");
}

} // namespace
