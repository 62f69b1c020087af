/*
 * Drives the HTTP clients against loopback servers and checks what each receiver is handed. An
 * asynchronous case registers its routes, starts the server, starts a load with a receiver's
 * callback and runs frames until the delivery is recorded, because a finished exchange waits in
 * the main-thread queue for a frame to deliver it. Handlers that have to be late block on the
 * server's gate, which lets a test fix the moment at which an exchange completes. The synchronous
 * case runs no frames and reads the returned record directly.
 */
#include "TransportFixture.h"

#include "engine/IntervalActions.h"
#include "engine/MainThread.h"
#include "engine/Values.h"
#include "libs/KvLib/KvHttpClient.h"
#include "libs/KvLib/KvPromoHttpClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>

namespace {

using testsupport::Deliveries;
using testsupport::Delivery;
using testsupport::RawServer;
using testsupport::Receiver;

class Exchange : public testsupport::TransportTest {
protected:
    KvHttpClient* client() { return KvHttpClient::sharedInstance(); }

    // A server that echoes the method it was asked with.
    testsupport::LoopbackServer& echoServer() {
        auto& s = server();
        auto echo = [&s](const httplib::Request& req, httplib::Response& res) {
            // Noted before the reply is built, so a test that already has the reply can rely on
            // finding its request in seen().
            s.note(req);
            res.set_content("reply:" + req.method, "text/plain");
        };
        s.http().Get("/api/echo", echo);
        s.http().Post("/api/echo", echo);
        // EXPECT and not ASSERT: the fatal macros return without a value and so cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(s.start());
        return s;
    }
};

// The body alone selects the method: with "" the server sees a GET, with any of the other texts a
// POST whose body equals the text byte for byte.
TEST_F(Exchange, EmptyBodyIsAGetAndAnyOtherBodyIsPostedAsItIs) {
    struct Case {
        std::string postData;
        std::string method;
    };
    const Case cases[] = {
        {"", "GET"},
        {"playInfo=0123456789ABCDEF", "POST"},
        // Already form text: nothing may be escaped or re-encoded on the way.
        {"lang=en&bundle_id=com.kv.slots&note=a b+c%20d", "POST"},
    };
    auto& s = echoServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postData);
        Receiver* r = receiver();
        // The test keeps its own reference, so the address is still valid when it is compared with
        // the delivered userObject.
        engine::RefPtr<engine::Ref> carried = engine::makeRef<engine::Ref>(new engine::String("carried"));
        // One server serves all the cases and seen() keeps growing, so each case counts from where
        // the last one ended.
        const size_t before = s.seen().size();
        client()->startAsyncLoad(r->callback(), r->callback(), s.url("/api/echo"), c.postData, carried, 30);
        ASSERT_TRUE(frameUntil([&] { return r->got().size() == 1; }));

        ASSERT_EQ(s.seen().size(), before + 1);
        const testsupport::SeenRequest seen = s.seen().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.postData);

        const Delivery& d = r->got()[0];
        EXPECT_TRUE(d.onMainThread);
        EXPECT_EQ(d.responseCode, 200);
        // For the first case the text is "reply:GET", nine characters, so the length checked below
        // is ten.
        EXPECT_EQ(d.text, "reply:" + c.method);
        // The reply reads as text: one zero byte follows it and is counted.
        EXPECT_EQ(d.dataLength, static_cast<int>(d.text.size()) + 1);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(d.data.empty());
        EXPECT_EQ(d.data.back(), 0);
        // The name is the last segment of the URL's path: "/api/echo" gives "echo".
        EXPECT_EQ(d.fileName, "echo");
        EXPECT_EQ(d.userObject, carried.get());
        EXPECT_TRUE(d.hadFinishCallback);
    }
}

// Even 201, a success code, counts as other than 200. The server does send a body each time, so
// the empty data shows that the client dropped it and not that there was none.
TEST_F(Exchange, StatusOtherThan200ReachesTheReceiverWithEmptyData) {
    auto& s = server();
    // The handlers run long after this loop has ended, which is why each one captures its status
    // by value.
    for (int status : {500, 404, 201})
        s.http().Get("/status/" + std::to_string(status),
                     [status](const httplib::Request&, httplib::Response& res) {
                         res.status = status;
                         res.set_content("{\"result_packet\":{\"status\":0}}", "application/json");
                     });
    ASSERT_TRUE(s.start());
    for (int status : {500, 404, 201}) {
        SCOPED_TRACE(status);
        Receiver* r = receiver();
        client()->startAsyncLoad(r->callback(), nullptr, s.url("/status/" + std::to_string(status)), "",
                                 nullptr, 30);
        ASSERT_TRUE(frameUntil([&] { return r->got().size() == 1; }));
        const Delivery& d = r->got()[0];
        // The server's own status is passed on; -1 is what arrives when an exchange fails without
        // a usable reply.
        EXPECT_EQ(d.responseCode, status);
        EXPECT_TRUE(d.data.empty());
        EXPECT_EQ(d.dataLength, 0);
        EXPECT_EQ(d.text, "");
    }
}

// The receiver gets a single delivery, that of the final page; the redirect reply itself is not
// reported.
TEST_F(Exchange, RedirectIsFollowed) {
    auto& s = server();
    s.http().Get("/old/place",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new/place"); });
    s.http().Get("/new/place", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("moved here", "text/plain");
    });
    ASSERT_TRUE(s.start());
    Receiver* r = receiver();
    client()->startAsyncLoad(r->callback(), nullptr, s.url("/old/place"), "", nullptr, 30);
    ASSERT_TRUE(frameUntil([&] { return r->got().size() == 1; }));
    EXPECT_EQ(r->got()[0].responseCode, 200);
    EXPECT_EQ(r->got()[0].text, "moved here");
}

// A key and a certificate for 127.0.0.1 that nobody vouches for.
struct SelfSigned {
    // Both handles are made by these initialisers before the constructor's body runs, which then
    // only fills in and signs the certificate.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SelfSigned() {
        // The field counts from zero, so 2 means X.509 version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago until an hour from now, so the dates give no reason for a
        // refusal.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        // The first -1 has the length taken from the terminated string; the second appends the
        // entry at the end of the name.
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which together with signing by its own key makes
        // the certificate self-signed.
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers every field set above; a later change
        // would invalidate it.
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A libcurl write callback. It must return the number of bytes it was given, since any other
// number makes libcurl abort the transfer with a write error.
size_t appendTo(char* bytes, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(bytes, size * n);
    return size * n;
}

// Asks the same server twice. The client has to give up before its request reaches the handler, so
// the counter stays at 0; a plain libcurl request with the checks turned off then raises it to 1,
// which rules out a broken server as the cause of the failure.
TEST_F(Exchange, HttpsServerWithSelfSignedCertificateIsRefused) {
    SelfSigned identity;
    ASSERT_NE(identity.key, nullptr);
    auto& s = server(std::make_unique<httplib::SSLServer>(identity.cert, identity.key));
    // Atomic because the handler runs on a server thread while the test reads the counter.
    std::atomic<int> served{0};
    s.http().Get("/secret", [&served](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("secret", "text/plain");
    });
    ASSERT_TRUE(s.start());

    Receiver* r = receiver();
    client()->startAsyncLoad(r->callback(), nullptr, s.url("/secret", "https"), "", nullptr, 30);
    ASSERT_TRUE(frameUntil([&] { return r->got().size() == 1; }));
    EXPECT_EQ(r->got()[0].responseCode, -1);
    EXPECT_TRUE(r->got()[0].data.empty());
    EXPECT_EQ(served.load(), 0);

    // The server itself works: only the unchecked certificate stood in the way.
    CURL* h = curl_easy_init();
    std::string body;
    const std::string url = s.url("/secret", "https");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Two separate checks are turned off: the chain of trust here, the host name in the next
    // option. The values are long literals because curl_easy_setopt is variadic and reads a long.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
    curl_easy_cleanup(h);
    EXPECT_EQ(body, "secret");
    EXPECT_EQ(served.load(), 1);
}

// The exchange started first is held at the gate and completes last, so order of starting, order
// of the receivers in the scene and order of completion can be told apart. Only the last may
// decide.
TEST_F(Exchange, CompletionsReachTheirReceiversInTheOrderTheExchangesCompleted) {
    auto& s = server();
    s.http().Get("/first", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("first", "text/plain");
    });
    s.http().Get("/second", [&s](const httplib::Request&, httplib::Response& res) {
        s.gate().wait();
        res.set_content("second", "text/plain");
    });
    ASSERT_TRUE(s.start());
    // Both receivers write into this one list, which is what makes the order between them visible.
    Deliveries got = std::make_shared<std::vector<Delivery>>();
    // The later reply's receiver is busy with an action of its own, so it comes first in the action
    // manager: completions run as actions would reach it first.
    Receiver* busy = receiver(got);
    busy->runAction(engine::DelayTime::create(100));
    Receiver* idle = receiver(got);
    client()->startAsyncLoad(busy->callback(), nullptr, s.url("/second"), "", nullptr, 30);
    client()->startAsyncLoad(idle->callback(), nullptr, s.url("/first"), "", nullptr, 30);

    // Both replies are handed over before the frame that delivers them, the first one first.
    auto handedOver = [](size_t n) {
        // Polls without running a frame, since a frame would already deliver the first reply. It
        // gives up after 2000 waits of 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && engine::MainThreadQueue::shared().pendingCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return engine::MainThreadQueue::shared().pendingCount() >= n;
    };
    // The gate may open only once the first reply is queued; opened earlier, the two completions
    // would race.
    ASSERT_TRUE(handedOver(1));
    s.gate().open();
    ASSERT_TRUE(handedOver(2));
    frame();
    // A single frame has to deliver everything that was queued before it.
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].text, "first");
    EXPECT_EQ((*got)[1].text, "second");
}

TEST_F(Exchange, ReceiverOffTheStageHearsItsReplyOnceItEnters) {
    auto& s = server();
    s.http().Get("/reply", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("later", "text/plain");
    });
    ASSERT_TRUE(s.start());
    // Created directly and not through receiver(), so that it has no parent yet.
    Receiver* r = Receiver::create(std::make_shared<std::vector<Delivery>>());
    // Holds the receiver while no scene does; a pending exchange does not keep its receiver alive,
    // as the next test shows.
    engine::RefPtr<Receiver> keep(r);
    client()->startAsyncLoad(r->callback(), nullptr, s.url("/reply"), "", nullptr, 30);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(r->got().empty());
    scene()->addChild(r);
    frame();
    ASSERT_EQ(r->got().size(), 1u);
    EXPECT_EQ(r->got()[0].text, "later");
}

// The receiver goes away while its request is held in the server, so the reply arrives with nobody
// left to call, for either callback.
TEST_F(Exchange, ReplyForADestroyedReceiverRunsNothing) {
    auto& s = server();
    s.http().Get("/held", [&s](const httplib::Request&, httplib::Response& res) {
        s.gate().wait();
        res.set_content("too late", "text/plain");
    });
    ASSERT_TRUE(s.start());
    // Owned by the test as well, so it can still be read after the receiver is destroyed.
    Deliveries got = std::make_shared<std::vector<Delivery>>();
    engine::WeakRef<Receiver> gone;
    {
        Receiver* r = receiver(got);
        gone = r;
        client()->startAsyncLoad(r->callback(), r->callback(), s.url("/held"), "", nullptr, 30);
        // Waits until the handler stands at the gate; otherwise the receiver might go before the
        // request was even sent.
        ASSERT_TRUE(frameUntil([&] { return s.gate().arrived() == 1; }));
        r->removeFromParent();
    }
    frame();
    // Shows that neither the callbacks nor the running exchange hold a strong reference to the
    // receiver.
    ASSERT_TRUE(gone.expired());

    s.gate().open();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(got->empty());
}

// Every way of failing has to look alike to the receiver: one delivery, code -1, no data, and the
// carried object still there during the call.
TEST_F(Exchange, FailedExchangesArriveEmptyAndReleaseTheirRecord) {
    constexpr int kLimit = 1;
    auto& s = server();
    s.http().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write("0123456789", 10);
                                     return false; // the connection closes after ten of the 1000 bytes
                                 });
    });
    s.http().Get("/late", [&s](const httplib::Request&, httplib::Response& res) {
        // 1 * 1000 + 1500 is 2500 ms, a second and a half beyond the limit. The gate stays shut in
        // this test.
        s.gate().wait(std::chrono::milliseconds(kLimit * 1000 + 1500));
        res.set_content("late", "text/plain");
    });
    s.http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // Headers at once, then a byte every 100 ms: only the whole-exchange limit stops it.
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // Forty bytes at 100 ms each would take about four seconds, well past the limit; the
            // second condition ends the handler early once the client has hung up.
            if (offset >= 40 || !sink.is_writable())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
    ASSERT_TRUE(s.start());
    auto& garbage = rawServer([](int fd, const std::atomic<bool>&) {
        RawServer::readRequestHead(fd);
        std::vector<char> noise(10 << 20);
        // A fixed seed gives the same noise on every run. The high byte is taken below because the
        // low bits of such a generator repeat after short periods.
        uint32_t x = 12345;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        // Fixed so that the noise can never begin like an HTTP status line.
        noise[0] = '\x01';
        RawServer::sendAll(fd, noise.data(), noise.size());
    });
    auto& silent = rawServer([](int fd, const std::atomic<bool>& stopping) {
        // Takes the request and then keeps the connection open without a word, so only the time
        // limit can end the exchange.
        RawServer::readRequestHead(fd);
        RawServer::waitUntil(stopping);
    });

    // The file really exists and has content, so an empty delivery cannot be put down to a missing
    // file.
    const std::string localFile = tempDir() + "secret.txt";
    { std::ofstream(localFile) << "local"; }

    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"closes mid-body", s.url("/cut")},
        {"answers only after the limit", s.url("/late")},
        {"sends its body slower than the limit", s.url("/trickle")},
        {"sends 10 MB that are not HTTP", garbage.url("/noise")},
        {"never answers", silent.url("/silent")},
        {"is not there", "http://127.0.0.1:1/closed"},
        // Only web addresses are fetched: a local file never even starts an exchange.
        {"names a local file", "file://" + localFile},
    };
    struct Running {
        Receiver* receiver;
        engine::WeakRef<engine::Ref> carried;
        // Used only to compare addresses; it must not be dereferenced, as the object may be gone
        // by then.
        const engine::Ref* identity;
    };
    std::vector<Running> running;
    for (const Case& c : cases) {
        Receiver* r = receiver();
        // This reference ends with the loop's pass. From then on only the exchange's record keeps
        // the object alive, which is what makes the expiry check at the end meaningful.
        auto carried = engine::makeRef<engine::Ref>(new engine::String(c.name));
        // All at once: the limits run out together.
        client()->startAsyncLoad(r->callback(), nullptr, c.url, "", carried, kLimit);
        running.push_back({r, carried.get(), carried.get()});
    }
    ASSERT_TRUE(frameUntil([&] {
        for (auto& r : running)
            if (r.receiver->got().empty())
                return false;
        return true;
    }));
    // Lets everything finish before counting, so a second delivery to the same receiver would show
    // up in the size check.
    ASSERT_TRUE(settle());
    for (size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(running[i].receiver->got().size(), 1u);
        const Delivery& d = running[i].receiver->got()[0];
        EXPECT_EQ(d.responseCode, -1);
        EXPECT_TRUE(d.data.empty());
        EXPECT_EQ(d.dataLength, 0);
        // The receiver still finds the object it gave (a placeholder to fill, a button to enable).
        EXPECT_EQ(d.userObject, running[i].identity);
        // Nothing holds the record any more: the object it carried is gone with it.
        EXPECT_TRUE(running[i].carried.expired());
    }
}

TEST_F(Exchange, SyncLoadReturnsTheFinishedRecord) {
    auto& s = echoServer();
    // The casts give both clients one common type, which the braced list needs; the same checks
    // then run through the shared base.
    for (KvHttpTransport* transport : {static_cast<KvHttpTransport*>(KvHttpClient::sharedInstance()),
                                       static_cast<KvHttpTransport*>(KvPromoHttpClient::sharedInstance())}) {
        engine::RefPtr<KvURL> record = transport->startSyncLoad(s.url("/api/echo"), "paylog=1");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->responseCode, 200);
        EXPECT_EQ(record->text(), "reply:POST");
        EXPECT_EQ(record->fileName, "echo");
        EXPECT_EQ(s.seen().back().body, "paylog=1");

        // A failed load still returns a record, marked with -1, and not null.
        engine::RefPtr<KvURL> failed = transport->startSyncLoad("http://127.0.0.1:1/closed", "");
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->responseCode, -1);
        EXPECT_TRUE(failed->data.empty());
    }
    // Nothing was handed to the main thread.
    EXPECT_EQ(engine::MainThreadQueue::shared().pendingCount(), 0u);
}

} // namespace
