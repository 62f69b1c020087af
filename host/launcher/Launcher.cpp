/*
 * Runs the game on a desktop: it sets up paths, script, drawing, sound and the random seed, starts
 * the Java host, which launches the game, then loops until something ends it and returns the exit
 * status. A turn of the loop handles input, lets the script act and draws if the director is
 * animating. The mouse becomes a single touch, and minimising or restoring the window becomes the
 * phone's background and foreground calls. The director holds a plain pointer to the renderer
 * owned here, so the renderer must outlive that link.
 */
#include "Launcher.h"

#include "core/GameApp.h"

#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/FontRegistry.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SdlAudio.h"
#include "engine/TouchDispatcher.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {
constexpr const char* kTag = "launcher";
// The desktop host's jar, beside the launcher's bin/ folder in the build.
constexpr const char* kHostJar = "../lib/slothost.jar";

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}
} // namespace

Launcher::Launcher(LaunchOptions options) : m_options(std::move(options)) {}

// run can return before it reaches its own shutDown; this covers those exits.
Launcher::~Launcher() {
    shutDown();
}

// /proc/self/exe is the kernel's link to the running program, so the result does not depend on the
// working directory: /opt/game/bin/slotgame gives "/opt/game/bin/". If the link cannot be read,
// the working directory is used.
std::string Launcher::executableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

bool Launcher::setUpPaths() {
    if (!m_options.config.empty()) {
        std::string error;
        if (!GameConfig::load(m_options.config, &error)) {
            engine::log(kTag, engine::LogLevel::Error, "configuration %s refused: %s",
                        m_options.config.c_str(), error.c_str());
            return false;
        }
    }
    const GameConfig& config = GameConfig::current();
    // Relative folders in the configuration are relative to the build folder that holds bin/, so
    // the game finds its resources and keeps its files in one place wherever it is started from.
    const std::string buildFolder = executableDirectory() + "../";
    // "/data/res" stays as it is, "res" gets the build folder in front, and an empty path stays
    // empty, which below means no configured folder and no warning.
    auto resolve = [&](const std::string& path) {
        return (path.empty() || path.front() == '/') ? path : buildFolder + path;
    };
    std::string besideBinary = buildFolder + "res/";
    std::string configured = resolve(config.resourcePath);
    std::vector<std::string> search;
    if (isDirectory(configured))
        search.push_back(std::filesystem::weakly_canonical(configured).string());
    else if (!configured.empty())
        engine::log(kTag, engine::LogLevel::Warn, "resource folder %s not found; using %s",
                    configured.c_str(), besideBinary.c_str());
    // Added in either case, so the list is never empty. weakly_canonical also accepts a path whose
    // end does not exist yet, which a plain canonical would refuse.
    search.push_back(std::filesystem::weakly_canonical(besideBinary).string());
    engine::FileUtils::shared().setSearchPaths(search);

    std::string writable =
        config.writablePath.empty() ? buildFolder + "writable/" : resolve(config.writablePath);
    engine::FileUtils::shared().setWritablePath(std::filesystem::weakly_canonical(writable).string());
    // Needs the writable path set just above, and loads the saved settings before startHost
    // launches the game.
    engine::UserDefault::shared().setFilePath(engine::FileUtils::shared().getWritablePath() +
                                              "UserDefault.json");
    return true;
}

bool Launcher::setUpDrawing() {
    if (!m_options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        engine::log(kTag, engine::LogLevel::Error,
                    "there is no display to open a window on; run with --headless");
        return false;
    }
    // Headless leaves SDL's video part out, so no display is needed.
    Uint32 systems = SDL_INIT_EVENTS | (m_options.headless ? 0 : SDL_INIT_VIDEO);
    if (SDL_Init(systems) != 0) {
        engine::log(kTag, engine::LogLevel::Error, "SDL cannot start: %s", SDL_GetError());
        return false;
    }
    m_sdlStarted = true;
    if (m_options.headless) {
        m_renderer = engine::SdlRenderer::createHeadless(m_options.width, m_options.height);
    } else {
        m_window =
            SDL_CreateWindow("slotgame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_options.width,
                             m_options.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) {
            engine::log(kTag, engine::LogLevel::Error, "no window: %s", SDL_GetError());
            return false;
        }
        m_renderer = engine::SdlRenderer::createForWindow(m_window);
        if (m_renderer)
            m_renderer->setKeepLastFrame(!m_options.screenshot.empty());
    }
    if (!m_renderer)
        return false;
    // On a high-density display the renderer can have more pixels than the window has points, so
    // its own size is asked for; the surface report and the touch scaling both use it.
    m_pixelWidth = m_renderer->pixelWidth();
    m_pixelHeight = m_renderer->pixelHeight();
    if (!m_options.script.empty())
        m_renderer->setKeepLastFrame(true); // shots and the failure shot are taken between frames
    // The frame size and the view come with the renderer start, when the host reports the surface.
    engine::Director& d = engine::Director::shared();
    d.setContentScaleFactor(1);
    d.setRenderer(m_renderer.get());
    return true;
}

void Launcher::setUpSound() {
    // Headless runs are tests and tools: they mix into SDL's silent driver unless told otherwise.
    if (m_options.headless && !std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::AudioEngine::setBackend(std::make_unique<engine::SdlMixerAudio>());
}

// Cancels a touch in progress before the game hears of the background. m_mouseDown is cleared too,
// so a release that follows sends no touchEnded for a touch already cancelled.
void Launcher::enterBackground() {
    if (m_inBackground)
        return;
    m_inBackground = true;
    if (m_mouseDown) {
        m_mouseDown = false;
        engine::Director::shared().getTouchDispatcher().touchCancelled(0, m_lastTouch);
    }
    if (engine::Application* application = engine::Application::shared())
        application->applicationDidEnterBackground();
}

// As on a phone, the surface is made again before the game hears that it is back.
void Launcher::enterForeground() {
    // A window can also report that it was restored after being maximised; without this guard the
    // surface would be made again for a game that never left the foreground.
    if (!m_inBackground)
        return;
    m_inBackground = false;
    m_host.surfaceCreated(m_pixelWidth, m_pixelHeight);
    if (engine::Application* application = engine::Application::shared())
        application->applicationWillEnterForeground();
}

bool Launcher::currentAlert(Alert& out) {
    JavaHost::Alert alert;
    if (!m_host.currentAlert(alert))
        return false;
    out = Alert{alert.title, alert.message, {alert.buttons[0], alert.buttons[1]}};
    return true;
}

std::string Launcher::answerAlert(int button) {
    return m_host.answerAlert(button);
}

bool Launcher::screenshot(const std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return m_renderer && m_renderer->screenshot(path);
}

double Launcher::realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Launcher::handle(const SDL_Event& e) {
    auto& touches = engine::Director::shared().getTouchDispatcher();
    auto point = [&](int x, int y) {
        return touchLocation(x, y, m_options.width, m_options.height, m_pixelWidth, m_pixelHeight);
    };
    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        // One mouse stands for one finger, id 0. m_mouseDown keeps a second touch from beginning
        // before the first has ended or been cancelled, and makes moves without the button held go
        // unreported.
        if (e.button.button == SDL_BUTTON_LEFT && !m_mouseDown) {
            m_mouseDown = true;
            m_lastTouch = point(e.button.x, e.button.y);
            touches.touchBegan(0, m_lastTouch);
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_mouseDown) {
            m_lastTouch = point(e.motion.x, e.motion.y);
            touches.touchMoved(0, m_lastTouch);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
            m_mouseDown = false;
            touches.touchEnded(0, point(e.button.x, e.button.y));
        }
        break;
    case SDL_WINDOWEVENT:
        // A finger still down is cancelled where it was, not moved to a corner.
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            enterBackground();
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            enterForeground();
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The device lost what it held: the surface is new as far as the game can tell.
        m_host.surfaceCreated(m_pixelWidth, m_pixelHeight);
        break;
    default:
        break;
    }
}

// Scales window points to pixels and flips y, because SDL counts down from the top and the result
// counts up from the bottom. With a 1136x640 window on 2272x1280 pixels, (100, 40) scales by 2 and
// becomes (200, 1280 - 80) = (200, 1200). A size of zero or less gives a scale of 1 rather than a
// division by zero.
engine::Vec2 Launcher::touchLocation(int x, int y, int windowWidth, int windowHeight, int pixelWidth,
                                     int pixelHeight) {
    const float sx = windowWidth > 0 && pixelWidth > 0 ? float(pixelWidth) / float(windowWidth) : 1.0f;
    const float sy = windowHeight > 0 && pixelHeight > 0 ? float(pixelHeight) / float(windowHeight) : 1.0f;
    const float height = pixelHeight > 0 ? float(pixelHeight) : float(windowHeight);
    return {float(x) * sx, height - float(y) * sy};
}

bool Launcher::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
    m_host.runQueuedEvents();
    return !m_quit;
}

// Parsed before drawing is set up, so a bad script ends the run before a window opens. Having no
// script is not an error; m_script then stays null.
bool Launcher::loadScript() {
    if (m_options.script.empty())
        return true;
    std::ifstream in(m_options.script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read the script %s\n", m_options.script.c_str());
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ScriptStep> steps;
    std::string error;
    if (!parseScript(text, steps, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    m_script = std::make_unique<ScriptRunner>(std::move(steps), static_cast<ScriptDriver&>(*this));
    return true;
}

bool Launcher::startHost() {
    const GameConfig& config = GameConfig::current();
    JavaHost::Settings settings;
    settings.classPath = executableDirectory() + kHostJar;
    settings.headless = m_options.headless;
    settings.properties = {{"slotgame.writablePath", engine::FileUtils::shared().getWritablePath()},
                           {"slotgame.bundleId", config.bundleId},
                           {"slotgame.appVersion", config.appVersion},
                           {"slotgame.hostClass", config.hostClass},
                           // The host's social network and store: the service's fixture and addresses.
                           {"slotgame.socialFixture", config.socialFixture},
                           {"slotgame.gameServiceUrl", config.gameServiceUrl},
                           {"slotgame.storeServiceUrl", config.storeServiceUrl}};
    for (const auto& [name, value] : m_options.hostProperties)
        settings.properties.emplace_back("slotgame." + name, value);
    std::string error;
    if (!m_host.start(settings, error)) {
        engine::log(kTag, engine::LogLevel::Error, "%s", error.c_str());
        return false;
    }
    // surfaceCreated only tells that the Java call went through; the game counts as launched when
    // there is also an application object and a running scene.
    if (!m_host.surfaceCreated(m_pixelWidth, m_pixelHeight) || !engine::Application::shared() ||
        !engine::Director::shared().getRunningScene()) {
        engine::log(kTag, engine::LogLevel::Error, "the game did not launch");
        return false;
    }
    return true;
}

// Returns the exit status: 0 for a normal end, 1 for a failed script step, or the status the game
// itself asked for. The checks come before drawing, so a turn that ends the loop draws no further
// frame.
int Launcher::loop() {
    using Clock = std::chrono::steady_clock;
    engine::Director& d = engine::Director::shared();
    auto last = Clock::now();
    for (;;) {
        if (!pollEvents())
            return 0;
        if (auto status = GameApp::quitStatus())
            return *status;
        if (m_script) {
            switch (m_script->advance()) {
            case ScriptRunner::Next::Frame:
                break;
            case ScriptRunner::Next::Finished:
                // Headless has no window to close, so going on could run forever.
                if (m_options.headless)
                    return 0;
                engine::log(kTag, engine::LogLevel::Info,
                            "script done; the game goes on until the window closes");
                m_script.reset();
                break;
            case ScriptRunner::Next::Quit:
                return 0;
            case ScriptRunner::Next::Failed:
                std::fprintf(stderr, "%s\n", m_script->failure().c_str());
                if (!screenshot(m_options.failShot))
                    std::fprintf(stderr, "the failure screenshot %s was not written\n",
                                 m_options.failShot.c_str());
                return 1;
            }
        }
        if (m_options.frames >= 0 && d.getTotalFrames() >= uint64_t(m_options.frames))
            return 0;

        const auto interval = std::chrono::duration<double>(d.getAnimationInterval());
        const auto now = Clock::now();
        // Headless, game time is exact and frames go as fast as they can; a window follows the clock.
        const float dt = m_options.headless ? float(d.getAnimationInterval())
                                            : std::chrono::duration<float>(now - last).count();
        // Updated even when nothing is drawn, so a pause does not come back as one huge dt when
        // animation resumes.
        last = now;
        if (d.isAnimating())
            d.drawScene(dt);
        if (m_script)
            m_script->frameDone(dt);
        // The wait is counted from the moment before drawing, so drawing time is part of it: with
        // an interval of 1/60 s and 5 ms of drawing it sleeps about 11.7 ms, and after a frame
        // longer than the interval it does not sleep.
        if (!m_options.headless)
            std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(interval));
    }
}

// Exit status 2 is for a refused configuration or script, found before anything opens; 1 is for
// drawing or a host that did not start.
int Launcher::run() {
    if (!setUpPaths() || !loadScript())
        return 2;
    if (!setUpDrawing())
        return 1;
    setUpSound();
    // Wheel stops, bonus boards and card decks are drawn on the device: a fixed start would deal every
    // player the same ones at every start.
    engine::Random::shared().seed(launchSeed(m_options));
    // The game launches inside this call, so its drawing, sound and random source have to be ready
    // by now.
    if (!startHost())
        return 1;

    int status = loop();
    // Has to come before shutDown, which destroys the renderer. A failed write turns status 0 into
    // 1 but does not hide a failure the loop already returned.
    if (!m_options.screenshot.empty() && !m_renderer->screenshot(m_options.screenshot)) {
        engine::log(kTag, engine::LogLevel::Error, "screenshot %s not written", m_options.screenshot.c_str());
        if (status == 0)
            status = 1;
    }
    shutDown();
    return status;
}

// Can run at the end of run and again from the destructor, so pointers are nulled and the SDL flag
// cleared to keep them from being released twice. The director loses its plain renderer pointer
// before the renderer is destroyed, the renderer goes before the window it draws to, and SDL_Quit
// comes last.
void Launcher::shutDown() {
    engine::Director& d = engine::Director::shared();
    d.reset();
    d.setRenderer(nullptr);
    // Sound and fonts go while SDL still runs.
    engine::AudioEngine::setBackend(std::make_unique<engine::RecordingAudio>());
    engine::FontRegistry::shared().closeAll();
    m_renderer.reset();
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_sdlStarted) {
        SDL_Quit();
        m_sdlStarted = false;
    }
}
