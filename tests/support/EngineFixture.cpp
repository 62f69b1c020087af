/*
 * Gives each test an engine in a known state and takes it apart afterwards. The engine's objects
 * are shared singletons that outlive a test, so SetUp sets them all again and points them at this
 * fixture's renderer, log and temporary folder. TearDown undoes those links before the fixture
 * goes. Tests drive time and touches through the helpers and read back the captured log, which is
 * accessed only under its mutex.
 */
#include "EngineFixture.h"

#include "engine/AutoreleasePool.h"
#include "engine/FileUtils.h"
#include "engine/MainThread.h"
#include "engine/Random.h"
#include "engine/TouchDispatcher.h"
#include "engine/UserDefault.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace testsupport {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "slotgame-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void EngineTest::SetUp() {
    engine::setMainThread();
    engine::Director& d = engine::Director::shared();
    d.reset();
    d.setFrameSize(960, 640);
    d.setContentScaleFactor(1);
    d.setRenderer(&renderer);
    // audio() casts to this type without a check, so a test that installs another backend must not
    // call it.
    engine::AudioEngine::setBackend(std::make_unique<engine::RecordingAudio>());
    engine::Random::shared().clearScript();
    // The fixed seed makes random results the same on every run.
    engine::Random::shared().seed(12345);

    m_temp = std::make_unique<TempDir>();
    m_tempDir = m_temp->path();
    engine::FileUtils::shared().setWritablePath(m_tempDir + "writable/");
    engine::FileUtils::shared().setSearchPaths({SLOT_RES_DIR});
    engine::UserDefault::shared().setBeforeRenameHook(nullptr);
    engine::UserDefault::shared().setFilePath(m_tempDir + "writable/UserDefault.json");

    // The variable only has to exist; its value does not matter.
    engine::setLogToStderr(std::getenv("SLOT_TEST_LOG") != nullptr);
    // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
    engine::setLogSink([this](const std::string& tag, engine::LogLevel level, const std::string& message) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back({tag, level, message});
    });
}

void EngineTest::TearDown() {
    engine::Director& d = engine::Director::shared();
    // The reset runs while the renderer and the temporary folder still exist; the folder goes
    // last.
    d.reset();
    d.setRenderer(nullptr);
    engine::setLogSink(nullptr);
    engine::setLogToStderr(true);
    engine::UserDefault::shared().setFilePath("");
    m_temp.reset();
}

// The director gets dt directly, so no real time passes and results do not depend on the machine's
// speed.
void EngineTest::frame(float dt) { engine::Director::shared().drawScene(dt); }

void EngineTest::frames(int n, float dt) {
    for (int i = 0; i < n; ++i)
        frame(dt);
}

void EngineTest::touchDown(float x, float y, int id) {
    engine::Director::shared().getTouchDispatcher().touchBegan(id, {x, y});
}
void EngineTest::touchMove(float x, float y, int id) {
    engine::Director::shared().getTouchDispatcher().touchMoved(id, {x, y});
}
void EngineTest::touchUp(float x, float y, int id) {
    engine::Director::shared().getTouchDispatcher().touchEnded(id, {x, y});
}
void EngineTest::touchCancel(float x, float y, int id) {
    engine::Director::shared().getTouchDispatcher().touchCancelled(id, {x, y});
}
// No frame runs between the two touches, so nothing timed can happen during a tap.
void EngineTest::tap(float x, float y, int id) {
    touchDown(x, y, id);
    touchUp(x, y, id);
}

engine::RecordingAudio& EngineTest::audio() {
    return static_cast<engine::RecordingAudio&>(engine::AudioEngine::shared());
}

std::vector<EngineTest::LogLine> EngineTest::logLines() const {
    // Returns a copy, so the caller can go through it without the lock while more messages arrive.
    std::lock_guard lock(m_logMutex);
    return m_log;
}

// Counts whole messages that are equal, whereas logContains() accepts a part of one.
size_t EngineTest::countLog(const std::string& text) const {
    std::lock_guard lock(m_logMutex);
    size_t n = 0;
    for (auto& l : m_log)
        n += l.message == text ? 1 : 0;
    return n;
}

bool EngineTest::logContains(const std::string& part) const {
    std::lock_guard lock(m_logMutex);
    for (auto& l : m_log)
        if (l.message.find(part) != std::string::npos)
            return true;
    return false;
}

void EngineTest::clearLog() {
    std::lock_guard lock(m_logMutex);
    m_log.clear();
}

} // namespace testsupport
