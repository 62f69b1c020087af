/*
 * Plays effects and music through SDL_mixer, and carries on silently when the constructor cannot
 * open audio. The private loaders return a cached sound or load it from its resolved path; they
 * give null without a device or on a failed load, so play calls need just one check. An effect
 * play takes a new id and ties it to the mixer channel it landed on, which is how a later stop
 * finds it. The music calls update their flags before touching the mixer, so the state can be
 * asked for without a device. The destructor halts playback, frees the sounds, then closes audio.
 */
#include "engine/SdlAudio.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr int kChannels = 32;
// Out-of-range volumes are clamped before scaling; with SDL_mixer's maximum of 128, 0.5 gives 64
// and 1.7 gives 128.
int mixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
} // namespace

SdlMixerAudio::SdlMixerAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("engine", LogLevel::Warn, "audio: no audio (%s); sound is off", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("engine", LogLevel::Warn, "audio: no audio device (%s); sound is off", Mix_GetError());
        // Undone here because the destructor returns at once while m_open is false.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    m_open = true;
}

SdlMixerAudio::~SdlMixerAudio() {
    if (!m_open)
        return;
    // Playback must stop before the data is freed, and the data must be freed before the mixer
    // that loaded it is closed.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, c] : m_chunks)
        Mix_FreeChunk(c);
    for (auto& [path, m] : m_musics)
        Mix_FreeMusic(m);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMixerAudio::reportOnce(const std::string& path) {
    if (m_reported[path])
        return;
    m_reported[path] = true;
    log("engine", LogLevel::Warn, "audio: cannot load %s: %s", path.c_str(), Mix_GetError());
}

// A failed load leaves no entry in the cache, which is what lets the next call try the file again.
Mix_Chunk* SdlMixerAudio::chunk(const std::string& path) {
    if (!m_open)
        return nullptr;
    auto it = m_chunks.find(path);
    if (it != m_chunks.end())
        return it->second;
    std::string full = FileUtils::shared().fullPathForFilename(path);
    Mix_Chunk* c = Mix_LoadWAV(full.c_str());
    if (!c) {
        reportOnce(path);
        return nullptr;
    }
    m_chunks[path] = c;
    return c;
}

Mix_Music* SdlMixerAudio::music(const std::string& path) {
    if (!m_open)
        return nullptr;
    auto it = m_musics.find(path);
    if (it != m_musics.end())
        return it->second;
    std::string full = FileUtils::shared().fullPathForFilename(path);
    Mix_Music* m = Mix_LoadMUS(full.c_str());
    if (!m) {
        reportOnce(path);
        return nullptr;
    }
    m_musics[path] = m;
    return m;
}

void SdlMixerAudio::preloadEffect(const std::string& path) {
    chunk(path);
}

unsigned SdlMixerAudio::playEffect(const std::string& path, bool loop) {
    // The id is taken before anything can fail, so a silent or failed play still hands back an id
    // of its own, one that matches no channel in stopEffect.
    unsigned id = ++m_lastId;
    Mix_Chunk* c = chunk(path);
    if (!c)
        return id;
    // -1 asks for a free channel. When all 32 are busy the call returns -1 and this play is
    // dropped. A loop count of 0 plays the chunk once.
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel >= 0) {
        // The volume belongs to the channel rather than the chunk, so it is set again for each
        // play.
        Mix_Volume(channel, mixVolume(m_effectsVolume));
        m_channelIds[channel] = id;
    }
    return id;
}

void SdlMixerAudio::stopEffect(unsigned id) {
    if (!m_open)
        return;
    for (auto& [channel, cid] : m_channelIds)
        if (cid == id) {
            Mix_HaltChannel(channel);
            // Clearing the id makes a second stop with the same id find nothing.
            cid = 0;
        }
}

void SdlMixerAudio::pauseAllEffects() {
    if (m_open)
        Mix_Pause(-1);
}

void SdlMixerAudio::resumeAllEffects() {
    if (m_open)
        Mix_Resume(-1);
}

void SdlMixerAudio::stopAllEffects() {
    if (m_open)
        Mix_HaltChannel(-1);
    m_channelIds.clear();
}

void SdlMixerAudio::setEffectsVolume(float volume) {
    m_effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    if (m_open)
        Mix_Volume(-1, mixVolume(m_effectsVolume));
}

void SdlMixerAudio::preloadBackgroundMusic(const std::string& path) {
    music(path);
}

void SdlMixerAudio::playBackgroundMusic(const std::string& path, bool loop) {
    m_musicPlaying = true;
    m_musicPaused = false;
    Mix_Music* m = music(path);
    if (!m)
        return;
    m_musicPath = path; // the track whose data a stop that releases it drops
    Mix_VolumeMusic(mixVolume(m_musicVolume));
    // Music counts plays where effects count extra loops: 1 here means once, as 0 does in
    // playEffect.
    Mix_PlayMusic(m, loop ? -1 : 1);
}

void SdlMixerAudio::stopBackgroundMusic(bool releaseData) {
    m_musicPlaying = false;
    m_musicPaused = false;
    if (!m_open)
        return;
    Mix_HaltMusic();
    if (!releaseData)
        return;
    // Freed and forgotten together, after the halt, so the cache holds no dead pointer and the
    // next play loads the file again.
    auto it = m_musics.find(m_musicPath);
    if (it != m_musics.end()) {
        Mix_FreeMusic(it->second);
        m_musics.erase(it);
    }
}

void SdlMixerAudio::pauseBackgroundMusic() {
    m_musicPaused = true;
    if (m_open)
        Mix_PauseMusic();
}

void SdlMixerAudio::resumeBackgroundMusic() {
    m_musicPaused = false;
    if (m_open)
        Mix_ResumeMusic();
}

// With a device the mixer answers, so a track that ran out counts as stopped. Without one the
// flags answer, and a track counts as playing until it is stopped or paused.
bool SdlMixerAudio::isBackgroundMusicPlaying() const {
    if (!m_open)
        return m_musicPlaying && !m_musicPaused;
    return Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlMixerAudio::setBackgroundMusicVolume(float volume) {
    m_musicVolume = std::clamp(volume, 0.0f, 1.0f);
    if (m_open)
        Mix_VolumeMusic(mixVolume(m_musicVolume));
}

} // namespace engine
