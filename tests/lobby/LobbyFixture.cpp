/*
 * Logs the test device in at the in-process service, keeps the reply's packets in StaticVars and
 * shows the lobby built from them. The service has to be running and its game configuration loaded
 * before login() sends its request, which is the order SetUp keeps. Tests then step frames, tap
 * design points and search the node tree for sprites and texts.
 */
#include "LobbyFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"
#include "protocol/Payloads.h"
#include "ui/GalleryView.h"

#include <chrono>
#include <thread>

namespace lobbytest {

namespace {

// Receives the login reply.
class Receiver : public engine::Node {
public:
    // The new node is autoreleased, so the caller has to add it to a scene at once for it to stay
    // alive.
    static Receiver* create() {
        auto* r = new Receiver;
        r->autorelease();
        return r;
    }
    // Marks the reply as arrived even when it carries no packet, so login() stops waiting and can
    // tell a refusal from silence. The packet is taken into its own reference before the response
    // data that holds it is released.
    void got(ResponseData* data) {
        done = true;
        if (data && data->packet)
            packet = data->packet;
        releaseResponseData(data);
    }
    bool done = false;
    engine::RefPtr<ResponsePacket> packet;
};

// Visits a node before its children and the children in their stored order. The match must not add
// or remove nodes, because the walk is iterating over the child lists.
void collect(engine::Node* node, const std::function<bool(engine::Node*)>& match,
             std::vector<engine::Node*>& out) {
    if (match(node))
        out.push_back(node);
    for (const auto& child : node->getChildren())
        collect(child.get(), match, out);
}

} // namespace

void LobbyTest::SetUp() {
    SessionTest::SetUp();
    ASSERT_TRUE(server.started()) << server.error();
    std::string error;
    ASSERT_TRUE(server.useAsGameConfig(&error)) << error;
    // What the application preloads before its first scene.
    for (const char* sheet : {"bonus.plist", "effect.plist"})
        engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
    // The player's account exists from here on, so the controls can stage it.
    ASSERT_TRUE(login());
}

void LobbyTest::TearDown() {
    SessionTest::TearDown();
}

// Sends the login from a bare scene whose only child is the receiver, and waits up to 20 seconds
// for the reply. The bare scene is still running on return, so lobby() is null until showLobby()
// is called.
bool LobbyTest::login(const std::string& accessToken) {
    auto* scene = engine::Scene::create();
    Receiver* receiver = Receiver::create();
    scene->addChild(receiver);
    // The director needs runWithScene for its very first scene; later logins replace the one that
    // is running.
    if (!engine::Director::shared().getRunningScene())
        engine::Director::shared().runWithScene(scene);
    else
        engine::Director::shared().replaceScene(scene);
    // Puts the new scene on the stage before the request goes out, as a receiver off the stage is
    // not called.
    frame();
    VelLibController* host = VelLibController::sharedController();
    HttpUtil::SharedUtil()->requestData(engine::CallFuncO::create(receiver, &Receiver::got),
                                        Payload::loginUser(host->getDeviceID(), host->getDeviceModel(),
                                                           host->getOSVersion(), host->getDeviceLanguage(),
                                                           host->getBundleID(), host->getAppVersion(),
                                                           accessToken),
                                        kRequestLoginUser);
    // The checks are non-fatal because the function returns a bool; the plain test below does the
    // leaving.
    EXPECT_TRUE(runUntil([&] { return receiver->done; }, 20)) << "no login reply";
    ResponsePacket* reply = receiver->packet.get();
    EXPECT_TRUE(reply && reply->result && reply->result->status == 0) << "the login was refused";
    // Leaves before anything is stored, so after a refused login the records of the previous one
    // stay complete.
    if (!reply || !reply->result || reply->result->status != 0)
        return false;
    StaticVars::setUserPacket(reply->user.get());
    StaticVars::setLobbyPacket(reply->lobby.get());
    StaticVars::setPromotionPacket(reply->promotion.get());
    StaticVars::setEventPacket(reply->event.get());
    StaticVars::setThemePackets(reply->themes);
    StaticVars::s_freeCoinVisible = reply->freeCoinVisible;

    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    // One picture stands for the whole archive: if it is there, the unpacking is skipped.
    if (!engine::FileUtils::shared().isFileExist(data + "machine1.png")) {
        // The archive's name is cut off to leave its directory: "/res/machine.zip" has 16
        // characters, less 11 gives "/res/".
        std::string full = engine::FileUtils::shared().fullPathForFilename("machine.zip");
        EXPECT_TRUE(
            unzip(full.substr(0, full.size() - std::string("machine.zip").size()), "machine.zip", data));
    }
    return true;
}

// Changes the account at the service only. The records in StaticVars keep their old values until a
// later reply, such as that of login(), brings the new ones.
void LobbyTest::set(const std::string& field, int64_t value) {
    std::string error;
    EXPECT_TRUE(server.admin().set(kPlayer, field, value, &error)) << field << ": " << error;
}

MainScene* LobbyTest::openLobby() {
    return login() ? showLobby() : nullptr;
}

void LobbyTest::useFakeService() {
    std::string error;
    // Replaces the configuration that SetUp took from the reference service.
    ASSERT_TRUE(GameConfig::load(tempDir() + "game.json", &error)) << error;
}

MainScene* LobbyTest::showLobby() {
    engine::Director::shared().replaceScene(MainScene::scene());
    frame(); // the lobby enters the stage
    frame(); // and its timers start counting
    return lobby();
}

// Null while another kind of scene is running.
MainScene* LobbyTest::lobby() const {
    return dynamic_cast<MainScene*>(screen());
}

// The time is counted in frames and not on the clock: 5 seconds at a dt of 0.5 are ten frames. The
// condition is tested before each frame and once more after the last, so one that the final frame
// fulfils still counts.
bool LobbyTest::runUntilDt(const std::function<bool()>& done, float seconds, float dt) {
    const int limit = static_cast<int>(seconds / dt);
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        frame(dt);
        // Frames run much faster than the network; without this pause they could be used up before
        // a reply had a chance to arrive.
        if (KvHttpTransport::runningExchanges() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void LobbyTest::tapAt(engine::Vec2 design) {
    tap(design.x, design.y);
    frame(); // the button's callback runs on the next step of the action manager
}

// Null when there is no lobby, no gallery yet or no machine with this id.
ThemeSprite* LobbyTest::item(int themeId) const {
    MainScene* l = lobby();
    if (!l || !l->gallery)
        return nullptr;
    for (ThemeSprite* t : l->gallery->getThemes())
        if (t->themeId == themeId)
            return t;
    return nullptr;
}

void LobbyTest::tapMachine(int themeId) {
    MainScene* l = lobby();
    ASSERT_NE(l, nullptr);
    auto& themes = l->gallery->getThemes();
    // The position in the list is also the gallery's index, so the machine is looked up by id and
    // selected by position.
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i]->themeId == themeId)
            l->gallery->setIndex(int(i));
    frame();
    frame();
    ThemeSprite* t = item(themeId);
    ASSERT_NE(t, nullptr);
    // Fatal before the tap, which would otherwise land on a different machine.
    ASSERT_EQ(l->gallery->getCenter(), t) << "machine " << themeId << " is not in the middle";
    tapAt(worldPosition(t));
}

std::vector<engine::Node*> LobbyTest::find(engine::Node* root,
                                           const std::function<bool(engine::Node*)>& match) {
    std::vector<engine::Node*> out;
    if (root)
        collect(root, match, out);
    return out;
}

// An unknown frame name gives a null frame, which matches nothing, so the result is empty.
std::vector<engine::Node*> LobbyTest::framed(engine::Node* root, const std::string& frameName) {
    engine::SpriteFrame* f = engine::SpriteFrameCache::shared().spriteFrameByName(frameName);
    return find(root, [f](engine::Node* n) {
        auto* s = dynamic_cast<engine::Sprite*>(n);
        return f && s && s->isFrameDisplayed(f);
    });
}

std::vector<std::string> LobbyTest::texts(engine::Node* root) {
    std::vector<std::string> out;
    // Accepts every node to get them all in drawing order; those that are none of the three label
    // kinds add nothing.
    for (engine::Node* n : find(root, [](engine::Node*) { return true; })) {
        if (auto* ttf = dynamic_cast<engine::LabelTTF*>(n))
            out.push_back(ttf->getString());
        else if (auto* bm = dynamic_cast<engine::LabelBMFont*>(n))
            out.push_back(bm->getString());
        else if (auto* number = dynamic_cast<KvNumberSprite*>(n))
            out.push_back(number->getString());
    }
    return out;
}

// A node's position is given in its parent's space, so the parent converts it; a node without a
// parent is taken to be in world space already.
engine::Vec2 LobbyTest::worldPosition(engine::Node* node) {
    engine::Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

} // namespace lobbytest
