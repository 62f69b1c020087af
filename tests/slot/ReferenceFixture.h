#pragma once

// The machine against the reference service run in process on a free port with a fresh database: the
// session a real login leaves, outcomes staged with the service's test controls, and the account read
// back from the service.

#include "GameFixture.h"

#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "server/admin/Admin.h"
#include "server/service/SlotService.h"

#include <array>
#include <memory>

namespace slottest {

class ReferenceTest : public SlotTest {
protected:
    static constexpr const char* kDevice = "slot-test-device";

    void SetUp() override {
        SlotTest::SetUp();
        StaticVars::s_isSoundOn = true;
        slotserver::ServiceOptions options = slotserver::ServiceOptions::defaults();
        options.port = 0;
        options.dbPath = tempDir() + "slotserver.db";
        options.seed = 1;
        options.staticDir = SLOT_RES_DIR;
        service = std::make_unique<slotserver::SlotService>(options);
        std::string error;
        ASSERT_TRUE(service->start(&error)) << error;
        ASSERT_TRUE(useGameService(service->baseUrl() + service->context().gamePrefix, tempDir()));
        std::filesystem::copy_file(std::string(SLOT_RES_DIR) + "/downloads/machine.zip",
                                   tempDir() + "machine.zip",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(unzip(tempDir(), "machine.zip", dataDir()));
        login();
    }
    void TearDown() override {
        engine::Director::shared().reset();
        for (int i = 0; i < 4000 && KvHttpTransport::runningExchanges() > 0; ++i) {
            frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        frames(2, 0);
        if (service)
            service->stop();
        SlotTest::TearDown();
        GameConfig::load(GameConfig::defaultPath());
    }

    // Logs in as the device's guest, as the loading scene does: the account, machines and bet tables
    // the reply carries become the session's.
    void login() {
        const std::string body = std::string(requestInfo(kRequestLoginUser)->bodyParameter) +
                                 Payload::encipher(Payload::loginUser(kDevice, "Desktop", "12", "en",
                                                                      "com.kvgames.slots", "1.2.0", ""));
        slotserver::Reply reply =
            service->handle("POST", service->context().gamePrefix + "/login/loginUser", body);
        engine::RefPtr<ResponsePacket> packet = HttpUtil::getLoginUserPacket(reply.body.c_str());
        ASSERT_TRUE(packet && packet->result && packet->result->status == 0) << reply.body;
        StaticVars::setUserPacket(packet->user.get());
        StaticVars::setThemePackets(packet->themes);
    }

    slotserver::Admin admin() { return slotserver::Admin(service->context()); }
    // A test control on the player's account; then a new login, so the session sees it.
    void set(const std::string& field, long long value) {
        std::string error;
        ASSERT_TRUE(admin().set(kDevice, field, value, &error)) << error;
        login();
    }
    // The next spin on the machine stops on these symbol numbers, reel by reel, top row first.
    void nextSpin(int machine, const std::array<int, 15>& symbols) {
        std::string error;
        ASSERT_TRUE(admin().nextSpin(machine, symbols, &error)) << error;
    }
    // The account as the service keeps it.
    UserFields serviceAccount() {
        std::string json, error;
        EXPECT_TRUE(admin().show(kDevice, &json, &error)) << error;
        engine::RefPtr<ResponsePacket> p =
            HttpUtil::getPlayerPacket(("{\"user_packet\":" + json + "}").c_str());
        return p && p->user ? p->user->fields() : UserFields{};
    }

    GameScene* open(int m) {
        installMachine(m);
        engine::Scene* s = GameScene::scene(m);
        EXPECT_TRUE(s);
        if (!s)
            return nullptr;
        if (engine::Director::shared().getRunningScene())
            engine::Director::shared().replaceScene(s);
        else
            engine::Director::shared().runWithScene(s);
        frame();
        game = dynamic_cast<GameScene*>(
            engine::Director::shared().getRunningScene()->getChildren().front().get());
        return game;
    }

    bool until(const std::function<bool()>& done, int maxFrames = 20000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool hasConnectionError() const { return game && findLabel(game, "Connection Error!"); }
    bool untilReply() {
        return until([&] { return game->getSlotPanel()->isResultReady() || hasConnectionError(); });
    }
    void play(double seconds) {
        for (double t = 0; t < seconds - 1e-6; t += 1.0 / 60)
            frame(1.0f / 60);
    }
    bool untilSettled() {
        for (int i = 0; i < 600; ++i) {
            if (!game->getSlotPanel()->isSpinning())
                return true;
            frame(1.0f / 60);
        }
        return false;
    }
    // One spin from the spin button to the settled reels.
    void spin() {
        game->menuActionSpin(nullptr);
        ASSERT_TRUE(untilReply());
        ASSERT_FALSE(hasConnectionError());
        ASSERT_TRUE(untilSettled());
        frame();
    }
    std::vector<std::string> effects() { return audio().paths("playEffect"); }

    std::unique_ptr<slotserver::SlotService> service;
    GameScene* game = nullptr;
};

} // namespace slottest
