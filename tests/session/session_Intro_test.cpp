// The loading screen's intro: what is on screen, where, and when.

#include "SessionFixture.h"

#include "engine/Director.h"
#include "engine/LabelTTF.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "scenes/LoadingScene.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

using sessiontest::SessionTest;

// The visible sprites of the screen's content, by frame name.
std::multimap<std::string, engine::Sprite*> visibleFrames(engine::Node* content) {
    std::multimap<std::string, engine::Sprite*> out;
    for (const auto& child : content->getChildren()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || !sprite->isVisible() || !sprite->displayFrame())
            continue;
        for (const char* name :
             {"intro_item1.png", "intro_item2.png", "intro_item3.png", "intro_item4.png", "intro_item5.png",
              "intro_item6.png", "intro_item7.png", "intro_item8.png", "intro_item9.png", "intro_item10.png",
              "intro_item11.png", "intro_effect.png"})
            if (sprite->isFrameDisplayed(engine::SpriteFrameCache::shared().spriteFrameByName(name)))
                out.emplace(name, sprite);
    }
    return out;
}

bool near(engine::Vec2 a, engine::Vec2 b) {
    return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f;
}

class Intro : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The service holds the first request, so the screen stays.
        service.failNext("/slot/notice/checkMaintainanceData", 100);
    }
    LoadingScene* loading() { return dynamic_cast<LoadingScene*>(screen()); }
};

TEST_F(Intro, ItemsAppearAfterTheirDelayAndEndWhereTheirMotionTakesThem) {
    startGame();
    frame();
    ASSERT_NE(loading(), nullptr);
    engine::Node* content = loading()->contentNode;
    EXPECT_EQ(loading()->statusLabel->getString(), "Loading...");
    // At first only the backgrounds and the status label show.
    EXPECT_TRUE(visibleFrames(content).empty());
    shot("0.0s");

    frames(35); // 0.6 s: the logo and the first coins are on their way
    auto shown = visibleFrames(content);
    EXPECT_EQ(shown.count("intro_item1.png"), 1u);
    EXPECT_EQ(shown.count("intro_item6.png"), 1u);
    EXPECT_EQ(shown.count("intro_item11.png"), 0u);
    shot("0.6s");

    frames(55); // 1.5 s
    shot("1.5s");
    frames(90); // 3.0 s: every motion has ended; the flying coin is gone
    shown = visibleFrames(content);
    shot("3.0s");
    struct End {
        const char* frame;
        engine::Vec2 at;
    };
    const End ends[] = {
        {"intro_item11.png", {111, 340}},   {"intro_item10.png", {158, 428}},
        {"intro_item3.png", {250, 440}},    {"intro_item4.png", {326, 440}},
        {"intro_item7.png", {304, 501.5f}}, {"intro_item6.png", {356.5f, 517}},
        {"intro_item5.png", {420.5f, 483}}, {"intro_item1.png", {675, 457}},
        {"intro_item8.png", {830, 421}},    {"intro_item9.png", {844, 358}},
    };
    for (const End& e : ends) {
        auto it = shown.find(e.frame);
        ASSERT_NE(it, shown.end()) << e.frame;
        EXPECT_TRUE(near(it->second->getPosition(), e.at)) << e.frame;
    }
    // Three stacks of coins (5 + 5 + 7), each coin 11 points above the one before.
    EXPECT_EQ(shown.count("intro_item2.png"), 17u);
    std::multimap<float, float> stacks;
    for (auto [it, end] = shown.equal_range("intro_item2.png"); it != end; ++it)
        stacks.emplace(it->second->getPosition().x, it->second->getPosition().y);
    for (auto [x, bottom, n] :
         {std::tuple{510.f, 460.f, 5}, std::tuple{575.f, 460.f, 5}, std::tuple{750.f, 366.f, 7}}) {
        ASSERT_EQ(stacks.count(x), static_cast<size_t>(n)) << x;
        float expected = bottom;
        for (auto [it, end] = stacks.equal_range(x); it != end; ++it, expected += 11)
            EXPECT_NEAR(it->second, expected, 0.01f) << x;
    }
    EXPECT_NEAR(shown.find("intro_item1.png")->second->getRotation(), 0, 0.01f);
    EXPECT_NEAR(shown.find("intro_item1.png")->second->getScaleX(), 1, 0.01f);
}

TEST_F(Intro, SparklesComeInBurstsOfSevenEveryTwoSeconds) {
    startGame();
    frames(119);
    EXPECT_EQ(visibleFrames(loading()->contentNode).count("intro_effect.png"), 0u);
    frames(2); // the 2 s timer has fired
    std::vector<engine::Sprite*> sparkles;
    for (const auto& [name, sprite] : visibleFrames(loading()->contentNode))
        if (name == "intro_effect.png")
            sparkles.push_back(sprite);
    ASSERT_EQ(sparkles.size(), 7u);
    for (engine::Sprite* s : sparkles) {
        EXPECT_EQ(s->getZOrder(), 100);
        EXPECT_LT(s->getPosition().x, 960);
        EXPECT_LT(s->getPosition().y, 640);
    }
    // Each fades in and out, the last one starting 1.2 s after the first: all gone 1.8 s later.
    frames(110);
    EXPECT_EQ(visibleFrames(loading()->contentNode).count("intro_effect.png"), 0u);
}

} // namespace
