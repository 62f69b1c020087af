#include "render_Support.h"

#include "engine/ParticleSystem.h"
#include "engine/Random.h"
#include "engine/Scene.h"

using namespace engine;
using namespace rendertest;

namespace {

// Extra keys go in after the standard ones and may repeat them. Tests count on the later value
// winning, as when a second duration of -1 replaces 0.5.
std::string particlePlist(const std::string& extra) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>maxParticles</key><integer>8</integer>"
           "<key>duration</key><real>0.5</real>"
           "<key>emitterType</key><real>0</real>"
           "<key>particleLifespan</key><string>1</string>"
           "<key>particleLifespanVariance</key><real>0.5</real>"
           "<key>startParticleSize</key><real>10</real>"
           "<key>startParticleSizeVariance</key><real>4</real>"
           "<key>finishParticleSize</key><real>2</real>"
           "<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0</real>"
           "<key>startColorBlue</key><real>0</real><key>startColorAlpha</key><real>1</real>"
           "<key>finishColorRed</key><real>1</real><key>finishColorGreen</key><real>0</real>"
           "<key>finishColorBlue</key><real>0</real><key>finishColorAlpha</key><real>1</real>"
           "<key>speed</key><real>0</real>"
           "<key>blendFuncSource</key><integer>770</integer>"
           "<key>blendFuncDestination</key><integer>771</integer>"
           "<key>textureFileName</key><string>dot.png</string>" +
           extra + "</dict></plist>";
}

class Particles : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The definition names this image, and a system whose texture is missing is refused, so it
        // must exist before create is called.
        writeSolidPng("dot.png", 4, 4, {255, 255, 255, 255});
    }
};

TEST_F(Particles, EmitsAtItsRateAndRemovesItselfWhenFinished) {
    writeFile("fx.plist", particlePlist(""));
    Random::effects().scriptUniform(std::vector<double>(200, 0.5)); // every variance draw lands on 0
    auto* scene = Scene::create();
    Director::shared().runWithScene(scene);
    auto* fx = ParticleSystem::create("fx.plist");
    ASSERT_TRUE(fx);
    EXPECT_FLOAT_EQ(fx->getEmissionRate(), 8); // maxParticles / particleLifespan
    fx->setAutoRemoveOnFinish(true);
    fx->setPosition(100, 100);
    scene->addChild(fx);
    WeakRef<ParticleSystem> alive(fx);

    // One birth per eighth of a second, for the half second the system lasts.
    for (size_t n = 1; n <= 4; ++n) {
        frame(0.125f);
        EXPECT_EQ(fx->getParticleCount(), n);
    }
    EXPECT_FALSE(fx->isActive());
    EXPECT_FLOAT_EQ(fx->getParticles()[0].size, 10 - 8 * 0.125f * 4); // shrinking 8 a second
    EXPECT_EQ(pixel(100, 100), (Rgba{255, 0, 0}));

    // Each lives one second: the first dies after eight frames, the last after eleven.
    frames(3, 0.125f);
    EXPECT_EQ(fx->getParticleCount(), 4u);
    frame(0.125f);
    EXPECT_EQ(fx->getParticleCount(), 3u);
    frames(2, 0.125f);
    ASSERT_TRUE(alive);
    EXPECT_EQ(fx->getParent(), scene);
    EXPECT_EQ(fx->getParticleCount(), 1u);
    frame(0.125f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    frame(0.125f);
    EXPECT_FALSE(alive); // gone once nothing holds it
}

TEST_F(Particles, DrawNothingFromTheGamesRandomSource) {
    // However many frames a system runs (a reply can take few or many), the game's next draw is the one
    // its seed gives.
    writeFile("fx.plist", particlePlist(""));
    Random::shared().seed(7);
    const uint32_t expected = Random::shared().next();
    Random::shared().seed(7);
    auto* scene = Scene::create();
    Director::shared().runWithScene(scene);
    auto* fx = ParticleSystem::create("fx.plist");
    ASSERT_TRUE(fx);
    scene->addChild(fx);
    frames(6, 0.125f);
    ASSERT_GT(fx->getParticleCount(), 0u);
    EXPECT_EQ(Random::shared().next(), expected);
}

TEST_F(Particles, VariancesUseTheRandomSource) {
    writeFile("fx.plist", particlePlist("<key>duration</key><real>-1</real>"));
    Random::effects().scriptUniform(std::vector<double>(5000, 1.0)); // every draw at its top: +variance
    RefPtr<ParticleSystem> fx = ParticleSystem::create("fx.plist");
    ASSERT_TRUE(fx);
    auto* scene = Scene::create();
    scene->addChild(fx);
    Director::shared().runWithScene(scene);
    frame(0.125f);
    ASSERT_EQ(fx->getParticleCount(), 1u);
    const auto& p = fx->getParticles()[0];
    EXPECT_FLOAT_EQ(p.life, 1.5f - 0.125f);
    // Start 10 + 4, end 2 + 0 (no end variance), over 1.5 s.
    EXPECT_NEAR(p.size, 14 - (12 / 1.5f) * 0.125f, 1e-4);
    // Forever: it never stops by itself; living 1.5 s at 8 a second it fills up to its maximum and no
    // further.
    size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        frame(0.125f);
        most = std::max(most, fx->getParticleCount());
    }
    EXPECT_TRUE(fx->isActive());
    EXPECT_EQ(most, 8u);
    fx->stopSystem();
    frames(13, 0.125f);
    EXPECT_EQ(fx->getParticleCount(), 0u);
    EXPECT_EQ(fx->getParent(), scene); // not asked to remove itself
}

TEST_F(Particles, FileSourcePositionPlacesTheEmitterAndFreeParticlesStayWhereTheyWereBorn) {
    writeFile("fx.plist", particlePlist("<key>sourcePositionx</key><real>160</real>"
                                        "<key>sourcePositiony</key><real>240</real>"));
    Random::effects().scriptUniform(std::vector<double>(200, 0.5));
    auto* scene = Scene::create();
    Director::shared().runWithScene(scene);
    auto* fx = ParticleSystem::create("fx.plist");
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->getPosition(), Vec2(160, 240)) << "where the file puts the emitter";
    EXPECT_EQ(fx->getSourcePosition(), Vec2(0, 0));

    fx->setPosition(500, 100); // the screen places it
    scene->addChild(fx);
    frame(0.125f);
    ASSERT_EQ(fx->getParticleCount(), 1u);
    EXPECT_EQ(pixel(500, 100), (Rgba{255, 0, 0}));
    EXPECT_EQ(pixel(660, 340), (Rgba{0, 0, 0})) << "nothing is born off the emitter";

    // Moved, the emitter leaves its earlier particle behind and gives birth where it now is.
    fx->setPosition(300, 300);
    frame(0.125f);
    ASSERT_EQ(fx->getParticleCount(), 2u);
    EXPECT_EQ(pixel(500, 100), (Rgba{255, 0, 0}));
    EXPECT_EQ(pixel(300, 300), (Rgba{255, 0, 0}));
}

TEST_F(Particles, BrokenDefinitionsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not a property list", "maxParticles = 8"},
        {"no particles", particlePlist("<key>maxParticles</key><integer>0</integer>")},
        {"too many particles", particlePlist("<key>maxParticles</key><integer>100000000</integer>")},
        {"unknown emitter", particlePlist("<key>emitterType</key><real>7</real>")},
        {"unknown blend", particlePlist("<key>blendFuncSource</key><integer>12345</integer>")},
        {"missing texture", particlePlist("<key>textureFileName</key><string>none.png</string>")},
    };
    // Apart from the text that is no property list, each case overrides one key of the working
    // definition, so a refusal can be put down to that key.
    for (auto& c : cases) {
        writeFile("bad.plist", c.text);
        // Clears earlier messages, so that each case has to log a refusal of its own.
        clearLog();
        EXPECT_EQ(ParticleSystem::create("bad.plist"), nullptr) << c.name;
        EXPECT_TRUE(logContains("refused")) << c.name;
    }
    EXPECT_EQ(ParticleSystem::create("absent.plist"), nullptr);
}

} // namespace
