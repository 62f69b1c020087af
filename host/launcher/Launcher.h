#pragma once

#include "JavaHost.h"
#include "LaunchOptions.h"
#include "ScriptRunner.h"

#include "engine/Geometry.h"
#include "engine/SdlRenderer.h"

#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

// The desktop launcher, started the way a phone starts the game: it makes the window (or, headless, a
// software surface), the renderer and the sound, points the engine at the configured folders, creates
// the JVM with the desktop host, and reports its surface to the host, which loads the game's library and
// calls the renderer start (NativeInit.h); the game then launches itself. Then it runs the frames:
// headless at exactly 1/60 s of game time per frame as fast as they go, in a window on the real clock.
// Mouse buttons are touches (id 0); minimising the window sends the game to the background, and
// restoring it makes the surface again and brings the game back, as a phone's resume does.
//
// With a script (ScriptRunner.h) the launcher plays it between frames. The run ends when the window
// closes, the frame count is reached, the game ends itself (with the game's status), a headless script
// is over (0), a script quits (0) or fails (1, "script line N: ..." on standard error and a screenshot).
class Launcher : private ScriptDriver {
public:
    explicit Launcher(LaunchOptions options);
    ~Launcher() override;

    // The exit status: 0 done, 1 the run failed (no surface, no game, a script step, a screenshot), 2 a bad
    // configuration or script, or the status the game ended with.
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
    bool loadScript();
    bool setUpDrawing();
    void setUpSound();
    bool startHost();
    int loop();
    bool pollEvents();
    void handle(const SDL_Event& e);
    void shutDown();

    // ScriptDriver, also used by the window's own events.
    bool currentAlert(Alert& out) override;
    std::string answerAlert(int button) override;
    void enterBackground() override;
    void enterForeground() override;
    bool screenshot(const std::string& path) override;
    double realSeconds() override;

    LaunchOptions m_options;
    std::unique_ptr<ScriptRunner> m_script;
    JavaHost m_host;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<engine::SdlRenderer> m_renderer;
    bool m_quit = false;
    bool m_mouseDown = false;
    engine::Vec2 m_lastTouch;
    int m_pixelWidth = 0, m_pixelHeight = 0;
    bool m_inBackground = false;
    bool m_sdlStarted = false;
};
