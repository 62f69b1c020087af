#include "LobbyFixture.h"

#include "KvLib/KvButtonContainer.h"
#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/LabelBMFont.h"
#include "engine/UserDefault.h"
#include "protocol/Payloads.h"
#include "ui/GalleryView.h"

#include <rapidjson/document.h>

#include <cstdlib>

namespace {

using namespace lobbytest;

// Machines 7 and 12 are the catalogue's jackpot machines.
constexpr int kJackpotMachines[] = {7, 12};

class Gift : public LobbyTest {
protected:
    // Only direct children of contentNode are looked up, and the result is null whenever no choice
    // is under way, so the tests use it as a sign of the state.
    engine::Node* blind() { return lobby()->contentNode->getChildByTag(3990); }
    // The whole text must match, so this string has to change together with the lobby's prompt.
    bool choosing() {
        for (const std::string& t : texts(lobby()->contentNode.get()))
            if (t == "Choose a slot for free spins")
                return true;
        return false;
    }
    // The container hands out plain Ref pointers, so entries that are not a KvButtonSprite are
    // skipped and do not count as enabled.
    bool anyLobbyButtonEnabled() {
        for (engine::Ref* r : *lobby()->buttons)
            if (auto* b = dynamic_cast<KvButtonSprite*>(r); b && b->isEnable())
                return true;
        return false;
    }
};

TEST_F(Gift, JackpotMachinesShowTheirPotAboveThePicture) {
    set("level", 21);
    ASSERT_NE(openLobby(), nullptr);
    for (int machine : kJackpotMachines) {
        ThemeSprite* t = item(machine);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->themeKind, 3);
        auto* pot = dynamic_cast<KvNumberSprite*>(t->getChildByTag(kTagJackpotLabel));
        ASSERT_NE(pot, nullptr) << machine;
        EXPECT_EQ(pot->getPrefix(), "jp_");
        // Machine ids start at 1 and the packet list at 0, so machine 7 reads its pot from entry
        // 6.
        EXPECT_EQ(pot->getString(), "$" + toScoreString(StaticVars::s_themePacket[machine - 1]->jackpotCoin));
        EXPECT_EQ(pot->getPosition(),
                  (engine::Vec2{t->getContentSize().width / 2, t->getContentSize().height + 12}));
    }
    EXPECT_EQ(item(1)->getChildByTag(kTagJackpotLabel), nullptr);
}

TEST_F(Gift, ChoosingAMachineForFreeSpinsAndAWayBackWhenTheyCannotBeRedeemed) {
    set("level", 21);
    ASSERT_NE(openLobby(), nullptr);
    // Counted before the gift arrives, because both the shortened gallery and the restored one are
    // measured against it.
    const int machines = lobby()->gallery->getThemeCount();
    tapAt({576, 52.5f}); // the earn-coins popup is open when the gift comes
    ASSERT_NE(lobby()->getChildByTag(kTagEarnCoinPopup), nullptr);

    lobby()->onGiftAllowed(4711);
    frame();
    EXPECT_EQ(lobby()->giftInboxId, 4711);
    EXPECT_EQ(lobby()->getChildByTag(kTagEarnCoinPopup), nullptr);
    ASSERT_NE(blind(), nullptr);
    EXPECT_EQ(blind()->getOpacity(), 220);
    EXPECT_TRUE(choosing());
    EXPECT_FALSE(anyLobbyButtonEnabled());
    // Free spins cannot be spent on jackpot machines.
    EXPECT_EQ(lobby()->gallery->getThemeCount(), machines - 2);
    for (int machine : kJackpotMachines)
        EXPECT_EQ(item(machine), nullptr) << machine;
    shot("choose");

    // No such gift in the inbox: nothing is redeemed, and the lobby is itself again.
    tapMachine(2);
    // The reply takes time to arrive, so the condition is polled; an id below 0 means that no gift
    // is waiting for a machine.
    ASSERT_TRUE(runUntil([&] { return lobby() && lobby()->giftInboxId < 0; }));
    EXPECT_EQ(screenClass(), "MainScene");
    EXPECT_EQ(blind(), nullptr);
    EXPECT_FALSE(choosing());
    EXPECT_TRUE(lobby()->socialButton->isEnable());
    EXPECT_TRUE(item(2)->isEnable());
    // The jackpot machines are back in their places, and the chosen machine stays in the middle.
    ASSERT_EQ(lobby()->gallery->getThemeCount(), machines);
    // The last entry is left out: it is the coming-soon card, whose id is 0 and not its index plus
    // 1.
    for (int i = 0; i + 1 < machines; ++i)
        EXPECT_EQ(lobby()->gallery->getThemeAtIndex(i)->themeId, i + 1);
    frames(2);
    ASSERT_NE(lobby()->gallery->getCenter(), nullptr);
    EXPECT_EQ(lobby()->gallery->getCenter()->themeId, 2);
    shot("back");
    // One step to the right takes the centre from machine 2 to machine 3, which shows that the
    // gallery moves again.
    lobby()->gallery->moveToRight();
    ASSERT_TRUE(runUntil([&] { return lobby()->gallery->getCenter()->themeId == 3; }, 2));
    // A machine opens normally again.
    tapMachine(2);
    frame();
    EXPECT_EQ(screenClass(), "GameScene");
}

TEST_F(Gift, AJackpotMachineTakenOutWhileItDownloadsLosesItsBarWhenTheDownloadEnds) {
    set("level", 21);
    ASSERT_NE(openLobby(), nullptr);
    // Machine 7 is not in the package: a tap downloads it, and a gift comes while it does.
    ThemeSprite* machine = item(kJackpotMachines[0]);
    ASSERT_NE(machine, nullptr);
    const size_t children = machine->getChildren().size();
    tapMachine(kJackpotMachines[0]);
    ASSERT_NE(machine->getChildByTag(kTagDownloadBar), nullptr);
    lobby()->onGiftAllowed(4711);
    EXPECT_EQ(item(kJackpotMachines[0]), nullptr);
    // The finished download opens the machine for the gift, which the service refuses; the machine
    // comes back to the gallery as a picture again, not with a bar that reads "Downloading...".
    ASSERT_TRUE(runUntil([&] { return lobby() && lobby()->giftInboxId < 0; }));
    ASSERT_EQ(item(kJackpotMachines[0]), machine);
    EXPECT_EQ(machine->getChildByTag(kTagDownloadBar), nullptr);
    EXPECT_EQ(machine->getChildren().size(), children) << "the bar's ground or its text is left";
    for (const std::string& text : texts(machine))
        EXPECT_EQ(text.find("Downloading"), std::string::npos) << text;
}

TEST_F(Gift, AGiftRedeemedOnTheChosenMachineOpensItWithItsFreeSpins) {
    set("level", 21);
    // The login runs before the fake service takes over, since the scripted reply below has to
    // carry the id of the account that is signed in.
    ASSERT_TRUE(login());
    useFakeService();
    const int userId = StaticVars::s_userPacket->userId;
    // The service credits the spins and names the machine in the third part of its message.
    service.on("/slot/social/allowGift", [userId](const sessiontest::Seen&) {
        // The free_spin list is ordered by machine: entry 0 gives machine 1 no spins and entry 1
        // gives machine 2 five, which is what the account must hold afterwards.
        return sessiontest::Reply{
            200, R"({"result_packet":{"status":0,"message":"gift?4711?2"},"user_packet":{"user_id":")" +
                     std::to_string(userId) +
                     R"(","coins":"20000","level":"21","exp":"63000","min_exp":"63000","max_exp":"66000",)"
                     R"("bonus_date":"600","free_spin":[0,5]}})"};
    });
    ASSERT_NE(showLobby(), nullptr);
    lobby()->onGiftAllowed(4711);
    tapMachine(2);
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    ASSERT_EQ(service.count("/slot/social/allowGift"), 1u);
    // The fields are joined by "::" in the order account, gift, machine, so the last one proves
    // that the tapped machine was sent.
    EXPECT_EQ(service.seen("/slot/social/allowGift")[0].payload, std::to_string(userId) + "::4711::2");
    EXPECT_EQ(StaticVars::s_userPacket->freeSpins, (std::vector<int>{0, 5}));
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kTheme), 2);
}

TEST_F(Gift, AReplyThatNamesNoMachineEndsTheGiftState) {
    ASSERT_TRUE(login());
    useFakeService();
    // The status is 0, so the request itself succeeds; the message has only two parts where the
    // reply above has three, and the lobby must not wait for a machine any longer.
    service.reply("/slot/social/allowGift", R"({"result_packet":{"status":0,"message":"gift?4711"}})");
    ASSERT_NE(showLobby(), nullptr);
    lobby()->onGiftAllowed(4711);
    tapMachine(1);
    ASSERT_TRUE(runUntil([&] { return lobby() && lobby()->giftInboxId < 0; }));
    EXPECT_EQ(screenClass(), "MainScene");
    EXPECT_EQ(blind(), nullptr);
}

} // namespace

namespace {

using namespace lobbytest;

// The first account of the test social network.
constexpr const char* kAvaToken = "tok-ava-7c1e4f";

class GiftFromTheService : public LobbyTest {
protected:
    // The player's inbox as the service lists it: the ids of its gifts.
    std::vector<int> giftIds() {
        // The request goes straight to the service's handler, with the enciphered payload in the
        // form field it reads, so the lobby plays no part in the answer.
        const std::string body =
            "inboxInfo=" + Payload::encipher(Payload::getInbox(StaticVars::s_userPacket->facebookId));
        slotserver::Reply reply = server.service().handle("POST", "/slot/social/getInbox", body);
        rapidjson::Document doc;
        doc.Parse(reply.body.c_str());
        std::vector<int> ids;
        // Each step is checked before it is read, because rapidjson asserts on a missing member or
        // a wrong type; an unexpected reply gives an empty list.
        if (doc.IsObject() && doc.HasMember("inbox_packet") && doc["inbox_packet"].IsArray())
            for (const auto& m : doc["inbox_packet"].GetArray())
                if (m.IsObject() && m.HasMember("type") && m["type"] == "gift" && m.HasMember("id") &&
                    m["id"].IsString())
                    ids.push_back(std::atoi(m["id"].GetString()));
        return ids;
    }
};

TEST_F(GiftFromTheService, AGiftFromTheInboxRedeemedOnAChosenMachineOpensItWithItsFreeSpins) {
    // This first login supplies the facebookId that giftIds needs to ask for the inbox.
    ASSERT_TRUE(login(kAvaToken));
    ASSERT_FALSE(StaticVars::s_userPacket->facebookId.empty());
    std::string error;
    ASSERT_TRUE(server.admin().inbox(kPlayer, "gift", 0, "", &error)) << error;
    const std::vector<int> gifts = giftIds();
    ASSERT_EQ(gifts.size(), 1u);
    ASSERT_TRUE(login(kAvaToken)); // the inbox count comes with the account
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_EQ(StaticVars::s_userPacket->msgCount, 1);

    lobby()->onGiftAllowed(gifts[0]); // as the inbox hands it over
    tapMachine(3);
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    // Machine 3 has its spins in entry 2, so the list needs at least three entries before that one
    // is read.
    ASSERT_GE(StaticVars::s_userPacket->freeSpins.size(), 3u);
    EXPECT_EQ(StaticVars::s_userPacket->freeSpins[2], 5);
    EXPECT_EQ(engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kTheme), 3);
    // Asked of the service again, since the lobby's own state would not show whether the gift had
    // left the inbox.
    EXPECT_TRUE(giftIds().empty()) << "the gift is spent";
}

} // namespace
