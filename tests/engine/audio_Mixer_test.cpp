// The SDL_mixer backend against SDL's disk audio driver: what the mixer plays is written to a file as
// raw samples, so what is heard can be read back. The driver mixes a buffer, then writes it, then
// waits; a change shows from the next buffer it mixes. At the moment of a change one buffer may be
// mixed but not yet written, so every check skips the two buffers that follow what is on disk.

#include "EngineFixture.h"
#include "engine/SdlAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::SdlMixerAudio;

namespace {

// The backend opens 44.1 kHz, 16-bit stereo with buffers of 1024 frames.
constexpr size_t kBufferBytes = 1024 * 2 * 2;

// A mono 16-bit WAV file of a square wave (amplitude 12000) lasting `seconds`.
void writeTone(const std::string& path, double seconds) {
    const uint32_t rate = 22050;
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = (i / 25) % 2 ? 12000 : -12000;
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

class Mixer : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The driver writes through stdio, which hands a buffer on to the file once its block is full;
        // on a memory file system that block is one page, the size of one mixed buffer, so what is on
        // disk never trails what was mixed by more than the checks allow for.
        const std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : tempDir();
        m_output =
            dir + "slot-mixer-" + std::filesystem::path(tempDir()).parent_path().filename().string() + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1); // a buffer every 5 ms instead of in real time
        tone = tempDir() + "tone.wav";
        writeTone(tone, 2.0);
    }
    void TearDown() override {
        audio.reset();
        std::error_code ec;
        fs::remove(m_output, ec);
        EngineTest::TearDown();
    }

    bool open() {
        audio = std::make_unique<SdlMixerAudio>();
        return audio->isOpen();
    }

    // Bytes the driver has written so far.
    size_t written() const {
        std::error_code ec;
        auto n = fs::file_size(m_output, ec);
        return ec ? 0 : static_cast<size_t>(n);
    }

    // The loudest sample of `buffers` buffers, from the first one surely mixed after this call.
    int peakOfNext(int buffers) {
        const size_t from = written() + 2 * kBufferBytes;
        const size_t to = from + static_cast<size_t>(buffers) * kBufferBytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (written() < to) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the audio driver stopped writing at " << written() << " bytes";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::ifstream in(m_output, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        std::vector<int16_t> samples((to - from) / 2);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(to - from));
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    size_t loadFailuresLogged() const {
        size_t n = 0;
        for (const auto& line : logLines())
            n += line.message.find("audio: cannot load") != std::string::npos;
        return n;
    }

    bool heard() { return peakOfNext(6) > 4000; }
    bool silent() { return peakOfNext(6) == 0; }

    std::unique_ptr<SdlMixerAudio> audio;
    std::string tone;

private:
    std::string m_output;
};

TEST_F(Mixer, EffectIsHeardUntilItsIdIsStopped) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(silent());
    unsigned id = audio->playEffect(tone, true);
    EXPECT_TRUE(heard());
    audio->stopEffect(id);
    EXPECT_TRUE(silent());
}

TEST_F(Mixer, StoppingAnOldIdLeavesTheSoundThatNowHasItsChannel) {
    ASSERT_TRUE(open());
    const std::string blip = tempDir() + "blip.wav";
    writeTone(blip, 0.02);
    unsigned first = audio->playEffect(blip, false);
    EXPECT_TRUE(silent()); // over by now, its channel free again
    unsigned second = audio->playEffect(tone, true);
    EXPECT_NE(first, second);
    audio->stopEffect(first);
    EXPECT_TRUE(heard());
    audio->stopAllEffects();
    EXPECT_TRUE(silent());
}

TEST_F(Mixer, EffectsVolumeAndPauseApplyToPlayingEffects) {
    ASSERT_TRUE(open());
    audio->setEffectsVolume(0);
    EXPECT_EQ(audio->getEffectsVolume(), 0.0f);
    audio->playEffect(tone, true);
    EXPECT_TRUE(silent());
    audio->setEffectsVolume(1);
    EXPECT_TRUE(heard());
    audio->pauseAllEffects();
    EXPECT_TRUE(silent());
    audio->resumeAllEffects();
    EXPECT_TRUE(heard());
}

TEST_F(Mixer, MusicPlaysPausesAndIsReadAgainOnlyAfterItsDataIsReleased) {
    ASSERT_TRUE(open());
    const std::string track = tempDir() + "track.wav";
    writeTone(track, 2.0);
    audio->setBackgroundMusicVolume(1);
    audio->playBackgroundMusic(track, true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(heard());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(silent());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(heard());

    // Stopped without releasing, the decoded track is kept: it plays although the file has gone.
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(silent());
    fs::remove(track);
    audio->playBackgroundMusic(track, true);
    EXPECT_TRUE(heard());

    // Released, the next play reads the file again: gone, nothing plays; back, it plays.
    audio->stopBackgroundMusic(true);
    audio->playBackgroundMusic(track, true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(silent());
    writeTone(track, 2.0);
    audio->playBackgroundMusic(track, true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(heard());
}

TEST_F(Mixer, ReleasingTheMusicDropsTheTrackThatPlayedNotOneThatFailedToLoad) {
    ASSERT_TRUE(open());
    const std::string track = tempDir() + "track.wav";
    writeTone(track, 2.0);
    audio->playBackgroundMusic(track, true);
    EXPECT_TRUE(heard());
    audio->playBackgroundMusic(tempDir() + "missing.wav", true);
    audio->stopBackgroundMusic(true);
    EXPECT_TRUE(silent());
    fs::remove(track);
    audio->playBackgroundMusic(track, true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying()) << "the first track's data was kept";
}

TEST_F(Mixer, SoundThatCannotBeLoadedIsTriedAgainAndReportedOnce) {
    ASSERT_TRUE(open());
    const std::string later = tempDir() + "later.wav";
    audio->playEffect(later, true);
    audio->preloadEffect(later);
    EXPECT_TRUE(silent());
    EXPECT_EQ(loadFailuresLogged(), 1u);
    EXPECT_TRUE(logContains("audio: cannot load " + later));

    writeTone(later, 2.0); // downloaded meanwhile
    audio->playEffect(later, true);
    EXPECT_TRUE(heard());
    EXPECT_EQ(loadFailuresLogged(), 1u);
}

TEST_F(Mixer, WithoutADeviceItIsSilentAndKeepsTheState) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_FALSE(open());
    EXPECT_TRUE(logContains("sound is off"));
    unsigned a = audio->playEffect(tone, false);
    unsigned b = audio->playEffect(tone, false);
    EXPECT_LT(a, b);
    audio->setEffectsVolume(0.25f);
    audio->setBackgroundMusicVolume(0.5f);
    EXPECT_EQ(audio->getEffectsVolume(), 0.25f);
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0.5f);
    audio->playBackgroundMusic(tone, true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

} // namespace
