// One frame of 300 sprites and 20 labels (10 in a system font, 10 in a bitmap font), drawn with the
// recording renderer and with the SDL software surface at 1136 x 640. The figure is the
// time of one frame as a fraction of the 60 fps frame budget (16.67 ms), printed in a table after the
// runs; the goal for the software surface is under 0.5.

#include "engine/AutoreleasePool.h"
#include "engine/BitmapFont.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/RecordingRenderer.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

#include "FrameBudget.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

using namespace engine;

namespace {

// The director's frame and the software surface both use this size, so they must stay the same.
constexpr int kWidth = 1136, kHeight = 640;

// A 256 x 256 sheet of 48 x 48 frames: round, soft-edged shapes in a few colours.
RefPtr<Texture2D> makeSheet() {
    // Zeroed, hence transparent between the shapes. Frames start every 50 pixels, which leaves a
    // gap of 2; the fifth starts at 200 and ends at 248, inside the 256.
    std::vector<uint8_t> px(256 * 256 * 4, 0);
    for (int fy = 0; fy < 5; ++fy)
        for (int fx = 0; fx < 5; ++fx)
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x) {
                    float dx = x - 23.5f, dy = y - 23.5f, d = std::sqrt(dx * dx + dy * dy);
                    // Opaque up to 23 pixels from the centre, then fading to nothing at 24. At x =
                    // 0, y = 23 the distance is about 23.505, which gives an alpha of 126.
                    float a = std::clamp(24 - d, 0.0f, 1.0f);
                    uint8_t* p = &px[((fy * 50 + y) * 256 + fx * 50 + x) * 4];
                    p[0] = uint8_t(60 + fx * 40), p[1] = uint8_t(60 + fy * 40), p[2] = 200;
                    p[3] = uint8_t(a * 255);
                }
    auto t = makeRef(new Texture2D);
    t->initWithPixels(256, 256, std::move(px));
    return t;
}

std::string writeBitmapFont(const std::string& dir) {
    // Ten digits, 12 x 16 each, on a 128 x 16 page.
    std::vector<uint8_t> page(128 * 16 * 4, 255);
    savePng(dir + "digits.png", 128, 16, page.data());
    std::ofstream fnt(dir + "digits.fnt");
    fnt << "info face=\"Digits\" size=16\ncommon lineHeight=18 base=15 scaleW=128 scaleH=16 pages=1\n"
        << "page id=0 file=\"digits.png\"\nchars count=11\n";
    // Codes 48 to 57 are the digits 0 to 9; the last cell starts at 108 and ends at 120, within
    // the page's 128.
    for (int i = 0; i < 10; ++i)
        fnt << "char id=" << 48 + i << " x=" << i * 12
            << " y=0 width=12 height=16 xoffset=0 yoffset=1 xadvance=12 page=0\n";
    // The comma, code 44, has no picture of its own: it borrows the first 4 columns of the cell of
    // 0. It is the eleventh of the count above.
    fnt << "char id=44 x=0 y=0 width=4 height=16 xoffset=0 yoffset=1 xadvance=5 page=0\n";
    return dir + "digits.fnt";
}

struct Stage {
    std::string dir;
    RefPtr<Texture2D> sheet;
    RefPtr<Scene> scene;

    // Builds the scene and makes it the shared director's running one; the first `turned` sprites
    // are rotated. The search path must be set and the font written before the labels are created
    // from it.
    explicit Stage(int turned) {
        setMainThread();
        setLogToStderr(false);
        dir = (std::filesystem::temp_directory_path() / "slotgame-drawing-bench/").string();
        std::filesystem::create_directories(dir);
        FileUtils::shared().setSearchPaths({dir});
        std::string fnt = writeBitmapFont(dir);

        Director& d = Director::shared();
        d.reset();
        d.setFrameSize(kWidth, kHeight);
        d.setContentScaleFactor(1);
        sheet = makeSheet();
        scene = Scene::create();
        // A fixed seed gives each Stage the same layout, and turning a sprite draws no random
        // number, so the straight and turned benchmarks differ only in the rotation. Which
        // coordinate draws first in x(rng), y(rng) is up to the compiler, so the layout may differ
        // between builds.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(24, kWidth - 24), y(24, kHeight - 24);
        for (int i = 0; i < 300; ++i) {
            // Cycles through the 25 frames, 12 sprites to each: i = 7 takes column 2, row 1, at
            // (100, 50).
            int f = i % 25;
            auto* s = Sprite::createWithTexture(sheet.get(),
                                                Rect(float((f % 5) * 50), float((f / 5) * 50), 48, 48));
            s->setPosition(x(rng), y(rng));
            // With 30 turned the angles run from 15 to 44 degrees, so none is a right angle.
            if (i < turned)
                s->setRotation(float(15 + i));
            scene->addChild(s);
        }
        for (int i = 0; i < 10; ++i) {
            auto* l = LabelTTF::create("Lv. " + std::to_string(10 + i) + "  1,234,567",
                                       "Arial Rounded MT Bold", 24);
            l->setPosition(x(rng), y(rng));
            l->setColor({255, 216, 0});
            scene->addChild(l);
            auto* b = LabelBMFont::create(std::to_string(1000000 + i * 12345), fnt);
            b->setPosition(x(rng), y(rng));
            scene->addChild(b);
        }
        d.runWithScene(scene.get());
        // Drained once the scene is complete, so that the set-up's pooled objects are not left for
        // the timed frames.
        AutoreleasePool::current().drain();
    }
    // The director outlives each benchmark, so its renderer pointer is cleared: the next benchmark
    // must not inherit one to a local of the last.
    ~Stage() {
        Director::shared().reset();
        Director::shared().setRenderer(nullptr);
        scene = nullptr;
        BitmapFont::purgeCache();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_FrameRecording(benchmark::State& state) {
    Stage stage(0);
    RecordingRenderer recorder;
    Director::shared().setRenderer(&recorder);
    for (auto _ : state)
        Director::shared().drawScene(float(kFrameBudget));
    state.counters["draws"] = double(recorder.draws().size());
}

void softwareFrames(benchmark::State& state, int turned) {
    Stage stage(turned);
    auto surface = SdlRenderer::createHeadless(kWidth, kHeight);
    if (!surface) {
        state.SkipWithError("no software surface");
        return;
    }
    Director::shared().setRenderer(surface.get());
    Director::shared().drawScene(float(kFrameBudget)); // first frame uploads the textures
    // Leaves the warm-up frame out of the statistics, so `uploads` counts only textures sent again
    // during the timed frames.
    surface->resetStats();
    for (auto _ : state)
        Director::shared().drawScene(float(kFrameBudget));
    auto& s = surface->stats();
    // Divided by the iterations, this shows draws per frame: 32000 over 100 frames reads 320.
    // `uploads` below stays a total.
    state.counters["sdl_draws"] = benchmark::Counter(double(s.sdlDraws), benchmark::Counter::kAvgIterations);
    state.counters["cpu_draws"] = benchmark::Counter(double(s.cpuDraws), benchmark::Counter::kAvgIterations);
    state.counters["uploads"] = double(s.uploads);
}

void BM_FrameSoftwareSurface(benchmark::State& state) {
    softwareFrames(state, 0);
}
// The same with 30 of the sprites turned, which SDL's software renderer cannot draw and we compose.
void BM_FrameSoftwareSurfaceTurned(benchmark::State& state) {
    softwareFrames(state, 30);
}

} // namespace

// The unit only affects the console; BudgetReporter converts back to seconds through the run's own
// unit.
BENCHMARK(BM_FrameRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSoftwareSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSoftwareSurfaceTurned)->Unit(benchmark::kMillisecond);

// The goal is only printed under the table: a frame over it does not change the exit code.
int main(int argc, char** argv) {
    return runFrameBenchmarks(argc, argv, "one frame at 1136 x 640",
                              "goal: the software surface under 0.5 of the 60 fps budget");
}
