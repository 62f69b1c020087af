#pragma once

#include "LaunchOptions.h"

#include "engine/Application.h"
#include "engine/SdlRenderer.h"

#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

// The desktop launcher: makes the window (or, headless, a software surface), the renderer and the sound,
// points the engine at the configured folders, then runs the director's real-clock loop until the window
// closes or the frame count is reached. Mouse buttons are touches (id 0); minimising the window sends the
// game to the background and restoring it brings it back.
//
// The game plugs in through `setApplication`: its launch callback then builds the first scene and its
// background/foreground callbacks replace the launcher's own (stop/start the director, pause/resume
// sound). Without one, an empty scene is shown.
class Launcher {
public:
    explicit Launcher(LaunchOptions options);
    ~Launcher();

    void setApplication(engine::Application* application) { m_application = application; }
    // 0 on success; 1 when the run failed (no surface, screenshot not written), 2 for a bad configuration.
    int run();

    // Where the game's files are looked for and written, from the configuration (exposed for checks).
    static std::string executableDirectory();

    // The engine's window is the drawable in pixels, one engine point per pixel (the art has one
    // resolution, so a high-density window shows the design space at its full pixel size), counted
    // from the bottom-left. SDL reports the mouse in window points from the top-left.
    static engine::Vec2 touchLocation(int x, int y, int windowWidth, int windowHeight, int pixelWidth,
                                      int pixelHeight);

private:
    bool setUpPaths();
    bool setUpDrawing();
    void setUpSound();
    bool pollEvents();
    void handle(const SDL_Event& e);
    void enterBackground();
    void enterForeground();
    void shutDown();

    LaunchOptions m_options;
    engine::Application* m_application = nullptr;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<engine::SdlRenderer> m_renderer;
    bool m_quit = false;
    bool m_mouseDown = false;
    engine::Vec2 m_lastTouch;
    int m_pixelWidth = 0, m_pixelHeight = 0;
    bool m_inBackground = false;
    bool m_sdlStarted = false;
};
