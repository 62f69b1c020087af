#pragma once

#include "engine/Application.h"

#include <optional>

namespace engine {
class Scene;
}

// The game's application object: launch, background and foreground. The renderer start (NativeInit.h)
// creates the one instance when the host's drawing surface first exists; it holds no state of its own.
class GameApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Stored settings at first start (no "playcount" yet), with the matching volumes.
    static void initUserDefault();
    // Sheets and pay-line images every screen draws from, loaded once at launch.
    static void preloadImages();
    static void preloadSounds();

    // The scene launch runs first. Null (the default) is the loading scene; tests put their own here.
    using SceneFactory = engine::Scene* (*)();
    static void setFirstSceneFactory(SceneFactory factory);

    // Ends the game with this exit status (the maintenance notice's OK, the forced update's Quit). The
    // host ends the process once the current frame is over; until then nothing else happens.
    static void quit(int status = 0);
    // The status the game asked to end with, if it did; clearQuit forgets it (tests, restarts).
    static std::optional<int> quitStatus();
    static void clearQuit();
};
