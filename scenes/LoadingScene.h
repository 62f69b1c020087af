#pragma once

#include "engine/Scene.h"
#include "scenes/CommonLayer.h"

#include <string>

namespace engine {
class LabelTTF;
class Touch;
} // namespace engine
class KvURL;
class LobbyPacket;
class ResponseData;

// The first screen of every session, and the one the game comes back to after a connection error or a
// change of social account. Behind the intro it replays the cached purchase logs, registers the device
// with the cross-promotion service, checks for maintenance and updates, logs in (socially when a
// session is open, else as the device's guest), keeps the login reply's records, brings the lobby
// artwork up to date, offers a pending reward and opens the lobby. The status label says which step
// runs.
class LoadingScene : public CommonLayer {
public:
    const char* className() const override { return "LoadingScene"; }
    static LoadingScene* create();
    // A new scene holding a new loading screen as its first child.
    static engine::Scene* scene();
    ~LoadingScene() override;
    bool init() override;

    void runEffect(float dt); // sparkle burst, every 2 s

    // The start sequence, in order.
    void startRestorePaylog();
    void finishRestorePaylog();
    void registPromotion();
    void checkServerAndUpdate();
    void onResponse_CheckServerAndUpdate(ResponseData* response);
    void updateAllow();
    void quit();
    void showLoginUI();
    void loginFB();
    void loginUser();
    void onResponse_LoginUser(ResponseData* response);
    void lobbyDownloadFinish(KvURL* download);
    // A lobby download that failed: the status label says so and a tap on the screen tries again.
    void lobbyDownloadFailed(KvURL* download);
    void checkReward();
    void onResponse_CheckReward(ResponseData* response);
    void getReward();
    void onResponse_GetReward(ResponseData* response);
    void rewardLater();
    void goMainScene();

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;

    std::string updateUrl;
    bool forceUpgrade = false;
    engine::LabelTTF* statusLabel = nullptr; // a child of contentNode
    int retryCount = 0;                      // shared by the server check, the login and the reward check

private:
    LoadingScene();
    void buildIntro();
    // The shared rule after a failed reply: retry at once while retries are left, else "Network
    // error.." and the sequence stops.
    void retryOrGiveUp(void (LoadingScene::*retry)());
    void takeLobbyRecord(const LobbyPacket* lobby);
    void startLobbyDownload();

    bool m_loginSent = false;      // a login is on its way or has been answered (see loginUser)
    bool m_downloadFailed = false; // waiting for a tap to try the lobby download again
};

// Whether `version` (major.minor.patch) is newer than the application's own version, as the host
// reports it.
bool isNewestVersion(const std::string& version);
// The comparison: each of the first three dot-separated parts as a number, a missing part as 0, later
// parts ignored; true when appVersion's triple is smaller.
bool isNewerVersion(const std::string& version, const std::string& appVersion);
