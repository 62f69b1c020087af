#pragma once

// A headless engine with a running scene, receivers for transport completions, and loopback servers
// that are stopped before the engine is torn down.

#include "LoopbackServer.h"

#include "engine/MainThread.h"
#include "engine/Scene.h"
#include "libs/KvLib/KvHttpTransport.h"
#include "libs/KvLib/KvURL.h"
#include "tests/support/EngineFixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// What a receiver saw of one completion. The record itself is not kept, so that the test can see it go.
struct Delivery {
    long responseCode = 0;
    std::string text;
    std::vector<uint8_t> data;
    int dataLength = 0;
    std::string fileName;
    const engine::Ref* userObject = nullptr; // identity only
    bool hadFinishCallback = false;
    KvDownloadError downloadError = kDownloadErrorNone;
    bool onMainThread = false;
};
using Deliveries = std::shared_ptr<std::vector<Delivery>>;

// A node that records every completion it is called back with. The list outlives the node.
class Receiver : public engine::Node {
public:
    static Receiver* create(Deliveries into) {
        auto* r = new Receiver;
        r->m_into = std::move(into);
        r->autorelease();
        return r;
    }
    void onDone(KvURL* record) {
        Delivery d;
        if (record) {
            d.responseCode = record->responseCode;
            d.text = std::string(record->text());
            d.data = record->data;
            d.dataLength = record->dataLength;
            d.fileName = record->fileName;
            d.userObject = record->userObject.get();
            d.hadFinishCallback = record->finishCallback != nullptr;
            d.downloadError = record->downloadError;
        }
        d.onMainThread = engine::isMainThread();
        m_into->push_back(std::move(d));
    }
    engine::CallFuncO* callback() { return engine::CallFuncO::create(this, &Receiver::onDone); }
    const std::vector<Delivery>& got() const { return *m_into; }

private:
    Deliveries m_into;
};

class TransportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Director::shared().runWithScene(engine::Scene::create());
    }
    void TearDown() override {
        for (auto& s : m_servers)
            s->stop();
        for (auto& s : m_rawServers)
            s->stop();
        EXPECT_TRUE(settle()) << "an exchange was still running at the end of the test";
        EngineTest::TearDown();
        m_servers.clear();
        m_rawServers.clear();
    }

    engine::Scene* scene() { return engine::Director::shared().getRunningScene(); }

    // A receiver on the stage (callbacks of nodes off the stage wait until they enter it).
    Receiver* receiver(Deliveries into = std::make_shared<std::vector<Delivery>>()) {
        Receiver* r = Receiver::create(std::move(into));
        scene()->addChild(r);
        return r;
    }

    // A server, stopped (its held handlers released) when the test ends. Its routes are set before
    // `start()`: the server's threads read them without a lock.
    LoopbackServer& server(std::unique_ptr<httplib::Server> http = std::make_unique<httplib::Server>()) {
        m_servers.push_back(std::make_unique<LoopbackServer>(std::move(http)));
        return *m_servers.back();
    }
    RawServer& rawServer(RawServer::Handler serve) {
        m_rawServers.push_back(std::make_unique<RawServer>(std::move(serve)));
        EXPECT_TRUE(m_rawServers.back()->start());
        return *m_rawServers.back();
    }

    // Runs frames, with a short real pause between them for the workers, until `done` holds or the
    // frame budget (about ten seconds of pauses) is spent.
    bool frameUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Until every worker has ended and what they handed over has run (and been released).
    bool settle() {
        bool ended = frameUntil([] { return KvHttpTransport::runningExchanges() == 0; });
        frames(3);
        return ended;
    }

private:
    std::vector<std::unique_ptr<LoopbackServer>> m_servers;
    std::vector<std::unique_ptr<RawServer>> m_rawServers;
};

} // namespace testsupport
