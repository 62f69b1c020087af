#pragma once

#include "EngineFixture.h"
#include "TestJvm.h"

#include "engine/CallFunc.h"
#include "engine/Node.h"

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bridgetest {

// A node in the running scene whose methods the bridge's callbacks call.
class Probe : public engine::Node {
public:
    static Probe* create();
    void done() { ++calls; }
    void got(engine::Ref* object);

    int calls = 0;
    std::vector<std::string> texts; // the text objects received by got, in order
};

// A fresh engine per test (see EngineTest) over the suite's one JVM, with the recording host as the
// host class. Every test must give back every handle it hands out: TearDown checks that none is left
// and that no Java exception is pending.
class BridgeTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static JavaVM* vm();
    JNIEnv* env() const;

    // The recording host's calls since the last take, as "name(arg|arg|...)".
    std::vector<std::string> takeHostCalls();
    void setHostFlag(const char* field, bool value);
    void setHostText(const char* field, const std::string& value);

    // The host's native callbacks, made through Java.
    void hostExecute(int64_t handle);
    void hostExecuteWithString(int64_t handle, const std::string& text);
    void hostRelease(int64_t handle);
    void hostSetInteger(int64_t address, int value);
    void hostSetBool(const std::string& key, bool value);
    void hostSavePaylog(const std::string& log);
    void hostSavePaylogFromOtherThread(const std::string& log);
    void hostRemovePaylog(const std::string& log);

    // Java system properties (the desktop host's settings); cleared again after the test.
    void setSystemProperty(const std::string& key, const std::string& value);
    // Loads a configuration that is the default one with these top-level texts replaced; the default
    // comes back after the test.
    void overrideConfig(const std::vector<std::pair<std::string, std::string>>& texts);

    static int64_t handleOf(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }
    engine::CallFunc* probeCallback() { return engine::CallFunc::create(probe, &Probe::done); }
    engine::CallFuncO* probeTextCallback() { return engine::CallFuncO::create(probe, &Probe::got); }

    Probe* probe = nullptr;

private:
    jstring newJavaString(const std::string& text);
    std::vector<std::string> m_properties;
    bool m_configChanged = false;
};

} // namespace bridgetest
