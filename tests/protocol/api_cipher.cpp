// A deployment whose configuration has no usable cipher key sends no request at all.
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "libs/KvLib/KvHttpClient.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <thread>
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

// The transport and a test's service thread encipher and decipher while the main thread may load a
// configuration again; the keys they use must never be pulled away under them.
TEST(ApiCipher, AConfigurationLoadedAgainWhileAnotherThreadUsesTheCodecLeavesItsKeysWhole) {
    const std::string path = "/tmp/slotgame-reload-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << R"({"cipherKey": "Qx7pL2mZ9wR4tY6u", "cipherIv": "Vb3nM8kJ1hG5fD0s"})";
    ASSERT_TRUE(GameConfig::load(path));
    const std::string text = "device::model::a text of more than one block";
    std::atomic<bool> done{false};
    int wrong = 0;
    int rounds = 0;
    std::thread user([&] {
        while (!done.load() || rounds < 200) {
            if (EncryptUtil::Decrypt(EncryptUtil::Encrypt(text)) != text)
                ++wrong;
            ++rounds;
        }
    });
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(GameConfig::load(path));
    done = true;
    user.join();
    std::remove(path.c_str());
    ASSERT_TRUE(GameConfig::load(GameConfig::defaultPath()));
    EXPECT_EQ(wrong, 0) << "of " << rounds;
}

} // namespace
