#pragma once

#include "engine/Audio.h"

#include <map>
#include <memory>
#include <string>

typedef struct Mix_Chunk Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// Sound through SDL_mixer: effects are chunks played on mixer channels (each play gets a new id; an id
// whose channel has since played something else is left alone by stopEffect), music is one Mix_Music.
// Volumes 0..1 map to 0..MIX_MAX_VOLUME. Decoded sounds are kept by path; a file that cannot be loaded
// is tried again at the next play (it may be downloaded meanwhile) and reported once. Without an audio
// device it stays silent (logged once) and only remembers volumes and the music state, so the game runs
// the same.
class SdlMixerAudio : public AudioBackend {
public:
    SdlMixerAudio();
    ~SdlMixerAudio() override;
    bool isOpen() const { return m_open; }

    void preloadEffect(const std::string& path) override;
    unsigned playEffect(const std::string& path, bool loop) override;
    void stopEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return m_effectsVolume; }

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return m_musicVolume; }

private:
    Mix_Chunk* chunk(const std::string& path);
    Mix_Music* music(const std::string& path);
    void reportOnce(const std::string& path);

    bool m_open = false;
    float m_effectsVolume = 1;
    float m_musicVolume = 1;
    bool m_musicPlaying = false; // for the silent case
    bool m_musicPaused = false;
    unsigned m_lastId = 0;
    std::map<std::string, Mix_Chunk*> m_chunks;
    std::map<std::string, Mix_Music*> m_musics;
    std::map<int, unsigned> m_channelIds; // channel -> id of what it last started
    std::map<std::string, bool> m_reported;
    std::string m_musicPath; // the track last started
};

} // namespace engine
