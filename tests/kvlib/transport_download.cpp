/*
 * Follows downloads from a served zip to the files in the data folder, and checks which callback
 * hears of the result. The fixture builds an archive in memory and serves the bytes at every
 * address; the client gets the address with an expected checksum, and the tests then compare
 * receivers and folder contents. Most wait with settle(), because a callback that must not come
 * can be ruled out only once the exchanges have ended. The last two tests need no engine or server
 * and check the file name and checksum functions directly.
 */
#include "Archive.h"
#include "TransportFixture.h"

#include "engine/FileUtils.h"
#include "engine/IntervalActions.h"
#include "engine/Values.h"
#include "libs/KvLib/KvFileName.h"
#include "libs/KvLib/KvHttpClient.h"

#include <filesystem>

namespace {

using testsupport::Delivery;
using testsupport::Receiver;
namespace fs = std::filesystem;

// The error_code overload does not throw, so a path that cannot be examined counts as absent
// instead of ending the test with an exception.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A bar that remembers every percentage it was shown, and where it was shown from.
class Bar : public engine::Node, public engine::ProgressTarget {
public:
    static Bar* create() {
        auto* b = new Bar;
        b->autorelease();
        return b;
    }
    float getPercentage() const override { return shown.empty() ? 0 : shown.back(); }
    // The flag can only go from true to false, so a single call from another thread still shows at
    // the end, however many good ones follow.
    void setPercentage(float p) override {
        shown.push_back(p);
        allOnMainThread = allOnMainThread && engine::isMainThread();
    }
    std::vector<float> shown;
    bool allOnMainThread = true;
};

class Download : public testsupport::TransportTest {
protected:
    KvHttpClient* client() { return KvHttpClient::sharedInstance(); }
    std::string dataFolder() const { return engine::FileUtils::shared().getWritablePath() + "data/"; }

    // Serves `bytes` at every address, with the given status.
    testsupport::LoopbackServer& archiveServer(std::string bytes, int status = 200) {
        auto& s = server();
        // The handler runs on a server thread after this method has returned, hence its own copies
        // of `bytes` and `status`.
        s.http().Get(".*", [&s, bytes, status](const httplib::Request& req, httplib::Response& res) {
            s.note(req);
            res.status = status;
            res.set_content(bytes, "application/zip");
        });
        EXPECT_TRUE(s.start());
        return s;
    }
    std::string archive(const std::vector<testsupport::ArchiveEntry>& entries, bool deflate = true) {
        std::string bytes = testsupport::makeArchive(entries, tempDir() + "scratch.zip", deflate);
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // cannot be used in a function that returns one. After a failure the test goes on with
        // empty bytes.
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }
};

TEST_F(Download, CheckedArchiveIsUnpackedIntoTheDataFolderAndCallsBackOnTheMainThread) {
    // Stored, not deflated, and large enough for several progress reports.
    std::string picture(3 << 20, '\0');
    // The pattern shifts by one every 4096 bytes: byte 0 is 0, while byte 4096 is 28672 + 1, which
    // is 1 in the low eight bits. Neighbouring blocks therefore differ, and swapped or repeated
    // ones would fail the comparison with the unpacked file.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string bytes = archive({{"lobby_bg.png", picture}, {"lobby.plist", "<plist/>"}}, false);
    auto& s = archiveServer(bytes);
    Receiver* r = receiver();
    Bar* bar = Bar::create();
    // The scene holds the autoreleased bar, so the pointer is still good when the test reads it
    // after many frames.
    scene()->addChild(bar);
    auto carried = engine::makeRef<engine::Ref>(new engine::String("lobby"));

    client()->startAsyncDownloadAndUnzip(r->callback(), s.url("/archives/lobby_v2.zip"), carried,
                                         KvHttpClient::getMD5(bytes.data(), bytes.size()), bar);
    ASSERT_TRUE(frameUntil([&] { return r->got().size() == 1; }));
    const Delivery& d = r->got()[0];
    EXPECT_TRUE(d.onMainThread);
    EXPECT_EQ(d.responseCode, 200);
    EXPECT_EQ(d.fileName, "lobby_v2.zip");
    EXPECT_EQ(d.userObject, carried.get());
    EXPECT_TRUE(d.data.empty()); // written out, no longer held

    EXPECT_EQ(testsupport::readWholeFile(dataFolder() + "lobby_bg.png"), picture);
    EXPECT_EQ(testsupport::readWholeFile(dataFolder() + "lobby.plist"), "<plist/>");
    // The archive itself is gone once its entries are unpacked.
    EXPECT_FALSE(exists(dataFolder() + "lobby_v2.zip"));

    ASSERT_FALSE(bar->shown.empty());
    EXPECT_TRUE(bar->allOnMainThread);
    // Equal neighbours are allowed, but no step back. Together with a first value of at least 0
    // and a last one of 100, this keeps every value shown within that range.
    EXPECT_TRUE(std::is_sorted(bar->shown.begin(), bar->shown.end()));
    EXPECT_GE(bar->shown.front(), 0.0f);
    EXPECT_FLOAT_EQ(bar->shown.back(), 100.0f);
}

TEST_F(Download, OnlyAnArchiveThatPassedItsChecksumAndUnpackedFinishesAndAnyOtherTellsWhyItFailed) {
    const std::string good = archive({{"theme3_bg.png", "pixels"}});
    const std::string md5 = KvHttpClient::getMD5(good.data(), good.size());
    const std::string emptyMd5 = KvHttpClient::getMD5("", 0);
    struct Case {
        const char* name;
        std::string served;
        int status;
        std::string checksum;
        KvDownloadError error;   // kDownloadErrorNone: the download finishes
        std::string archiveLeft; // what stays in the data folder under the archive's name; "-" for nothing
        bool unpacked;
    };
    const Case cases[] = {
        {"checksum differs", good, 200, KvHttpClient::getMD5("other", 5), kDownloadErrorChecksum, good,
         false},
        {"upper-case checksum", good, 200,
         [&] {
             // getMD5 gives lower-case hex and the comparison is expected to be exact, so the
             // right digest in capitals must fail like a wrong one.
             std::string up = md5;
             for (char& c : up)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return up;
         }(),
         kDownloadErrorChecksum, good, false},
        // The checksum matches what was served, but it is no archive: no new artwork arrived.
        {"not an archive", "plain text", 200, KvHttpClient::getMD5("plain text", 10), kDownloadErrorUnpack,
         "plain text", false},
        // A lost download leaves an empty file, and is never a finished one even against an empty
        // archive's checksum.
        {"not found", good, 404, emptyMd5, kDownloadErrorExchange, "", false},
        {"checksum matches", good, 200, md5, kDownloadErrorNone, "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row uses the same file names, so what the row before left behind would otherwise
        // be taken for this row's result.
        fs::remove_all(dataFolder());
        auto& s = archiveServer(c.served, c.status);
        Receiver* finished = receiver();
        Receiver* failed = receiver();
        auto carried = engine::makeRef<engine::Ref>(new engine::String("theme3"));
        client()->startAsyncDownloadAndUnzip(finished->callback(), s.url("/themes/theme3.zip"), carried,
                                             c.checksum, nullptr, failed->callback());
        // One of the two receivers must stay silent, so the test waits for the exchange to end and
        // not for a delivery.
        ASSERT_TRUE(settle());
        const bool ok = c.error == kDownloadErrorNone;
        // Exactly one of the two callbacks runs, once. These two must be ASSERTs because the next
        // line reads element 0 of the list that should be filled.
        ASSERT_EQ(finished->got().size(), ok ? 1u : 0u);
        ASSERT_EQ(failed->got().size(), ok ? 0u : 1u);
        const Delivery& d = ok ? finished->got()[0] : failed->got()[0];
        EXPECT_TRUE(d.onMainThread);
        EXPECT_EQ(d.downloadError, c.error);
        EXPECT_EQ(d.userObject, carried.get()); // the caller knows which download failed
        if (c.archiveLeft == "-")
            EXPECT_FALSE(exists(dataFolder() + "theme3.zip"));
        else
            EXPECT_EQ(testsupport::readWholeFile(dataFolder() + "theme3.zip"), c.archiveLeft);
        EXPECT_EQ(exists(dataFolder() + "theme3_bg.png"), c.unpacked);
    }
}

TEST_F(Download, WithoutAFailureCallbackAFailedDownloadCallsNothingBack) {
    // The checksum passed below is that of this very text, so the download gets past that check
    // and fails at unpacking.
    const std::string bytes = "plain text";
    auto& s = archiveServer(bytes);
    Receiver* r = receiver();
    client()->startAsyncDownloadAndUnzip(r->callback(), s.url("/themes/theme4.zip"), nullptr,
                                         KvHttpClient::getMD5(bytes.data(), bytes.size()), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(r->got().empty());
}

TEST_F(Download, AddressThatCannotNameAFileFailsWithoutWritingAnything) {
    const std::string bytes = archive({{"escaped.png", "x"}});
    const std::string md5 = KvHttpClient::getMD5(bytes.data(), bytes.size());
    auto& s = archiveServer(bytes);
    struct Case {
        std::string tail; // after the server's address
        bool allowed;
    };
    // The escaped rows would be harmless if taken literally, but "..%2F..%2Fescaped.zip" decodes
    // to "../../escaped.zip", which climbs out of the folder.
    const Case cases[] = {
        {"/dl//", false}, // empty last component
        {"/dl/.", false},
        {"/dl/..", false},
        {"/dl/%2e%2E", false},
        {"/dl/..%2F..%2Fescaped.zip", false},
        {"/dl/evil%00.zip", false},
        {"/dl/fine.zip", true}, // the server does serve: only the name stands in the way above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // Lists everything below tempDir(), so a stray file shows up under whatever name it was
        // written. Only regular files are listed; a newly made empty folder makes no difference.
        const std::vector<std::string> before = testsupport::filesBelow(tempDir());
        Receiver* r = receiver();
        Receiver* failed = receiver();
        client()->startAsyncDownloadAndUnzip(r->callback(), s.url(c.tail), nullptr, md5, nullptr,
                                             failed->callback());
        ASSERT_TRUE(settle());
        EXPECT_EQ(r->got().size(), c.allowed ? 1u : 0u);
        ASSERT_EQ(failed->got().size(), c.allowed ? 0u : 1u);
        if (!c.allowed) {
            EXPECT_EQ(failed->got()[0].downloadError, kDownloadErrorWrite);
        }
        std::vector<std::string> after = testsupport::filesBelow(tempDir());
        if (c.allowed) {
            EXPECT_TRUE(exists(dataFolder() + "escaped.png"));
            // The one file this row should add is taken away and the listing made again, so the
            // comparison below also shows that nothing else was left.
            fs::remove(dataFolder() + "escaped.png");
            after = testsupport::filesBelow(tempDir());
        }
        EXPECT_EQ(after, before);
    }
}

TEST(CacheFileName, LastComponentOnlyWhenItStaysInsideItsFolder) {
    struct Case {
        std::string url;
        std::string name;
    };
    // The name is expected exactly as it stands in the address, query and escapes included;
    // decoding serves only to reject it. "%2E%2e" decodes to ".." and "x%2Fy.png" to a path with a
    // folder, so both give an empty name, while the "%" in "100%.png" starts no valid escape and
    // is kept. The row with a raw NUL passes its length, 20 characters up to the last slash plus
    // 3, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"http://pics.example/u/12/avatar.png", "avatar.png"},
        {"http://pics.example/u/12/avatar.png?size=large", "avatar.png?size=large"},
        {"http://pics.example/u/12/", "12"}, // a final "/" starts no component
        {"http://pics.example/a%20b.png", "a%20b.png"},
        {"http://pics.example/100%.png", "100%.png"},
        {"", ""},
        {"http://pics.example/u//", ""},
        {"http://pics.example/.", ""},
        {"http://pics.example/..", ""},
        {"http://pics.example/%2E%2e", ""},
        {"http://pics.example/%2e", ""},
        {"http://pics.example/x%2Fy.png", ""},
        {"http://pics.example/x%2f..", ""},
        {std::string("http://pics.example/x\0y", 23), ""},
        {"http://pics.example/x%00y.png", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cacheFileNameForUrl(c.url), c.name) << c.url;
}

TEST(ChecksumText, IsTheLowerCaseHexOfTheDigest) {
    // RFC 1321's test suite (and two bytes checked with md5sum): what a download's "checksum" is
    // compared with.
    struct Case {
        std::string bytes;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
    };
    // The length is passed along because the bytes may hold a NUL: stopping there would give the
    // last row the digest of the empty first one. The digest of "a" starts with the byte 0c, so it
    // also shows that small bytes keep their leading zero.
    for (const Case& c : cases)
        EXPECT_EQ(KvHttpClient::getMD5(c.bytes.data(), c.bytes.size()), c.md5) << c.bytes;
}

} // namespace
