#pragma once

#include "scenes/CommonLayer.h"

class KvButtonSprite;

// The settings panel, opened over the lobby or a machine: the social-network login or logout, the
// music, sound-effect and notification switches, the player's code and the support address. A switch
// takes effect at once and is stored (and flushed) in the settings store; the notification switch
// also registers or unregisters the device for push messages with the game service and schedules or
// cancels the "bonus ready" notification. Logging in or out restarts from the loading scene.
class SettingLayer : public CommonLayer {
public:
    const char* className() const override { return "SettingLayer"; }
    static SettingLayer* create();
    bool init() override;

    void menuActionClose(KvButtonSprite* button);
    void menuActionLogin(KvButtonSprite* button);
    void menuActionMusic(KvButtonSprite* button);
    void menuActionSound(KvButtonSprite* button);
    void menuActionNotification(KvButtonSprite* button);

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;

private:
    // A login or logout has been asked for: the panel is on its way to the loading scene.
    bool m_leaving = false;
};
