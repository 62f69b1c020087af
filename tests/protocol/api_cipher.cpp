// A deployment whose configuration has no usable cipher key sends no request at all.
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "libs/KvLib/KvHttpClient.h"
#include "protocol/HttpUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Exit status 0 when the login was neither sent nor left without an answer.
int loginWithABrokenConfiguration() {
    std::string path = "/tmp/slotgame-nokey-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"gameServiceUrl": "http://127.0.0.1:1/slot", "cipherKey": "short", "cipherIv": "short"})";
    ::setenv("SLOTGAME_CONFIG", path.c_str(), 1);
    int answers = 0;
    int type = -2;
    bool packet = true;
    auto* handler = engine::CallFuncO::create([&](engine::Ref* obj) {
        auto* data = dynamic_cast<ResponseData*>(obj);
        ++answers;
        type = data ? data->requestType : -3;
        packet = data && data->packet;
        releaseResponseData(data);
    });
    HttpUtil::SharedUtil()->requestData(handler, "device::model", kRequestLoginUser);
    bool sent = KvHttpClient::sharedInstance()->pendingCount() != 0;
    engine::Director::shared().drawScene(1.0f / 60);
    std::remove(path.c_str());
    return !sent && answers == 1 && type == kRequestLoginUser && !packet ? 0 : 1;
}

TEST(ApiWithoutCipher, RequestIsNotSentAndTheHandlerHearsOfIt) {
    // In a fresh process, so the broken configuration is the first one read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(loginWithABrokenConfiguration()), ::testing::ExitedWithCode(0),
                "/login/loginUser not sent: the payload cannot be enciphered");
}

} // namespace
