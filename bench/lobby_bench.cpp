// One frame of the lobby with the twelve machines of the reference catalogue: the director's whole
// frame (timers, the gallery's per-frame layout, actions, drawing), with the recording renderer and
// with the SDL software surface at 1136 x 640, at rest and while the gallery glides. The figure is the
// time of one frame as a fraction of the 60 fps frame budget (16.67 ms), printed in a table after the
// runs; the goals are under 0.1 with the recording renderer and under 0.4 on the software surface.

#include "core/Helpers.h"
#include "core/StaticVars.h"
#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/RecordingRenderer.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "scenes/MainScene.h"
#include "ui/GalleryView.h"

#include "FrameBudget.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

using namespace engine;

namespace {

constexpr int kWidth = 1136, kHeight = 640;
constexpr int kMachines = 12;
// Every this many frames the gallery moves on by one machine (and back at the end).
constexpr int kGlideEvery = 30;

struct Stage {
    std::string dir;
    RefPtr<Scene> scene;
    MainScene* lobby = nullptr;

    Stage() {
        setMainThread();
        setLogToStderr(false);
        // A folder of this run's own: another run at the same time must not clear it under this one.
        dir = (std::filesystem::temp_directory_path() /
               ("slotgame-lobby-bench-" + std::to_string(::getpid()) + "/"))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string res = std::filesystem::path(SLOT_BIN_DIR).parent_path().string() + "/res/";
        FileUtils::shared().setSearchPaths({res});
        FileUtils::shared().setWritablePath(dir);
        UserDefault::shared().setFilePath(dir + "UserDefault.json");
        unzip(res, "machine.zip", dir + "data/"); // the lobby's artwork, as the loading scene unpacks it

        Director& d = Director::shared();
        d.reset();
        d.setFrameSize(kWidth, kHeight);
        d.setContentScaleFactor(1);
        for (const char* sheet : {"ui1.plist", "ui2.plist", "number.plist", "bonus.plist", "effect.plist"})
            SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);

        // A player in the middle of the game: some machines locked, the bonus counting down, a sale.
        auto user = makeRef(new UserPacket);
        user->userId = 1;
        user->level = 7;
        user->exp = 1200;
        user->minExp = 900;
        user->maxExp = 1500;
        user->coins = 1234567;
        user->gems = 42;
        user->msgCount = 3;
        user->collectCount = 2;
        user->bonusDate = 500;
        user->dailyEvent = 3600;
        StaticVars::setUserPacket(user.get());
        std::vector<RefPtr<ThemePacket>> themes;
        for (int i = 0; i < kMachines; ++i) {
            auto t = makeRef(new ThemePacket);
            t->themeType = i % 5 + 1;
            t->themeVersion = 1;
            t->themeOpenLevel = i * 2;
            t->jackpotCoin = 1000000 + i * 12345;
            themes.push_back(t);
        }
        StaticVars::setThemePackets(themes);

        scene = MainScene::scene();
        lobby = dynamic_cast<MainScene*>(scene->getChildren().front().get());
        d.runWithScene(scene.get());
        AutoreleasePool::current().drain();
    }
    ~Stage() {
        Director::shared().reset();
        Director::shared().setRenderer(nullptr);
        scene = nullptr;
        StaticVars::reset();
        SpriteFrameCache::shared().removeSpriteFrames();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // One frame; gliding, the gallery is sent one machine on (or back) now and then.
    void frame(int n, bool glide) {
        if (glide && n % kGlideEvery == 0 && lobby && lobby->gallery) {
            GalleryView& g = *lobby->gallery;
            (n / kGlideEvery / (kMachines - 1)) % 2 ? g.moveToLeft() : g.moveToRight();
        }
        Director::shared().drawScene(float(kFrameBudget));
    }
};

void lobbyFrames(benchmark::State& state, Renderer& renderer, bool glide) {
    Stage stage;
    if (!stage.lobby) {
        state.SkipWithError("no lobby");
        return;
    }
    Director::shared().setRenderer(&renderer);
    for (int i = 0; i < 3; ++i) // the first frames lay the gallery out and upload the textures
        stage.frame(i, false);
    int n = 0;
    for (auto _ : state)
        stage.frame(++n, glide);
}

void BM_LobbyRecording(benchmark::State& state) {
    RecordingRenderer recorder;
    lobbyFrames(state, recorder, false);
    state.counters["draws"] = double(recorder.draws().size());
}

void BM_LobbyRecordingGliding(benchmark::State& state) {
    RecordingRenderer recorder;
    lobbyFrames(state, recorder, true);
}

void software(benchmark::State& state, bool glide) {
    auto surface = SdlRenderer::createHeadless(kWidth, kHeight);
    if (!surface) {
        state.SkipWithError("no software surface");
        return;
    }
    lobbyFrames(state, *surface, glide);
    state.counters["uploads"] = double(surface->stats().uploads);
}

void BM_LobbySoftwareSurface(benchmark::State& state) {
    software(state, false);
}

void BM_LobbySoftwareSurfaceGliding(benchmark::State& state) {
    software(state, true);
}

} // namespace

BENCHMARK(BM_LobbyRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LobbyRecordingGliding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LobbySoftwareSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LobbySoftwareSurfaceGliding)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runFrameBenchmarks(argc, argv, "one lobby frame at 1136 x 640",
                              "goals: recording renderer under 0.1, software surface under 0.4 of the "
                              "60 fps budget");
}
