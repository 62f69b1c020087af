#pragma once

// The bonus games on a phone's footing: the shared sheets loaded, machine archives unpacked into the
// writable data folder with their sheets in the frame cache, the machine records in the session, and
// a running scene holding the machine and the game.

#include "EngineFixture.h"
#include "ServiceFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/CallFunc.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "slot/GameScene.h"
#include "slot/SlotPanel.h"

#include "ui/ModalLayer.h"
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bonustest {

// n points in rows of `perRow`, from (x0, y) rightwards by dx and downwards by dy.
inline std::vector<engine::Point> points(size_t n, float x0, float dx, float y, size_t perRow = 9,
                                         float dy = 120) {
    std::vector<engine::Point> p;
    for (size_t i = 0; i < n; ++i)
        p.push_back({x0 + dx * float(i % perRow), y - dy * float(i / perRow)});
    return p;
}

class BonusTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        StaticVars::reset();
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist", "effect.plist"})
            ASSERT_TRUE(engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet)) << sheet;
        StaticVars::s_isSoundOn = true;
        UserPacket user;
        user.userId = 7;
        user.coins = 1000;
        user.gems = 100;
        user.freeSpins.assign(12, 0);
        StaticVars::setUserPacket(&user);
        // SLOT_BONUS_SHOTS=<folder> draws through the real renderer and keeps the shots the tests take.
        if (const char* dir = std::getenv("SLOT_BONUS_SHOTS")) {
            m_shotDir = dir;
            m_surface = engine::SdlRenderer::createHeadless(960, 640);
            engine::Director::shared().setRenderer(m_surface.get());
        }
        // Without a service of their own the games' reports go nowhere (a port nothing listens on).
        ASSERT_TRUE(useGameService("http://127.0.0.1:" + std::to_string(closedPort()) + "/slot"));
        m_scene = engine::Scene::create();
        engine::Director::shared().runWithScene(m_scene);
        frame();
    }

    // The game's configuration with its game service at `base`, in force.
    bool useGameService(const std::string& base) {
        std::ifstream in(GameConfig::defaultPath());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string key = "\"gameServiceUrl\": \"";
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return false;
        const size_t end = text.find('"', at + key.size());
        text.replace(at + key.size(), end - at - key.size(), base);
        const std::string file = tempDir() + "game.json";
        std::ofstream(file) << text;
        return GameConfig::load(file);
    }
    // A loopback port that was free a moment ago and that nothing listens on.
    static int closedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        int port = 9;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }
    void TearDown() override {
        settleExchanges();
        engine::Director::shared().reset();
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        StaticVars::reset();
        GameConfig::load(GameConfig::defaultPath());
        EngineTest::TearDown();
        m_surface.reset();
    }

    // Frames until no exchange runs any more and what they handed over has run.
    void settleExchanges() {
        for (int i = 0; i < 2000 && KvHttpTransport::runningExchanges() > 0; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frames(3);
    }
    // A picture of the screen as it is, when SLOT_BONUS_SHOTS names a folder.
    void shot(const std::string& name) {
        if (!m_surface)
            return;
        frame();
        m_surface->screenshot(m_shotDir + "/" + name + ".png");
    }

    std::string dataDir() const { return engine::FileUtils::shared().getWritablePath() + "data/"; }

    // The machine's downloaded archive unpacked and its sheet loaded, as entering the machine leaves them.
    void installMachine(int machine) {
        const std::string name = "theme" + std::to_string(machine) + ".zip";
        std::filesystem::copy_file(std::string(SLOT_RES_DIR) + "/downloads/" + name, tempDir() + name,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(unzip(tempDir(), name, dataDir()));
        ASSERT_TRUE(engine::SpriteFrameCache::shared().addSpriteFramesWithFile(
            dataDir() + "theme" + std::to_string(machine) + ".plist"));
    }

    // Machine `machine`'s record in the session (the machines before it get default records).
    ThemePacket* setMachine(int machine, const std::function<void(ThemePacket&)>& fill) {
        std::vector<engine::RefPtr<ThemePacket>> themes;
        for (int m = 1; m <= machine; ++m) {
            auto t = engine::RefPtr<ThemePacket>::adopt(new ThemePacket);
            if (m == machine)
                fill(*t);
            themes.push_back(t);
        }
        StaticVars::setThemePackets(themes);
        return StaticVars::themeForMachine(machine);
    }

    // The machine scene that opens the game, on the stage, playing `bet` per line: the session's bet
    // table and the machine's record are set so that its starting bet is that one.
    GameScene* machineScene(int machine, int bet) {
        ThemePacket* t = StaticVars::themeForMachine(machine);
        EXPECT_NE(t, nullptr);
        if (!t)
            return nullptr;
        t->themeBetMin = bet;
        if (t->themeType == 3)
            t->fixedCost = bet;
        StaticVars::s_maxBetInfo = {{1, bet}};
        StaticVars::s_userPacket->level = 1;
        GameScene* scene = GameScene::create(machine);
        EXPECT_NE(scene, nullptr);
        if (!scene)
            return nullptr;
        EXPECT_EQ(scene->getBet(), bet);
        m_scene->addChild(scene);
        return scene;
    }
    engine::Scene* stage() { return m_scene; }

    // The centre of a node in world points, wherever it is drawn.
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Size s = node->getContentSize();
        return node->convertToWorldSpace({s.width / 2, s.height / 2});
    }
    // A tap at the centre of a node, wherever it is drawn.
    void tapNode(const engine::Node* node) {
        ASSERT_NE(node, nullptr);
        const engine::Vec2 at = centreOf(node);
        tap(at.x, at.y);
        frames(2);
    }
    // Frames of dt until `done` holds (at most `limit` seconds of game time).
    bool runUntil(const std::function<bool()>& done, float limit = 30, float dt = 1.0f / 60) {
        for (float t = 0; t < limit; t += dt) {
            if (done())
                return true;
            frame(dt);
        }
        return done();
    }
    void runFor(float seconds, float dt = 1.0f / 60) {
        for (float t = 0; t < seconds; t += dt)
            frame(dt);
    }

    // The popup panel a game put into its modal layer `modalTag`, found by the panel's tag or as the
    // modal's first child.
    static engine::Node* panelOf(engine::Node* layer, int modalTag, int panelTag = engine::kNodeTagInvalid) {
        auto* modal = dynamic_cast<ModalLayer*>(layer->getChildByTag(modalTag));
        if (!modal)
            return nullptr;
        if (panelTag != engine::kNodeTagInvalid)
            return modal->contentNode->getChildByTag(panelTag);
        const auto& children = modal->contentNode->getChildren();
        return children.empty() ? nullptr : children.front().get();
    }
    template <class T> static T* childOf(const engine::Node* node) {
        for (const auto& c : node->getChildren())
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }
    template <class T> static std::vector<T*> childrenOf(const engine::Node* node) {
        std::vector<T*> out;
        for (const auto& c : node->getChildren())
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        return out;
    }
    // Whether the sprite shows the named frame of the cache.
    static bool shows(const engine::Sprite* sprite, const std::string& frame) {
        engine::SpriteFrame* f = engine::SpriteFrameCache::shared().spriteFrameByName(frame);
        return sprite && f && sprite->isFrameDisplayed(f);
    }
    std::vector<std::string> effects() { return audio().paths("playEffect"); }

private:
    engine::Scene* m_scene = nullptr;
    std::unique_ptr<engine::SdlRenderer> m_surface;
    std::string m_shotDir;
};

// The node a request's handler runs on, keeping what the handler received.
class Receiver : public engine::Node {
public:
    static Receiver* create() {
        auto* r = new Receiver;
        r->autorelease();
        return r;
    }
    void onResponse(ResponseData* data) {
        handled = true;
        packet = data ? data->packet : nullptr;
        releaseResponseData(data);
    }
    bool handled = false;
    engine::RefPtr<ResponsePacket> packet;
};

using Grid15 = std::array<int, 15>; // reel by reel, top row first
// Bonus symbols on reels 1 to 3 of line 1.
inline constexpr Grid15 kBonusOnLineOne = {1, 13, 3, 2, 13, 4, 3, 13, 5, 4, 1, 6, 5, 2, 7};
// Only line 1 (the middle row) pays: five 9s.
inline constexpr Grid15 kFiveNinesOnLineOne = {1, 9, 6, 2, 9, 7, 3, 9, 8, 4, 9, 1, 5, 9, 2};

// The games against the reference service in this process: a guest logged in, the login's machine
// records and account in the session, as the loading scene leaves them.
class BonusServiceTest : public BonusTest {
protected:
    void SetUp() override {
        BonusTest::SetUp();
        ASSERT_TRUE(service.started()) << service.error();
        std::string error;
        ASSERT_TRUE(service.useAsGameConfig(&error)) << error;
        login();
    }

    // Frames with a short real pause for the exchanges, until `done` holds (about ten seconds at most).
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            if (done())
                return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // One request through the game's client; the parsed reply, or null.
    engine::RefPtr<ResponsePacket> request(int type, const std::string& payload) {
        Receiver* r = Receiver::create();
        engine::Director::shared().getRunningScene()->addChild(r);
        HttpUtil::SharedUtil()->requestData(engine::CallFuncO::create(r, &Receiver::onResponse), payload,
                                            type);
        EXPECT_TRUE(waitFor([r] { return r->handled; })) << "no answer to request " << type;
        engine::RefPtr<ResponsePacket> packet = r->packet;
        r->removeFromParent();
        return packet;
    }
    void control(const std::function<bool(slotserver::Admin&, std::string*)>& command) {
        std::string error;
        ASSERT_TRUE(command(service.admin(), &error)) << error;
    }
    // The account as the service keeps it.
    engine::RefPtr<UserPacket> account() {
        std::string json, error;
        EXPECT_TRUE(service.admin().show(std::to_string(StaticVars::s_userPacket->userId), &json, &error))
            << error;
        rapidjson::Document doc;
        doc.Parse(("{\"user_packet\":" + json + "}").c_str());
        return HttpUtil::getUserData(doc);
    }

    // A test control on the player's account; then a new login, so the session sees it too.
    void set(const std::string& field, int64_t value) {
        control([&](slotserver::Admin& a, std::string* e) {
            return a.set(std::to_string(StaticVars::s_userPacket->userId), field, value, e);
        });
        login();
    }
    // A guest's login, whose account and machines become the session's, as the loading scene leaves them.
    void login() {
        engine::RefPtr<ResponsePacket> p =
            request(kRequestLoginUser, "bonus-player::Pixel7::14::en::com.kvgames.slots::1.2.0::");
        ASSERT_TRUE(p && p->result && p->result->status == 0);
        StaticVars::setUserPacket(p->user.get());
        StaticVars::setThemePackets(p->themes);
    }

    testsupport::TestService service;
};

// The player on a machine screen of the session, spinning it with its own buttons.
class BonusMachineTest : public BonusServiceTest {
protected:
    // Enters the machine as the lobby does: its archive unpacked and its screen the running scene.
    GameScene* enterMachine(int machine) {
        installMachine(machine);
        engine::Scene* s = GameScene::scene(machine);
        EXPECT_NE(s, nullptr);
        if (!s)
            return nullptr;
        engine::Director::shared().replaceScene(s);
        frame();
        game = dynamic_cast<GameScene*>(
            engine::Director::shared().getRunningScene()->getChildren().front().get());
        return game;
    }
    // A spin that stops on `grid`, from the spin button to the settled reels.
    void spin(const Grid15& grid) {
        control([&](slotserver::Admin& a, std::string* e) {
            std::array<int, 15> g;
            std::copy(grid.begin(), grid.end(), g.begin());
            return a.nextSpin(game->getThemeId(), g, e);
        });
        game->menuActionSpin(nullptr);
        ASSERT_TRUE(waitFor([&] { return game->getSlotPanel()->isResultReady(); })) << "no spin reply";
        ASSERT_TRUE(runUntil([&] { return !game->getSlotPanel()->isSpinning(); }, 10))
            << "the reels did not stop";
        frame();
    }
    // The game that slid in over the machine, once it is in place.
    template <class T> T* miniGame() {
        T* found = nullptr;
        runUntil(
            [&] {
                for (const auto& c : engine::Director::shared().getRunningScene()->getChildren())
                    if (auto* t = dynamic_cast<T*>(c.get()); t && t->getPositionX() == 0)
                        found = t;
                return found != nullptr;
            },
            5);
        return found;
    }
    // The machine is back: shown where it was, its controls free, its coins the session's.
    bool machineIsBack() {
        return runUntil(
            [&] {
                return !game->isMiniGameOpenNow() && game->isVisible() && game->getPositionX() == 0 &&
                       game->getCoinLabel()->getString() == toScoreString(StaticVars::s_userPacket->coins);
            },
            5);
    }

    GameScene* game = nullptr;
};

} // namespace bonustest
