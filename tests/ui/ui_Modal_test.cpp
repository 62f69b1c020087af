#include "UiFixture.h"

#include "engine/ActionEase.h"
#include "engine/IntervalActions.h"
#include "engine/Layer.h"
#include "engine/TouchDispatcher.h"
#include "ui/ModalLayer.h"

using namespace engine;
using uitest::Screen;

namespace {

using Calls = std::vector<std::string>;

class Modal : public uitest::UiTest {
protected:
    // A popup as the screens build it: a background in the modal layer's content node, an OK button
    // (tag `tag`) on the screen's handler and a close button on the modal layer.
    ModalLayer* openPopup(int tag, int z = 10) {
        ModalLayer* modal = ModalLayer::create();
        Sprite* bg = Sprite::create("popup_bg.png");
        bg->setPosition(480, 320);
        modal->contentNode->addChild(bg);
        auto* ok = KvButtonSprite::createWithSpriteFrameName(screen, "btn_popup_okay.png",
                                                             &Screen::menuActionOk, kButtonTypeBounce);
        ok->setTag(tag);
        ok->setPosition(308, 60); // at (480, 180) on the screen
        bg->addChild(ok);
        auto* close = KvButtonSprite::createWithSpriteFrameName(
            modal, "btn_close.png", &ModalLayer::menuActionClose, kButtonTypeBounce);
        close->setPosition(596, 380); // at (768, 500)
        bg->addChild(close);
        screen->addChild(modal, z);
        return modal;
    }
    std::vector<std::string> tapAndRun(float x, float y) {
        screen->calls.clear();
        tap(x, y);
        frame();
        return screen->calls;
    }
};

TEST_F(Modal, IsATranslucentBlackFullWindowLayerWithTheDesignSpaceInside) {
    ModalLayer* modal = ModalLayer::create();
    ASSERT_NE(modal, nullptr);
    EXPECT_STREQ(modal->className(), "ModalLayer");
    EXPECT_EQ(modal->getColor(), colors::black);
    EXPECT_EQ(modal->getOpacity(), 100);
    EXPECT_EQ(modal->getContentSize(), Size(960, 640));
    EXPECT_EQ(modal->contentNode->getContentSize(), Size(960, 640));
    screen->addChild(modal, 10);
    frame();
    auto draws = renderer.drawsOf(modal);
    ASSERT_EQ(draws.size(), 1u) << "it dims the screen below";
    EXPECT_EQ(draws[0].quad.color, (Color4B{0, 0, 0, 100}));
}

TEST_F(Modal, BlocksTheScreenBelowIncludingButtonsMadeAfterItOpened) {
    button("btn_buy.png", {100, 600}, kButtonTypeBounce, 1);
    ModalLayer* modal = openPopup(2);
    // The lobby re-creates its sale button every second, also while a popup is open.
    button("btn_buy.png", {200, 600}, kButtonTypeBounce, 3);

    EXPECT_EQ(tapAndRun(100, 600), Calls{});
    EXPECT_EQ(tapAndRun(200, 600), Calls{});
    EXPECT_EQ(tapAndRun(480, 180), Calls{"ok 2"}) << "the popup's own button works";
    EXPECT_EQ(played(), Calls{"sounds/click.mp3"});

    // Its close button closes it; the screen below works again without anything else being called.
    RefPtr<ModalLayer> keep(modal);
    tapAndRun(768, 500);
    EXPECT_EQ(modal->getParent(), nullptr);
    EXPECT_EQ(tapAndRun(100, 600), Calls{"ok 1"});
    EXPECT_EQ(tapAndRun(200, 600), Calls{"ok 3"});
}

TEST_F(Modal, OfTwoStackedPopupsOnlyTheNewestWorksUntilItCloses) {
    openPopup(1);
    ModalLayer* second = openPopup(2);
    // The same place on both popups: the newest takes it.
    EXPECT_EQ(tapAndRun(480, 180), Calls{"ok 2"});
    second->menuActionClose();
    EXPECT_EQ(tapAndRun(480, 180), Calls{"ok 1"});
}

TEST_F(Modal, APopupWaitingAtScaleZeroIgnoresTapsUntilItHasGrown) {
    button("btn_buy.png", {480, 180}, kButtonTypeBounce, 1);
    ModalLayer* modal = openPopup(2, 100);
    // The level-up popup's pop-in: it waits at scale 0, then grows.
    Node* bg = modal->contentNode->getChildren().front().get();
    bg->setScale(0);
    bg->runAction(Sequence::create({DelayTime::create(1), ScaleTo::create(0.15f, 1.1f),
                                    ScaleTo::create(0.1f, 0.95f), ScaleTo::create(0.1f, 1.0f)}));
    frame();
    EXPECT_EQ(tapAndRun(480, 180), Calls{}) << "neither the popup's button nor the one below";
    frames(90);
    EXPECT_EQ(tapAndRun(480, 180), Calls{"ok 2"});
}

TEST_F(Modal, ClosingFromItsOwnButtonInTheMiddleOfASequenceIsSafe) {
    ModalLayer* modal = openPopup(2);
    RefPtr<ModalLayer> keep(modal);
    touchDown(768, 500);
    touchUp(768, 500);
    frame();
    EXPECT_EQ(modal->getParent(), nullptr);
    EXPECT_FALSE(Director::shared().getTouchDispatcher().isRegistered(modal));
    frames(40); // the release motion of the removed button does not run on
    EXPECT_EQ(modal->numberOfRunningActions(), 0u);
}

} // namespace
