/*
 * Opens the leaderboard popup with a tap and checks its rows, medals, pictures and loading
 * indicators. The list arrives first and makes the rows; the pictures follow by requests of their
 * own, so the tests wait with runUntil() for each stage before they look. Most of the tests run
 * against a scripted service that counts requests and can fail or delay them, and the last one
 * against the fixture's own server. The popup's indicator goes with the list, the lobby's with the
 * pictures.
 */
#include "LobbyFixture.h"

#include "KvLib/KvHttpTransport.h"
#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvScrollView.h"
#include "core/StaticVars.h"
#include "engine/FileUtils.h"
#include "scenes/ProfilePicture.h"
#include "ui/ModalLayer.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace {

using namespace lobbytest;

constexpr const char* kLeaderBoard = "/slot/social/getLeaderBoard";
// The point where the lobby places btn_leaderboard.png, in the same coordinates as the button's
// position.
constexpr engine::Vec2 kLeaderBoardButton{380, 52.5f};

// A free function because the tests on both fixtures need it. A null layer, or one that is no
// CommonLayer, counts as not showing, so a false result alone does not prove that the layer
// exists.
bool indicatorShownOf(engine::Node* layer) {
    auto* l = dynamic_cast<CommonLayer*>(layer);
    return l && l->indicator && l->indicator->isVisible();
}

// Binary mode keeps the image bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string fileBytes(const std::string& name) {
    std::ifstream in(engine::FileUtils::shared().fullPathForFilename(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Five leaders cover the picture cases: Bob has one the scripted service can deliver, Cid has a
// GIF, and the others have none. The replies are in place before the lobby is shown, so a test can
// tap at once.
class LeaderBoard : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        useFakeService();
        service.serveFile("bob.png", fileBytes("popup_bg.png"));
        service.reply(
            kLeaderBoard,
            R"({"result_packet":{"status":0,"message":""},"leaderboard_packet":[)"
            R"({"name":"Ann","level":"30","exp":"9000","facebook_pic":""},)"
            R"({"name":"Bob","level":"25","exp":"7000","facebook_pic":")" +
                service.url("/files/bob.png") +
                R"("},)"
                R"({"name":"Cid","level":"20","exp":"5000","facebook_pic":"http://pics.example/cid.gif"},)"
                R"({"name":"Dee","level":"10","exp":"900","facebook_pic":""},)"
                R"({"name":"Eve","level":"5","exp":"100","facebook_pic":""}]})");
        ASSERT_NE(showLobby(), nullptr);
    }
    engine::Node* popup() { return lobby()->getChildByTag(kTagLeaderBoardPopup); }
    // Empty until the popup has made its list, so it can be polled from runUntil(). The pointers
    // are not owned; fetch them again after the popup closes.
    std::vector<engine::Node*> rows() {
        std::vector<engine::Node*> out;
        if (lobby()->leaderBoardList)
            for (const auto& r : lobby()->leaderBoardList->getChildrenNode())
                out.push_back(r.get());
        return out;
    }
    // Sprites under root made from an image file of that name.
    static std::vector<engine::Node*> imaged(engine::Node* root, const std::string& file) {
        // Compares the end of the texture's key, since a path may stand before the file name: a
        // key "x/leader_bar1.png" matches "leader_bar1.png". The length check comes first because
        // key.size() - file.size() would wrap around for a shorter key. A sprite without a texture
        // has an empty key and does not match.
        return find(root, [&](engine::Node* n) {
            auto* s = dynamic_cast<engine::Sprite*>(n);
            const std::string key = s && s->getTexture() ? s->getTexture()->getKey() : "";
            return key.size() >= file.size() && key.compare(key.size() - file.size(), file.size(), file) == 0;
        });
    }
    bool indicatorShown(engine::Node* layer) { return indicatorShownOf(layer); }
};

TEST_F(LeaderBoard, RowsFollowTheServicesOrderWithMedalsOnTheFirstThree) {
    tapAt(kLeaderBoardButton);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->getZOrder(), 10);
    ASSERT_TRUE(runUntil([&] { return rows().size() == 5; }));
    EXPECT_EQ(service.seen(kLeaderBoard)[0].method, "GET");
    EXPECT_FALSE(indicatorShown(popup()));

    const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dee", "Eve"};
    const std::vector<std::string> levels = {"Lv. 30", "Lv. 25", "Lv. 20", "Lv. 10", "Lv. 5"};
    for (size_t i = 0; i < 5; ++i) {
        engine::Node* row = rows()[i];
        EXPECT_EQ(row->getContentSize(), (engine::Size{730, 92}));
        // i counts from 0, so ranks 1 to 3 wear a medal, and the row with i = 3 shows the number
        // "4" instead.
        const bool medal = i < 3;
        EXPECT_EQ(framed(row, "medal_" + std::to_string(i + 1) + ".png").size(), medal ? 1u : 0u) << i;
        auto numbers = find(row, [](engine::Node* n) { return dynamic_cast<KvNumberSprite*>(n); });
        if (medal) {
            EXPECT_TRUE(numbers.empty()) << i;
        } else {
            ASSERT_EQ(numbers.size(), 1u) << i;
            EXPECT_EQ(static_cast<KvNumberSprite*>(numbers[0])->getString(), std::to_string(i + 1));
        }
        EXPECT_EQ(imaged(row, medal ? "leader_bar1.png" : "leader_bar2.png").size(), 1u) << i;
        std::vector<std::string> shown = texts(row);
        EXPECT_NE(std::find(shown.begin(), shown.end(), names[i]), shown.end()) << i;
        EXPECT_NE(std::find(shown.begin(), shown.end(), levels[i]), shown.end()) << i;
    }
    // No picture, and a GIF, show the placeholder; a GIF is never fetched.
    EXPECT_EQ(framed(rows()[0], "social_pic_no.png").size(), 1u);
    EXPECT_EQ(framed(rows()[2], "social_pic_no.png").size(), 1u);

    // Bob's picture arrives, is cached, and shows masked on its ring.
    ASSERT_TRUE(runUntil([&] { return framed(rows()[1], "social_pic_bg.png").size() == 1; }));
    // The placeholder is taken away, not just covered by the picture.
    EXPECT_TRUE(framed(rows()[1], "social_pic_no.png").empty());
    EXPECT_TRUE(ProfilePicture::isCached(service.url("/files/bob.png")));
    EXPECT_EQ(service.count("/files/bob.png"), 1u);
    EXPECT_FALSE(indicatorShown(lobby()));
    frames(30);
    shot("leaderboard");

    // Closed and opened again: the cached picture, fetched no more.
    tapAt(worldPosition(framed(popup(), "btn_close.png")[0]));
    EXPECT_EQ(popup(), nullptr);
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] { return rows().size() == 5; }));
    // No wait here, unlike the first time: a cached picture is there as soon as its row is.
    EXPECT_EQ(framed(rows()[1], "social_pic_bg.png").size(), 1u);
    // Gives a needless second request time to reach the service before the count is read.
    frames(10);
    EXPECT_EQ(service.count("/files/bob.png"), 1u);
}

TEST_F(LeaderBoard, TwoTapsTakenInTogetherOpenOnePopupThatOneCloseCloses) {
    // Both taps are handed in before the next frame runs, so the lobby meets the second one before
    // it has drawn the popup for the first.
    tap(kLeaderBoardButton.x, kLeaderBoardButton.y, 0);
    tap(kLeaderBoardButton.x, kLeaderBoardButton.y, 1);
    frame();
    ASSERT_TRUE(runUntil([&] { return rows().size() == 5 && !indicatorShown(popup()); }));
    // A second list would add its rows late, so the count is read again after a while: 10 rows
    // would mean that two replies were taken in.
    frames(30);
    EXPECT_EQ(rows().size(), 5u) << "each leader once";
    EXPECT_EQ(service.count(kLeaderBoard), 1u);
    tapAt(worldPosition(framed(popup(), "btn_close.png")[0]));
    // Looked up by tag, so a second popup left under the first would still be found here.
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(LeaderBoard, AFailedReplyLeavesTheListEmptyAndAFailedPictureItsPlaceholder) {
    // Fails one request and no more; opening the popup again below gets the reply set up in
    // SetUp().
    service.failNext(kLeaderBoard, 1);
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] { return service.count(kLeaderBoard) == 1 && !indicatorShown(popup()); }));
    frames(5);
    EXPECT_TRUE(rows().empty());
    tapAt(worldPosition(framed(popup(), "btn_close.png")[0]));

    service.failNext("/files/bob.png", 1);
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] { return service.count("/files/bob.png") == 1; }));
    // The count rises when the request reaches the service, which is before the client has dealt
    // with the answer. Waiting for the exchange to end, and then a few frames, lets the failure
    // arrive before the row is checked.
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frames(5);
    EXPECT_EQ(framed(rows()[1], "social_pic_no.png").size(), 1u) << "the placeholder stays";
    EXPECT_FALSE(indicatorShown(lobby())) << "the indicator does not turn for a fetch that is over";
}

TEST_F(LeaderBoard, ACachedPictureThatDoesNotLoadIsFetchedAgain) {
    // What an earlier fetch left when it brought something else than a picture.
    ASSERT_TRUE(ProfilePicture::writeCachedPicture("bob.png", {'<', 'h', 't', 'm', 'l', '>'}));
    // Six bytes of text count as cached, so the check goes by the file being there and not by its
    // content. Only loading it can show that it is no picture.
    ASSERT_TRUE(ProfilePicture::isCached(service.url("/files/bob.png")));
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] { return rows().size() == 5; }));
    ASSERT_TRUE(runUntil([&] { return framed(rows()[1], "social_pic_bg.png").size() == 1; }))
        << "the picture is fetched again and shown";
    EXPECT_EQ(service.count("/files/bob.png"), 1u);
    EXPECT_TRUE(framed(rows()[1], "social_pic_no.png").empty());
    // Each child adds 1 if it is a sprite at z-order 2 and 0 otherwise. The expected total of 1
    // also rules out a picture added twice.
    size_t masked = 0; // the cut picture goes on the row above its ring
    for (const auto& child : rows()[1]->getChildren())
        masked += child->getZOrder() == 2 && dynamic_cast<engine::Sprite*>(child.get());
    EXPECT_EQ(masked, 1u);
}

TEST_F(LeaderBoard, ClosingWhileAPictureIsOnItsWayStopsItAndTheIndicator) {
    // A picture that takes its time (served by a handler, not as a file).
    testsupport::Gate gate;
    const std::string bytes = fileBytes("popup_bg.png");
    // Holds the answer until the test opens the gate, so the popup is certain to close in the
    // middle of the fetch. The five-second limit keeps a failed test from hanging. The gate is
    // captured by reference because the test and the handler must share one.
    service.on("/files/slow.png", [&gate, bytes](const sessiontest::Seen&) {
        gate.wait(std::chrono::seconds(5));
        return sessiontest::Reply{200, bytes};
    });
    service.reply(kLeaderBoard,
                  R"({"result_packet":{"status":0},"leaderboard_packet":[{"name":"Slow","level":"1",)"
                  R"("facebook_pic":")" +
                      service.url("/files/slow.png") + R"("}]})");
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] { return rows().size() == 1 && service.count("/files/slow.png") == 1; }));
    EXPECT_TRUE(indicatorShown(lobby())) << "the lobby's indicator turns while the picture comes";
    tapAt(worldPosition(framed(popup(), "btn_close.png")[0]));
    EXPECT_EQ(popup(), nullptr);
    // Checked while the gate is still shut: closing must stop the indicator itself and not leave
    // that to the reply.
    EXPECT_FALSE(indicatorShown(lobby()));
    gate.open();
    // The exchange has to be over before the cache is checked; otherwise the file could be absent
    // merely because nothing had arrived yet.
    ASSERT_TRUE(runUntil([&] { return KvHttpTransport::runningExchanges() == 0; }));
    frames(5);
    EXPECT_FALSE(indicatorShown(lobby()));
    EXPECT_FALSE(ProfilePicture::isCached(service.url("/files/slow.png")))
        << "a cancelled fetch writes nothing";
}

} // namespace

namespace {

using namespace lobbytest;

using LeaderBoardFromTheService = LobbyTest;

TEST_F(LeaderBoardFromTheService, ListsTheServicesOrderWithMedalsOnTheFirstThreeAndTheirPictures) {
    // Asks the server directly for the list, so the expected names follow its seeded data and are
    // not written out here.
    slotserver::Reply reply = server.service().handle("GET", "/slot/social/getLeaderBoard", "");
    rapidjson::Document doc;
    doc.Parse(reply.body.c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("leaderboard_packet") && doc["leaderboard_packet"].IsArray());
    std::vector<std::string> expected;
    for (const auto& leader : doc["leaderboard_packet"].GetArray())
        expected.push_back(leader["name"].GetString());
    // Three rows wear medals, so a fourth is needed to check one without.
    ASSERT_GE(expected.size(), 4u) << "the service's seeded players";

    ASSERT_NE(openLobby(), nullptr);
    tapAt(kLeaderBoardButton);
    ASSERT_TRUE(runUntil([&] {
        // The list does not exist before the popup is built, hence the null check while polling.
        return lobby()->leaderBoardList &&
               lobby()->leaderBoardList->getChildrenNode().size() == expected.size();
    }));
    const auto& rows = lobby()->leaderBoardList->getChildrenNode();
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> shown = texts(rows[i].get());
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected[i]), shown.end()) << i;
        EXPECT_EQ(framed(rows[i].get(), "medal_" + std::to_string(i + 1) + ".png").size(), i < 3 ? 1u : 0u)
            << i;
    }
    // Every seeded player has a picture: each arrives and shows masked on its ring.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& row : rows)
            if (framed(row.get(), "social_pic_bg.png").empty())
                return false;
        // True once no row lacks its ring, whatever order the pictures come in.
        return true;
    }));
    EXPECT_FALSE(indicatorShownOf(lobby()));
}

} // namespace
