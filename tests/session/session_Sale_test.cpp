// The connection-error popup, and the sale popup from the lobby's opening to a purchase.

#include "SessionFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "scenes/CommonLayer.h"
#include "scenes/MainScene.h"
#include "ui/ModalLayer.h"

#include <algorithm>

namespace {

using sessiontest::Seen;
using sessiontest::SessionTest;

// Drives the popups the way a player meets them: a test reaches a screen, finds labels and buttons
// in the node tree by type, taps them at their window position, and reads the outcome from the
// service's request counts, the host's calls and the shared account. The sale fixture has login
// and the event check answer with one event, so loginWithSale has to run before startGame. Time is
// counted in frames of 1/60 s, which makes the frame counts below durations.
constexpr const char* kLogin = "/slot/login/loginUser";
constexpr const char* kCheckEvent = "/slot/notice/checkEvent";
// Has to equal the tag the lobby gives its sale popup: with another value popup() would find
// nothing, and the test that expects no popup would pass for the wrong reason.
constexpr int kTagEventPopup = 90000;

// Every node below `node` (itself included) for which `match` holds.
void collect(engine::Node* node, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>& out) {
    // The node comes before its children, so matches come out in tree order. The list is added to
    // and not cleared, which lets the recursion share it.
    if (match(node))
        out.push_back(node);
    for (const auto& child : node->getChildren())
        collect(child.get(), match, out);
}

std::vector<std::string> labelTexts(engine::Node* root) {
    std::vector<engine::Node*> labels;
    collect(
        root, [](engine::Node* n) { return dynamic_cast<engine::LabelTTF*>(n) != nullptr; }, labels);
    std::vector<std::string> texts;
    for (engine::Node* n : labels)
        texts.push_back(static_cast<engine::LabelTTF*>(n)->getString());
    return texts;
}

std::vector<KvButtonSprite*> buttons(engine::Node* root) {
    std::vector<engine::Node*> found;
    collect(
        root, [](engine::Node* n) { return dynamic_cast<KvButtonSprite*>(n) != nullptr; }, found);
    std::vector<KvButtonSprite*> out;
    for (engine::Node* n : found)
        out.push_back(static_cast<KvButtonSprite*>(n));
    return out;
}

// The centre of a node in window points.
engine::Vec2 centreOf(engine::Node* node) {
    // Half the content size is the centre in the node's own space; the conversion then applies the
    // node's and its parents' transforms. The node's position would not do, as it is relative to
    // the parent.
    const engine::Size s = node->getContentSize();
    return node->convertToWorldSpace({s.width * 0.5f, s.height * 0.5f});
}

class Popups : public SessionTest {
protected:
    void tapNode(engine::Node* node) {
        const engine::Vec2 at = centreOf(node);
        tap(at.x, at.y);
        frames(2); // a button's callback runs on the next frame
    }
};

TEST_F(Popups, ConnectionErrorPopupsOnlyButtonRestartsFromTheLoadingScene) {
    engine::Scene* scene = engine::Scene::create();
    CommonLayer* layer = CommonLayer::create();
    scene->addChild(layer);
    engine::Director::shared().runWithScene(scene);
    layer->networkError();
    frame();
    shot("popup");

    // Takes the layer's last child for the popup, as networkError has just added it.
    auto* modal = dynamic_cast<ModalLayer*>(layer->getChildren().back().get());
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->getZOrder(), 10000);
    const std::vector<std::string> texts = labelTexts(modal);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Connection Error!"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Internet connection is constantly\nrequired to play this game."),
              texts.end());
    const std::vector<KvButtonSprite*> ok = buttons(modal);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0]->getPosition(), (engine::Vec2{308, 60}));

    tapNode(ok[0]);
    EXPECT_EQ(screenClass(), "LoadingScene");
}

// A lobby whose account has a sale running, and the sale's popup.
class SalePopup : public Popups {
protected:
    void SetUp() override {
        Popups::SetUp();
        std::vector<uint8_t> picture;
        ASSERT_TRUE(engine::FileUtils::shared().getFileData("popup_bg.png", picture));
        service.serveFile("sale_1.png", std::string(picture.begin(), picture.end()));
        // A member without outer braces, so that both replies can splice it in. Its lists go by
        // index, which is also the buy button's tag: tag 1 stands for coins.big at (460, 80).
        event =
            R"("event_notice":{"picture":")" + service.url("/files/sale_1.png") +
            R"(","product_id":["coins.small","coins.big"],"id":"4",)" +
            R"("button_position":[{"x":150,"y":80},{"x":460,"y":80}],"button_name":["btn_event_ok.png","btn_event_ok.png"]})";
    }
    // secondsLeft is the account's time left in the sale: 3725 is 1 h, 2 min and 5 s, and 0 means
    // no sale, though the event itself is still sent.
    void loginWithSale(int secondsLeft) {
        const std::string user = R"("user_packet":{"user_id":"77","coins":"1000","daily_event":")" +
                                 std::to_string(secondsLeft) + R"("})";
        service.reply(kLogin, R"({"result_packet":{"status":0},)" + user + "," + event + "}");
        service.reply(kCheckEvent, R"({"result_packet":{"status":0},)" + event + "}");
    }
    engine::Node* popup() { return screen() ? screen()->getChildByTag(kTagEventPopup) : nullptr; }
    std::string event;
};

TEST_F(SalePopup, OpensHalfASecondAfterTheLobbyWhenASaleIsRunning) {
    loginWithSale(3725);
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    // The login brought the picture into the cache already.
    EXPECT_EQ(service.count("/files/sale_1.png"), 1u);
    // 28 frames are about 0.47 s, just short of the half second, so the lobby must not have asked
    // yet.
    frames(28);
    EXPECT_EQ(service.count(kCheckEvent), 0u);
    ASSERT_TRUE(runUntil([&] { return popup() != nullptr; }, 2));
    EXPECT_EQ(service.count(kCheckEvent), 1u);
    EXPECT_EQ(service.count("/files/sale_1.png"), 1u);
    shot("popup");

    auto* modal = dynamic_cast<ModalLayer*>(popup());
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->getZOrder(), 10);
    std::vector<KvButtonSprite*> all = buttons(modal);
    ASSERT_EQ(all.size(), 3u); // close and two buy buttons
    std::vector<KvButtonSprite*> buy;
    for (KvButtonSprite* b : all)
        if (b->getTag() == 0 || b->getTag() == 1)
            buy.push_back(b);
    ASSERT_EQ(buy.size(), 2u);
    EXPECT_EQ(buy[0]->getPosition(), (engine::Vec2{150, 80}));
    EXPECT_EQ(buy[1]->getPosition(), (engine::Vec2{460, 80}));

    // The countdown shows the account's time left, and follows it as the lobby's clock counts down.
    std::vector<engine::Node*> found;
    collect(
        modal, [](engine::Node* n) { return dynamic_cast<KvNumberSprite*>(n) != nullptr; }, found);
    ASSERT_EQ(found.size(), 1u);
    auto* countdown = static_cast<KvNumberSprite*>(found[0]);
    EXPECT_EQ(countdown->getString(), "01:02:05");
    EXPECT_EQ(countdown->getPosition(), (engine::Vec2{480, 470}));
    // The test moves the time itself: the lobby's own clock is held.
    static_cast<MainScene*>(screen())->unschedule(&MainScene::updateBonusTime);
    // The half second shows that fractions are dropped: 3724.5 reads as 01:02:04, where rounding
    // up would leave 01:02:05 as it was. 61 frames are a little over a second, enough for the
    // countdown's next update.
    StaticVars::s_userPacket->dailyEvent = 3724.5f;
    frames(61);
    EXPECT_EQ(countdown->getString(), "01:02:04");
    // Once the sale is over the last time stays.
    StaticVars::s_userPacket->dailyEvent = 0.5f;
    frames(61);
    EXPECT_EQ(countdown->getString(), "01:02:04");
    // Puts the sale back, so that what stops the press below is the open popup and not a sale that
    // has run out.
    StaticVars::s_userPacket->dailyEvent = 3725;

    // A second press of the sale button while the popup is open asks nothing.
    static_cast<CommonLayer*>(screen())->menuActionEvent(nullptr);
    frames(30);
    EXPECT_EQ(service.count(kCheckEvent), 1u);

    // The close button is at the picture's top-right corner.
    KvButtonSprite* close = nullptr;
    for (KvButtonSprite* b : all)
        if (b != buy[0] && b != buy[1])
            close = b;
    ASSERT_NE(close, nullptr);
    const engine::Size picture = close->getParent()->getContentSize();
    EXPECT_EQ(close->getPosition(), (engine::Vec2{picture.width - 20, picture.height - 20}));
    tapNode(close);
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(SalePopup, NoSaleNoPopup) {
    loginWithSale(0);
    startGame();
    ASSERT_TRUE(runUntil([&] { return screenClass() == "MainScene"; }));
    // Two seconds, four times the delay after which a running sale opens its popup.
    frames(120);
    EXPECT_EQ(service.count(kCheckEvent), 0u);
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(SalePopup, BuyButtonBuysItsProductAndOnlyAnAcceptedPurchaseChangesTheAccount) {
    struct Case {
        const char* name;
        const char* result;
        int coins;
    };
    // The word error is not JSON and has to leave the account as it was. The accepted reply
    // carries the new balance and not the amount bought, so 51000 replaces 1000 and is not added
    // to it.
    const Case cases[] = {
        {"error", "error", 1000},
        {"accepted", R"({"result_packet":{"status":0},"user_packet":{"user_id":"77","coins":"51000"}})",
         51000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the scenes of the round before, so that the second case logs in anew and starts
        // from 1000 coins again.
        engine::Director::shared().reset();
        loginWithSale(3725);
        startGame();
        ASSERT_TRUE(runUntil([&] { return popup() != nullptr; }));
        // hostCalls returns the calls since it was last asked, so this throws away those of the
        // start sequence.
        hostCalls();
        KvButtonSprite* second = nullptr;
        for (KvButtonSprite* b : buttons(popup()))
            if (b->getTag() == 1)
                second = b;
        ASSERT_NE(second, nullptr);
        tapNode(second);
        const std::vector<std::string> calls = hostCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "purchase(coins.big|77)"), calls.end());
        auto* lobby = static_cast<CommonLayer*>(screen());
        ASSERT_TRUE(lobby->indicator);
        EXPECT_TRUE(lobby->indicator->isVisible());

        audio().clear();
        answerPurchase(c.result);
        frames(2);
        EXPECT_FALSE(lobby->indicator->isVisible());
        EXPECT_EQ(StaticVars::s_userPacket->coins, c.coins);
        EXPECT_EQ(StaticVars::s_userPacket->userId, 77);
        EXPECT_NE(popup(), nullptr); // the popup stays open for another purchase
    }
}

TEST_F(SalePopup, ABuyButtonPressedAgainBeforeTheStoreAnswersBuysOnce) {
    loginWithSale(3725);
    startGame();
    ASSERT_TRUE(runUntil([&] { return popup() != nullptr; }));
    hostCalls();
    std::vector<KvButtonSprite*> buy;
    for (KvButtonSprite* b : buttons(popup()))
        if (b->getTag() == 0 || b->getTag() == 1)
            buy.push_back(b);
    ASSERT_EQ(buy.size(), 2u);
    // Reading the calls also empties the host's list, so a second count covers just what came
    // after the first. That is why the purchase after the answer counts as 1 and not 2.
    auto purchases = [&] {
        const std::vector<std::string> calls = hostCalls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.rfind("purchase(", 0) == 0; });
    };

    // A double tap, then the other pack, while the store has not answered: one purchase.
    tapNode(buy[0]);
    tapNode(buy[0]);
    tapNode(buy[1]);
    EXPECT_EQ(purchases(), 1);

    // Once it has answered, the popup sells again.
    answerPurchase("error");
    frames(2);
    tapNode(buy[1]);
    EXPECT_EQ(purchases(), 1);
    // Answers the last purchase too, so that none is left waiting when the test ends.
    answerPurchase("error");
    frames(2);
}

} // namespace
