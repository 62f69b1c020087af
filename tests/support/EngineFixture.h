#pragma once

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; } // ends with "/"

private:
    std::string m_path;
};

// A fresh headless engine per test: manual clock, recording renderer and audio, a temporary writable
// folder with its own settings store, and the log captured.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of `dt` seconds (default 1/60), or n of them.
    void frame(float dt = 1.0f / 60);
    void frames(int n, float dt = 1.0f / 60);

    // Touches in window points.
    void touchDown(float x, float y, int id = 0);
    void touchMove(float x, float y, int id = 0);
    void touchUp(float x, float y, int id = 0);
    void touchCancel(float x, float y, int id = 0);
    void tap(float x, float y, int id = 0);
    // Two fingers tap (x, y), both taps completed within one frame: the button callbacks they queue run
    // one after the other in the next frame.
    void tapTwice(float x, float y) {
        tap(x, y, 0);
        tap(x, y, 1);
    }

    engine::RecordingAudio& audio();
    const std::string& tempDir() const { return m_tempDir; }

    struct LogLine {
        std::string tag;
        engine::LogLevel level;
        std::string message;
    };
    std::vector<LogLine> logLines() const;
    size_t countLog(const std::string& text) const; // lines whose message equals text
    bool logContains(const std::string& part) const;
    void clearLog();

    engine::RecordingRenderer renderer;

private:
    std::unique_ptr<TempDir> m_temp;
    std::string m_tempDir;
    mutable std::mutex m_logMutex;
    std::vector<LogLine> m_log;
};

} // namespace testsupport
