// Draws two small scenes of the toolkit over the generated art through the real SDL renderer and saves
// them in the build folder (ui_toolkit_lobby.png, ui_toolkit_popup.png) for people to look at. Beyond a
// few probes that the pieces are where they should be, nothing is compared pixel by pixel.
#include "UiFixture.h"

#include "KvLib/KvNumberSprite.h"
#include "KvLib/KvScrollView.h"
#include "engine/SdlRenderer.h"
#include "ui/GalleryView.h"
#include "ui/ModalLayer.h"
#include "ui/ScissorSprite.h"

using namespace engine;
using uitest::Screen;

namespace {

class Screenshot : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        surface = SdlRenderer::createHeadless(960, 640);
        ASSERT_TRUE(surface);
        Director::shared().setRenderer(surface.get());
        data = machinePictures();
    }
    void TearDown() override {
        Director::shared().setRenderer(nullptr);
        UiTest::TearDown();
        surface.reset();
    }
    // The colour at a window point (origin bottom-left).
    std::array<int, 3> pixel(int x, int y) {
        std::vector<uint8_t> px;
        if (!surface->readPixels(Rect(float(x), float(y), 1, 1), px))
            return {-1, -1, -1};
        return {px[0], px[1], px[2]};
    }
    template <class T> T* put(T* node, Vec2 at, Node* parent, int z = 0) {
        node->setPosition(at);
        parent->addChild(node, z);
        return node;
    }
    void lobby() {
        Node* content = screen->contentNode;
        put(Sprite::create("lobby_bg.jpg"), {480, 320}, content);
        ScissorSprite* window =
            put(ScissorSprite::create({screen->scaleFactor * 750, screen->scaleFactor * 640}), {480, 320},
                content, 3);
        Sprite* holder = Sprite::create();
        holder->setContentSize({960, 640});
        holder->setPosition(window->getContentSize().width / 2, window->getContentSize().height / 2);
        window->addChildNode(holder);
        gallery = GalleryView::create({960, 450});
        gallery->setPosition(0, 115);
        holder->addChild(gallery);
        const char* heads[] = {"t_bonusgame", "t_scatter", "t_jackpot", "t_highroller", "t_wild"};
        for (int i = 1; i <= 12; ++i) {
            ThemeSprite* item = ThemeSprite::create(screen, data + "machine" + std::to_string(i) + ".png",
                                                    &Screen::menuActionOk, kButtonTypeDarken);
            item->themeId = i;
            item->headPrefix = heads[(i - 1) % 5];
            Sprite* head = Sprite::createWithSpriteFrameName(item->headPrefix + "0.png");
            Size s = item->getContentSize();
            put(head, {s.width / 2, s.height + head->getContentSize().height / 2}, item);
            item->headSprite = head;
            gallery->addTheme(item);
        }
        gallery->setIndex(2);
        gallery->update(1);
        for (auto [frame, x] :
             {std::pair{"btn_lobby_left.png", 45.0f}, std::pair{"btn_lobby_right.png", 915.0f}})
            put(KvButtonSprite::createWithSpriteFrameName(screen, frame, &Screen::menuActionPlain,
                                                          kButtonTypeShrink),
                {x, 320}, content, 6);
        put(Sprite::createWithSpriteFrameName("moneybar.png"), {170, 610}, content, 5);
        KvNumberSprite* coins = KvNumberSprite::create(kNumberTypeWhite, "1,234,567", true);
        coins->setAnchorPoint({1, 0.5f});
        put(coins, {245, 610}, content, 15);
        put(Sprite::createWithSpriteFrameName("level_star.png"), {370, 610}, content, 6);
        put(KvNumberSprite::create(kNumberTypeLevel, "27", false), {370, 606}, content, 7);
        put(KvButtonSprite::createWithSpriteFrameName(screen, "btn_buy.png", &Screen::menuActionPlain,
                                                      kButtonTypeBounce),
            {287, 610}, content, 6);
        put(KvButtonSprite::createWithSpriteFrameName(screen, "btn_social.png", &Screen::menuActionPlain,
                                                      kButtonTypeBounce),
            {160, 48.5f}, content, 6);
    }

    std::unique_ptr<SdlRenderer> surface;
    std::string data;
    GalleryView* gallery = nullptr;
};

TEST_F(Screenshot, LobbyAndPopupOfToolkitPieces) {
    lobby();
    frames(30); // the centre's head animates
    ASSERT_TRUE(surface->screenshot(std::string(SLOT_BUILD_DIR) + "/ui_toolkit_lobby.png"));
    // The window hides the pictures beyond 750 points: the far left column shows the background, which
    // differs from what the same place in a picture shows.
    EXPECT_EQ(gallery->getCenter()->themeId, 3);
    auto edge = pixel(60, 200), inPicture = pixel(480, 200);
    EXPECT_NE(edge, inPicture);

    // A leaderboard-like popup over it: a list of rows with numbers and list buttons, scrolled a little.
    ModalLayer* modal = ModalLayer::create();
    screen->addChild(modal, 10);
    Sprite* bg = put(Sprite::create("leader_bg1.png"), {480, 290}, modal->contentNode.get());
    put(Sprite::create("leader_title.png"), {385, 545}, bg, 9);
    put(KvButtonSprite::createWithSpriteFrameName(modal, "btn_close.png", &ModalLayer::menuActionClose,
                                                  kButtonTypeBounce),
        {770, 545}, bg, 10);
    KvScrollView* list = put(KvScrollView::create(screen->scaleFactor, {730, 476}, 5), {385, 256}, bg, 5);
    for (int i = 0; i < 12; ++i) {
        Sprite* row = Sprite::create(i % 2 ? "leader_bar2.png" : "leader_bar1.png");
        Size s = row->getContentSize();
        put(KvNumberSprite::create("leader_", std::to_string(i + 1), false), {50, s.height / 2}, row);
        put(KvNumberSprite::create(kNumberTypeWhite, toScoreString(9876543 - 654321LL * i), true),
            {330, s.height / 2}, row);
        put(KvButtonSprite::createWithSpriteFrameName(screen, true, list, "btn_buy.png",
                                                      &Screen::menuActionOk, kButtonTypeShrink),
            {510, s.height / 2}, row);
        list->addChildNode(row);
    }
    // Drag the list up by 60 points and let it come to rest.
    touchDown(480, 300);
    for (float y = 310; y <= 360; y += 10)
        touchMove(480, y);
    touchUp(480, 360);
    frames(30);
    EXPECT_EQ(list->getOffset().y, 60);
    ASSERT_TRUE(surface->screenshot(std::string(SLOT_BUILD_DIR) + "/ui_toolkit_popup.png"));
    // Dimmed: the popup's backdrop darkens the lobby's corner.
    auto dimmed = pixel(5, 5);
    modal->menuActionClose();
    frame();
    auto plain = pixel(5, 5);
    EXPECT_LT(dimmed[0] + dimmed[1] + dimmed[2], plain[0] + plain[1] + plain[2]);
}

} // namespace
