// What a response handler receives: the success test, and who owns the ResponseData and its packet
// on every path (the handler runs and releases, runs twice-releasing, keeps a record, never runs).

#include <cstddef> // engine/AutoreleasePool.h uses size_t without including it

#include "KvLib/KvURL.h"
#include "engine/AutoreleasePool.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/MainThread.h"
#include "engine/Scene.h"
#include "protocol/HttpUtil.h"

#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using engine::RefPtr;
using engine::WeakRef;

TEST(ResponseCheck, OnlyAPacketWithStatusZeroIsOK) {
    EXPECT_FALSE(isResponseOK(nullptr));

    struct Case {
        const char* body; // null: no packet
        bool ok;
    };
    const Case cases[] = {
        {nullptr, false},
        {R"({"result_packet": {"status": 1}})", false},
        {R"({"user_packet": {}})", false}, // no "result_packet": status -1
        {R"({"result_packet": {"status": -1}})", false},
        {R"({"result_packet": {"status": "0"}})", false},
        {R"({"result_packet": {"status": 0}})", true},
    };
    for (const Case& c : cases) {
        auto data = engine::makeRef(new ResponseData);
        if (c.body)
            data->packet = HttpUtil::getResultPacket(c.body);
        EXPECT_EQ(isResponseOK(data.get()), c.ok) << (c.body ? c.body : "(no packet)");
    }

    auto noResult = engine::makeRef(new ResponseData);
    noResult->packet = engine::makeRef(new ResponsePacket);
    noResult->packet->result = nullptr;
    EXPECT_FALSE(isResponseOK(noResult.get()));
}

// A screen node with a response handler whose behaviour each test chooses.
class HandlerNode : public engine::Node {
public:
    void onResponse(ResponseData* data) {
        ++calls;
        seenType = data ? data->requestType : -2;
        if (arrive)
            arrive(data);
        if (body)
            body(data);
    }
    int calls = 0;
    int seenType = -2;
    std::function<void(ResponseData*)> arrive; // the fixture's: notes what was handed over
    std::function<void(ResponseData*)> body;
};

class ResponseOwnership : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = engine::Scene::create();
        engine::Director::shared().runWithScene(scene);
        node = engine::makeRef(new HandlerNode);
        node->arrive = [this](ResponseData* data) {
            deliveredData = data;
            deliveredPacket = data ? data->packet.get() : nullptr;
        };
        scene->addChild(node.get());
    }
    void TearDown() override {
        node = nullptr;
        scene = nullptr;
        EngineTest::TearDown();
    }

    // A reply handed to the screen's handler the way every reply is: the transport hands the API
    // client's completion to the main thread, where at the next frame it reads the record (its address
    // names the request), makes a fresh ResponseData and runs the handler on the handler's node with it.
    void deliver(int type, const char* body = R"({"result_packet":{"status":0}})") {
        RefPtr<engine::CallFuncO> handler = engine::CallFuncO::create(node.get(), &HandlerNode::onResponse);
        engine::MainThreadQueue::shared().post(
            [handler, type, text = std::string(body)] { dispatch(handler.get(), type, text.c_str()); });
    }
    static void dispatch(engine::CallFuncO* handler, int type, const char* body) {
        auto record = engine::makeRef(new KvURL);
        record->url = std::string("http://127.0.0.1:1/slot") + HttpUtil::getURI(type);
        record->responseCode = 200;
        record->data.assign(body, body + std::strlen(body) + 1);
        record->finishCallback = handler;
        HttpUtil::SharedUtil()->onHttpResponseCallback(record.get());
    }

    static RefPtr<ResponsePacket> okPacket() {
        return HttpUtil::getPlayerPacket(R"({"result_packet":{"status":0}})");
    }

    engine::Scene* scene = nullptr;
    RefPtr<HandlerNode> node;
    WeakRef<ResponseData> deliveredData;
    WeakRef<ResponsePacket> deliveredPacket;
};

TEST_F(ResponseOwnership, AHandlerThatReleasesFreesThePacketAtOnceAndTheDataAfterItReturns) {
    bool packetGoneAtOnce = false;
    bool dataAliveDuringHandler = false;
    node->body = [&](ResponseData* data) {
        ASSERT_TRUE(isResponseOK(data));
        releaseResponseData(data);
        packetGoneAtOnce = deliveredPacket.expired() && !data->packet;
        dataAliveDuringHandler = !deliveredData.expired() && data->requestType == kRequestResetBonusTime;
    };
    deliver(kRequestResetBonusTime);
    frame();
    EXPECT_EQ(node->calls, 1);
    EXPECT_EQ(node->seenType, kRequestResetBonusTime);
    EXPECT_TRUE(packetGoneAtOnce);
    EXPECT_TRUE(dataAliveDuringHandler);
    EXPECT_TRUE(deliveredData.expired());
}

TEST_F(ResponseOwnership, ReleasingFreesTheDataEvenWhileTheHandlerActionLivesOn) {
    // The transport, or a screen that reuses its handler, may keep the action after it ran.
    RefPtr<engine::CallFuncO> handler = engine::CallFuncO::create(node.get(), &HandlerNode::onResponse);
    node->body = [](ResponseData* data) { releaseResponseData(data); };
    ResponseData* data = ResponseData::create();
    data->packet = okPacket();
    WeakRef<ResponseData> weakData(data);
    data->attachTo(handler.get());
    handler->runOnTargetNode();
    engine::AutoreleasePool::current().drain();
    frame();
    EXPECT_EQ(node->calls, 1);
    EXPECT_TRUE(weakData.expired());
    EXPECT_EQ(handler->getObject(), nullptr);
}

TEST_F(ResponseOwnership, ReleasingTwiceGivesUpOnlyTheHandlersReference) {
    RefPtr<ResponseData> kept;
    RefPtr<UserPacket> keptUser;
    node->body = [&](ResponseData* data) {
        kept = data;
        keptUser = data->packet->user; // a reference to a record, not a copy: it must survive
        releaseResponseData(data);
        releaseResponseData(data);
    };
    deliver(kRequestAllowCoin);
    frames(2);
    EXPECT_EQ(node->calls, 1);
    ASSERT_FALSE(deliveredData.expired()) << "a second release must not take someone else's reference";
    EXPECT_FALSE(kept->packet);
    EXPECT_TRUE(deliveredPacket.expired());
    ASSERT_TRUE(keptUser);
    EXPECT_EQ(keptUser->fields(), UserFields{});

    // Releasing again later, outside the handler, changes nothing either.
    releaseResponseData(kept.get());
    EXPECT_FALSE(deliveredData.expired());
    kept = nullptr;
    EXPECT_TRUE(deliveredData.expired());
}

TEST_F(ResponseOwnership, AHandlerThatKeepsThePacketKeepsItAlive) {
    RefPtr<ResponsePacket> keptPacket;
    node->body = [&](ResponseData* data) {
        keptPacket = data->packet;
        releaseResponseData(data);
    };
    deliver(kRequestGetInbox);
    frame();
    EXPECT_TRUE(deliveredData.expired());
    ASSERT_FALSE(deliveredPacket.expired());
    EXPECT_EQ(keptPacket->result->status, 0);
    keptPacket = nullptr;
    EXPECT_TRUE(deliveredPacket.expired());
}

TEST_F(ResponseOwnership, NothingLeaksWhenTheHandlerNeverRuns) {
    // The node goes away between the dispatch and the frame that would run the handler.
    deliver(kRequestGetShopData);
    node->removeFromParent();
    node = nullptr;
    frame();
    EXPECT_TRUE(deliveredData.expired());
    EXPECT_TRUE(deliveredPacket.expired());
}

TEST_F(ResponseOwnership, NothingLeaksWhenTheNodeIsGoneBeforeTheDispatch) {
    WeakRef<HandlerNode> weakNode(node.get());
    auto* handler = engine::CallFuncO::create(node.get(), &HandlerNode::onResponse);
    node->removeFromParent();
    node = nullptr;
    ASSERT_TRUE(weakNode.expired());

    ResponseData* data = ResponseData::create();
    data->packet = okPacket();
    WeakRef<ResponseData> weakData(data);
    WeakRef<ResponsePacket> weakPacket(data->packet.get());
    data->attachTo(handler);
    EXPECT_FALSE(handler->runOnTargetNode());
    frame();
    EXPECT_TRUE(weakData.expired());
    EXPECT_TRUE(weakPacket.expired());
}

TEST_F(ResponseOwnership, AReplyForAScreenThatHasGoneRunsNothingAndIsGivenUp) {
    // Through the API client's completion: the handler cannot run, so its data is given up at once
    // (the sanitizer build's leak check sees anything kept).
    auto* handler = engine::CallFuncO::create(node.get(), &HandlerNode::onResponse);
    engine::RefPtr<engine::CallFuncO> keepHandler(handler);
    node->removeFromParent();
    WeakRef<HandlerNode> weakNode(node.get());
    node = nullptr;
    ASSERT_TRUE(weakNode.expired());
    dispatch(handler, kRequestGetInbox, R"({"result_packet":{"status":0},"inbox_packet":[{}]})");
    EXPECT_EQ(handler->getObject(), nullptr) << "the handler no longer carries the data";
    frames(2);
}

TEST_F(ResponseOwnership, AHandlerThatForgetsToReleaseLeaksNothing) {
    deliver(kRequestSendGift);
    frames(2);
    EXPECT_EQ(node->calls, 1);
    EXPECT_TRUE(deliveredData.expired());
    EXPECT_TRUE(deliveredPacket.expired());
}

TEST_F(ResponseOwnership, DataHandedOverByADirectCallOwesTheHandlerNothing) {
    // The purchase completion calls a handler itself with data it made; the pool owns that data.
    ResponseData* data = ResponseData::create();
    data->packet = okPacket();
    WeakRef<ResponseData> weakData(data);
    WeakRef<ResponsePacket> weakPacket(data->packet.get());
    node->onResponse(data);
    releaseResponseData(data);
    EXPECT_TRUE(weakPacket.expired());
    EXPECT_FALSE(weakData.expired());
    frame();
    EXPECT_TRUE(weakData.expired());

    releaseResponseData(nullptr); // ignored
}

} // namespace
