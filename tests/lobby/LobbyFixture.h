#pragma once

// The lobby in process: the session fixture's headless engine, JVM and test host (a phone whose
// alerts wait for the test's answer), with the reference service in process as the game service. A
// test stages the account with the service's controls, logs in and opens the lobby.

#include "ServiceFixture.h"
#include "SessionFixture.h"

#include "engine/Node.h"
#include "scenes/MainScene.h"

#include <functional>
#include <string>
#include <vector>

class KvButtonSprite;
class ThemeSprite;

namespace lobbytest {

// The device id of the test host, which the service's controls take as the player's name.
inline constexpr const char* kPlayer = "device-0042";

class LobbyTest : public sessiontest::SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs the test device in (with a social network's access token when one is given) and keeps the
    // reply's records, as the loading scene does; the lobby's artwork is unpacked once. False (with a
    // failure) when the service did not answer.
    bool login(const std::string& accessToken = "");
    // A service control on the player (coins, level, bonus_date, collect_count, daily_event ...).
    void set(const std::string& field, int64_t value);
    // Logs in and runs a new lobby as the scene; its clock has started.
    MainScene* openLobby();
    // Runs a new lobby with the records at hand.
    MainScene* showLobby();
    // From here on the game's requests go to the session fixture's scripted service (`service`), for
    // replies the reference service would never give; the records of the last login stay.
    void useFakeService();
    MainScene* lobby() const;

    // Frames of `dt` until `done` holds, waiting a little for the network while exchanges are out.
    bool runUntilDt(const std::function<bool()>& done, float seconds, float dt);
    // Taps a design point (the window is the design space at scale 1).
    void tapAt(engine::Vec2 design);
    // The gallery's picture of a machine, or null.
    ThemeSprite* item(int themeId) const;
    // Centres a machine's picture and taps it.
    void tapMachine(int themeId);

    // Every node under `root` (itself included) that `match` accepts, in drawing order.
    static std::vector<engine::Node*> find(engine::Node* root,
                                           const std::function<bool(engine::Node*)>& match);
    // Sprites under `root` showing a frame of that name.
    static std::vector<engine::Node*> framed(engine::Node* root, const std::string& frameName);
    static std::vector<std::string> texts(engine::Node* root); // labels' texts, drawing order
    static engine::Vec2 worldPosition(engine::Node* node);     // the node's anchor point on screen

    testsupport::TestService server;
};

} // namespace lobbytest
