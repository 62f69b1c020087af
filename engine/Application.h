#pragma once

namespace engine {

// The game's application object: the engine calls it when it has launched and when the host sends it
// to the background or brings it back. One exists per process.
class Application {
public:
    Application();
    virtual ~Application();
    static Application* shared();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Launches the game (calls applicationDidFinishLaunching). The host then drives the frames.
    int run();
};

} // namespace engine
