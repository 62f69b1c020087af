#pragma once

// A headless engine and the reference service in this process, with the game's configuration pointed
// at it, so requests go through the game's own client (HttpUtil) and come back through its parsers.

#include "ServiceFixture.h"

#include "engine/CallFunc.h"
#include "engine/Node.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "tests/kvlib/TransportFixture.h"

#include <httplib.h>
#include <rapidjson/document.h>

#include <string>

namespace servertest {

// The node a request's handler runs on, keeping what the handler received.
class Receiver : public engine::Node {
public:
    static Receiver* create() {
        auto* r = new Receiver;
        r->autorelease();
        return r;
    }
    engine::CallFuncO* handler() { return engine::CallFuncO::create(this, &Receiver::onResponse); }
    void onResponse(ResponseData* data) {
        handled = true;
        requestType = data ? data->requestType : -2;
        packet = data ? data->packet : nullptr;
        releaseResponseData(data);
    }
    bool handled = false;
    int requestType = -2;
    engine::RefPtr<ResponsePacket> packet;
};

inline const char* kBundle = "com.kvgames.slots";

// The login payload as the loading scene builds it.
inline std::string loginPayload(const std::string& device, const std::string& token = "") {
    return device + "::Pixel7::14::en::" + kBundle + "::1.2.0::" + token;
}

class ServerTest : public testsupport::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        ASSERT_TRUE(service.started()) << service.error();
        std::string error;
        ASSERT_TRUE(service.useAsGameConfig(&error)) << error;
    }
    void TearDown() override {
        TransportTest::TearDown();
        GameConfig::load(GameConfig::defaultPath());
    }

    // One request through HttpUtil, frames until its handler ran; the parsed reply, or null.
    engine::RefPtr<ResponsePacket> request(int type, const std::string& payload) {
        Receiver* r = Receiver::create();
        scene()->addChild(r);
        HttpUtil::SharedUtil()->requestData(r->handler(), payload, type);
        EXPECT_TRUE(frameUntil([r] { return r->handled; })) << "no answer to request " << type;
        EXPECT_EQ(r->requestType, type);
        engine::RefPtr<ResponsePacket> packet = r->packet;
        r->removeFromParent();
        return packet;
    }
    static bool ok(const engine::RefPtr<ResponsePacket>& p) {
        return p && p->result && p->result->status == 0;
    }
    static int status(const engine::RefPtr<ResponsePacket>& p) {
        return p && p->result ? p->result->status : -100;
    }

    // A guest's login; its account record.
    engine::RefPtr<UserPacket> login(const std::string& device, const std::string& token = "") {
        engine::RefPtr<ResponsePacket> p = request(kRequestLoginUser, loginPayload(device, token));
        EXPECT_TRUE(ok(p)) << (p && p->result ? p->result->message : "no packet");
        return p ? p->user : nullptr;
    }

    // The account as `slotserver admin show` has it, read by the game's user-record parser.
    engine::RefPtr<UserPacket> account(const std::string& user) {
        std::string json;
        std::string error;
        if (!service.admin().show(user, &json, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        rapidjson::Document doc;
        doc.Parse(("{\"user_packet\":" + json + "}").c_str());
        return HttpUtil::getUserData(doc);
    }

    // A raw body posted to a path of the game service, without the game's client.
    std::string post(const std::string& path, const std::string& body, int* httpStatus = nullptr) {
        httplib::Client client("127.0.0.1", service.port());
        auto res = client.Post((service.service().context().gamePrefix + path).c_str(), body,
                               "application/x-www-form-urlencoded");
        if (httpStatus)
            *httpStatus = res ? res->status : -1;
        return res ? res->body : std::string();
    }
    static std::string encipher(const std::string& payload) {
        return EncryptUtil::Encrypt(EncryptUtil::base64_encode(payload.c_str()));
    }

    testsupport::TestService service;
};

} // namespace servertest
