// The ladder game and the frame every pick game shares, on the stage with the machine's art.

#include "BonusFixture.h"

#include "bonus/LadderGameLayer.h"
#include "engine/LabelTTF.h"
#include "engine/ParticleSystem.h"
#include "protocol/EncryptUtil.h"
#include "tests/kvlib/LoopbackServer.h"

namespace {

using namespace bonustest;

// The id is also part of the expected file names, such as bgm_1.mp3, bonus_item_1_ and
// bonus_win_1_, so another id here needs those strings changed with it.
constexpr int kMachine = 1;

// Rows from the bottom; values -1 skull, -2 lucky coin.
const std::vector<std::vector<int>> kBoard = {
    {10, 20, -1, 30, 0, 50, -2},
    {100, -1, -1, 200, 300, -2, 400},
    {5, 6, 7, 8, 9, 10, 11},
    {-1, -1, -1, -1, -1, -1, 1000},
};

// Gives each test a machine record with a ladder board, then drives the real layer by taps and
// simulated time. The helpers read the layer's own rows, so they rest on row 0 being the bottom
// one and on each box carrying its LadderData.
class Ladder : public BonusTest {
protected:
    // The base set-up runs first and the default board goes in last. A test that wants other
    // values calls useBoard again before it creates its layer.
    void SetUp() override {
        BonusTest::SetUp();
        installMachine(kMachine);
        useBoard(kBoard);
    }
    // Changes the machine's record through the setMachine callback. With the default theme type
    // the whole bet is the unit of the win; theme type 3 splits the bet over limitLine, so a bet
    // of 25 over 10 lines gives a unit of 2.
    void useBoard(const std::vector<std::vector<int>>& board, int themeType = 1, int limitLine = 30) {
        setMachine(kMachine, [&](ThemePacket& t) {
            t.bonusGameType = 2;
            t.themeType = themeType;
            t.themeLimitLine = limitLine;
            t.bonusGameScore = board;
            t.bonusGamePosition->startButton = {300, 60};
            t.bonusGamePosition->endButton = {300, 60};
            t.bonusGamePosition->endRewardTotal = {250, 160};
            t.bonusGamePosition->endRewardDetail = {300, 240};
        });
    }
    // Returns null, with a failure recorded, when the layer cannot be created. The single frame at
    // the end leaves the start popup still waiting at scale 0, so a test can watch it grow.
    LadderGameLayer* open(int bet = 25) {
        scene = machineScene(kMachine, bet);
        LadderGameLayer* layer = LadderGameLayer::create(scene, kMachine);
        EXPECT_NE(layer, nullptr);
        if (layer)
            stage()->addChild(layer, 10000);
        frame();
        return layer;
    }
    // Opens the game and presses start once its popup has grown.
    LadderGameLayer* start(int bet = 25) {
        LadderGameLayer* layer = open(bet);
        // The popup ignores taps while it waits at scale 0. One second is past both the
        // half-second wait and the growth, so the tap below lands.
        runFor(1.0f);
        engine::Node* panel = panelOf(layer, BonusGameLayer::kTagStartPopup);
        EXPECT_NE(panel, nullptr);
        tapNode(childOf<KvButtonSprite>(panel));
        return layer;
    }
    // The cast is unchecked: pass boxes from layer->rows, whose user object is a LadderData.
    static LadderData* dataOf(KvButtonSprite* box) { return static_cast<LadderData*>(box->getUserObject()); }
    // Finds a box by its content, because the shuffle makes its column unknown. Score, lucky flag
    // and skull flag must all match. Where a row holds equal boxes, such as the two skulls of row
    // 1, the first one in the row's list is returned.
    static KvButtonSprite* boxWith(LadderGameLayer* layer, int row, const LadderBox& box) {
        for (KvButtonSprite* b : layer->rows[row])
            if (dataOf(b)->box() == box)
                return b;
        ADD_FAILURE() << "no such box in row " << row;
        return nullptr;
    }
    // A missing number gives the text "(none)", which equals no expected total, so the comparison
    // fails with a readable message instead of following a null pointer.
    static std::string totalShown(LadderGameLayer* layer) {
        auto* n = dynamic_cast<KvNumberSprite*>(layer->contentNode->getChildByTag(BonusGameLayer::kTagTotal));
        return n ? n->getString() : "(none)";
    }
    // One disabled box is enough for false. anyEnabled asks the opposite question of the whole
    // board: one enabled box is enough for true, so a finished game must give false there.
    static bool rowEnabled(LadderGameLayer* layer, int row) {
        for (KvButtonSprite* b : layer->rows[row])
            if (!b->isEnable())
                return false;
        return true;
    }
    static bool anyEnabled(LadderGameLayer* layer) {
        for (const auto& row : layer->rows)
            for (KvButtonSprite* b : row)
                if (b->isEnable())
                    return true;
        return false;
    }
    GameScene* scene = nullptr;
};

TEST_F(Ladder, TheBoardWaitsBehindTheStartPopupThenTheBottomRowOpens) {
    LadderGameLayer* layer = open();
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->className(), "LadderGameLayer");
    EXPECT_EQ(audio().paths("playBackgroundMusic").back(), dataDir() + "bgm_1.mp3");
    ASSERT_EQ(layer->rows.size(), 4u);
    for (int r = 0; r < 4; ++r) {
        ASSERT_EQ(layer->rows[r].size(), 7u);
        // Each row holds its own values, shuffled among its seven columns.
        std::vector<LadderBox> values;
        for (int c = 0; c < 7; ++c) {
            KvButtonSprite* b = layer->rows[r][c];
            // The shuffle moves values, not boxes, so the grid is fixed: column 6 stands at 65 +
            // 139 x 6 = 899 and row 3 at 64.5 + 129 x 3 = 451.5.
            EXPECT_FLOAT_EQ(b->getPositionX(), 65 + 139 * c);
            EXPECT_FLOAT_EQ(b->getPositionY(), 64.5f + 129 * r);
            // The art counts rows from 1, so row 0 shows bonus_item_1_1.png.
            EXPECT_TRUE(shows(b, "bonus_item_1_" + std::to_string(r + 1) + ".png"));
            EXPECT_FALSE(b->isEnable());
            EXPECT_EQ(b->getColor(), (engine::Color3B{100, 100, 100}));
            values.push_back(dataOf(b)->box());
        }
        std::vector<LadderBox> expected;
        for (int v : kBoard[r])
            expected.push_back(LadderRules::boxFromValue(v));
        // The column order is random, so the row is compared without regard to order, repeats
        // included. The call reads as many expected values as there are boxes, and both sides hold
        // seven.
        EXPECT_TRUE(std::is_permutation(values.begin(), values.end(), expected.begin())) << r;
    }
    // Minus one means that no row takes a pick yet; pressing start moves it to 0.
    EXPECT_EQ(layer->currentRow, -1);
    EXPECT_EQ(totalShown(layer), "0");

    engine::Node* panel = panelOf(layer, BonusGameLayer::kTagStartPopup);
    ASSERT_NE(panel, nullptr);
    KvButtonSprite* startButton = childOf<KvButtonSprite>(panel);
    ASSERT_NE(startButton, nullptr);
    EXPECT_EQ(startButton->getPosition(), (engine::Vec2{300, 60}));
    // The popup waits half a second at scale 0, then grows in; the button cannot be hit before.
    runFor(0.45f);
    EXPECT_FLOAT_EQ(panel->getScale(), 0);
    tapNode(startButton);
    EXPECT_NE(layer->getChildByTag(BonusGameLayer::kTagStartPopup), nullptr);
    // This brings the time to 0.95 seconds, after the wait and the growth.
    runFor(0.5f);
    EXPECT_FLOAT_EQ(panel->getScale(), 1);
    shot("ladder_start");
    tapNode(startButton);
    EXPECT_EQ(layer->getChildByTag(BonusGameLayer::kTagStartPopup), nullptr);
    EXPECT_EQ(layer->currentRow, 0);
    EXPECT_TRUE(rowEnabled(layer, 0));
    for (int r = 1; r < 4; ++r)
        for (KvButtonSprite* b : layer->rows[r])
            EXPECT_FALSE(b->isEnable());
}

TEST_F(Ladder, PlaysByItsRules) {
    struct Case {
        const char* what;
        std::vector<LadderBox> picks; // one per row, bottom first
        int total;
    } cases[] = {
        {"a skull in the first row ends the game with nothing", {{0, false, true}}, 0},
        {"a skull keeps what was collected", {{30, false, false}, {0, false, true}}, 30},
        {"a lucky coin collects every coin of its row, no skull",
         {{0, true, false}, {0, false, true}},
         10 + 20 + 30 + 50},
        {"four rows climbed end the game",
         {{50, false, false}, {400, false, false}, {5, false, false}, {1000, false, false}},
         50 + 400 + 5 + 1000},
        {"a plain 0 adds nothing and opens the next row",
         {{0, false, false}, {0, true, false}, {11, false, false}, {0, false, true}},
         0 + 1000 + 11},
    };
    // Picks name contents, not columns, so the shuffle does not matter. In the last case the plain
    // 0 adds nothing, the lucky coin of row 1 collects 100 + 200 + 300 + 400 = 1000, the 11 is
    // added, and the skull ends the game at 1011.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LadderGameLayer* layer = start();
        ASSERT_NE(layer, nullptr);
        for (size_t r = 0; r < c.picks.size(); ++r) {
            // Checked before each pick: the earlier picks must have moved the game up exactly one
            // row each and must not have ended it.
            ASSERT_EQ(layer->currentRow, int(r));
            ASSERT_EQ(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
            tapNode(boxWith(layer, int(r), c.picks[r]));
        }
        runFor(1.0f);
        EXPECT_EQ(totalShown(layer), std::to_string(c.total));
        EXPECT_NE(layer->getChildByTag(BonusGameLayer::kTagEndPopup), nullptr);
        EXPECT_FALSE(anyEnabled(layer));
        // The finished layer leaves the stage before the next case opens its own.
        layer->removeFromParent();
        frame();
    }
}

TEST_F(Ladder, APickRevealsItsRow) {
    LadderGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    const std::vector<int> row0 = kBoard[0];
    tapNode(boxWith(layer, 0, {20, false, false}));
    runFor(0.6f);
    EXPECT_EQ(effects().back(), "sounds/bonus_success.mp3");
    for (KvButtonSprite* b : layer->rows[0]) {
        const LadderData* d = dataOf(b);
        KvNumberSprite* value = childOf<KvNumberSprite>(b);
        SCOPED_TRACE(std::to_string(d->score) + (d->isLucky ? " lucky" : "") + (d->isFail ? " skull" : ""));
        if (d->score > 0) {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->getPrefix(), "bonus_win_1_");
            EXPECT_EQ(value->getString(), std::to_string(d->score));
            // Row 0 has a single box worth 20, so the score alone identifies the picked one. It
            // stays white while the other revealed boxes are dimmed.
            const bool picked = d->score == 20;
            EXPECT_EQ(b->getColor(), (picked ? engine::colors::white : engine::Color3B{128, 128, 128}));
            // The digits are children with a colour of their own, so dimming the box is not
            // enough; each digit must follow it.
            for (const auto& digit : value->getChildren()) {
                EXPECT_EQ(digit->getOpacity(), 255);
                EXPECT_EQ(digit->getColor(),
                          (picked ? engine::colors::white : engine::Color3B{128, 128, 128}));
            }
        } else {
            EXPECT_EQ(value, nullptr); // a 0 shows no number
        }
        if (d->isFail) {
            EXPECT_TRUE(shows(b, "bonus_skull_icon.png"));
        }
        if (d->isLucky) {
            EXPECT_TRUE(shows(b, "bonus_lucky_coin.png"));
        }
        if (d->score == 20) {
            EXPECT_TRUE(shows(b, "bonus_item_1_1_sel.png"));
        }
    }
    // Only the next row takes a pick now.
    EXPECT_EQ(layer->currentRow, 1);
    // A box of a row already played must not count as a pick, or the game would climb a second
    // row.
    tapNode(layer->rows[0][0]);
    EXPECT_EQ(layer->currentRow, 1);
    EXPECT_TRUE(rowEnabled(layer, 1));

    shot("ladder_play");
    // A skull bursts and shows every skull of its row.
    tapNode(boxWith(layer, 1, {0, false, true}));
    EXPECT_EQ(effects().back(), "sounds/bonus_fail.mp3");
    EXPECT_NE(childOf<engine::ParticleSystem>(layer->contentNode.get()), nullptr);
    // Row 1 holds two skulls and only one was tapped, so a count of 2 proves that the other was
    // revealed as well.
    int skulls = 0;
    for (KvButtonSprite* b : layer->rows[1])
        skulls += shows(b, "bonus_skull_icon.png");
    EXPECT_EQ(skulls, 2);
}

TEST_F(Ladder, TwoFingersOnOneRowPickOnlyOneBox) {
    LadderGameLayer* layer = start();
    ASSERT_NE(layer, nullptr);
    KvButtonSprite* a = boxWith(layer, 0, {10, false, false});
    KvButtonSprite* b = boxWith(layer, 0, {50, false, false});
    // Both taps complete in the same frame; their callbacks run together in the next one.
    tap(a->getPositionX(), a->getPositionY(), 0);
    tap(b->getPositionX(), b->getPositionY(), 1);
    frames(2);
    // Row 1 and not 2: the first callback closes the row, and the second must then find nothing to
    // pick.
    EXPECT_EQ(layer->currentRow, 1);
    runFor(1.0f);
    // Which finger wins is left open, so either value passes. A total of 60 would mean that both
    // picks were counted.
    EXPECT_TRUE(totalShown(layer) == "10" || totalShown(layer) == "50") << totalShown(layer);
    EXPECT_TRUE(rowEnabled(layer, 1)) << "the second tap was no pick of the next row";
}

TEST_F(Ladder, TheEndPopupShowsTheWinInTheBetUnit) {
    struct Case {
        const char* what;
        int themeType, limitLine, bet;
        std::string detail, win;
    } cases[] = {
        {"a machine's bet per line", 1, 30, 25, "5x25=125", "125"},
        {"a jackpot machine's bet split over its lines", 3, 10, 25, "5x2=10", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal values within a row make the result independent of the shuffle: any box of row 0
        // gains 5 and any box of row 1 is a skull, so the total is 5 whichever column is tapped.
        useBoard({{5, 5, 5, 5, 5, 5, 5},
                  {-1, -1, -1, -1, -1, -1, -1},
                  {1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1}},
                 c.themeType, c.limitLine);
        LadderGameLayer* layer = start(c.bet);
        ASSERT_NE(layer, nullptr);
        tapNode(layer->rows[0][3]);
        tapNode(layer->rows[1][3]);
        engine::Node* panel = panelOf(layer, BonusGameLayer::kTagEndPopup, BonusGameLayer::kTagEndPanel);
        ASSERT_NE(panel, nullptr);
        // Prefix and text are joined so that one comparison checks the digit art, the value and
        // the order of the children: first the calculation, then the win.
        std::vector<std::string> numbers;
        for (KvNumberSprite* n : childrenOf<KvNumberSprite>(panel))
            numbers.push_back(n->getPrefix() + n->getString());
        EXPECT_EQ(numbers, (std::vector<std::string>{"bonus_w_" + c.detail, "bonus_y_" + c.win}));
        // Two seconds at scale 0, then it grows in.
        runFor(1.9f);
        EXPECT_FLOAT_EQ(panel->getScale(), 0);
        // 2.4 seconds have passed by now, so the wait is over and the growth is done.
        runFor(0.5f);
        EXPECT_FLOAT_EQ(panel->getScale(), 1);
        shot(std::string("ladder_end_") + (c.themeType == 3 ? "jackpot" : "plain"));
        runFor(1.0f);
        EXPECT_EQ(effects().back(), "sounds/rewards.mp3");
        layer->removeFromParent();
        frame();
    }
}

TEST_F(Ladder, TheReportCarriesTheWinInTheBetUnit) {
    // A service that keeps what it was sent and refuses it, so no back button comes.
    testsupport::LoopbackServer service;
    // The handler takes a POST on any path and notes the request before it answers, so the checks
    // below can read what was sent although the reply refuses it.
    service.http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        service.note(req);
        res.set_content(R"({"result_packet":{"status":1,"message":"kept"}})", "application/json");
    });
    ASSERT_TRUE(service.start());
    // The url can be asked for only once the server is running, and the game must point to it
    // before a layer sends its report.
    ASSERT_TRUE(useGameService(service.url("/slot")));
    struct Case {
        int themeType, limitLine, bet;
        std::string payload;
    } cases[] = {
        {1, 30, 25, "7::125::0::1"},
        {3, 10, 25, "7::12::0::1"}, // (5 x 25) / 10, while the popup shows 5 x 2 = 10
    };
    for (const Case& c : cases) {
        useBoard({{5, 5, 5, 5, 5, 5, 5},
                  {-1, -1, -1, -1, -1, -1, -1},
                  {1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1}},
                 c.themeType, c.limitLine);
        LadderGameLayer* layer = start(c.bet);
        ASSERT_NE(layer, nullptr);
        // The server lives through both cases, so requests are counted from here. Exactly one more
        // must arrive per finished game.
        const size_t before = service.seen().size();
        tapNode(layer->rows[0][0]);
        tapNode(layer->rows[1][0]);
        // The report has to be sent and answered before the list of requests is read.
        settleExchanges();
        ASSERT_EQ(service.seen().size(), before + 1);
        const testsupport::SeenRequest sent = service.seen().back();
        EXPECT_TRUE(sent.path.ends_with("/play/finishBonusGame")) << sent.path;
        const std::string prefix = "finishInfo=";
        // Searching backwards from position 0 can match only at the start of the body, so this is
        // a test for the prefix.
        ASSERT_EQ(sent.body.rfind(prefix, 0), 0u) << sent.body;
        // The layers come off from the outside in: decrypt first, then decode the base64 text.
        EXPECT_EQ(EncryptUtil::base64_decode(EncryptUtil::Decrypt(sent.body.substr(prefix.size()))),
                  c.payload);
        layer->removeFromParent();
        frame();
    }
}

TEST_F(Ladder, AMachineRecordTooShortForALadderIsRefused) {
    // Three rows are complete and the top one has six values instead of seven, which alone is
    // enough for a refusal.
    useBoard({{1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}});
    scene = machineScene(kMachine, 25);
    EXPECT_EQ(LadderGameLayer::create(scene, kMachine), nullptr);
    EXPECT_EQ(LadderGameLayer::create(scene, 5), nullptr); // no record at all
    // refusalFor gives the reason as text; an empty text would mean that the record is accepted.
    EXPECT_FALSE(BonusGameLayer::refusalFor(kMachine, 2).empty());

    BonusGameLayer::showUnavailablePopup(scene);
    frame();
    // The popup is the newest child of the scene, so it is the last in the list. The same lookup
    // after the button is tapped must no longer find a ModalLayer there.
    auto* modal = dynamic_cast<ModalLayer*>(scene->getChildren().back().get());
    ASSERT_NE(modal, nullptr);
    engine::Node* panel = modal->contentNode->getChildren().front().get();
    std::vector<std::string> texts;
    for (engine::LabelTTF* l : childrenOf<engine::LabelTTF>(panel))
        texts.push_back(l->getString());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Bonus Game", "This machine's bonus game\ncould not be started."}));
    tapNode(childOf<KvButtonSprite>(panel));
    EXPECT_EQ(dynamic_cast<ModalLayer*>(scene->getChildren().back().get()), nullptr);
}

} // namespace
