#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpClient.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "engine/UserDefault.h"
#include "scenes/RulletLayer.h"
#include "ui/GalleryView.h"

#include <chrono>
#include <thread>

namespace {

using namespace lobbytest;

constexpr engine::Vec2 kBonusButton{840, 57.5f};
constexpr engine::Vec2 kWheelCentre{480, 320};

class Bonus : public LobbyTest {
protected:
    KvButtonSprite* bonus() { return lobby() ? lobby()->bonusButton.get() : nullptr; }
    int coins() { return StaticVars::s_userPacket ? StaticVars::s_userPacket->coins : -1; }
    // The bars under the countdown, left to right: full or dimmed.
    std::vector<bool> bars() {
        std::vector<bool> out;
        for (const auto& child : bonus()->getChildren())
            if (child.get() != lobby()->bonusTimeLabel.get())
                out.push_back(child->getOpacity() == 255);
        return out;
    }
    // The host's local-notification calls since the last look.
    std::vector<std::string> notifications() {
        std::vector<std::string> out;
        for (const std::string& call : hostCalls())
            if (call.find("LocalNotification") != std::string::npos)
                out.push_back(call);
        return out;
    }
    std::string countdown() { return lobby()->bonusTimeLabel ? lobby()->bonusTimeLabel->getString() : ""; }
    RulletLayer* wheel() {
        for (engine::Node* n : find(lobby(), [](engine::Node* n) { return dynamic_cast<RulletLayer*>(n); }))
            return static_cast<RulletLayer*>(n);
        return nullptr;
    }
    // The service's clock and the lobby's one move together, second by second, and what the lobby
    // asks the service in a second (its sync) is answered within it, so a reply never brings back a
    // time the lobby has already counted past.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            server.clock().advance(1);
            frame(1.0f);
            for (int wait = 0; wait < 5000 && KvHttpTransport::runningExchanges() > 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void collectOnce() {
        const int before = coins();
        ASSERT_TRUE(bonus()->isEnable());
        tapAt(kBonusButton);
        ASSERT_TRUE(runUntil([&] { return coins() != before; })) << "no coins came";
    }
};

TEST_F(Bonus, CountdownReachesZeroThenACollectionAddsItsCoinsAndStartsAgain) {
    set("bonus_date", 2);
    set("collect_count", 3);
    engine::UserDefault::shared().setBoolForKey(SettingsKeys::kIsNotificationOn, true);
    ASSERT_TRUE(login());
    hostCalls();
    ASSERT_NE(showLobby(), nullptr);
    // The next bonus is announced for when it is due, in place of any earlier announcement.
    EXPECT_EQ(notifications(),
              (std::vector<std::string>{"cancelAllLocalNotifications()",
                                        "addLocalNotification(BONUS COINS available now to collect!|2.0)"}));
    ASSERT_NE(bonus(), nullptr);
    EXPECT_EQ(bonus()->getTag(), kTagBonusCountingDown);
    EXPECT_FALSE(bonus()->isEnable());
    EXPECT_EQ(countdown(), "00:00:02");
    EXPECT_EQ(bars(), (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(framed(bonus(), "btn_specialbonus.png").size(), 1u);

    passSeconds(1);
    EXPECT_EQ(countdown(), "00:00:01");
    passSeconds(1);
    EXPECT_EQ(countdown(), "00:00:01") << "0 is never shown";
    EXPECT_FALSE(bonus()->isEnable());
    passSeconds(1);
    EXPECT_TRUE(bonus()->isEnable());
    EXPECT_TRUE(bonus()->getChildren().empty()) << "the countdown and bars are gone";
    EXPECT_EQ(framed(bonus(), "btn_collect_bonus.png").size(), 1u);

    const int before = coins();
    StaticVars::s_isSoundOn = true;
    audio().clear();
    collectOnce();
    EXPECT_EQ(coins(), before + 200);
    EXPECT_EQ(audio().paths("playEffect"),
              (std::vector<std::string>{"sounds/click.mp3", "sounds/bonus_coin.mp3"}));
    EXPECT_EQ(StaticVars::s_userPacket->collectCount, 4);
    EXPECT_EQ(bonus()->getTag(), kTagBonusCountingDown);
    EXPECT_FALSE(bonus()->isEnable());
    EXPECT_EQ(countdown(), "00:10:00");
    EXPECT_EQ(bars(), (std::vector<bool>{true, true, true, true, false}));
    shot("counting_down");
    EXPECT_EQ(notifications(), (std::vector<std::string>{
                                   "cancelAllLocalNotifications()",
                                   "addLocalNotification(BONUS COINS available now to collect!|600.0)"}));
    // The coins count up to the new amount.
    ASSERT_TRUE(runUntil([&] { return lobby()->coinLabel->getString() == toScoreString(before + 200); }, 5));
}

TEST_F(Bonus, ALobbyBuiltCollectableShowsTheCollectButtonAndAFailedCollectionCanBeTriedAgain) {
    ASSERT_NE(openLobby(), nullptr); // a new player's bonus is due at once
    ASSERT_NE(bonus(), nullptr);
    EXPECT_EQ(bonus()->getTag(), kTagBonusCollectable);
    EXPECT_TRUE(bonus()->isEnable());
    EXPECT_TRUE(bonus()->getChildren().empty());

    std::string error;
    ASSERT_TRUE(server.admin().fail("/user/resetBonusTime", 1, 500, &error)) << error;
    const int before = coins();
    tapAt(kBonusButton);
    EXPECT_FALSE(bonus()->isEnable()) << "disabled while the request is out";
    tapAt(kBonusButton);
    ASSERT_TRUE(runUntil([&] { return bonus()->isEnable(); })) << "a failed collection leaves no way on";
    EXPECT_EQ(coins(), before);

    collectOnce();
    EXPECT_EQ(coins(), before + 200);
}

TEST_F(Bonus, ACollectionCutShortByAnOverlayClosingCanBeTriedAgain) {
    ASSERT_TRUE(login());
    useFakeService();
    ASSERT_NE(showLobby(), nullptr);
    ASSERT_TRUE(bonus()->isEnable());
    tapAt(kBonusButton);
    EXPECT_FALSE(bonus()->isEnable());
    // The social screen's close cancels every exchange, this one too: its reply never comes.
    KvHttpClient::sharedInstance()->cancelAllAsyncLoad();
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frame(1.0f);
    frame(1.0f);
    ASSERT_TRUE(bonus()->isEnable()) << "a cancelled collection leaves no way on";
    EXPECT_FALSE(lobby()->indicator && lobby()->indicator->isVisible());
    const size_t sent = service.count("/slot/user/resetBonusTime");
    tapAt(kBonusButton);
    EXPECT_TRUE(runUntil([&] { return service.count("/slot/user/resetBonusTime") == sent + 1; }));
}

TEST_F(Bonus, AMachineChosenWhileTheCollectionIsOnItsWayOpensWithTheCoinsItBrought) {
    ASSERT_NE(openLobby(), nullptr);
    std::string error;
    ASSERT_TRUE(server.admin().delay("/user/resetBonusTime", 300, &error)) << error;
    const int before = coins();
    tapAt(kBonusButton);
    tapMachine(1);
    // The machine opens once the reply is in, with what the service paid and the timer it restarted.
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    EXPECT_EQ(coins(), before + 200);
    EXPECT_GT(StaticVars::s_userPacket->bonusDate, 0) << "back in the lobby the bonus would look due";
    EXPECT_EQ(StaticVars::s_userPacket->collectCount, 1);
}

TEST_F(Bonus, FingersOnAMachineAndOnTheBonusLiftedTogetherOpenTheMachineAndCollectNothing) {
    ASSERT_NE(openLobby(), nullptr);
    lobby()->gallery->setIndex(0);
    frames(2);
    const engine::Vec2 machine = worldPosition(item(1));
    const int before = coins();
    touchDown(machine.x, machine.y, 0);
    touchDown(kBonusButton.x, kBonusButton.y, 1);
    frames(60); // the bonus button's press has played out
    touchUp(machine.x, machine.y, 0);
    touchUp(kBonusButton.x, kBonusButton.y, 1);
    frame();
    ASSERT_EQ(screenClass(), "GameScene");
    // A collection sent as the lobby went would be paid by the service and its reply dropped.
    ASSERT_TRUE(runUntil([] { return KvHttpTransport::runningExchanges() == 0; }));
    std::string json, error;
    ASSERT_TRUE(server.admin().show(kPlayer, &json, &error)) << error;
    EXPECT_NE(json.find("\"coins\":\"" + std::to_string(before) + "\""), std::string::npos) << json;
}

TEST_F(Bonus, FiveCollectionsThenTheWheelWhosePrizeIsCreditedAndResetsTheCount) {
    ASSERT_NE(openLobby(), nullptr);
    for (int i = 1; i <= 5; ++i) {
        collectOnce();
        EXPECT_EQ(StaticVars::s_userPacket->collectCount, i);
        passSeconds(601);
    }
    const int before = coins();
    ASSERT_TRUE(bonus()->isEnable());
    tapAt(kBonusButton);
    ASSERT_NE(wheel(), nullptr) << "the sixth collection is the wheel";
    EXPECT_EQ(wheel()->getZOrder(), 30);
    EXPECT_FALSE(bonus()->isEnable());

    // The wheel drops in; a tap below it reaches nothing of the lobby.
    frames(60);
    tapAt({576, 52.5f});
    EXPECT_EQ(find(lobby(), [](engine::Node* n) { return n->getTag() == kTagEarnCoinPopup; }).size(), 0u);

    engine::Random::shared().script({0, 1, 12345}); // 3000, the only segment, an angle
    StaticVars::s_isSoundOn = true;
    audio().clear();
    tapAt(kWheelCentre);
    EXPECT_TRUE(wheel()->getIsSpinning());
    EXPECT_EQ(audio().paths("playEffect"),
              (std::vector<std::string>{"sounds/click.mp3", "sounds/wheel_spin.mp3"}));
    EXPECT_EQ(wheel()->getReward(), 3000);
    shot("spinning");
    engine::Random::shared().script({51, 0, 0}); // a second tap draws nothing more
    tapAt(kWheelCentre);
    EXPECT_EQ(wheel()->getReward(), 3000);
    engine::Random::shared().clearScript();

    // 10 s of turning; nothing is asked of the service before it stops.
    frames(590);
    EXPECT_EQ(coins(), before);
    ASSERT_TRUE(runUntil([&] { return coins() == before + 3000; }, 5));
    EXPECT_EQ(StaticVars::s_userPacket->collectCount, 0);
    // The disc turned 3600 degrees less the drawn angle (-10 + 12345 thousandths), which is what is
    // under the arrow now: inside the 3000 segment.
    engine::Node* disc = wheel()->wheelNode->getChildByTag(302);
    ASSERT_NE(disc, nullptr);
    EXPECT_NEAR(disc->getRotation(), 3600 - 2.345f, 0.01f);
    frames(120);
    EXPECT_EQ(framed(wheel(), "rullet_3000.png").size(), 1u);
    shot("prize");

    // Back on the card closes the wheel; the bonus counts down again.
    RulletLayer* w = wheel();
    ASSERT_NE(w, nullptr);
    engine::Node* back = nullptr;
    for (engine::Node* n : find(w, [](engine::Node* n) { return dynamic_cast<KvButtonSprite*>(n); }))
        back = n; // the card's back button is the last button made
    ASSERT_NE(back, nullptr);
    tapAt(worldPosition(back));
    EXPECT_EQ(wheel(), nullptr);
    EXPECT_EQ(bonus()->getTag(), kTagBonusCountingDown);
    EXPECT_FALSE(bonus()->isEnable());
}

TEST_F(Bonus, AMachineWhoseDownloadEndsWhileTheWheelIsOpenOpensOnceTheWheelIsClosed) {
    set("level", 21);
    set("collect_count", 5);
    set("bonus_date", 0);
    ASSERT_NE(openLobby(), nullptr);
    const int before = coins();
    // Machine 7 is not in the package: a tap downloads it, and the wheel is opened meanwhile.
    tapMachine(7);
    ASSERT_NE(item(7)->getChildByTag(kTagDownloadBar), nullptr);
    tapAt(kBonusButton);
    ASSERT_NE(wheel(), nullptr);
    frames(60);
    engine::Random::shared().script({0, 1, 12345}); // 3000
    tapAt(kWheelCentre);
    engine::Random::shared().clearScript();
    ASSERT_TRUE(wheel()->getIsSpinning());
    // The download ends while the disc turns: the wheel stays, turns to its end and pays its prize.
    ASSERT_TRUE(runUntil([&] { return !lobby() || !item(7)->getChildByTag(kTagDownloadBar); }, 5));
    ASSERT_EQ(screenClass(), "MainScene");
    ASSERT_TRUE(runUntil([&] { return !lobby() || coins() == before + 3000; }, 15));
    ASSERT_EQ(screenClass(), "MainScene");
    frames(120);
    ASSERT_NE(wheel(), nullptr);
    EXPECT_EQ(framed(wheel(), "rullet_3000.png").size(), 1u);
    // Closed, the wheel gives way to the machine.
    tapAt(worldPosition(framed(wheel(), "btn_common_back.png")[0]));
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }, 2));
    EXPECT_EQ(coins(), before + 3000);
}

TEST_F(Bonus, AWheelWhosePrizeIsRefusedShowsItsCardAndTheWheelCanBeSpunAgain) {
    set("collect_count", 5);
    set("bonus_date", 0);
    std::string error;
    ASSERT_TRUE(server.admin().fail("/user/resetBonusTime", 1, 500, &error)) << error;
    ASSERT_NE(openLobby(), nullptr);
    const int before = coins();
    tapAt(kBonusButton);
    ASSERT_NE(wheel(), nullptr);
    frames(60);
    engine::Random::shared().script({98, 0, 0}); // 1500
    tapAt(kWheelCentre);
    engine::Random::shared().clearScript();
    frames(600);
    ASSERT_TRUE(runUntil([&] { return bonus()->isEnable(); })) << "a refused prize leaves no way on";
    EXPECT_EQ(coins(), before);
    EXPECT_EQ(StaticVars::s_userPacket->collectCount, 5);
    frames(120);
    EXPECT_EQ(framed(wheel(), "rullet_1500.png").size(), 1u) << "the card shows the prize all the same";

    // Closed, the wheel comes again for the collection that did not count.
    tapAt(worldPosition(framed(wheel(), "btn_common_back.png")[0]));
    ASSERT_EQ(wheel(), nullptr);
    tapAt(kBonusButton);
    ASSERT_NE(wheel(), nullptr);
    EXPECT_FALSE(bonus()->isEnable());
}

} // namespace
