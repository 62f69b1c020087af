/*
 * Checks numbers drawn as a row of glyph sprites, one child sprite per character, with the frame
 * name made of a set's prefix and the character. The tests build a number, then read back the
 * text, the frame names, the layout and, for count-ups, the value after each stepped frame.
 * Counting runs as an action on the number itself, so those tests first put it on the stage and
 * then advance time frame by frame. Layout-only tests can leave the number off the stage.
 */
#include "UiFixture.h"

#include "KvLib/KvNumberSprite.h"
#include "core/Helpers.h"
#include "engine/CallFunc.h"

using namespace engine;

namespace {

class NumberSprite : public uitest::UiTest {
protected:
    // Actions advance only while their node is on the stage, so any test that counts has to go
    // through here or add the number itself.
    KvNumberSprite* onScreen(KvNumberSprite* n) {
        n->setPosition(480, 320);
        screen->contentNode->addChild(n);
        return n;
    }
    // A missing frame fails the test, and the empty Size lets the rest run on instead of
    // dereferencing null.
    static Size frameSize(const std::string& name) {
        SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(name);
        EXPECT_NE(f, nullptr) << name;
        return f ? f->getOriginalSize() : Size();
    }
    // The frame each glyph shows, in order.
    static std::vector<std::string> glyphs(const KvNumberSprite* n) {
        std::vector<std::string> out;
        for (auto& c : n->getChildren()) {
            // A child that is no sprite, or shows no frame, becomes "?" so that the list keeps one
            // entry per child and a mismatch shows its place.
            auto* s = dynamic_cast<Sprite*>(c.get());
            out.push_back(s && s->displayFrame() ? s->displayFrame()->getName() : "?");
        }
        return out;
    }
    // Extra glyph frames under another prefix, cut from an existing one of the given size.
    static void addGlyphs(const std::string& prefix, const std::string& chars, Size size) {
        // The new frames borrow this texture and origin; only the size matters to the layout
        // checks, not what the pixels show.
        SpriteFrame* source = SpriteFrameCache::shared().spriteFrameByName("wh_0.png");
        for (char c : chars) {
            std::string name = prefix + std::string(1, c) + ".png";
            SpriteFrame* f = SpriteFrame::create(source->getTexture(), Rect(source->getRect().origin, size));
            f->setName(name);
            SpriteFrameCache::shared().addSpriteFrame(f, name);
        }
    }
};

TEST_F(NumberSprite, ShowsAGroupedAmountFromGlyphFrames) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeYellow, toScoreString(1234567), true));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getString(), "1,234,567");
    EXPECT_EQ(glyphs(n),
              (std::vector<std::string>{"ye_1.png", "ye_comma.png", "ye_2.png", "ye_3.png", "ye_4.png",
                                        "ye_comma.png", "ye_5.png", "ye_6.png", "ye_7.png"}));
    float x = 0;
    for (auto& c : n->getChildren()) {
        Size g = c->getContentSize();
        EXPECT_FLOAT_EQ(c->getPositionX(), x + g.width / 2) << "laid left to right, touching";
        EXPECT_FLOAT_EQ(c->getPositionY(), g.height / 2);
        x += g.width;
    }
    // The width is the running sum of the glyph widths, and the height is that of a full digit
    // rather than of a comma.
    EXPECT_EQ(n->getContentSize(), Size(x, frameSize("ye_7.png").height));
    EXPECT_EQ(n->getAnchorPoint(), Vec2(0.5f, 0.5f)) << "centred on its position";

    frame();
    EXPECT_EQ(renderer.drawsOf(n->getChildren().front().get()).size(), 1u);

    // Every built-in set, by its number.
    const char* prefixes[] = {"ye_",      "wh_",      "lv_",       "bonus_r_",          "bonus_y_",
                              "bonus_w_", "bonus_b_", "freespin_", "freespin_popup_y_", "freespin_popup_o_"};
    // The cast ties each enumerator's numeric value to its prefix, so reordering the enum fails
    // here.
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(KvNumberSprite::prefixOf(static_cast<kNumberType>(i)), prefixes[i]);
}

TEST_F(NumberSprite, GlyphSetsOverlapAndRaiseAsTheirPrefixSays) {
    // Only the characters listed get a frame, and one without a frame is left out, so each case's
    // text must stay within its set.
    addGlyphs("shop_", "7", {30, 40});
    addGlyphs("levelup_reward_", "12", {30, 40});
    addGlyphs("bonus_win_3_", "12", {30, 40});
    addGlyphs("other_", "12", {30, 40});
    struct Case {
        std::string prefix, text;
        float width;
    } cases[] = {
        {"shop_", "7", 24},            // one glyph, 6 less than its width
        {"levelup_reward_", "12", 54}, // 3 after each glyph
        {"bonus_win_3_", "12", 48},    // any prefix holding "bonus_win_"
        {"other_", "12", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        KvNumberSprite* n = KvNumberSprite::create(c.prefix, c.text, false);
        // The overlap is taken off after every glyph, the last one included: one "shop_" glyph
        // gives 30 - 6 = 24, two "levelup_reward_" glyphs give 2 * (30 - 3) = 54, and two
        // "bonus_win_3_" glyphs give 2 * (30 - 6) = 48.
        EXPECT_FLOAT_EQ(n->getContentSize().width, c.width);
        EXPECT_FLOAT_EQ(n->getContentSize().height, 40);
    }

    // "bonus_w_": overlap 10, and only "=" sits 6 higher.
    KvNumberSprite* n = KvNumberSprite::create(kNumberTypeBonusWhite, "2x=4", false);
    ASSERT_EQ(n->getChildrenCount(), 4u);
    float w = frameSize("bonus_w_2.png").width, h = frameSize("bonus_w_2.png").height;
    EXPECT_FLOAT_EQ(n->getChildren()[1]->getPositionX(), (w - 10) + frameSize("bonus_w_x.png").width / 2);
    EXPECT_FLOAT_EQ(n->getChildren()[0]->getPositionY(), h / 2);
    EXPECT_FLOAT_EQ(n->getChildren()[2]->getPositionY(), 6 + frameSize("bonus_w_=.png").height / 2);
    EXPECT_FLOAT_EQ(n->getChildren()[3]->getPositionY(), h / 2);

    KvNumberSprite* empty = KvNumberSprite::create("ye_", "", true);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
    EXPECT_EQ(empty->getChildrenCount(), 0u);

    // A character without a glyph is left out.
    KvNumberSprite* gap = KvNumberSprite::create("ye_", "1?2", false);
    EXPECT_EQ(glyphs(gap), (std::vector<std::string>{"ye_1.png", "ye_2.png"}));
}

// The step depends on what remains: 300,000 from a million up, 30,000 from 100,000 up, and so on
// down to 3 from 10 up, then 1. Each step is at most three tenths of the remainder it was chosen
// for, which is why the count cannot pass its target.
TEST_F(NumberSprite, CountUpStepsOnEveryFrameAndLandsExactlyOnTheTarget) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeYellow, "1,250", true));
    // Started from a call-back, as the screens do when a spin settles.
    n->runAction(CallFunc::create([n] { n->setNumberWithAnimate(toScoreString(1251000)); }));
    std::vector<std::string> shown;
    // The limit of 200 frames makes a stuck count fail instead of looping forever; the empty test
    // must come first because back() needs an element.
    for (int f = 0; f < 200 && (shown.empty() || shown.back() != "1,251,000"); ++f) {
        frame();
        shown.push_back(n->getString());
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "1,250") << "the call-back's frame";
    // 1,251,000 - 1,250 leaves 1,249,750, so one step of 300,000 applies; the 949,750 left after
    // it falls into the 30,000 range.
    EXPECT_EQ(shown[1], "301,250") << "+300,000 while a million or more remain";
    EXPECT_EQ(shown[2], "331,250") << "then +30,000";
    // 1 + 29 + 24 + 23 + 26 + 21 + 7 steps: 300,000 once, 30,000 while 100,000 remain, and so on.
    EXPECT_EQ(shown.size(), 132u) << "one step a frame";
    EXPECT_EQ(shown.back(), "1,251,000");
    EXPECT_EQ(shown[shown.size() - 2], "1,250,999");
    // Stripping the commas, parsing and grouping again must give the same text, which checks every
    // intermediate value and not just the last.
    for (auto& s : shown)
        EXPECT_EQ(s, toScoreString(std::stoll([&] {
                      std::string d = s;
                      std::erase(d, ',');
                      return d;
                  }())))
            << "commas throughout";
    // Seven digits and two commas: the glyph row has grown along with the text from the five of
    // "1,250".
    EXPECT_EQ(glyphs(n).size(), 9u);
    frames(10);
    EXPECT_EQ(n->getString(), "1,251,000") << "never overshoots";
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(NumberSprite, CountingDownJumpsAndEqualValuesDoNothing) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeWhite, "5000", false));
    n->setNumberWithAnimate(300);
    EXPECT_EQ(n->getString(), "300") << "at once, plain digits";
    n->setNumberWithAnimate("300");
    frames(3);
    EXPECT_EQ(n->getString(), "300");
    EXPECT_EQ(n->numberOfRunningActions(), 0u);

    // Plain format counts up in plain digits; a text that does not start with digits reads as 0.
    n->setString("x");
    n->setNumberWithAnimate(12);
    // The first frame starts the wait and the second adds 3, because 12 is at least 10; the
    // remaining 9 then go one a frame.
    frames(2);
    EXPECT_EQ(n->getString(), "3");
    frames(9); // then single units
    EXPECT_EQ(n->getString(), "12");
}

TEST_F(NumberSprite, ANewTargetDuringACountTakesOver) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeYellow, "0", true));
    n->setNumberWithAnimate(1000);
    frames(4); // the first frame starts the wait; then 300, 330, 360
    EXPECT_EQ(n->getString(), "360");
    n->setNumberWithAnimate(200); // smaller: shown at once, and the count goes on towards 1,000
    EXPECT_EQ(n->getString(), "200");
    frame();
    EXPECT_EQ(n->getString(), "230");
    // From 230 there are 770 to go: 23 steps of 30 leave 80, 24 steps of 3 leave 8, and 8 single
    // steps finish, 55 frames in all.
    frames(55);
    EXPECT_EQ(n->getString(), "1,000");
    n->setNumberWithAnimate(2000);
    frame();
    frame();
    n->setNumberWithAnimate(1000000); // larger: the newest target wins
    frames(200);
    EXPECT_EQ(n->getString(), "1,000,000");
}

TEST_F(NumberSprite, ACountPausesOffTheStage) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeYellow, "0", false));
    n->setNumberWithAnimate(9);
    frames(3);
    EXPECT_EQ(n->getString(), "2");
    // Leaving the parent drops its reference, so this one keeps the number alive until it is added
    // again.
    RefPtr<KvNumberSprite> keep(n);
    // Passing false keeps the running count on the node; with cleanup the action would be removed
    // and could not resume.
    n->removeFromParentAndCleanup(false);
    frames(5);
    EXPECT_EQ(n->getString(), "2");
    screen->contentNode->addChild(n);
    frames(20);
    EXPECT_EQ(n->getString(), "9");
}

TEST_F(NumberSprite, TintGoesToTheGlyphsOnly) {
    KvNumberSprite* n = onScreen(KvNumberSprite::create(kNumberTypeWhite, "42", false));
    // The colour is handed on to the glyphs while the number's own colour still reads white, so
    // the tint has to be read from a child.
    n->setColor({128, 128, 128});
    for (auto& c : n->getChildren())
        EXPECT_EQ(c->getColor(), (Color3B{128, 128, 128}));
    EXPECT_EQ(n->getColor(), colors::white);
}

} // namespace
