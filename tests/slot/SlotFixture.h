#pragma once

// The machine's art as the game has it on a phone: the shared sheets loaded, and machine archives
// unpacked into the writable data folder. Helpers read back which symbols were drawn where.

#include "EngineFixture.h"

#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "slot/SlotSprite.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace slottest {

// A symbol drawn in the last frame: its machine and symbol number, told from the texture rectangle it
// drew, and the centre of its quad on the window.
struct DrawnSymbol {
    const SlotSprite* sprite = nullptr;
    int symbol = 0; // 0 when the drawn rectangle is no still frame of the machine
    int frame = -1;
    engine::Vec2 centre;
    bool scissorOn = false;
    engine::Rect scissor;
};

class SlotTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        StaticVars::reset();
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist", "effect.plist"})
            ASSERT_TRUE(engine::SpriteFrameCache::shared().addSpriteFramesWithFile(sheet)) << sheet;
    }
    void TearDown() override {
        engine::Director::shared().reset();
        engine::SpriteFrameCache::shared().removeSpriteFrames();
        engine::TextureCache::shared().removeAllTextures();
        StaticVars::reset();
        EngineTest::TearDown();
    }

    std::string dataDir() const { return engine::FileUtils::shared().getWritablePath() + "data/"; }

    // Unpacks the machine's downloadable archive into the data folder, as the lobby does.
    void installMachine(int machine) {
        const std::string name = "theme" + std::to_string(machine) + ".zip";
        std::filesystem::copy_file(std::string(SLOT_RES_DIR) + "/downloads/" + name, tempDir() + name,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(unzip(tempDir(), name, dataDir()));
    }
    // The machine's sheet in the frame cache, as the game scene loads it.
    void loadMachineSheet(int machine) {
        installMachine(machine);
        ASSERT_TRUE(engine::SpriteFrameCache::shared().addSpriteFramesWithFile(
            dataDir() + "theme" + std::to_string(machine) + ".plist"));
    }

    // A running scene to put nodes on.
    engine::Scene* stage() {
        if (!m_scene) {
            m_scene = engine::Scene::create();
            engine::Director::shared().runWithScene(m_scene);
            frame();
        }
        return m_scene;
    }

    // Every symbol drawn in the last frame.
    std::vector<DrawnSymbol> drawnSymbols(int machine) const {
        std::vector<DrawnSymbol> out;
        for (const auto& d : renderer.draws()) {
            auto* sprite = dynamic_cast<const SlotSprite*>(d.quad.node);
            if (!sprite)
                continue;
            DrawnSymbol s;
            s.sprite = sprite;
            s.scissorOn = d.scissorOn;
            s.scissor = d.scissor;
            for (const auto& c : d.quad.corners)
                s.centre = s.centre + c * 0.25f;
            for (int symbol = 1; symbol <= 13 && !s.symbol; ++symbol)
                for (int f = 0; f < 10; ++f) {
                    engine::SpriteFrame* frame = engine::SpriteFrameCache::shared().spriteFrameByName(
                        SlotSprite::frameName(machine, symbol, f));
                    if (frame && frame->getTexture() == d.quad.texture &&
                        frame->getRect() == d.quad.textureRect) {
                        s.symbol = symbol;
                        s.frame = f;
                        break;
                    }
                }
            out.push_back(s);
        }
        return out;
    }

private:
    engine::Scene* m_scene = nullptr;
};

// Symbol numbers of a window as drawn: rows[row][reel], 0 where nothing was drawn. `rowY` holds the
// window y of each row's centre and `reelX` the x of each reel's centre.
inline std::vector<std::vector<int>> windowOf(const std::vector<DrawnSymbol>& drawn,
                                              const std::vector<float>& rowY,
                                              const std::vector<float>& reelX) {
    std::vector<std::vector<int>> rows(rowY.size(), std::vector<int>(reelX.size(), 0));
    for (const auto& s : drawn)
        for (size_t r = 0; r < rowY.size(); ++r)
            for (size_t x = 0; x < reelX.size(); ++x)
                if (std::fabs(s.centre.y - rowY[r]) < 1 && std::fabs(s.centre.x - reelX[x]) < 1)
                    rows[r][x] = s.symbol;
    return rows;
}

} // namespace slottest
