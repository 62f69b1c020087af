// The API client against a loopback game service: what each request puts on the wire, and what its
// handler receives back.

#include "tests/kvlib/TransportFixture.h"

#include "engine/IntervalActions.h"

#include "KvLib/KvURL.h"
#include "engine/MainThread.h"
#include "engine/Values.h"
#include "protocol/EncryptUtil.h"
#include "protocol/GameConfig.h"
#include "protocol/HttpUtil.h"

#include <fstream>

namespace {

// A screen node with one response handler, as every screen has.
class Screen : public engine::Node {
public:
    // A copy of what one handler call saw, which stays readable after the response data is
    // released. The type starts at -2 because -1 is a real answer, given for requests outside the
    // table; -2 therefore means that no data came.
    struct Answer {
        int requestType = -2;
        bool ok = false;
        std::string members; // which members of the packet were filled; "none" without a packet
        int userId = 0;
        bool onMainThread = false;
        int sequence = 0; // of all handlers that ran, this one ran sequence-th
    };
    // The creation reference goes to the autorelease pool, so a test must add the screen to the
    // scene before the next frame if the screen is to stay alive.
    static Screen* create() {
        auto* s = new Screen;
        s->autorelease();
        return s;
    }
    engine::CallFuncO* handler() { return engine::CallFuncO::create(this, &Screen::onResponse); }
    // Copies everything the tests need out of the data and gives the data up at the end. A call
    // with null data is still counted and recorded, with the defaults of Answer.
    void onResponse(ResponseData* data) {
        ++s_handled;
        Answer a;
        a.onMainThread = engine::isMainThread();
        // The counter has just been raised, so numbers start at 1 and can be compared between
        // different screens.
        a.sequence = s_handled;
        if (data) {
            a.requestType = data->requestType;
            a.ok = isResponseOK(data);
            a.members = membersOf(data->packet.get());
            // A reply without a user record leaves the id at 0, which the tests can tell from the
            // 77 that the server sends.
            if (data->packet && data->packet->user)
                a.userId = data->packet->user->userId;
        }
        answers.push_back(a);
        // A weak reference, taken before the release, lets a test ask later whether the data is
        // really gone without keeping it alive.
        lastData = data;
        releaseResponseData(data);
    }
    // Lists the filled members in the fixed order of the calls below, not in the order of the
    // reply, so expected strings must follow it: a spin gives "user,slotResult". "result" means
    // that a packet exists but none of these members is filled, while "none" means that there is
    // no packet.
    static std::string membersOf(const ResponsePacket* p) {
        if (!p)
            return "none";
        std::string m;
        // The first name is written bare and later ones get a comma in front, so the text has no
        // comma at either end.
        auto add = [&m](bool present, const char* name) {
            if (present)
                m += m.empty() ? name : std::string(",") + name;
        };
        add(p->user != nullptr, "user");
        add(p->slotResult != nullptr, "slotResult");
        add(p->event != nullptr, "event");
        add(p->promotion != nullptr, "promotion");
        add(p->lobby != nullptr, "lobby");
        add(!p->friends.empty(), "friends");
        add(!p->inbox.empty(), "inbox");
        add(!p->products.empty(), "products");
        add(!p->leaders.empty(), "leaders");
        add(!p->themes.empty(), "themes");
        add(!p->rawJson.empty(), "rawJson");
        return m.empty() ? "result" : m;
    }
    // A list and not a single value, so that a handler called twice shows up as two entries.
    std::vector<Answer> answers;
    engine::WeakRef<ResponseData> lastData;
    // Not reset between tests, so a test that uses it has to compare with a value read beforehand.
    static inline int s_handled = 0; // by every screen, gone ones included
};

// One reply that holds every record, so the members a handler finds show which parser read it.
const char* kEveryRecord = R"({"result_packet":{"status":0,"message":"ok"},"user_packet":{"user_id":"77"},
"slot_packet":{},"event_notice":{},"promotion_packet":{},"lobby_data":{},"friend_packet":[{}],
"inbox_packet":[{}],"product_packet":[{}],"leaderboard_packet":[{}],"theme_packet":[{}]})";

// Runs a loopback server whose behaviour depends on the first part of the path: a full reply, a
// 500, broken JSON, silence until the gate opens, or an empty body. A test picks one by pointing
// the configured service at that prefix, and the client's own request path follows it.
class Api : public testsupport::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        auto& s = server();
        m_server = &s;
        auto answer = [&s](const httplib::Request& req, httplib::Response& res) {
            // Noted before the path is looked at, so requests that fail or stay unanswered are in
            // the log as well.
            s.note(req);
            if (req.path.rfind("/slot/", 0) == 0)
                res.set_content(kEveryRecord, "application/json");
            else if (req.path.rfind("/status500/", 0) == 0) {
                // The body is still a complete, readable reply, so a handler that gets no packet
                // here shows that the status alone decided it.
                res.status = 500;
                res.set_content(kEveryRecord, "application/json");
            } else if (req.path.rfind("/notjson/", 0) == 0)
                res.set_content("{\"result_packet\":", "application/json");
            else if (req.path.rfind("/silent/", 0) == 0)
                s.gate().wait();
            else
                res.set_content("", "application/json");
        };
        // One function serves both methods, because the client sends GET when it has nothing to
        // put in a body and POST otherwise.
        s.http().Get(".*", answer);
        s.http().Post(".*", answer);
        ASSERT_TRUE(s.start());
        useServiceBase("/slot");
    }
    void TearDown() override {
        // The configuration is shared by the whole process, so the default file is loaded again
        // once the transport has been torn down; otherwise later tests would inherit this server's
        // address.
        TransportTest::TearDown();
        GameConfig::load(GameConfig::defaultPath());
    }

    // Points the configured game service at a path of the loopback server.
    void useServiceBase(const std::string& path) {
        // Starts from the default file on every call, so a second call replaces the address and
        // does not build on the first. The cipher key and the other members stay as they were,
        // which is what lets the tests decipher what was sent.
        std::ifstream in(GameConfig::defaultPath());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The match includes the single space after the colon, so a configuration file with other
        // spacing fails the assertion below.
        const std::string key = "\"gameServiceUrl\": \"";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        // The value runs from the end of the key to the next quote. The key is 19 characters long,
        // so if it is found at 4 the value starts at 23, and everything from there up to the
        // closing quote is exchanged.
        const size_t end = text.find('"', at + key.size());
        text.replace(at + key.size(), end - at - key.size(), m_server->url(path));
        const std::string file = tempDir() + "game.json";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before load reads it.
        std::ofstream(file) << text;
        std::string error;
        ASSERT_TRUE(GameConfig::load(file, &error)) << error;
    }

    // Sends one request and runs frames until its handler has run.
    Screen::Answer roundTrip(int type, const std::string& payload, int timeout = 0) {
        // The scene holds the screen from here on, which keeps it alive, and its handler callable,
        // while the frames run.
        Screen* screen = Screen::create();
        scene()->addChild(screen);
        // A timeout of 0 means that the argument is left out and requestData uses its own default.
        if (timeout > 0)
            HttpUtil::SharedUtil()->requestData(screen->handler(), payload, type, timeout);
        else
            HttpUtil::SharedUtil()->requestData(screen->handler(), payload, type);
        EXPECT_TRUE(frameUntil([&] { return !screen->answers.empty(); }));
        // Two more frames give a mistaken second call of the handler time to happen, and the count
        // below then catches it.
        frames(2);
        EXPECT_EQ(screen->answers.size(), 1u);
        // The handler released its data; nothing else kept it.
        EXPECT_TRUE(screen->lastData.expired());
        // The checks above do not stop the function, so an unanswered request has to be handled
        // here: the caller gets an Answer of type -2, which fails its own checks.
        return screen->answers.empty() ? Screen::Answer{} : screen->answers[0];
    }

    testsupport::LoopbackServer* m_server = nullptr;
};

// An empty string is refused, since find_first_not_of alone would accept it and an enciphered
// request without any text would pass.
bool isUpperHex(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// The server gives the same reply to every request, so the list of filled members depends only on
// the parser chosen for the type. A row with the wrong parser shows up as a wrong list even though
// the reply was read without error.
TEST_F(Api, EveryRequestGoesToItsPathWithItsParameterAndEncodingAndIsReadByItsParser) {
    struct Case {
        int type;
        std::string payload;
        const char* path;
        const char* parameter;
        bool enciphered;
        const char* members; // what the request's parser fills from the reply holding every record
    };
    const char* login = "user,event,promotion,lobby,themes";
    const Case cases[] = {
        {kRequestLoginUser, "dev-1::Pixel7::14::en::com.kvgames.slots::1.2.0::", "/login/loginUser",
         "loginInfo=", true, login},
        {kRequestPlayResult, "77::3::30::100::c0de", "/play/playResult", "playInfo=", true,
         "user,slotResult"},
        {kRequestResetBonusTime, "77::200", "/user/resetBonusTime", "resetInfo=", true, "user"},
        {kRequestGetInviteFriendList, "token::fb77", "/social/getInviteFriendList", "friendInfo=", true,
         "friends"},
        {kRequestGetPlayingFriendList, "token::fb77", "/social/getPlayingFriendList", "friendInfo=", true,
         "friends"},
        {kRequestGetInbox, "fb77", "/social/getInbox", "inboxInfo=", true, "inbox"},
        {kRequestSendGift, "fb77::fb78", "/social/sendGift", "giftInfo=", true, "result"},
        {kRequestAllowGift, "77::501::3", "/social/allowGift", "inboxInfo=", true, "user"},
        {kRequestAllowCoin, "77::502", "/social/allowCoin", "inboxInfo=", true, "user"},
        {kRequestDeleteInbox, "503", "/social/deleteInbox", "inboxID=", true, "result"},
        {kRequestCheckEvent, "lang=en&bundle_id=com.kvgames.slots", "/notice/checkEvent", "", false, "event"},
        {kRequestGetShopData, "com.kvgames.slots", "/user/getShopData", "bid=", false, "products"},
        {kRequestCheckMaintainanceData, "lang=en&bundle_id=com.kvgames.slots",
         "/notice/checkMaintainanceData", "", false, "rawJson"},
        {kRequestGetRewardInfo, "77::1.2.0::en::com.kvgames.slots", "/notice/getRewardInfo",
         "rewardInfo=", true, "rawJson"},
        {kRequestSetRewardFromGame, "77::1::1.2.0::en::com.kvgames.slots", "/notice/setRewardFromGame",
         "rewardInfo=", true, "user"},
        {kRequestFinishBonusGame, "77::5000::0::1", "/play/finishBonusGame", "finishInfo=", true, "user"},
        {kRequestGetLeaderBoard, "", "/social/getLeaderBoard", "", false, "leaders"},
        {kRequestSetPromotionReward, "dev-1::77::889987969", "/promotion/setPromotionReward",
         "promotionInfo=", true, "user"},
    };
    // A new request type raises the count and fails here until it has a row of its own.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(kRequestTypeCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The server's log grows through the whole loop, so the new entry is found by comparing
        // with the size before the call.
        const size_t before = m_server->seen().size();
        const Screen::Answer a = roundTrip(c.type, c.payload);
        // Exactly one request must have been added. This has to hold before the last entry is
        // read, or the checks below would look at another row's request.
        ASSERT_EQ(m_server->seen().size(), before + 1);
        const testsupport::SeenRequest seen = m_server->seen().back();

        EXPECT_EQ(seen.path, std::string("/slot") + c.path);
        // Both must be empty for a GET, as with the leaderboard. The event request has no
        // parameter name but does have a payload, so it is a POST.
        const bool empty = std::string(c.parameter).empty() && c.payload.empty();
        EXPECT_EQ(seen.method, empty ? "GET" : "POST");
        // An empty parameter matches at 0 as well, and the whole body is then taken as the
        // payload.
        ASSERT_EQ(seen.body.rfind(c.parameter, 0), 0u) << seen.body;
        const std::string sent = seen.body.substr(std::string(c.parameter).size());
        if (c.enciphered) {
            EXPECT_TRUE(isUpperHex(sent)) << sent;
            EXPECT_EQ(EncryptUtil::base64_decode(EncryptUtil::Decrypt(sent)), c.payload);
        } else {
            EXPECT_EQ(sent, c.payload);
        }

        EXPECT_TRUE(a.onMainThread);
        EXPECT_EQ(a.requestType, c.type);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.members, c.members);
        // The server sends the id as the text "77", so this also covers its conversion to a
        // number.
        if (std::string(c.members).find("user") != std::string::npos) {
            EXPECT_EQ(a.userId, 77);
        }
    }
}

// The request type must survive although nothing can be read from the reply, so that a screen
// knows which of its requests failed. The cases are a bad status with a good body, JSON that
// breaks off, an empty body and no reply at all.
TEST_F(Api, FailedOrUnreadableReplyReachesTheHandlerWithItsTypeAndNoPacket) {
    struct Case {
        const char* base;
        int timeout;
    };
    const Case cases[] = {
        {"/status500", 0},
        {"/notjson", 0},
        {"/empty", 0},
        {"/silent", 1}, // no answer within the limit the sender gave
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // "/empty" matches none of the server's special prefixes and falls through to its last
        // branch, which sends an empty body.
        useServiceBase(c.base);
        const Screen::Answer a = roundTrip(kRequestGetInbox, "fb77", c.timeout);
        EXPECT_EQ(a.requestType, kRequestGetInbox);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.members, "none");
    }
}

// The handler is a plain function with no screen behind it, so delivery must not depend on a
// target node.
TEST_F(Api, HandlerBoundToNoNodeHearsTheReplyOnTheMainThread) {
    int requestType = -2;
    bool ok = false, onMainThread = false;
    auto* handler = engine::CallFuncO::create([&](engine::Ref* object) {
        // The handler receives the general base type. If the cast fails, the assertion leaves only
        // this function; the type then stays at -2 and the wait below fails.
        auto* data = dynamic_cast<ResponseData*>(object);
        ASSERT_NE(data, nullptr);
        requestType = data->requestType;
        ok = isResponseOK(data);
        onMainThread = engine::isMainThread();
        releaseResponseData(data);
    });
    HttpUtil::SharedUtil()->requestData(handler, "fb77", kRequestGetInbox);
    // -2 is outside both the request types and the "unknown" answer of -1, so any real reply ends
    // the wait.
    EXPECT_TRUE(frameUntil([&] { return requestType != -2; }));
    EXPECT_EQ(requestType, kRequestGetInbox);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(onMainThread);
}

// Hands finished records straight to the completion callback, so the addresses are only text to be
// matched and nothing is sent to them.
TEST_F(Api, ReplyForAnAddressOutsideTheTableHasNoType) {
    struct Case {
        std::string url;
        int requestType;
        std::string members;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/slot/unknown/thing", -1, "none"},
        {"", -1, "none"},
        // The path is found anywhere in the address, first match in table order.
        {"http://127.0.0.1:1/other/social/getInbox?x=1", kRequestGetInbox, "inbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Screen* screen = Screen::create();
        scene()->addChild(screen);
        auto record = engine::makeRef(new KvURL);
        record->url = c.url;
        // A good status with a full body leaves the address as the only reason for a missing
        // packet.
        record->responseCode = 200;
        const std::string body = kEveryRecord;
        record->data.assign(body.begin(), body.end());
        // The data is a plain run of bytes, so the zero that ends the text has to be added by
        // hand.
        record->data.push_back(0);
        record->finishCallback = screen->handler();
        HttpUtil::SharedUtil()->onHttpResponseCallback(record);
        EXPECT_EQ(record->finishCallback, nullptr); // handed to the handler, no longer the record's
        // The handler does not run inside the callback: its call waits in the main-thread queue
        // until a frame is run.
        frames(2);
        ASSERT_EQ(screen->answers.size(), 1u);
        EXPECT_EQ(screen->answers[0].requestType, c.requestType);
        EXPECT_EQ(screen->answers[0].members, c.members);
        EXPECT_TRUE(screen->lastData.expired());
    }
}

TEST_F(Api, CompletionWithSomethingElseThanARecordIsIgnored) {
    // Nothing can be read from it and no handler can be found through it: the call returns without
    // touching anything, and leaves nothing behind for the next frame.
    const int handledBefore = Screen::s_handled;
    HttpUtil::SharedUtil()->onHttpResponseCallback(engine::String::create("not a record"));
    HttpUtil::SharedUtil()->onHttpResponseCallback(nullptr);
    // Looked at before any frame runs, because a frame would empty the queue and hide a call that
    // had been left there.
    EXPECT_EQ(engine::MainThreadQueue::shared().pendingCount(), 0u);
    frames(2);
    EXPECT_EQ(Screen::s_handled, handledBefore);
}

TEST_F(Api, HandlerWhoseScreenHasGoneRunsNothingAndKeepsNothing) {
    // Through the service: the screen goes while its request is on the way.
    useServiceBase("/silent");
    Screen* gone = Screen::create();
    scene()->addChild(gone);
    const int handledBefore = Screen::s_handled;
    // Weak, so the test can see the screen go without being the one that keeps it alive.
    engine::WeakRef<Screen> watch = gone;
    HttpUtil::SharedUtil()->requestData(gone->handler(), "fb77", kRequestGetInbox, 30);
    // Waiting for the arrival makes sure that the request is really under way, held at the
    // server's gate, when the screen is removed.
    ASSERT_TRUE(frameUntil([&] { return m_server->gate().arrived() == 1; }));
    gone->removeFromParent();
    frame();
    ASSERT_TRUE(watch.expired());
    // Opened only after the screen is known to be gone, so the reply cannot overtake the removal.
    m_server->gate().open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(Screen::s_handled, handledBefore);

    // Directly: the record's handler belongs to a screen that has gone; the data it was given is not
    // left behind on the handler.
    Screen* other = Screen::create();
    scene()->addChild(other);
    // A strong reference keeps the handler itself alive, so that its object can still be examined
    // after the callback.
    engine::RefPtr<engine::CallFuncO> handler = other->handler();
    other->removeFromParent();
    frame();
    auto record = engine::makeRef(new KvURL);
    record->url = "http://127.0.0.1:1/slot/social/getInbox";
    record->finishCallback = handler;
    HttpUtil::SharedUtil()->onHttpResponseCallback(record);
    EXPECT_EQ(handler->getObject(), nullptr);
    frames(2);
    EXPECT_EQ(Screen::s_handled, handledBefore);
}

TEST_F(Api, HandlersHearTheirRepliesInTheOrderTheExchangesCompleted) {
    // The later reply's screen is busy with an action of its own, so it comes first in the action
    // manager.
    Screen* late = Screen::create();
    scene()->addChild(late);
    late->runAction(engine::DelayTime::create(100));
    Screen* early = Screen::create();
    scene()->addChild(early);
    useServiceBase("/silent");
    // Sent first but held at the gate, so it completes second. The expected order is therefore
    // that of completion, which here differs from the order of sending as well as from the action
    // manager's.
    HttpUtil::SharedUtil()->requestData(late->handler(), "fb77", kRequestGetInbox);
    ASSERT_TRUE(frameUntil([&] { return m_server->gate().arrived() == 1; }));
    // The address changes only once the first request has arrived, so that request has certainly
    // gone to the silent path.
    useServiceBase("/slot");
    HttpUtil::SharedUtil()->requestData(early->handler(), "fb77", kRequestGetInbox);

    // Waits for replies to queue up without running a frame, since a frame would run the handlers
    // at once. It gives up after 2000 rounds of 5 ms, about 10 seconds.
    auto handedOver = [](size_t n) {
        for (int i = 0; i < 2000 && engine::MainThreadQueue::shared().pendingCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return engine::MainThreadQueue::shared().pendingCount() >= n;
    };
    // The early reply has to be in the queue before the gate opens; this is what fixes the order
    // of completion.
    ASSERT_TRUE(handedOver(1));
    m_server->gate().open();
    ASSERT_TRUE(handedOver(2));
    // A single frame must deliver both replies, and the sequence numbers then tell which handler
    // ran first.
    frame();
    ASSERT_EQ(early->answers.size(), 1u);
    ASSERT_EQ(late->answers.size(), 1u);
    EXPECT_LT(early->answers[0].sequence, late->answers[0].sequence);
}

// The two values lie just outside the table on either side: with 18 types, valid numbers run from
// 0 to 17, so -1 and 18 are tried.
TEST_F(Api, TypeOutsideTheTableSendsNothingAndStillAnswers) {
    for (int type : {-1, kRequestTypeCount}) {
        SCOPED_TRACE(type);
        const size_t before = m_server->seen().size();
        // roundTrip waits for the handler, so a request dropped without an answer would fail
        // there. The handler sees -1 in both cases, not the number that was passed in.
        const Screen::Answer a = roundTrip(type, "x");
        EXPECT_EQ(a.requestType, -1);
        EXPECT_EQ(a.members, "none");
        EXPECT_EQ(m_server->seen().size(), before);
    }
    EXPECT_EQ(HttpUtil::getURI(-1), "");
    EXPECT_EQ(HttpUtil::getURI(kRequestTypeCount), "");
}

} // namespace
