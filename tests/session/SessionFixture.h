#pragma once

// The start sequence in process: a headless engine with a manual clock, the bridge over a real JVM with
// the session test host (a phone whose alerts and purchases wait for the test's answer), and a
// loopback game service and cross-promotion service whose replies each test chooses.

#include "EngineFixture.h"
#include "LoopbackServer.h"

#include "engine/Node.h"
#include "engine/SdlRenderer.h"

#include <jni.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

inline constexpr const char* kSessionHost = "com/kvgames/slots/test/SessionHost";

// One request as the service saw it; `payload` is the deciphered payload of an enciphered body, else
// the body itself.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::string payload;
};

struct Reply {
    int status = 200;
    std::string body;
};

// The game service under "/slot" and the cross-promotion service under "/promo" of one loopback
// server, and files under "/files". Every path answers with a reply of the session's small world until
// a test gives it another.
class FakeService {
public:
    using Handler = std::function<Reply(const Seen&)>;

    FakeService();
    bool start();
    void stop();
    std::string url(const std::string& path) const { return m_server.url(path); }

    // Paths are the whole request path ("/slot/login/loginUser").
    void on(const std::string& path, Handler handler);
    void reply(const std::string& path, std::string body, int status = 200);
    // The next `times` requests to path fail with status 500.
    void failNext(const std::string& path, int times);
    void serveFile(const std::string& name, std::string bytes); // at "/files/" + name

    std::vector<Seen> seen(const std::string& path = "") const;
    size_t count(const std::string& path) const { return seen(path).size(); }

    // The default login reply: player 77 with 1000 coins; a social login (a token in the payload) is
    // the linked player "fb-77". `extra` members are added to the top-level object.
    static std::string loginReply(const Seen& request, const std::string& extra = "");

private:
    Reply serve(const Seen& request);

    testsupport::LoopbackServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::map<std::string, int> m_failures;
    std::map<std::string, std::string> m_files;
    std::vector<Seen> m_seen;
};

struct Alert {
    std::string title;
    std::string message;
    std::string first;
    std::string second;
};

class SessionTest : public testsupport::EngineTest {
private:
    std::unique_ptr<engine::SdlRenderer> m_surface;

protected:
    void SetUp() override;
    void TearDown() override;

    FakeService service;
    static JavaVM* vm();

    // Runs the loading scene as the first scene, as the application does.
    void startGame();
    // Frames of 1/60 s, pausing a little between them for the network, until `done` holds; false when
    // it never did within `seconds` of game time.
    bool runUntil(const std::function<bool()>& done, float seconds = 20);
    // The running scene's first child: the current screen.
    engine::Node* screen() const;
    std::string screenClass() const;
    // The loading screen's status text ("" when the screen is not the loading screen).
    std::string status() const;

    // The host.
    std::vector<Alert> openAlerts();
    bool waitForAlert(float seconds = 20);
    void answerAlert(int button);
    void answerPurchase(const std::string& result);
    std::vector<std::string> hostCalls(); // since the last call
    void setHostText(const char* field, const std::string& value);
    void setHostFlag(const char* field, bool value);

    // Settings.
    int storedInt(const char* key) const;

    // With SLOT_SHOT_DIR set, the tests draw through a headless SDL surface and save the frames at
    // their key moments there as PNGs, to look at; otherwise this does nothing.
    void shot(const std::string& name);
};

} // namespace sessiontest
