// The cross-promotion list against a loopback promotion service: the request, the rows of the reply,
// icons, install and play, portrait, and the list's own button.
#include "EngineFixture.h"
#include "LoopbackServer.h"

#include "KvLib/KvGameList.h"
#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvPromoButton.h"
#include "KvLib/KvScrollView.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "scenes/CommonLayer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

using namespace engine;

namespace {

// The device and game ids are the first two fields of both enciphered payloads, joined with "::",
// so the tests compare the deciphered text with strings built from these constants.
constexpr const char* kDevice = "device-9";
constexpr const char* kGameId = "889987969";

// The owner: records which callback got which game.
class Owner : public CommonLayer {
public:
    static Owner* create() { return createLayer<Owner>(); }
    // Both callbacks append one entry holding the verb and the game id, so a single vector shows
    // which callback ran, for which game, how often and in what order.
    void onInstall(Ref* button) { calls.push_back("install " + gameOf(button)); }
    void onPlay(Ref* button) { calls.push_back("play " + gameOf(button)); }
    // Goes from the callback's argument to its node and on to the packet stored as the node's user
    // object. A failed cast or an absent packet gives "?", so a button that lost its game shows up
    // as a wrong entry in calls instead of a crash.
    static std::string gameOf(Ref* button) {
        auto* node = dynamic_cast<Node*>(button);
        auto* game = node ? dynamic_cast<KvGameListPacket*>(node->getUserObject()) : nullptr;
        return game ? game->gameId : "?";
    }
    std::vector<std::string> calls;
};

std::string game(const std::string& id, bool installed, const std::string& icon = "",
                 const std::string& description = "Play and win") {
    return R"({"game_title":"Game )" + id + R"(","icon_url":")" + icon +
           R"(","download_url":"http://store/)" + id + R"(","reward_description":")" + description +
           R"(","game_id":")" + id + R"(","url_scheme":"kv)" + id + R"(","isInstalled":)" +
           (installed ? "true" : "false") + "}";
}
// The games text goes into the array unchanged. Callers supply the commas themselves and can slip
// in elements that are not objects, such as 7 or null.
std::string reply(int status, const std::string& games) {
    return R"({"result_packet":{"status":)" + std::to_string(status) + R"(,"message":""},"game_packet":[)" +
           games + "]}";
}

class GameList : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The sheets must be loaded before a test creates a button by sprite frame name, as some
        // do with btn_close.png.
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist"})
            ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(sheet));
        // With sound switched on, the later checks that no effect was played say something about
        // the buttons and not about the setting.
        StaticVars::s_isSoundOn = true;
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            // The request is recorded before an answer is looked up, so seen() also reports
            // requests that end in 404 or are still held at the gate.
            server.note(req);
            std::function<void(httplib::Response&)> h;
            {
                // The lock covers just the lookup and the copy of the handler. A held reply blocks
                // inside its handler, and running it under the lock would also block replyWith and
                // every other request.
                std::lock_guard lock(m_mutex);
                auto it = m_replies.find(req.path);
                if (it != m_replies.end())
                    h = it->second;
            }
            // A path without a registered reply leaves h empty and gets 404, which the missing
            // icon relies on.
            if (h)
                h(res);
            else
                res.status = 404;
        };
        // Both verbs share one catch-all handler, so the path alone selects the reply.
        server.http().Get(".*", serve);
        server.http().Post(".*", serve);
        ASSERT_TRUE(server.start());
        owner = Owner::create();
        scene = Scene::create();
        scene->addChild(owner);
        Director::shared().runWithScene(scene);
        frame();
    }
    void TearDown() override {
        Director::shared().reset();
        // Frames keep running while exchanges finish, after the scene has been let go. The limit
        // of 2000 passes, each sleeping 2 ms, makes a stuck exchange end the wait after roughly
        // four seconds or more instead of hanging the run.
        for (int i = 0; i < 2000 && KvHttpTransport::runningExchanges() > 0; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The handlers use this fixture's mutex and reply map, and both are destroyed before the
        // server member because they are declared after it. The server therefore has to be stopped
        // here, not left to its destructor.
        server.stop();
        EngineTest::TearDown();
        StaticVars::reset();
        SpriteFrameCache::shared().removeSpriteFrames();
        TextureCache::shared().removeAllTextures();
    }

    // Registers or replaces the reply for a path, also while the server is running. A request that
    // has already copied its handler still answers with the earlier body.
    void replyWith(const std::string& path, int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_replies[path] = [status, body = std::move(body)](httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        };
    }
    // Answers only once the server's gate is opened.
    void replyHeld(const std::string& path, std::string body) {
        std::lock_guard lock(m_mutex);
        // The wait happens on the server's thread, so the test can go on running frames. An opened
        // gate stays open: later requests for the path are answered without another wait, as the
        // last install press in the double press test needs.
        m_replies[path] = [this, body = std::move(body)](httplib::Response& res) {
            server.gate().wait();
            res.status = 200;
            res.set_content(body, "image/png");
        };
    }
    // Returns copies of the requests whose path matches exactly. The count covers the whole test,
    // so tests that open several lists compare it with a count taken beforehand.
    std::vector<testsupport::SeenRequest> seen(const std::string& path) const {
        std::vector<testsupport::SeenRequest> out;
        for (const auto& s : server.seen())
            if (s.path == path)
                out.push_back(s);
        return out;
    }
    // Undoes the request body, name=ciphertext: it takes what follows the first '=', deciphers it,
    // then decodes the base64 inside. Without an '=', npos + 1 wraps to 0 and the whole body is
    // used.
    static std::string payload(const std::string& body) {
        const size_t eq = body.find('=');
        return EncryptUtil::base64_decode(EncryptUtil::Decrypt(body.substr(eq + 1)));
    }

    // The list as the lobby opens it, on the owner's content node; its reply in.
    KvGameList* open(int orientation = KvOrientation::OrientationLandscape, bool waitForRows = true) {
        KvGameList* list = KvGameList::create(server.url(""), kDevice, kGameId, "android",
                                              static_cast<KvOrientation::OrientationType>(orientation),
                                              KvButtonCallback(owner, &Owner::onInstall),
                                              KvButtonCallback(owner, &Owner::onPlay));
        EXPECT_NE(list, nullptr);
        list->setPosition(480, 320);
        owner->contentNode->addChild(list, 100);
        frame();
        // Waiting for the list view suits replies that produce rows. The other branch is for
        // replies that produce none; it expects exactly one list request so far, so it fits the
        // first list opened in a test.
        if (waitForRows)
            EXPECT_TRUE(runUntil([&] { return list->getListView() != nullptr; }));
        else
            EXPECT_TRUE(runUntil([&] { return seen("/promotion/getGameList").size() == 1 && settled(); }));
        frames(30);
        return list;
    }
    // The count belongs to the transport as a whole, so this is true once no exchange is running
    // for any list or icon, not just for the one under test.
    bool settled() const { return KvHttpTransport::runningExchanges() == 0; }
    // Runs frames until the condition holds, testing it before each frame and once more after the
    // last. The limit is a number of frames, not clock time: 20 seconds means 1200 passes, and a
    // pass sleeps 2 ms only while an exchange is running on its own thread.
    bool runUntil(const std::function<bool()>& done, float seconds = 20) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (done())
                return true;
            frame();
            if (KvHttpTransport::runningExchanges() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Gives the rows in list order, or nothing while there is no list view. The pointers do not
    // own the rows, so they are good only as long as the list is.
    static std::vector<Node*> rows(KvGameList* list) {
        std::vector<Node*> out;
        if (list->getListView())
            for (const auto& r : list->getListView()->getChildrenNode())
                out.push_back(r.get());
        return out;
    }
    // Keeps the order of the children, which the tests rely on: index 0 is the title and index 1
    // the description.
    static std::vector<LabelTTF*> labels(Node* row) {
        std::vector<LabelTTF*> out;
        for (const auto& c : row->getChildren())
            if (auto* l = dynamic_cast<LabelTTF*>(c.get()))
                out.push_back(l);
        return out;
    }
    static KvPromoButton* buttonOf(Node* row) {
        for (const auto& c : row->getChildren())
            if (auto* b = dynamic_cast<KvPromoButton*>(c.get()))
                return b;
        return nullptr;
    }
    // Relies on the icon being the row's first child. The sprite exists before its picture does,
    // so callers check its texture to tell whether the icon has arrived.
    static Sprite* iconOf(Node* row) {
        return row->getChildren().empty() ? nullptr : dynamic_cast<Sprite*>(row->getChildren().front().get());
    }
    void tapNode(Node* node) {
        // A node's position is expressed in its parent's space, so the parent does the conversion.
        // This also accounts for where the scroll view has placed a row.
        Vec2 at = node->getParent()->convertToWorldSpace(node->getPosition());
        tap(at.x, at.y);
        frame();
    }
    // A cached icon is stored here under the last part of its address: /icons/fresh.png becomes
    // fresh.png.
    std::string images() const { return FileUtils::shared().getWritablePath() + "images/"; }
    // A picture of w x h pixels whose top-left 114 x 114 is red and the rest blue; its bytes.
    std::string picture(int w, int h) {
        // Filling with 255 makes each pixel opaque; the loop below then writes only the three
        // colour bytes and leaves alpha alone.
        std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
                const bool corner = x < 114 && y < 114;
                p[0] = corner ? 255 : 0;
                p[1] = 0;
                p[2] = corner ? 0 : 255;
            }
        const std::string path = tempDir() + "icon.png";
        // The encoder writes to a file, so the bytes are read back from it in binary mode. Each
        // call overwrites the same icon.png, which is fine because the caller receives the
        // contents and not the path.
        EXPECT_TRUE(savePng(path, w, h, px.data()));
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::LoopbackServer server;
    // Plain pointers: the scene holds the owner, and the director runs the scene, until TearDown
    // resets the director.
    Owner* owner = nullptr;
    Scene* scene = nullptr;

private:
    // Guards m_replies, which the test changes while the server's threads look up replies in it.
    std::mutex m_mutex;
    std::map<std::string, std::function<void(httplib::Response&)>> m_replies;
};

TEST_F(GameList, ListsTheServicesGamesWithPlayOrInstall) {
    // The four backslashes in the source are two in the JSON text, which parse to one backslash
    // followed by the letter n. The expected description has a real line break there, so the list
    // itself must turn those two characters into one.
    replyWith(
        "/promotion/getGameList", 200,
        reply(0, game("101", false) + ",7,null," + game("102", true, "", "Win 500 coins\\\\nin Poker")));
    KvGameList* list = open();
    EXPECT_STREQ(list->className(), "KvGameList");
    ASSERT_EQ(seen("/promotion/getGameList").size(), 1u);
    const std::string body = seen("/promotion/getGameList")[0].body;
    // rfind with start position 0 can match only at the very beginning, so this checks the form
    // field's name as a prefix.
    EXPECT_EQ(body.rfind("gameListInfo=", 0), 0u);
    EXPECT_EQ(payload(body), std::string(kDevice) + "::" + kGameId + "::android::en");

    // Elements that are not objects are skipped.
    ASSERT_EQ(list->games.size(), 2u);
    std::vector<Node*> r = rows(list);
    ASSERT_EQ(r.size(), 2u);
    struct Row {
        std::string title, description, button;
        int tag;
    };
    // The tag tells the two kinds of button apart, 0 for install and 1 for play, and goes together
    // with the picture.
    const Row expected[] = {{"Game 101", "Play and win", "moxbay_promo/gamelist_btn_install.png", 0},
                            {"Game 102", "Win 500 coins\nin Poker", "moxbay_promo/gamelist_btn_play.png", 1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::vector<LabelTTF*> l = labels(r[i]);
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0]->getString(), expected[i].title);
        EXPECT_EQ(l[0]->getFontSize(), 34);
        EXPECT_EQ(l[0]->getPosition(), Vec2(140, 93));
        EXPECT_EQ(l[0]->getAnchorPoint(), Vec2(0, 0.5f));
        EXPECT_EQ(l[1]->getString(), expected[i].description);
        EXPECT_EQ(l[1]->getFontSize(), 24);
        EXPECT_EQ(l[1]->getPosition(), Vec2(140, 46));
        KvPromoButton* b = buttonOf(r[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->getTexture()->getKey().find(expected[i].button), std::string::npos);
        EXPECT_EQ(b->getTag(), expected[i].tag);
        // This link is what lets the owner's callbacks find the game from nothing but the pressed
        // button.
        EXPECT_EQ(b->getUserObject(), list->games[i].get());
        const Size row = r[i]->getContentSize();
        // The button is centred vertically with its right edge 10 from the row's end. In a row 800
        // wide, a button 200 wide would sit at x = 800 - 100 - 10 = 690.
        EXPECT_EQ(b->getPosition(), Vec2(row.width - b->getContentSize().width / 2 - 10, row.height / 2));
    }
    EXPECT_EQ(list->getListView()->getContentSize(), Size(800, 530));
    EXPECT_EQ(list->getListView()->getPosition(), Vec2(400, 300));
}

// A reply that is refused, empty, not JSON or the wrong shape leaves the panel with its close button.
TEST_F(GameList, AFailedReplyLeavesThePanelEmpty) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    // Several bodies carry a good game, so it must be the status or the missing result that keeps
    // the rows away. The 100000 open brackets would exhaust the stack of a parser that recurses
    // without a limit.
    const Case cases[] = {
        {"status 1 with games", 200, reply(1, game("101", true))},
        {"no result", 200, R"({"game_packet":[)" + game("101", true) + "]}"},
        {"not JSON", 200, "<html>"},
        {"deep", 200, std::string(100000, '[')},
        {"server error", 500, reply(0, game("101", true))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each answer ends its connection, so no case reuses the connection of the case before.
        server.http().set_keep_alive_max_count(1);
        replyWith("/promotion/getGameList", c.status, c.body);
        // Requests from earlier cases stay recorded, so the wait below looks for one more than
        // this count. It has to be taken before the list is created.
        const size_t before = seen("/promotion/getGameList").size();
        KvGameList* list = KvGameList::create(
            server.url(""), kDevice, kGameId, "android", KvOrientation::OrientationLandscape,
            KvButtonCallback(owner, &Owner::onInstall), KvButtonCallback(owner, &Owner::onPlay));
        owner->contentNode->addChild(list, 100);
        ASSERT_TRUE(
            runUntil([&] { return seen("/promotion/getGameList").size() == before + 1 && settled(); }));
        frames(2);
        EXPECT_EQ(list->getListView(), nullptr);
        Node* panel = list->getChildByTag(5001);
        ASSERT_NE(panel, nullptr);
        // With no list view added, the close button is the panel's single child, and the user can
        // still leave.
        ASSERT_EQ(panel->getChildrenCount(), 1u);
        EXPECT_NE(dynamic_cast<KvPromoButton*>(panel->getChildren().front().get()), nullptr);
        // Removed so that the next case starts without this list on the screen.
        list->removeFromParentAndCleanup(true);
    }
}

// A cached icon shows at once, a new one once fetched (and then it is cached): either way only the
// picture's top-left 114 x 114 pixels. A failed fetch leaves the icon empty.
TEST_F(GameList, IconsShowTheirTopLeftCornerCachedOrFetched) {
    std::filesystem::create_directories(images());
    { std::ofstream(images() + "cached.png", std::ios::binary) << picture(200, 150); }
    const std::string fresh = picture(300, 300);
    replyWith("/icons/fresh.png", 200, fresh);
    // Neither cached.png nor missing.png has a registered reply. A needless fetch of the first
    // would get 404 and show up in the request count checked at the end.
    replyWith("/promotion/getGameList", 200,
              reply(0, game("1", false, server.url("/icons/cached.png")) + "," +
                           game("2", false, server.url("/icons/fresh.png")) + "," +
                           game("3", false, server.url("/icons/missing.png"))));
    KvGameList* list = open();
    std::vector<Node*> r = rows(list);
    ASSERT_EQ(r.size(), 3u);
    // Waiting for settled() as well lets the failing third fetch finish, so its empty icon is a
    // final result and not one still loading.
    ASSERT_TRUE(runUntil([&] { return iconOf(r[1])->getTexture() != nullptr && settled(); }));
    frames(2);
    for (Node* row : {r[0], r[1]}) {
        Sprite* icon = iconOf(row);
        ASSERT_NE(icon->getTexture(), nullptr);
        EXPECT_EQ(icon->getTextureRect(), Rect(0, 0, 114, 114));
        EXPECT_EQ(icon->getContentSize(), Size(114, 114));
        EXPECT_EQ(icon->getPosition(), Vec2(67, 65.5f));
        // Texture rectangles start at the picture's top left: what is shown is the red corner only.
        const auto& px = icon->getTexture()->getPixels();
        // Pixels take four bytes, so for the 200 wide picture the last red pixel starts at (113 *
        // 200 + 113) * 4 = 90852. Byte 114 * 4 = 456 is the red value of the first blue pixel in
        // the top row, hence 0.
        const int w = icon->getTexture()->getPixelsWide();
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[static_cast<size_t>((113 * w + 113) * 4)], 255);
        EXPECT_EQ(px[static_cast<size_t>(114 * 4)], 0);
    }
    EXPECT_TRUE(std::filesystem::exists(images() + "fresh.png"));
    EXPECT_EQ(iconOf(r[2])->getTexture(), nullptr);
    EXPECT_EQ(seen("/icons/cached.png").size(), 0u);
}

// An icon still on its way when the list is closed: the fetch holds the empty icon weakly and its
// completion the list, so both go at once, and the icon that arrives later finds nothing to fill.
TEST_F(GameList, ClosedWithAnIconOnItsWayTheListAndItsIconGoAtOnce) {
    replyHeld("/icons/slow.png", picture(120, 120));
    replyWith("/promotion/getGameList", 200, reply(0, game("1", false, server.url("/icons/slow.png"))));
    KvGameList* list = open();
    // The list must be closed while the server is holding the icon request. Closing it earlier
    // could test a fetch that had not yet gone out.
    ASSERT_TRUE(runUntil([&] { return server.gate().arrived() == 1; }));
    // Weak references let the test see the objects go without keeping them alive itself.
    WeakRef<KvGameList> alive(list);
    WeakRef<Sprite> icon(iconOf(rows(list)[0]));
    ASSERT_NE(icon.get(), nullptr);
    list->menuActionClose(nullptr);
    frames(2);
    EXPECT_EQ(alive.get(), nullptr);
    EXPECT_EQ(icon.get(), nullptr) << "the fetch keeps the icon of a closed list";
    // The held exchange cannot finish until the gate opens, so this has to come before the wait
    // for settled().
    server.gate().open();
    ASSERT_TRUE(runUntil([&] { return settled(); }));
    frames(3);
    EXPECT_TRUE(owner->calls.empty());
}

TEST_F(GameList, InstallReportsTheChoiceThenHandsTheButtonToTheOwner) {
    replyWith("/promotion/getGameList", 200, reply(0, game("101", false) + "," + game("102", false)));
    // The owner must get the button whether the report succeeds or fails, so a service error does
    // not stop an install.
    for (int status : {200, 500}) {
        SCOPED_TRACE(status);
        owner->calls.clear();
        replyWith("/promotion/setPromotionGame", status, "{}");
        KvGameList* list = open();
        const size_t before = seen("/promotion/setPromotionGame").size();
        tapNode(buttonOf(rows(list)[1]));
        // The address is stored by the press itself; the test reads it before waiting for the
        // owner to be called.
        EXPECT_EQ(list->selectedUrl, "http://store/102");
        ASSERT_TRUE(runUntil([&] { return !owner->calls.empty(); }));
        ASSERT_EQ(seen("/promotion/setPromotionGame").size(), before + 1);
        const std::string body = seen("/promotion/setPromotionGame").back().body;
        EXPECT_EQ(body.rfind("promotionGameInfo=", 0), 0u);
        EXPECT_EQ(payload(body), std::string(kDevice) + "::" + kGameId + "::102");
        EXPECT_EQ(owner->calls, std::vector<std::string>{"install 102"});
        list->removeFromParentAndCleanup(true);
        frame();
    }
}

TEST_F(GameList, PlayGoesToTheOwnerAtOnceAndClosingGivesTheScreenItsTouchesBack) {
    replyWith("/promotion/getGameList", 200, reply(0, game("101", true)));
    KvGameList* list = open();
    tapNode(buttonOf(rows(list)[0]));
    frame();
    EXPECT_EQ(owner->calls, std::vector<std::string>{"play 101"});
    // Only an install is reported to the service; play goes straight to the owner.
    EXPECT_TRUE(seen("/promotion/setPromotionGame").empty());
    // No tap sound from the list's buttons.
    EXPECT_TRUE(audio().paths("playEffect").empty());

    // A button of the screen below gets nothing while the list is open.
    int below = 0;
    struct Counter : CommonLayer {
        static Counter* create() { return createLayer<Counter>(); }
        void tapped() { ++*count; }
        int* count = nullptr;
    };
    Counter* counter = Counter::create();
    counter->count = &below;
    KvButtonSprite* under = KvButtonSprite::createWithSpriteFrameName(counter, "btn_close.png",
                                                                      &Counter::tapped, kButtonTypeBounce);
    under->setPosition(40, 40);
    counter->contentNode->addChild(under);
    // The counter's layer goes below the owner's other children, so its button stands for one on
    // the screen under the list.
    owner->addChild(counter, -1);
    frame();
    tap(40, 40);
    frames(2);
    EXPECT_EQ(below, 0);
    Node* panel = list->getChildByTag(5001);
    // From here on this local name hides the fixture's open() for the rest of the test.
    WeakRef<KvGameList> open(list);
    tapNode(panel->getChildren().front().get()); // the close button
    frame();
    EXPECT_EQ(open.get(), nullptr) << "closed, the list is gone";
    // The same tap as before now counts, which also shows that the earlier zero came from the open
    // list and not from a misplaced button.
    tap(40, 40);
    frames(2);
    EXPECT_EQ(below, 1);
}

// Two fingers on a row's button taken in within one frame act once: one game started, or one report
// and one store page; so does another press of install while its report is out. Afterwards both
// buttons work again.
TEST_F(GameList, TwoPressesTogetherOrDuringTheReportActOnce) {
    replyWith("/promotion/getGameList", 200, reply(0, game("101", true) + "," + game("102", false)));
    replyHeld("/promotion/setPromotionGame", "{}");
    KvGameList* list = open();
    // Delivers both presses before a single frame runs, so the second arrives before a frame has
    // passed since the first.
    auto twice = [&](Node* b) {
        const Vec2 at = b->getParent()->convertToWorldSpace(b->getPosition());
        tapTwice(at.x, at.y);
        frame();
    };
    twice(buttonOf(rows(list)[0]));
    EXPECT_EQ(owner->calls, std::vector<std::string>{"play 101"});
    // A separate press in a later frame starts the game again: the guard drops the doubled press
    // without disabling the button.
    tapNode(buttonOf(rows(list)[0]));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"play 101", "play 101"}));

    owner->calls.clear();
    twice(buttonOf(rows(list)[1]));
    // Accepts one or more arrivals, so a wrongly doubled report does not stall the wait here but
    // fails the exact count further down.
    ASSERT_TRUE(runUntil([&] { return server.gate().arrived() >= 1; }));
    // This press falls while the first report is still held at the gate. The ten frames after it
    // give a second report time to go out if the press were not ignored.
    tapNode(buttonOf(rows(list)[1]));
    frames(10);
    server.gate().open();
    ASSERT_TRUE(runUntil([&] { return settled() && !owner->calls.empty(); }));
    frames(3);
    EXPECT_EQ(seen("/promotion/setPromotionGame").size(), 1u);
    EXPECT_EQ(owner->calls, std::vector<std::string>{"install 102"});
    // With the report answered, the same button must send a new one and call the owner a second
    // time.
    tapNode(buttonOf(rows(list)[1]));
    ASSERT_TRUE(runUntil([&] { return settled() && owner->calls.size() == 2; }));
    EXPECT_EQ(seen("/promotion/setPromotionGame").size(), 2u);
}

TEST_F(GameList, PortraitUsesItsOwnPicturesListAndFonts) {
    replyWith("/promotion/getGameList", 200, reply(0, game("101", true) + "," + game("102", false)));
    KvGameList* list = open(KvOrientation::OrientationPortrait);
    Sprite* panel = dynamic_cast<Sprite*>(list->getChildByTag(5001));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->getTexture()->getKey().find("gamelist_bg_p.png"), std::string::npos);
    // The portrait list takes its width from the panel picture and has a fixed height of 750,
    // unlike the fixed 800 x 530 in landscape.
    EXPECT_EQ(list->getListView()->getContentSize(), Size(panel->getContentSize().width, 750));
    EXPECT_EQ(list->getListView()->getPosition().y, 395);
    std::vector<Node*> r = rows(list);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(static_cast<Sprite*>(r[0])->getTexture()->getKey().find("gamelist_bar_p.png"),
              std::string::npos);
    std::vector<LabelTTF*> l = labels(r[0]);
    EXPECT_EQ(l[0]->getFontSize(), 30);
    EXPECT_EQ(l[1]->getFontSize(), 18);
    EXPECT_EQ(l[1]->getDimensions(), Size(332, 61));
    EXPECT_NE(buttonOf(r[0])->getTexture()->getKey().find("gamelist_btn_play_p.png"), std::string::npos);
    EXPECT_NE(buttonOf(r[1])->getTexture()->getKey().find("gamelist_btn_install_p.png"), std::string::npos);
}

// The list's button registers with its own priority, and the variants without one use -128.
TEST_F(GameList, PromoButtonsRegisterWithTheirPriority) {
    KvPromoButton* given = KvPromoButton::createWithSpriteFrameName(owner, "btn_close.png", &Owner::onPlay,
                                                                    kButtonTypeBounce, -300);
    KvPromoButton* plain = KvPromoButton::create(owner, "moxbay_promo/gamelist_btn_close.png", &Owner::onPlay,
                                                 kButtonTypeBounce);
    ASSERT_NE(given, nullptr);
    ASSERT_NE(plain, nullptr);
    // The reference returned here is a temporary that ends with the statement using it, so the
    // button must keep the packet alive itself for the later callback to read its id.
    auto named = [](const char* id) {
        auto packet = makeRef(new KvGameListPacket);
        packet->gameId = id;
        return packet;
    };
    given->setUserObject(named("given").get());
    plain->setUserObject(named("plain").get());
    EXPECT_EQ(given->getTouchPriority(), -300);
    EXPECT_EQ(plain->getTouchPriority(), -128);
    // A picture that cannot be found gives null instead of a button without a texture, so callers
    // have to check the result.
    EXPECT_EQ(KvPromoButton::create(owner, "no/such.png", &Owner::onPlay, kButtonTypeBounce), nullptr);
    // Priority -300 is asked before a -128 button under it, whichever registered last.
    given->setPosition(100, 100);
    plain->setPosition(100, 100);
    given->setTag(1);
    plain->setTag(2);
    // The button with priority -300 is added first and the other over it at the same place, so
    // neither drawing order nor late registration can explain its getting the tap.
    owner->contentNode->addChild(given);
    owner->contentNode->addChild(plain);
    frame();
    tap(100, 100);
    frames(2);
    // Exactly one call means the first button also kept the touch from reaching the one at the
    // same place.
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0], "play given");
    EXPECT_TRUE(audio().paths("playEffect").empty());
}

} // namespace
