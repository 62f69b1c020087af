#pragma once

// The overlays in process: the lobby's fixture (headless engine, a real JVM with the session test host,
// the reference service as the game service) and, for the cases the reference service cannot stage,
// the loopback fake service. The desktop host itself (SlotHost, as the launcher loads it) can stand in
// for the test host.

#include "LobbyFixture.h"

#include "engine/Node.h"

#include <string>
#include <vector>

class KvButtonSprite;

namespace overlaytest {

class OverlayTest : public lobbytest::LobbyTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs the test device in with a token of the test social network (the session open in the test
    // host), keeps the reply's records and runs a new lobby; one frame has run.
    MainScene* openSocialLobby(const std::string& token);

    // Points the game service (and the promotion service) at the fake service from now on.
    void useFakeGameService();
    // The bridge talks to the desktop host from now on, with the game's writable folder and this push
    // token; its notifications start empty.
    void useDesktopHost(const std::string& pushToken = "");
    // ... and its store buys from the reference service's store, and its purchase logs go to the
    // reference service.
    void useDesktopStore();
    // A Java system property (the desktop host's settings); cleared again after the test.
    void setSystemProperty(const std::string& name, const std::string& value);
    // Runs what the desktop host's threads handed to the main thread (the store's answers), as the
    // launcher does between frames; whether there was anything.
    bool runHostEvents();
    int pendingHostEvents();
    // The desktop host's scheduled notifications, "seconds\tmessage", oldest first.
    static std::vector<std::string> desktopNotifications() {
        return desktopStrings("scheduledNotifications");
    }
    // What a static "()[Ljava/lang/String;" method of the desktop host answers.
    static std::vector<std::string> desktopStrings(const char* method);

    // A scene whose first child is a plain screen, with `overlay` on it at z 10; one frame has run.
    template <class T> T* showAlone(T* overlay) {
        showOnPlainScreen(overlay);
        return overlay;
    }
    void showOnPlainScreen(engine::Node* overlay);

    // The first node of class T under the running scene (drawing order), or null.
    template <class T> T* first() const {
        for (engine::Node* n : all())
            if (auto* t = dynamic_cast<T*>(n))
                return t;
        return nullptr;
    }
    std::vector<engine::Node*> all() const;
    // Buttons showing this frame under root.
    std::vector<KvButtonSprite*> buttons(engine::Node* root, const std::string& frame) const;
    // Taps the node's anchor point on screen, and runs the frame its callback needs.
    void tapNode(engine::Node* node);
    // Taps and waits (with the network) until `done` holds.
    bool tapAndWait(engine::Node* node, const std::function<bool()>& done, float seconds = 20);
    // The node's position in design points of its screen (the window is the design space, scale 1).
    static engine::Vec2 designPosition(engine::Node* node) { return worldPosition(node); }

    // Requests the fake service saw on that path of the game service, deciphered.
    std::vector<sessiontest::Seen> gameRequests(const std::string& path) const {
        return service.seen("/slot" + path);
    }

private:
    std::vector<std::string> m_properties;
};

} // namespace overlaytest
