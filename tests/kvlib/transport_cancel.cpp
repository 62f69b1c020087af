/*
 * Checks what cancelling does to exchanges in three states: waiting on the server, finished but
 * not yet delivered, and belonging to the other client. A loopback server parks "/held/" requests
 * at its gate, so a test can wait for arrivals, cancel, see the aborts in the log and then open
 * the gate. What reached the receivers is judged after settle(), when no exchange is left that
 * could still call back.
 */
#include "Archive.h"
#include "TransportFixture.h"

#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "libs/KvLib/KvHttpClient.h"
#include "libs/KvLib/KvPromoHttpClient.h"

#include <filesystem>

namespace {

using testsupport::Receiver;

class Cancel : public testsupport::TransportTest {
protected:
    // "/held/..." waits for the gate; every other address answers at once.
    testsupport::LoopbackServer& heldServer(const std::string& body) {
        auto& s = server();
        // `body` is copied into the lambda because the handlers run on the server's threads after
        // this method has returned. `s` can be a reference: the fixture owns the server until
        // TearDown.
        auto answer = [&s, body](const httplib::Request& req, httplib::Response& res) {
            if (req.path.rfind("/held/", 0) == 0)
                s.gate().wait();
            res.set_content(body, "application/octet-stream");
        };
        s.http().Get(".*", answer);
        s.http().Post(".*", answer);
        EXPECT_TRUE(s.start());
        return s;
    }
    // Waits without running a frame: nothing may be delivered meanwhile.
    static bool workersEnd() {
        // At most 2000 pauses of 5 ms, about ten seconds. With no frame() in the loop, finished
        // replies stay queued for the main thread.
        for (int i = 0; i < 2000 && KvHttpTransport::runningExchanges() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return KvHttpTransport::runningExchanges() == 0;
    }
};

TEST_F(Cancel, PendingExchangesAbortWithoutCallbackWhileDownloadsCarryOn) {
    const std::string bytes = testsupport::makeArchive({{"reel.png", "r"}}, tempDir() + "scratch.zip");
    const std::string md5 = KvHttpClient::getMD5(bytes.data(), bytes.size());
    auto& s = heldServer(bytes);
    KvHttpClient* client = KvHttpClient::sharedInstance();

    Receiver* api = receiver();
    client->startAsyncLoad(api->callback(), nullptr, s.url("/held/one"), "", nullptr, 30);
    client->startAsyncLoad(api->callback(), nullptr, s.url("/held/two"), "x=1", nullptr, 30);
    Receiver* quick = receiver();
    client->startAsyncDownloadAndUnzip(quick->callback(), s.url("/quick.zip"), nullptr, md5, nullptr);
    Receiver* slow = receiver();
    client->startAsyncDownloadAndUnzip(slow->callback(), s.url("/held/slow.zip"), nullptr, md5, nullptr);

    // A download that ends while API exchanges wait leaves them pending; downloads never are.
    ASSERT_TRUE(frameUntil([&] { return quick->got().size() == 1 && s.gate().arrived() == 3; }));
    // Three requests stand at the gate, the two loads and slow.zip, yet the count is 2.
    EXPECT_EQ(client->pendingCount(), 2u);

    client->cancelAllAsyncLoad();
    EXPECT_EQ(client->pendingCount(), 0u);
    // Both stop at their next progress report, while the server still holds them.
    ASSERT_TRUE(frameUntil([&] { return countLog("Request Aborted") == 2; }));

    // Opened after both aborts are in the log; any earlier, the held loads could finish as
    // ordinary replies.
    s.gate().open();
    ASSERT_TRUE(frameUntil([&] { return slow->got().size() == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(api->got().empty());
    EXPECT_EQ(countLog("Request Aborted"), 2u);
    EXPECT_TRUE(std::filesystem::exists(engine::FileUtils::shared().getWritablePath() + "data/reel.png"));
}

TEST_F(Cancel, ReplyThatArrivedBeforeTheCancelIsNotDelivered) {
    auto& s = heldServer("{}");
    Receiver* r = receiver();
    auto carried = engine::makeRef<engine::Ref>(new engine::Node);
    engine::WeakRef<engine::Ref> watch = carried.get();
    KvHttpClient::sharedInstance()->startAsyncLoad(r->callback(), nullptr, s.url("/fast"), "", carried, 30);
    // Drops the test's own reference, so `watch` can expire at the end only if the cancelled
    // exchange has let go of the object too.
    carried = nullptr;
    ASSERT_TRUE(workersEnd());

    // The exchange has ended but its reply is undelivered, which is the moment this test is about.
    KvHttpClient::sharedInstance()->cancelAllAsyncLoad();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(r->got().empty());
    EXPECT_EQ(countLog("Request Aborted"), 1u);
    EXPECT_TRUE(watch.expired());
}

TEST_F(Cancel, EachClientCancelsOnlyItsOwnExchanges) {
    auto& s = heldServer("reply");
    KvHttpTransport* game = KvHttpClient::sharedInstance();
    KvHttpTransport* promo = KvPromoHttpClient::sharedInstance();
    struct Case {
        const char* name;
        KvHttpTransport* cancelled;
        KvHttpTransport* kept;
    };
    for (const Case& c :
         {Case{"game client cancels", game, promo}, Case{"promotion client cancels", promo, game}}) {
        SCOPED_TRACE(c.name);
        clearLog();
        s.gate().close();
        // The gate's arrival count is never reset, so each round waits for a rise of two: from 0
        // to 2, then from 2 to 4. The gate also has to be closed again, since the round before
        // left it open.
        const int arrived = s.gate().arrived();
        Receiver* gone = receiver();
        Receiver* kept = receiver();
        c.cancelled->startAsyncLoad(gone->callback(), nullptr, s.url("/held/a"), "", nullptr, 30);
        c.kept->startAsyncLoad(kept->callback(), nullptr, s.url("/held/b"), "", nullptr, 30);
        ASSERT_TRUE(frameUntil([&] { return s.gate().arrived() == arrived + 2; }));

        c.cancelled->cancelAllAsyncLoad();
        EXPECT_EQ(c.cancelled->pendingCount(), 0u);
        EXPECT_EQ(c.kept->pendingCount(), 1u);
        ASSERT_TRUE(frameUntil([&] { return countLog("Request Aborted") == 1; }));
        s.gate().open();
        ASSERT_TRUE(frameUntil([&] { return kept->got().size() == 1; }));
        ASSERT_TRUE(settle());
        EXPECT_EQ(kept->got()[0].text, "reply");
        EXPECT_TRUE(gone->got().empty());
    }
}

} // namespace
