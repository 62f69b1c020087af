#pragma once

// A machine screen on a running scene, with the session a login leaves behind and a game service on
// loopback whose spin replies the test writes. The reference service has its own fixture; this one
// stages what no sound service sends (broken replies) and outcomes down to the last list.

#include "SlotFixture.h"
#include "tests/kvlib/LoopbackServer.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/UserDefault.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "slot/GameScene.h"
#include "slot/SlotPanel.h"
#include "ui/ModalLayer.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace slottest {

// ---- Replies in the service's wire form ------------------------------------------------------------

inline std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}
inline std::string textNumber(long long n) {
    return quoted(std::to_string(n));
}
inline std::string list(const std::vector<int>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}
inline std::string lists(const std::vector<std::vector<int>>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + list(v[i]);
    return s + "]";
}

inline std::string wireUser(const UserFields& u) {
    std::ostringstream o;
    o << "{\"user_id\":" << textNumber(u.userId) << ",\"check_code\":" << quoted(u.checkCode)
      << ",\"level\":" << textNumber(u.level) << ",\"exp\":" << textNumber(u.exp)
      << ",\"min_exp\":" << textNumber(u.minExp) << ",\"max_exp\":" << textNumber(u.maxExp)
      << ",\"level_up_bonus\":" << textNumber(u.levelUpBonus) << ",\"coins\":" << textNumber(u.coins)
      << ",\"gems\":" << textNumber(u.gems) << ",\"msg_count\":" << textNumber(u.msgCount)
      << ",\"daily_event\":" << textNumber((long long)u.dailyEvent) << ",\"free_spin\":" << list(u.freeSpins)
      << "}";
    return o.str();
}

inline std::string wireSlot(const SlotResultFields& s) {
    std::ostringstream o;
    o << "{\"result_data\":" << lists(s.resultData) << ",\"total_score\":" << s.totalScore
      << ",\"win_lines\":" << list(s.winLines) << ",\"win_image_count\":" << list(s.winImageCount)
      << ",\"win_point\":" << lists(s.winPoint) << ",\"scatter_point\":" << list(s.scatterPoint)
      << ",\"bonus_point\":" << list(s.bonusPoint) << ",\"bonus_count\":" << s.bonusCount
      << ",\"level_up\":" << (s.levelUp ? "true" : "false")
      << ",\"is_get_jackpot\":" << (s.isGetJackpot ? "true" : "false")
      << ",\"jackpot_reward_coin\":" << textNumber(s.jackpotRewardCoin)
      << ",\"jackpot_coin\":" << textNumber(s.jackpotCoin)
      << ",\"jackpot_last_prize\":" << quoted(s.jackpotLastPrize)
      << ",\"jackpot_last_win_day\":" << quoted(s.jackpotLastWinDay) << "}";
    return o.str();
}

inline std::string spinReply(const UserFields& u, const SlotResultFields& s, int status = 0) {
    return "{\"result_packet\":{\"status\":" + std::to_string(status) +
           ",\"message\":\"\"},\"user_packet\":" + wireUser(u) + ",\"slot_packet\":" + wireSlot(s) + "}";
}

// ---- The loopback service ---------------------------------------------------------------------------

// Answers spins with the replies queued by the test, in order (an empty queue: an unreadable body),
// and the data sync with a settable body. Keeps the payloads of the spins it was sent, deciphered.
class FakeService {
public:
    bool start() {
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            m_server.note(req);
            std::lock_guard lock(m_mutex);
            if (req.path.find("/play/playResult") != std::string::npos) {
                const std::string prefix = "playInfo=";
                if (req.body.rfind(prefix, 0) == 0)
                    m_spins.push_back(
                        EncryptUtil::base64_decode(EncryptUtil::Decrypt(req.body.substr(prefix.size()))));
                if (m_replies.empty()) {
                    res.set_content("not json", "application/json");
                    return;
                }
                res.set_content(m_replies.front(), "application/json");
                m_replies.pop_front();
            } else if (req.path.find("/user/syncLobbyData") != std::string::npos) {
                ++m_syncs;
                res.set_content(m_syncReply, "application/json");
            } else {
                res.status = 404;
            }
        };
        m_server.http().Post(".*", answer);
        m_server.http().Get(".*", answer);
        return m_server.start();
    }
    void stop() { m_server.stop(); }
    std::string base() const { return m_server.url("/slot"); }

    void queue(std::string reply) {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(reply));
    }
    void setSyncReply(std::string body) {
        std::lock_guard lock(m_mutex);
        m_syncReply = std::move(body);
    }
    std::vector<std::string> spins() const {
        std::lock_guard lock(m_mutex);
        return m_spins;
    }
    int syncs() const {
        std::lock_guard lock(m_mutex);
        return m_syncs;
    }

private:
    testsupport::LoopbackServer m_server;
    mutable std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_spins;
    std::string m_syncReply = "{}";
    int m_syncs = 0;
};

// Points the game at a service base address, through a configuration file like the default one.
inline bool useGameService(const std::string& base, const std::string& folder) {
    std::ifstream in(GameConfig::defaultPath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "\"gameServiceUrl\": \"";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    const size_t end = text.find('"', at + key.size());
    text.replace(at + key.size(), end - at - key.size(), base);
    const std::string file = folder + "game.json";
    std::ofstream(file) << text;
    return GameConfig::load(file);
}

// A system-font label with this text in the node's tree, visible or not.
inline engine::LabelTTF* findLabel(engine::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<engine::LabelTTF*>(node); label && label->getString() == text)
        return label;
    for (auto& child : node->getChildren())
        if (engine::LabelTTF* found = findLabel(child.get(), text))
            return found;
    return nullptr;
}
// Every node of a class in the tree.
template <class T> void collect(engine::Node* node, std::vector<T*>& out) {
    if (auto* t = dynamic_cast<T*>(node))
        out.push_back(t);
    for (auto& child : node->getChildren())
        collect(child.get(), out);
}
template <class T> std::vector<T*> all(engine::Node* node) {
    std::vector<T*> out;
    if (node)
        collect(node, out);
    return out;
}

// ---- The machine on a scene -------------------------------------------------------------------------

class GameTest : public SlotTest {
protected:
    static constexpr int kMachines = 12;

    void SetUp() override {
        SlotTest::SetUp();
        StaticVars::s_isSoundOn = true;
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(useGameService(service.base(), tempDir()));
        installLobbyArchive();
        setUpSession();
    }
    void TearDown() override {
        engine::Director::shared().reset();
        service.stop();
        for (int i = 0; i < 2000 && KvHttpTransport::runningExchanges() > 0; ++i) {
            frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        frames(2, 0);
        SlotTest::TearDown();
        GameConfig::load(GameConfig::defaultPath());
    }

    void installLobbyArchive() {
        std::filesystem::copy_file(std::string(SLOT_RES_DIR) + "/downloads/machine.zip",
                                   tempDir() + "machine.zip",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(unzip(tempDir(), "machine.zip", dataDir()));
    }

    // An account at level 10 with 100,000 coins, twelve machines, the bet and line ladders.
    void setUpSession() {
        UserPacket u;
        u.userId = 7;
        u.checkCode = "chk";
        u.level = 10;
        u.exp = 150;
        u.minExp = 100;
        u.maxExp = 200;
        u.coins = 100000;
        u.gems = 25;
        u.freeSpins.assign(kMachines, 0);
        StaticVars::setUserPacket(&u);
        std::vector<engine::RefPtr<ThemePacket>> themes;
        for (int m = 1; m <= kMachines; ++m) {
            auto t = engine::makeRef(new ThemePacket);
            t->themeType = m == 7 || m == 12 ? 3 : 1;
            t->fixedCost = 3000;
            t->bonusGameType = 1 + (m % 3);
            t->themeLimitLine = 30;
            t->themeBetMin = 1;
            t->themeOpenLevel = m; // machine m opens at level m
            t->jackpotCoin = 1000000;
            t->jackpotLastPrize = "2,000,000";
            t->jackpotLastWinDay = "3 days";
            for (int s = 1; s <= 13; ++s)
                t->themePayout.push_back({0, 0, 5 * s, 20 * s, 100 * s});
            themes.push_back(t);
        }
        StaticVars::setThemePackets(themes);
        StaticVars::s_limitLineInfo = {{1, 9}, {5, 20}, {10, 25}, {20, 30}};
        StaticVars::s_maxBetInfo = {{1, 5}, {5, 10}, {10, 50}, {20, 100}};
    }
    UserPacket& account() { return *StaticVars::s_userPacket; }
    ThemePacket& machine(int m) { return *StaticVars::themeForMachine(m); }

    // Opens machine m as the lobby does: its archive unpacked, the scene replaced.
    GameScene* open(int m) {
        installMachine(m);
        engine::Scene* s = GameScene::scene(m);
        EXPECT_TRUE(s);
        if (!s)
            return nullptr;
        engine::Director::shared().runWithScene(s);
        frame();
        game = dynamic_cast<GameScene*>(
            engine::Director::shared().getRunningScene()->getChildren().front().get());
        return game;
    }

    // A reply the service computed: the account after the spin and its outcome.
    UserFields after(long long coinsDelta) const {
        UserFields u = StaticVars::s_userPacket->fields();
        u.coins = int(u.coins + coinsDelta);
        return u;
    }
    static SlotResultFields outcome(std::vector<std::vector<int>> reels) {
        SlotResultFields s;
        s.resultData = std::move(reels);
        return s;
    }
    static SlotResultFields lose() {
        return outcome({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 1, 2}, {3, 4, 5}});
    }

    // Frames of no time, with short real pauses, until the condition holds (the service answers in
    // real time; the machine's own clock stands still meanwhile).
    bool until(const std::function<bool()>& done, int maxFrames = 4000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Until the spin's reply has been handed to the reels (or the spin failed).
    bool untilReply() {
        return until([&] { return game->getSlotPanel()->isResultReady() || hasConnectionError(); });
    }
    // Runs the machine's clock in frames of 1/60 s.
    void play(double seconds) {
        for (double t = 0; t < seconds - 1e-6; t += 1.0 / 60)
            frame(1.0f / 60);
    }
    // Until the reels have settled and the scene has taken the result (at most 10 s of the clock).
    bool untilSettled() {
        for (int i = 0; i < 600; ++i) {
            if (!game->getSlotPanel()->isSpinning())
                return true;
            frame(1.0f / 60);
        }
        return false;
    }
    // Queues the reply, spins and plays until the reels rest.
    void spinTo(const UserFields& u, const SlotResultFields& s) {
        service.queue(spinReply(u, s));
        game->menuActionSpin(nullptr);
        ASSERT_TRUE(untilReply());
        ASSERT_TRUE(untilSettled());
        frame();
    }

    // The connection-error popup: a popup on the machine holding the error title.
    bool hasConnectionError() const { return game && findLabel(game, "Connection Error!"); }

    // Taps a button of the machine as the player does, and runs the frame that calls it back.
    void press(KvButtonSprite* button) {
        ASSERT_TRUE(button);
        const engine::Vec2 at = button->convertToWorldSpaceAR({0, 0});
        tap(at.x, at.y);
        frame();
    }
    std::vector<std::string> effects() { return audio().paths("playEffect"); }
    std::string textOf(const KvNumberSprite* label) const { return label ? label->getString() : "<none>"; }

    FakeService service;
    GameScene* game = nullptr;
};

} // namespace slottest

namespace slottest {

// The sprites in the tree that show the named frame of the sprite-frame cache.
inline std::vector<engine::Sprite*> withFrame(engine::Node* root, const std::string& frameName) {
    std::vector<engine::Sprite*> out;
    engine::SpriteFrame* frame = engine::SpriteFrameCache::shared().spriteFrameByName(frameName);
    if (!frame)
        return out;
    for (engine::Sprite* s : all<engine::Sprite>(root))
        if (s->displayFrame() == frame)
            out.push_back(s);
    return out;
}
inline engine::Sprite* oneWithFrame(engine::Node* root, const std::string& frameName) {
    auto found = withFrame(root, frameName);
    return found.size() == 1 ? found.front() : nullptr;
}

} // namespace slottest
