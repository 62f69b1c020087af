/*
 * Brings the game up at launch and follows it into the background and back. Launching prepares the
 * director, loads the pictures, restores the player's switches, starts the first scene and then
 * loads the sounds; the order matters, because later steps use what earlier ones stored. The
 * settings store holds the switches between runs, and StaticVars and the audio volumes mirror them
 * while the game runs. A replacement first scene and a requested quit status are kept in
 * file-level variables behind static functions.
 */
#include "core/GameApp.h"

#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "scenes/CommonLayer.h"
#include "scenes/LoadingScene.h"

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kTag = "GameApp";
constexpr double kFrameInterval = 1.0 / 60;
// Volumes for a switch that is on; off is 0. Launch and initUserDefault share them, so both set
// the same loudness.
constexpr float kMusicVolumeOn = 0.5f;
constexpr float kEffectsVolumeOn = 1.0f;

// Loaded in this order: a later sheet's frame replaces an earlier one of the same name.
constexpr const char* kSpriteSheets[] = {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist",
                                         "effect.plist"};
// Pictures are numbered from 1, so the names run from "lines/line_1.png" to "lines/line_30.png".
constexpr int kPayLineCount = 30;
constexpr const char* kPayLineImageFormat = "lines/line_%d.png";

constexpr const char* kSounds[] = {
    "sounds/big_win.mp3",     "sounds/buy_success.mp3", "sounds/increase.mp3",      "sounds/decrease.mp3",
    "sounds/spin_button.mp3", "sounds/bonus.mp3",       "sounds/scatter.mp3",       "sounds/wild.mp3",
    "sounds/win.mp3",         "sounds/levelup.mp3",     "sounds/bonus_coin.mp3",    "sounds/click.mp3",
    "sounds/spin_stop.mp3",   "sounds/reel_spin.mp3",   "sounds/jackpot_reel.mp3",  "sounds/gang_reel.mp3",
    "sounds/sphinx_reel.mp3", "sounds/wheel_spin.mp3",  "sounds/bonus_success.mp3", "sounds/bonus_fail.mp3",
    "sounds/cardopen.mp3",    "sounds/jackpot_win.mp3", "sounds/rewards.mp3",
};

// Null means that LoadingScene::scene makes the first scene.
GameApp::SceneFactory g_firstScene = nullptr;
// Empty until quit is called, which keeps "no quit asked" apart from a quit with status 0.
std::optional<int> g_quitStatus;

} // namespace

bool GameApp::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::shared();
    director.setHasView(true);
    director.setDisplayStats(false);
    director.setAnimationInterval(kFrameInterval);

    preloadImages();

    engine::UserDefault& settings = engine::UserDefault::shared();
    int playCount = settings.getIntegerForKey(SettingsKeys::kPlayCount);
    // A stored count of 0 marks the first start: initUserDefault writes the defaults and a count
    // of 1. Later starts only add one, so 4 becomes 5 and the player's switches are left alone.
    if (playCount == 0) {
        initUserDefault();
    } else {
        settings.setIntegerForKey(SettingsKeys::kPlayCount, playCount + 1);
        settings.flush();
    }

    engine::AudioBackend& audio = engine::AudioEngine::shared();
    // Read after the branch above, so that a first start picks up the defaults just written.
    StaticVars::s_isMusicOn = settings.getBoolForKey(SettingsKeys::kIsMusicOn);
    audio.setBackgroundMusicVolume(StaticVars::s_isMusicOn ? kMusicVolumeOn : 0.0f);
    StaticVars::s_isSoundOn = settings.getBoolForKey(SettingsKeys::kIsSoundOn);
    audio.setEffectsVolume(StaticVars::s_isSoundOn ? kEffectsVolumeOn : 0.0f);
    StaticVars::s_isNotificationOn = settings.getBoolForKey(SettingsKeys::kIsNotificationOn);

    // The pictures are loaded by now, so the scene can be built from them. The sounds are
    // preloaded only after the scene has been handed over.
    director.runWithScene((g_firstScene ? g_firstScene : &LoadingScene::scene)());

    preloadSounds();
    engine::log(kTag, engine::LogLevel::Info, "launched, start %d",
                settings.getIntegerForKey(SettingsKeys::kPlayCount));
    return true;
}

void GameApp::applicationDidEnterBackground() {
    engine::Director::shared().stopAnimation();
    engine::AudioEngine::shared().pauseBackgroundMusic();
    engine::AudioEngine::shared().pauseAllEffects();
}

void GameApp::applicationWillEnterForeground() {
    engine::Director::shared().startAnimation();
    engine::AudioEngine::shared().resumeBackgroundMusic();
    engine::AudioEngine::shared().resumeAllEffects();
    // A promotion reward earned in the other game while this one was away is collected now, by the
    // screen in front (a full screen is always its scene's first child).
    engine::Scene* scene = engine::Director::shared().getRunningScene();
    // front() needs at least one child, hence the count test. The cast gives null for a screen
    // that is not a CommonLayer, and such a screen is skipped.
    if (scene && scene->getChildrenCount() > 0)
        if (auto* screen = dynamic_cast<CommonLayer*>(scene->getChildren().front().get()))
            screen->checkPromotion();
}

// Sets the stored switches and the live volumes together, then flushes once. The count of 1 keeps
// the next start from coming here and overwriting the player's choices.
void GameApp::initUserDefault() {
    engine::UserDefault& settings = engine::UserDefault::shared();
    engine::AudioBackend& audio = engine::AudioEngine::shared();
    settings.setIntegerForKey(SettingsKeys::kPlayCount, 1);
    settings.setBoolForKey(SettingsKeys::kIsMusicOn, true);
    audio.setBackgroundMusicVolume(kMusicVolumeOn);
    settings.setBoolForKey(SettingsKeys::kIsSoundOn, true);
    audio.setEffectsVolume(kEffectsVolumeOn);
    settings.setBoolForKey(SettingsKeys::kIsNotificationOn, true);
    settings.setBoolForKey(SettingsKeys::kDidTutorial, false);
    settings.flush();
}

void GameApp::preloadImages() {
    engine::TextureCache& textures = engine::TextureCache::shared();
    // Alpha mode and key are set before addImages, because they must be in place when decoding
    // starts.
    textures.setArchivesHavePremultipliedAlpha(true);
    textures.setArchiveKey(GameConfig::current().textureArchiveKey);
    // The pictures behind the sheets and the pay lines decode side by side first; the sheets and the
    // lines then load in their order from the texture cache.
    std::vector<std::string> pictures;
    for (const char* sheet : kSpriteSheets)
        pictures.push_back(engine::SpriteFrameCache::shared().textureFileOf(sheet));
    std::vector<std::string> lines;
    for (int line = 1; line <= kPayLineCount; ++line) {
        // The longest name, "lines/line_30.png", takes 18 bytes with its terminator, so 32 leaves
        // room; snprintf would cut a longer one short.
        char name[32];
        std::snprintf(name, sizeof name, kPayLineImageFormat, line);
        lines.push_back(name);
    }
    // Five sheet pictures and 30 line pictures go in as one batch of 35.
    pictures.insert(pictures.end(), lines.begin(), lines.end());
    textures.addImages(pictures);

    for (const char* sheet : kSpriteSheets)
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
    // A sprite made and dropped leaves its image in the texture cache.
    for (const std::string& line : lines)
        engine::Sprite::create(line);
}

void GameApp::preloadSounds() {
    engine::AudioBackend& audio = engine::AudioEngine::shared();
    for (const char* sound : kSounds)
        audio.preloadEffect(sound);
}

// Works only when called before launch, which reads the factory once. Passing null brings back the
// loading scene.
void GameApp::setFirstSceneFactory(SceneFactory factory) {
    g_firstScene = factory;
}

// Only records the request; nothing stops here. The first status wins: quit(0) followed by quit(3)
// leaves 0.
void GameApp::quit(int status) {
    engine::log(kTag, engine::LogLevel::Info, "quit (status %d)", status);
    if (!g_quitStatus)
        g_quitStatus = status;
}

std::optional<int> GameApp::quitStatus() {
    return g_quitStatus;
}

// Empties the record, so that the next quit can store its own status again.
void GameApp::clearQuit() {
    g_quitStatus.reset();
}
