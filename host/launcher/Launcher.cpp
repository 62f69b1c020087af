#include "Launcher.h"

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/FontRegistry.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SdlAudio.h"
#include "engine/TouchDispatcher.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {
constexpr const char* kTag = "launcher";

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}
} // namespace

Launcher::Launcher(LaunchOptions options) : m_options(std::move(options)) {}

Launcher::~Launcher() {
    shutDown();
}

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
    auto resolve = [&](const std::string& path) {
        return (path.empty() || path.front() == '/') ? path : buildFolder + path;
    };
    std::string besideBinary = buildFolder + "res/";
    std::string configured = resolve(config.resourcePath);
    std::vector<std::string> search;
    if (isDirectory(configured))
        search.push_back(std::filesystem::weakly_canonical(configured).string());
    else if (!configured.empty())
        engine::log(kTag, engine::LogLevel::Warn, "resource folder %s not found; using %s", configured.c_str(),
                    besideBinary.c_str());
    search.push_back(std::filesystem::weakly_canonical(besideBinary).string());
    engine::FileUtils::shared().setSearchPaths(search);

    std::string writable = config.writablePath.empty() ? buildFolder + "writable/" : resolve(config.writablePath);
    engine::FileUtils::shared().setWritablePath(std::filesystem::weakly_canonical(writable).string());
    engine::UserDefault::shared().setFilePath(engine::FileUtils::shared().getWritablePath() +
                                              "UserDefault.json");
    return true;
}

bool Launcher::setUpDrawing() {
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
    m_pixelWidth = m_renderer->pixelWidth();
    m_pixelHeight = m_renderer->pixelHeight();
    engine::Director& d = engine::Director::shared();
    d.setContentScaleFactor(1);
    d.setFrameSize(static_cast<float>(m_renderer->pixelWidth()),
                   static_cast<float>(m_renderer->pixelHeight()));
    d.setRenderer(m_renderer.get());
    d.setAnimationInterval(1.0 / 60);
    d.setHasView(true);
    return true;
}

void Launcher::setUpSound() {
    // Headless runs are tests and tools: they mix into SDL's silent driver unless told otherwise.
    if (m_options.headless && !std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::AudioEngine::setBackend(std::make_unique<engine::SdlMixerAudio>());
}

void Launcher::enterBackground() {
    if (m_inBackground)
        return;
    m_inBackground = true;
    if (m_application) {
        m_application->applicationDidEnterBackground();
        return;
    }
    engine::Director::shared().stopAnimation();
    engine::AudioEngine::shared().pauseBackgroundMusic();
    engine::AudioEngine::shared().pauseAllEffects();
}

void Launcher::enterForeground() {
    if (!m_inBackground)
        return;
    m_inBackground = false;
    if (m_application) {
        m_application->applicationWillEnterForeground();
        return;
    }
    engine::Director::shared().startAnimation();
    engine::AudioEngine::shared().resumeBackgroundMusic();
    engine::AudioEngine::shared().resumeAllEffects();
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
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            if (m_mouseDown) {
                m_mouseDown = false;
                touches.touchCancelled(0, m_lastTouch); // where the finger was, not a jump to a corner
            }
            enterBackground();
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
            enterForeground();
        }
        break;
    default:
        break;
    }
}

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
    if (m_quit)
        return false;
    return m_options.frames < 0 || engine::Director::shared().getTotalFrames() < uint64_t(m_options.frames);
}

int Launcher::run() {
    if (!setUpPaths())
        return 2;
    if (!setUpDrawing())
        return 1;
    setUpSound();

    engine::Director& d = engine::Director::shared();
    if (m_application) {
        if (m_application->run() != 0) {
            engine::log(kTag, engine::LogLevel::Error, "the game did not launch");
            return 1;
        }
    }
    if (!d.getRunningScene())
        d.runWithScene(engine::Scene::create());

    d.runRealClock([this] { return pollEvents(); });

    int status = 0;
    if (!m_options.screenshot.empty() && !m_renderer->screenshot(m_options.screenshot)) {
        engine::log(kTag, engine::LogLevel::Error, "screenshot %s not written", m_options.screenshot.c_str());
        status = 1;
    }
    shutDown();
    return status;
}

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
