/*
 * Defines the sound interface the game calls and the process-wide holder through which it is
 * reached. Calls go through AudioEngine::shared() to whichever backend is installed, so a caller
 * needs no concrete type. RecordingAudio implements the interface by appending a Call for each
 * command to one list, while its getters answer from the volumes and music flag that the setters,
 * play and stop leave behind.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

// What the game asks of sound: short effects (each play returns an id) and one background music.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void preloadEffect(const std::string& path) = 0;
    virtual unsigned playEffect(const std::string& path, bool loop) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;

    virtual void preloadBackgroundMusic(const std::string& path) = 0;
    virtual void playBackgroundMusic(const std::string& path, bool loop) = 0;
    // With releaseData the track's decoded data is dropped too: the next play reads the file again.
    virtual void stopBackgroundMusic(bool releaseData = false) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() const = 0;
};

// The process's audio engine. Until the launcher installs a real backend, a recording one serves.
class AudioEngine {
public:
    static AudioBackend& shared();
    // Takes ownership and destroys the backend it replaces, so a reference kept from shared() must
    // be fetched again afterwards. Null is ignored, which leaves shared() with a backend to
    // return.
    static void setBackend(std::unique_ptr<AudioBackend> backend);
};

// Plays nothing; remembers every call in order, for tests.
class RecordingAudio : public AudioBackend {
public:
    struct Call {
        std::string op; // "preloadEffect", "playEffect", "stopEffect", "pauseAllEffects", ...
        std::string path;
        bool loop = false;
        float value = 0;
        // Zero when the call has no id, as played effects are numbered from 1.
        unsigned id = 0;
        bool releaseData = false; // stopBackgroundMusic only
    };

    void preloadEffect(const std::string& path) override { record("preloadEffect", path); }
    unsigned playEffect(const std::string& path, bool loop) override {
        // Looped or not, each play gets a new number: two plays of one path return 1 and 2, so
        // stopEffect can name either.
        unsigned id = ++m_lastId;
        record("playEffect", path, loop, 0, id);
        return id;
    }
    void stopEffect(unsigned id) override { record("stopEffect", {}, false, 0, id); }
    void pauseAllEffects() override { record("pauseAllEffects"); }
    void resumeAllEffects() override { record("resumeAllEffects"); }
    void stopAllEffects() override { record("stopAllEffects"); }
    void setEffectsVolume(float v) override {
        m_effectsVolume = v;
        record("setEffectsVolume", {}, false, v);
    }
    float getEffectsVolume() const override { return m_effectsVolume; }

    void preloadBackgroundMusic(const std::string& path) override { record("preloadBackgroundMusic", path); }
    void playBackgroundMusic(const std::string& path, bool loop) override {
        m_musicPlaying = true;
        record("playBackgroundMusic", path, loop);
    }
    void stopBackgroundMusic(bool releaseData = false) override {
        m_musicPlaying = false;
        record("stopBackgroundMusic", {}, false, 0, 0, releaseData);
    }
    // Pausing only records the call: after play and pause, isBackgroundMusicPlaying() still
    // returns true until a stop.
    void pauseBackgroundMusic() override { record("pauseBackgroundMusic"); }
    void resumeBackgroundMusic() override { record("resumeBackgroundMusic"); }
    bool isBackgroundMusicPlaying() const override { return m_musicPlaying; }
    void setBackgroundMusicVolume(float v) override {
        m_musicVolume = v;
        record("setBackgroundMusicVolume", {}, false, v);
    }
    float getBackgroundMusicVolume() const override { return m_musicVolume; }

    // Refers to the live list, which grows with the next command and empties on clear().
    const std::vector<Call>& calls() const { return m_calls; }
    // The paths given to calls of one kind, in order.
    std::vector<std::string> paths(const std::string& op) const {
        std::vector<std::string> out;
        for (auto& c : m_calls)
            if (c.op == op)
                out.push_back(c.path);
        return out;
    }
    // Forgets the calls alone; volumes, the music flag and the last effect id stay, so after ids 1
    // and 2 the next play is still 3.
    void clear() { m_calls.clear(); }

private:
    void record(std::string op, std::string path = {}, bool loop = false, float value = 0, unsigned id = 0,
                bool releaseData = false) {
        // The order here must match the fields of Call, since the values are set by position.
        m_calls.push_back({std::move(op), std::move(path), loop, value, id, releaseData});
    }

    std::vector<Call> m_calls;
    unsigned m_lastId = 0;
    float m_effectsVolume = 1;
    float m_musicVolume = 1;
    bool m_musicPlaying = false;
};

} // namespace engine
