// One frame of a slot machine at its busiest: the five reels turning while the last spin's three
// winning lines cycle (symbols highlighted with their boxes and fire trails, lines blinking), with
// the recording renderer and with the SDL software surface at 1136 x 640. The figure is the time of one
// frame as a fraction of the 60 fps frame budget (16.67 ms), printed after the runs; the goals are
// under 0.1 with the recording renderer and under 0.4 with the software surface.

#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Random.h"
#include "engine/RecordingRenderer.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "protocol/HttpUtil.h"
#include "protocol/ResponseData.h"
#include "slot/GameScene.h"
#include "slot/SlotPanel.h"

#include "FrameBudget.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using namespace engine;

namespace {

constexpr int kWidth = 1136, kHeight = 640;
constexpr int kMachine = 3;

std::string resDir() {
    return std::string(SLOT_BIN_DIR) + "/../res/";
}

// Three winning lines of 4, 4 and 3 of a kind: neither five of a kind nor a big win.
constexpr const char* kWinningReply =
    R"({"result_packet":{"status":0,"message":""},
        "user_packet":{"user_id":"7","check_code":"c","level":"10","exp":"150","min_exp":"100","max_exp":"200",
                       "coins":"100060","gems":"5","free_spin":[0,0,0,0,0,0,0,0,0,0,0,0]},
        "slot_packet":{"result_data":[[0,1,2],[0,1,2],[0,1,2],[0,1,3],[4,5,6]],"total_score":60,
                       "win_lines":[1,2,3],"win_image_count":[4,4,3],
                       "win_point":[[5,6,7,8,9],[0,1,2,3,4],[10,11,12,13,14]],
                       "scatter_point":[],"bonus_point":[],"bonus_count":0,"level_up":false,
                       "is_get_jackpot":false,"jackpot_coin":"0","jackpot_reward_coin":"0"}})";

// The machine on the stage, as after a login: the session's records, the machine's archive unpacked
// into a fresh writable folder, the shared sheets loaded.
struct Machine {
    std::string dir;
    GameScene* game = nullptr;

    Machine() {
        setMainThread();
        setLogToStderr(false);
        dir = (std::filesystem::temp_directory_path() / "slotgame-machine-bench/").string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        FileUtils::shared().setWritablePath(dir + "writable/");
        FileUtils::shared().setSearchPaths({resDir()});
        const std::string archive = "theme" + std::to_string(kMachine) + ".zip";
        std::filesystem::copy_file(resDir() + "downloads/" + archive, dir + archive);
        unzip(dir, archive, FileUtils::shared().getWritablePath() + "data/");
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist", "effect.plist"})
            SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);
        Random::shared().seed(7);

        UserPacket user;
        user.userId = 7;
        user.level = 10;
        user.exp = 150, user.minExp = 100, user.maxExp = 200;
        user.coins = 100000;
        user.freeSpins.assign(12, 0);
        StaticVars::setUserPacket(&user);
        std::vector<RefPtr<ThemePacket>> themes;
        for (int m = 1; m <= 12; ++m) {
            auto t = makeRef(new ThemePacket);
            t->themeType = 1;
            t->themeLimitLine = 30;
            themes.push_back(t);
        }
        StaticVars::setThemePackets(themes);
        StaticVars::s_limitLineInfo = {{1, 30}};
        StaticVars::s_maxBetInfo = {{1, 5}};

        Director& d = Director::shared();
        d.reset();
        d.setFrameSize(kWidth, kHeight);
        d.setContentScaleFactor(1);
        Scene* scene = GameScene::scene(kMachine);
        d.runWithScene(scene);
        game = static_cast<GameScene*>(scene->getChildren().front().get());

        // A winning spin settles, then the reels turn again under the cycling wins.
        game->getSlotPanel()->startSpin();
        ResponseData* reply = ResponseData::create();
        reply->packet = HttpUtil::getSlotResultPacket(kWinningReply);
        game->onResponse_PlayGame(reply);
        for (int i = 0; i < 600 && game->getSlotPanel()->isSpinning(); ++i)
            d.drawScene(float(kFrameBudget));
        game->getSlotPanel()->startSpin();
        for (int i = 0; i < 60; ++i)
            d.drawScene(float(kFrameBudget));
    }
    ~Machine() {
        Director::shared().reset();
        Director::shared().setRenderer(nullptr);
        SpriteFrameCache::shared().removeSpriteFrames();
        TextureCache::shared().removeAllTextures();
        StaticVars::reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_MachineFrameRecording(benchmark::State& state) {
    RecordingRenderer recorder;
    Director::shared().setRenderer(&recorder);
    Machine machine;
    if (!machine.game->getSlotPanel()->isSpinning() || machine.game->getWins().size() != 3) {
        state.SkipWithError("the machine is not spinning under its wins");
        return;
    }
    for (auto _ : state)
        Director::shared().drawScene(float(kFrameBudget));
    state.counters["draws"] = double(recorder.draws().size());
}

void BM_MachineFrameSoftwareSurface(benchmark::State& state) {
    auto surface = SdlRenderer::createHeadless(kWidth, kHeight);
    if (!surface) {
        state.SkipWithError("no software surface");
        return;
    }
    Director::shared().setRenderer(surface.get());
    Machine machine;
    if (!machine.game->getSlotPanel()->isSpinning() || machine.game->getWins().size() != 3) {
        state.SkipWithError("the machine is not spinning under its wins");
        return;
    }
    surface->resetStats();
    for (auto _ : state)
        Director::shared().drawScene(float(kFrameBudget));
    auto& s = surface->stats();
    state.counters["sdl_draws"] = benchmark::Counter(double(s.sdlDraws), benchmark::Counter::kAvgIterations);
    state.counters["cpu_draws"] = benchmark::Counter(double(s.cpuDraws), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_MachineFrameRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MachineFrameSoftwareSurface)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runFrameBenchmarks(argc, argv, "one machine frame at 1136 x 640",
                              "goals: recording renderer under 0.1, software surface under 0.4 of the "
                              "60 fps budget");
}
