#include "UiFixture.h"

#include "ui/GalleryView.h"
#include "ui/ThemeSprite.h"

using namespace engine;
using uitest::Screen;

namespace {

using Calls = std::vector<std::string>;

// The lobby's gallery: 960 x 450 at (0, 115), pictures of 300 x 320 at y 190 in it (305 on the window),
// 12 apart. With picture 0 in the middle, picture i's centre is at x = 480 + 312 i.
constexpr float kPictureY = 305;
constexpr float kPitch = 312;

class Gallery : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        data = machinePictures();
    }
    // `count` machines (theme i + 1 has head "t_bonusgame" when `heads`), then the coming-soon card.
    GalleryView* makeGallery(int count, bool heads = true) {
        GalleryView* g = GalleryView::create({960, 450});
        g->setPosition(0, 115);
        for (int i = 1; i <= count; ++i) {
            ThemeSprite* item = ThemeSprite::create(screen, data + "machine" + std::to_string(i) + ".png",
                                                    &Screen::menuActionOk, kButtonTypeDarken);
            item->themeId = i;
            item->themeKind = 1;
            if (heads) {
                item->headPrefix = "t_bonusgame";
                Sprite* head = Sprite::createWithSpriteFrameName("t_bonusgame0.png");
                head->setPosition(150, 320 + head->getContentSize().height / 2);
                item->addChild(head);
                item->headSprite = head;
            }
            g->addTheme(item);
        }
        ThemeSprite* soon =
            ThemeSprite::create(screen, data + "machine_comingsoon.png", nullptr, kButtonTypeDarken);
        soon->setEnable(false);
        soon->isLocked = true;
        g->addTheme(soon);
        screen->contentNode->addChild(g);
        return g;
    }
    // Frames until the gallery rests with a picture in the middle (at most five seconds).
    void settle(GalleryView* g) {
        for (int i = 0; i < 300; ++i) {
            frame();
            if (g->getCenter() && std::fabs(g->getCenter()->getPositionX() - 480) < 1e-3f && i > 2 &&
                std::fabs(g->getCenter()->getPositionX() - lastX) < 1e-6f)
                return;
            lastX = g->getCenter() ? g->getCenter()->getPositionX() : 0;
        }
    }
    std::vector<std::string> tapAndRun(float x, float y) {
        screen->calls.clear();
        tap(x, y);
        frame();
        return screen->calls;
    }
    std::string data;
    float lastX = 0;
};

TEST_F(Gallery, SetIndexCentresAPictureAtOnceAndOnlyItIsLiveAndInColour) {
    GalleryView* g = makeGallery(4);
    g->setIndex(2);
    g->update(1); // what the game scene does to have the layout at once
    ASSERT_NE(g->getCenter(), nullptr);
    EXPECT_EQ(g->getCenter()->themeId, 3);
    EXPECT_EQ(g->getCenterIndex(), 2);
    for (int i = 0; i < g->getThemeCount(); ++i) {
        SCOPED_TRACE(i);
        ThemeSprite* t = g->getThemeAtIndex(i);
        EXPECT_EQ(t->getTag(), i);
        EXPECT_FLOAT_EQ(t->getPositionX(), 480 + kPitch * (i - 2));
        EXPECT_FLOAT_EQ(t->getPositionY(), 190);
        EXPECT_EQ(t->isEnable(), i == 2);
        if (i < 4)
            EXPECT_EQ(t->getColor(), i == 2 ? colors::white : (Color3B{120, 120, 120}));
        else
            EXPECT_EQ(t->getColor(), colors::white) << "the coming-soon card is never tinted";
    }

    // The centre's head animates, 0.25 s a frame; the others show their first frame.
    Sprite* head = g->getCenter()->headSprite;
    frame();
    frame(0.25f);
    EXPECT_TRUE(head->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("t_bonusgame1.png")));

    g->setIndex(3);
    g->update(1);
    EXPECT_FALSE(g->getThemeAtIndex(0)->isVisible()) << "wholly beyond the left edge: hidden";
    EXPECT_TRUE(g->getThemeAtIndex(1)->isVisible()) << "partly inside: shown";
    EXPECT_TRUE(head->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("t_bonusgame0.png")))
        << "no longer in the middle: still, on its first frame";

    g->setIndex(g->getThemeCount()); // nothing
    g->removeThemeAtIndex(g->getThemeCount());
    EXPECT_EQ(g->getThemeCount(), 5);
    frames(3);
    EXPECT_EQ(g->getCenterIndex(), 3);
    EXPECT_EQ(g->getThemeAtIndex(5), nullptr);
}

TEST_F(Gallery, AFlingGlidesThenSnapsTheNearestPictureToTheMiddleAndATapOnItSelectsIt) {
    GalleryView* g = makeGallery(12);
    g->setIndex(0);
    frame();
    // From picture 0, a drag of 80 then a last move of 150 points to the left: the speed is 70, not
    // 105, so the row glides 70 + 69 + ... + 1 = 2485 points: its first picture's left edge goes from
    // 100 to -2385, which leaves picture 9 (centre 573) nearest to the middle.
    touchDown(480, kPictureY);
    touchMove(400, kPictureY);
    touchMove(250, kPictureY);
    touchUp(250, kPictureY);
    frame();
    EXPECT_NEAR(g->getScrollOffset(), 100 - 70, 1e-3) << "the first frame of the glide";
    settle(g);
    ASSERT_NE(g->getCenter(), nullptr);
    EXPECT_EQ(g->getCenterIndex(), 9);
    EXPECT_NEAR(g->getCenter()->getPositionX(), 480, 1e-3);
    EXPECT_EQ(screen->calls, Calls{}) << "the drag began on picture 0 but was no tap";

    EXPECT_EQ(tapAndRun(480, kPictureY), Calls{"ok 9"}) << "picture 9 (tag 9) is the one to play";
    EXPECT_EQ(tapAndRun(480 + kPitch, kPictureY), Calls{}) << "its neighbour is not live";
}

TEST_F(Gallery, ADragFromTheCentrePictureCancelsItsTapBeyondFiftyPoints) {
    struct Case {
        float distance;
        bool taps;
    } cases[] = {{50, true}, {51, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        GalleryView* g = makeGallery(3);
        g->setIndex(1);
        frame();
        screen->calls.clear();
        // A slow release (the last move 0.4 points): the speed rounds to 0 and the row snaps back.
        touchDown(480, kPictureY);
        touchMove(480 - c.distance + 0.4f, kPictureY);
        touchMove(480 - c.distance, kPictureY);
        touchUp(480 - c.distance, kPictureY);
        settle(g);
        EXPECT_EQ(screen->calls, c.taps ? Calls{"ok 1"} : Calls{});
        EXPECT_EQ(g->getCenterIndex(), 1);
        EXPECT_NEAR(g->getCenter()->getPositionX(), 480, 1e-3);
        g->removeFromParent();
    }
}

TEST_F(Gallery, ArrowsMoveExactlyOnePictureAndStopAtTheEnds) {
    GalleryView* g = makeGallery(4);
    g->setIndex(0);
    frame();
    g->moveToLeft(); // already the first
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 0);
    g->moveToRight();
    frame();
    EXPECT_NEAR(g->getScrollOffset(), 330 - 1000.0f / 60, 1e-3) << "1000 points a second";
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 1);
    EXPECT_NEAR(g->getCenter()->getPositionX(), 480, 1e-3);
    g->moveToRight();
    g->moveToRight(); // presses add up
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 3);
    g->moveToRight();
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 4) << "the coming-soon card is last";
    g->moveToRight();
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 4);
    EXPECT_NEAR(g->getThemeAtIndex(4)->getPositionX(), 480, 1e-3);
    g->moveToLeft();
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 3);
}

TEST_F(Gallery, TakingOutPicturesBeforeTheCentreKeepsItThereAndTheArrowsWorking) {
    // The lobby takes the jackpot machines out when a gift of free spins is accepted; the arrows stay
    // live meanwhile. Afterwards the row is still on the card, and moves on from it.
    struct Case {
        std::vector<int> removed; // from the last
        int cardIndex;
    } cases[] = {
        {{11, 6, 2}, 9}, // the card leaves the window: the row comes back to it
        {{11, 6}, 10},   // the card still shows at the edge of the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cardIndex);
        GalleryView* g = makeGallery(12);
        ThemeSprite* card = g->getThemeAtIndex(12);
        g->setIndex(12);
        settle(g);
        for (int i : c.removed)
            g->removeThemeAtIndex(i);
        g->moveToLeft(); // before the row has been laid out again
        g->moveToRight();
        for (int f = 0; f < 120; ++f) {
            frame();
            ASSERT_GE(g->getScrollOffset(), 480 - 150 - 312.0f * c.cardIndex - 1e-3f) << "frame " << f;
        }
        ASSERT_EQ(g->getCenter(), card);
        EXPECT_EQ(g->getCenterIndex(), c.cardIndex);
        EXPECT_NEAR(card->getPositionX(), 480, 1e-3);
        g->moveToLeft();
        settle(g);
        EXPECT_EQ(g->getCenter(), g->getThemeAtIndex(c.cardIndex - 1));
        EXPECT_NEAR(g->getCenter()->getPositionX(), 480, 1e-3);
        g->removeFromParent();
    }
}

TEST_F(Gallery, TheFirstPictureCannotBeDraggedBeyondTheMiddle) {
    GalleryView* g = makeGallery(3);
    g->setIndex(0);
    frame();
    touchDown(480, kPictureY);
    touchMove(600, kPictureY);
    frame();
    EXPECT_NEAR(g->getThemeAtIndex(0)->getPositionX(), 480, 1e-3) << "held by the clamp";
    touchUp(600, kPictureY);
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 0);
}

TEST_F(Gallery, LockedCentreStaysGreyAndRefusesTaps) {
    GalleryView* g = makeGallery(3);
    ThemeSprite* locked = g->getThemeAtIndex(1);
    locked->isLocked = true;
    locked->setEnable(false);
    g->setIndex(1);
    frame();
    frame();
    EXPECT_EQ(g->getCenter(), locked);
    EXPECT_EQ(locked->getColor(), (Color3B{120, 120, 120}));
    EXPECT_EQ(tapAndRun(480, kPictureY), Calls{});
    EXPECT_EQ(played(), Calls{});

    // The coming-soon card in the middle: not tinted, not tappable.
    g->setIndex(3);
    frame();
    EXPECT_EQ(g->getCenterIndex(), 3);
    EXPECT_EQ(g->getCenter()->getColor(), colors::white);
    EXPECT_EQ(tapAndRun(480, kPictureY), Calls{});
}

TEST_F(Gallery, ADisabledGalleryNeitherMovesNorTakesTouches) {
    GalleryView* g = makeGallery(3);
    g->setIndex(0);
    frame();
    g->setEnable(false);
    g->moveToRight();
    frames(30);
    EXPECT_NEAR(g->getScrollOffset(), 330, 1e-3);
    touchDown(480, kPictureY);
    touchMove(300, kPictureY);
    touchUp(300, kPictureY);
    EXPECT_NEAR(g->getScrollOffset(), 330, 1e-3);
    g->setEnable(true);
    settle(g);
    EXPECT_EQ(g->getCenterIndex(), 1) << "the arrow press is carried out once enabled";
}

TEST_F(Gallery, ACancelledDragStillSnaps) {
    GalleryView* g = makeGallery(3);
    g->setIndex(0);
    frame();
    touchDown(480, kPictureY);
    touchMove(470, kPictureY);
    touchMove(430, kPictureY);
    touchCancel(430, kPictureY);
    settle(g);
    ASSERT_NE(g->getCenter(), nullptr);
    EXPECT_NEAR(g->getCenter()->getPositionX(), 480, 1e-3);
}

} // namespace
