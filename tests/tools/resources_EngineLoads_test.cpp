// The generated resources through the game's own loaders: the engine's sprite-frame and texture
// caches for every sheet and picture, and the game's unzip for the archives, the way the lobby and the
// slot machine reach them.

#include "EngineFixture.h"
#include "core/Helpers.h"
#include "engine/BitmapFont.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/ParticleSystem.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "tools/assetgen/Manifest.h"

#include <filesystem>

namespace {

using assetgen::EntryKind;
using engine::SpriteFrameCache;
using engine::TextureCache;

class ResourcesThroughTheEngine : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(assetgen::loadManifest(SLOT_ASSET_MANIFEST, &manifest, &error)) << error;
    }
    void TearDown() override {
        SpriteFrameCache::shared().removeSpriteFrames();
        TextureCache::shared().removeAllTextures();
        EngineTest::TearDown();
    }

    // Unpacks an archive into the writable data folder as the loading scene and the lobby do.
    bool unpack(const assetgen::Archive& a) {
        std::string folder = std::string(SLOT_RES_DIR) + (a.packaged ? "/" : "/downloads/");
        std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
        // unzip deletes the archive after a successful extraction, so it works on a copy.
        std::filesystem::create_directories(tempDir() + "archives");
        std::filesystem::copy_file(folder + a.name, tempDir() + "archives/" + a.name,
                                   std::filesystem::copy_options::overwrite_existing);
        return unzip(tempDir() + "archives/", a.name, data);
    }

    assetgen::Manifest manifest;
};

TEST_F(ResourcesThroughTheEngine, PackagedSheetsLoadWithEveryFrame) {
    for (const auto& sheet : manifest.sheets) {
        if (sheet.place == "res") {
            EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(sheet.plistName())) << sheet.name;
        }
    }
    for (const auto& e : manifest.entries) {
        if ((e.kind == EntryKind::Frame || e.kind == EntryKind::Glyph) && manifest.placeOf(e) == "res") {
            engine::SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName(e.name);
            ASSERT_TRUE(f) << e.name;
            EXPECT_EQ(f->getRect().size.height, static_cast<float>(e.height)) << e.name;
        }
    }
}

TEST_F(ResourcesThroughTheEngine, MachineContentUnpacksAndItsSheetLoads) {
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    for (const auto& a : manifest.archives) {
        ASSERT_TRUE(unpack(a)) << a.name;
    }
    for (const auto& sheet : manifest.sheets) {
        if (sheet.place != "res") {
            EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(data + sheet.plistName()))
                << sheet.name;
        }
    }
    for (const auto& e : manifest.entries) {
        std::string place = manifest.placeOf(e);
        if (place == "res") {
            continue;
        }
        if (e.kind == EntryKind::Frame || e.kind == EntryKind::Glyph) {
            EXPECT_TRUE(SpriteFrameCache::shared().spriteFrameByName(e.name)) << e.name;
        } else {
            EXPECT_TRUE(std::filesystem::exists(data + e.name)) << e.name;
        }
    }
    // The lobby's gallery pictures come from the unpacked lobby content.
    EXPECT_TRUE(TextureCache::shared().addImage(data + "machine1.png"));
    EXPECT_TRUE(TextureCache::shared().addImage(data + "machine_comingsoon.png"));
    // Leaving a machine removes its frames and keeps every other sheet's.
    SpriteFrameCache::shared().addSpriteFramesWithFile("ui1.plist");
    SpriteFrameCache::shared().removeSpriteFramesFromFile(data + "theme3.plist");
    EXPECT_FALSE(SpriteFrameCache::shared().spriteFrameByName("slot_3_1_0.png"));
    EXPECT_TRUE(SpriteFrameCache::shared().spriteFrameByName("slot_4_1_0.png"));
    EXPECT_TRUE(SpriteFrameCache::shared().spriteFrameByName("btn_spin_0.png"));
}

TEST_F(ResourcesThroughTheEngine, PackagedPicturesLoadAsTextures) {
    for (const auto& e : manifest.entries) {
        if (e.kind == EntryKind::Image && e.place == "res") {
            engine::Texture2D* t = TextureCache::shared().addImage(e.name);
            ASSERT_TRUE(t) << e.name;
            EXPECT_EQ(t->getPixelsWide(), e.width) << e.name;
        }
    }
}

TEST_F(ResourcesThroughTheEngine, FontsAndParticlesLoad) {
    size_t fonts = 0, particles = 0;
    for (const auto& e : manifest.entries) {
        fonts += e.kind == EntryKind::Font;
        particles += e.kind == EntryKind::Particle;
        if (e.kind == EntryKind::Font) {
            // Every printable character has a glyph, so a label of all of them is as wide as its text.
            std::string all;
            for (char c = 33; c < 127; ++c) {
                all += c;
            }
            engine::LabelBMFont* label = engine::LabelBMFont::create(all, e.name);
            ASSERT_TRUE(label) << e.name;
            EXPECT_GT(label->getContentSize().width, e.fontSize * 20.0f) << e.name;
            EXPECT_FALSE(logContains("lacks")) << e.name;
        } else if (e.kind == EntryKind::Particle) {
            engine::ParticleSystem* p = engine::ParticleSystem::create(e.name);
            ASSERT_TRUE(p) << e.name;
            EXPECT_GT(p->getTotalParticles(), 0u) << e.name;
        }
    }
    // The screens' two bitmap fonts and their particle files are there to be loaded at all.
    EXPECT_GE(fonts, 2u);
    EXPECT_GT(particles, 0u);
}

} // namespace
