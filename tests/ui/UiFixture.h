#pragma once

// Shared by the toolkit's suites: the generated sheets loaded, sound on, a scene running, and a screen
// that counts the callbacks its buttons make.

#include "EngineFixture.h"

#include "KvLib/KvButtonSprite.h"
#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "scenes/CommonLayer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace uitest {

// A screen whose handlers record who called them.
class Screen : public CommonLayer {
public:
    static Screen* create() { return createLayer<Screen>(); }
    void menuActionOk(engine::Ref* sender) {
        auto* node = dynamic_cast<engine::Node*>(sender);
        record("ok " + std::to_string(node ? node->getTag() : -1));
    }
    void menuActionPlain() { record("plain"); }
    void menuActionButton(KvButtonSprite* button) { record(button ? "button" : "button (none)"); }
    void record(std::string call) { (sink ? *sink : calls).push_back(std::move(call)); }
    std::vector<std::string> calls;
    std::vector<std::string>* sink = nullptr; // another screen's list, for targets that go away
};

class UiTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto& frames = engine::SpriteFrameCache::shared();
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist"})
            ASSERT_TRUE(frames.addSpriteFramesWithFile(sheet)) << sheet;
        StaticVars::s_isSoundOn = true;
        scene = engine::Scene::create();
        engine::Director::shared().runWithScene(scene);
        screen = Screen::create();
        scene->addChild(screen);
    }
    void TearDown() override {
        EngineTest::TearDown();
        StaticVars::reset();
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
    }

    // A button of the screen at a design position (the screen's content node is unscaled at 960 x 640).
    KvButtonSprite* button(const std::string& frame, engine::Vec2 at, kButtonType type = kButtonTypeBounce,
                           int tag = 1) {
        KvButtonSprite* b =
            KvButtonSprite::createWithSpriteFrameName(screen, frame, &Screen::menuActionOk, type);
        EXPECT_NE(b, nullptr) << frame;
        if (!b)
            return nullptr;
        b->setPosition(at);
        b->setTag(tag);
        screen->contentNode->addChild(b);
        return b;
    }
    std::vector<std::string> played() { return audio().paths("playEffect"); }
    // The lobby archive's machine pictures, unpacked as the lobby finds them; the folder they are in.
    std::string machinePictures() {
        std::string folder = tempDir() + "download/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::string(SLOT_RES_DIR) + "/machine.zip", folder + "machine.zip");
        std::string data = tempDir() + "data/";
        EXPECT_TRUE(unzip(folder, "machine.zip", data));
        return data;
    }

    engine::Scene* scene = nullptr;
    Screen* screen = nullptr;
};

} // namespace uitest
