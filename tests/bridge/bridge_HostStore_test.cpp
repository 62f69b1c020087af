// The desktop host's store and social network, against the reference service in this process: a
// purchase gets a signed receipt, is kept in the log cache before it is sent, is credited once (also when
// its log comes back at the next start) and is forgotten once the game has the reply; the social network
// is the service's own test network.
#include "BridgeFixture.h"

#include "ServiceFixture.h"

#include "bridge/JniSupport.h"
#include "bridge/PaylogCache.h"
#include "bridge/VelLibController.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace bridgetest;

namespace {

constexpr const char* kHostEvents = "com/kvgames/slots/HostEvents";
constexpr const char* kAva = "100000000000001";
constexpr const char* kBen = "100000000000002";

class HostStore : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // The service's HTTP server ignores SIGPIPE as it is made; the JVM keeps its own handler.
        struct sigaction saved {};
        sigaction(SIGPIPE, nullptr, &saved);
        service = std::make_unique<testsupport::TestService>();
        sigaction(SIGPIPE, &saved, nullptr);
        ASSERT_TRUE(service->started()) << service->error();
        std::string error;
        ASSERT_TRUE(service->useAsGameConfig(&error)) << error; // the start's replay goes there
        const GameConfig& config = GameConfig::current();
        VelLibController::setHostClassName(kDesktopHost);
        setSystemProperty("slotgame.writablePath", tempDir() + "host/");
        setSystemProperty("slotgame.bundleId", config.bundleId);
        setSystemProperty("slotgame.socialFixture", config.socialFixture);
        setSystemProperty("slotgame.gameServiceUrl", service->gameServiceUrl());
        setSystemProperty("slotgame.storeServiceUrl", service->storeServiceUrl());
    }
    void TearDown() override {
        bridge->FBLogout(nullptr);
        runHostEvents();
        frame();
        BridgeTest::TearDown();
        GameConfig::load(GameConfig::defaultPath());
        service.reset();
    }

    bool runHostEvents() {
        JNIEnv* e = env();
        jclass events = e->FindClass(kHostEvents);
        jmethodID run = e->GetStaticMethodID(events, "runQueued", "()Z");
        const bool ran = e->CallStaticBooleanMethod(events, run) == JNI_TRUE;
        EXPECT_FALSE(e->ExceptionCheck());
        e->DeleteLocalRef(events);
        return ran;
    }
    int pendingHostEvents() {
        JNIEnv* e = env();
        jclass events = e->FindClass(kHostEvents);
        const int n = e->CallStaticIntMethod(events, e->GetStaticMethodID(events, "pending", "()I"));
        e->DeleteLocalRef(events);
        return n;
    }
    // Polls (the store works on a thread of its own) until `done` holds, for at most about 20 s.
    bool waitFor(const std::function<bool()>& done, bool runEvents = true) {
        for (int i = 0; i < 4000; ++i) {
            if (runEvents && runHostEvents())
                frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::vector<std::string> staticTexts(const char* className, const char* method) {
        JNIEnv* e = env();
        std::vector<std::string> out;
        jclass cls = e->FindClass(className);
        auto array = static_cast<jobjectArray>(
            e->CallStaticObjectMethod(cls, e->GetStaticMethodID(cls, method, "()[Ljava/lang/String;")));
        for (jsize i = 0; array && i < e->GetArrayLength(array); ++i) {
            auto s = static_cast<jstring>(e->GetObjectArrayElement(array, i));
            out.push_back(jni::toStdString(e, s));
            e->DeleteLocalRef(s);
        }
        if (array)
            e->DeleteLocalRef(array);
        e->DeleteLocalRef(cls);
        return out;
    }

    // A guest of this device's login, read by the game's login parser.
    engine::RefPtr<UserPacket> login(const std::string& device) {
        const std::string payload = Payload::loginUser(device, "desk", "1", "en", kBundle, "1.2.0", "");
        slotserver::Reply r =
            service->service().handle("POST", service->service().context().gamePrefix + "/login/loginUser",
                                      "loginInfo=" + Payload::encipher(payload));
        engine::RefPtr<ResponsePacket> p = HttpUtil::getLoginUserPacket(r.body.c_str());
        EXPECT_TRUE(p && p->result->status == 0) << r.body;
        return p ? p->user : nullptr;
    }
    int coins(const std::string& device) {
        std::string json, error;
        EXPECT_TRUE(service->admin().show(device, &json, &error)) << error;
        rapidjson::Document doc;
        doc.Parse(("{\"user_packet\":" + json + "}").c_str());
        return HttpUtil::getUserData(doc)->coins;
    }
    std::string productId(const std::string& id) const { return std::string(kBundle) + "." + id; }

    static constexpr const char* kBundle = "com.kvgames.slots";
    std::unique_ptr<testsupport::TestService> service;
    VelLibController* bridge = VelLibController::sharedController();
};

TEST_F(HostStore, APurchaseIsCreditedOnceAndItsLogForgottenOnceTheGameHasTheReply) {
    engine::RefPtr<UserPacket> player = login("desk-1");
    ASSERT_TRUE(player);
    bridge->purchase(productId("coins_2"), player->userId, probeTextCallback());
    ASSERT_TRUE(waitFor([&] { return !probe->texts.empty(); }));
    ASSERT_EQ(probe->texts.size(), 1u);
    // The completion reads the reply as the game does.
    engine::RefPtr<ResponsePacket> reply = HttpUtil::getPlayerPacket(probe->texts[0].c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result->status, 0);
    EXPECT_EQ(reply->user->userId, player->userId);
    EXPECT_EQ(reply->user->coins, player->coins + 60000);
    EXPECT_EQ(coins("desk-1"), player->coins + 60000);
    EXPECT_TRUE(PaylogCache::entries().empty()) << "the log is forgotten once the game has the reply";
}

TEST_F(HostStore, ALogCreditedBeforeACrashIsReplayedAtTheNextStartAndCreditedNoMore) {
    engine::RefPtr<UserPacket> player = login("desk-2");
    ASSERT_TRUE(player);
    bridge->purchase(productId("coins_3"), player->userId, probeTextCallback());
    // The service credits it; the game's thread never runs again before the "crash".
    ASSERT_TRUE(waitFor([&] { return pendingHostEvents() > 0; }, false));
    EXPECT_EQ(coins("desk-2"), player->coins + 140000);
    const std::vector<std::string> kept = PaylogCache::entries();
    ASSERT_EQ(kept.size(), 1u) << "kept before it was sent, still there";
    EXPECT_EQ(kept[0].rfind("receipt=", 0), 0u);

    // The next start replays it: the service knows the order and adds nothing.
    auto* restored = Probe::create();
    probe->addChild(restored);
    bridge->restorePaylog(engine::CallFunc::create(restored, &Probe::done));
    frame();
    EXPECT_EQ(restored->calls, 1);
    EXPECT_TRUE(PaylogCache::entries().empty());
    EXPECT_EQ(coins("desk-2"), player->coins + 140000);

    // The old completion still gives its handle back; nothing more is credited.
    ASSERT_TRUE(waitFor([&] { return !probe->texts.empty(); }));
    EXPECT_EQ(coins("desk-2"), player->coins + 140000);
}

TEST_F(HostStore, AForgedLogCreditsNothingAndAPurchaseTheStoreRefusesAnswersError) {
    engine::RefPtr<UserPacket> player = login("desk-3");
    ASSERT_TRUE(player);
    // A log that claims a big pack without the store's signature, replayed at a start.
    hostSavePaylog("receipt=eyJvcmRlcl9pZCI6IktWLkZBS0UifQ&signature=" + std::string(64, 'a'));
    bridge->restorePaylog(probeCallback());
    frame();
    EXPECT_EQ(coins("desk-3"), player->coins);

    bridge->purchase(productId("coins_99"), player->userId, probeTextCallback());
    ASSERT_TRUE(waitFor([&] { return !probe->texts.empty(); }));
    EXPECT_EQ(probe->texts.back(), "error");
    EXPECT_TRUE(PaylogCache::entries().empty()) << "nothing was bought, so nothing is kept";
    EXPECT_EQ(coins("desk-3"), player->coins);
}

TEST_F(HostStore, AServiceThatCannotBeReachedAnswersErrorAndKeepsTheLog) {
    engine::RefPtr<UserPacket> player = login("desk-4");
    ASSERT_TRUE(player);
    setSystemProperty("slotgame.gameServiceUrl", "http://127.0.0.1:1/slot");
    bridge->purchase(productId("gems_1"), player->userId, probeTextCallback());
    ASSERT_TRUE(waitFor([&] { return !probe->texts.empty(); }));
    EXPECT_EQ(probe->texts.back(), "error");
    ASSERT_EQ(PaylogCache::entries().size(), 1u) << "the next start sends it again";

    // That start reaches the service: the gems arrive once.
    bridge->restorePaylog(probeCallback());
    frame();
    std::string json, error;
    ASSERT_TRUE(service->admin().show("desk-4", &json, &error));
    EXPECT_NE(json.find("\"gems\":\"" + std::to_string(player->gems + 20) + "\""), std::string::npos) << json;
}

TEST_F(HostStore, TheSocialNetworkIsTheServicesOwnTestNetwork) {
    EXPECT_FALSE(bridge->isFBSessionOpened());
    EXPECT_EQ(bridge->getFacebookToken(), "");
    bridge->FBLogin(probeCallback(), false);
    EXPECT_FALSE(bridge->isFBSessionOpened()) << "nothing remembered to restore";

    // The dialog logs in as the network's first account, whose token the service knows.
    bridge->FBLogin(probeCallback(), true);
    ASSERT_TRUE(bridge->isFBSessionOpened());
    const std::string token = bridge->getFacebookToken();
    const slotserver::SocialAccount* account = service->service().context().social.byToken(token);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->socialId, kAva);
    std::ifstream marker(tempDir() + "host/social_session");
    std::string remembered;
    std::getline(marker, remembered);
    EXPECT_EQ(remembered, kAva) << "the session is remembered by social id, not by its token";

    // The request dialog invites the listed friends of the session's account, nobody else.
    bridge->FBRequestDialog("Invite Message", std::string(kBen) + ",100000000000008,999,", probeCallback());
    const std::vector<std::string> invited = staticTexts(kDesktopHost, "invitedFriends");
    ASSERT_GE(invited.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(invited.end() - 2, invited.end()),
              (std::vector<std::string>{kBen, "100000000000008"}));

    bridge->FBLogout(probeCallback());
    EXPECT_FALSE(bridge->isFBSessionOpened());
    EXPECT_EQ(bridge->getFacebookToken(), "");
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "host/social_session"));

    // Another account by its token; a token the network does not know opens nothing.
    setSystemProperty("slotgame.socialToken", "tok-ben-2d9a60");
    bridge->FBLogin(probeCallback(), true);
    EXPECT_EQ(bridge->getFacebookToken(), "tok-ben-2d9a60");
    bridge->FBLogout(probeCallback());
    setSystemProperty("slotgame.socialToken", "tok-nobody");
    bridge->FBLogin(probeCallback(), true);
    EXPECT_FALSE(bridge->isFBSessionOpened());

    // A remembered session comes back without the dialog.
    std::ofstream(tempDir() + "host/social_session") << "100000000000003\n";
    bridge->FBLogin(probeCallback(), false);
    EXPECT_EQ(bridge->getFacebookToken(), "tok-chloe-5be213");

    frame();
    EXPECT_EQ(probe->calls, 8) << "every login, logout and dialog calls back";
}

} // namespace
