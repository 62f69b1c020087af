// The cross-promotion list with 1000 games, scrolled a little every frame from the top to the bottom
// and back: the director's whole frame (actions, the list's culling of the rows out of sight, drawing)
// with the recording renderer and with the SDL software surface at 1136 x 640. The figure is the time
// of one frame as a fraction of the 60 fps frame budget (16.67 ms), printed in a table after the runs;
// the goal with the recording renderer is under 0.1.

#include "KvLib/KvGameList.h"
#include "KvLib/KvRankingList.h"
#include "KvLib/KvRankingPanel.h"
#include "KvLib/KvScrollView.h"
#include "KvLib/KvURL.h"
#include "engine/AutoreleasePool.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/RecordingRenderer.h"
#include "engine/Scene.h"
#include "engine/SdlRenderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "scenes/CommonLayer.h"

#include "FrameBudget.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>

using namespace engine;

namespace {

constexpr int kWidth = 1136, kHeight = 640;
constexpr int kGames = 1000;
constexpr float kScrollPerFrame = 24; // points: about a row every five frames

class Owner : public CommonLayer {
public:
    static Owner* create() { return createLayer<Owner>(); }
    void onGame(Ref*) {}
};

std::string gameList() {
    std::string games;
    for (int i = 0; i < kGames; ++i) {
        games += i ? "," : "";
        games += R"({"game_title":"Game )" + std::to_string(i) + R"(","download_url":"http://store/)" +
                 std::to_string(i) +
                 R"(","reward_description":"Win 1,000 coins\\nwhen you reach level 5","game_id":")" +
                 std::to_string(i) + R"(","url_scheme":"kv)" + std::to_string(i) + R"(","isInstalled":)" +
                 (i % 3 ? "false" : "true") + "}";
    }
    return R"({"result_packet":{"status":0,"message":""},"game_packet":[)" + games + "]}";
}

struct Stage {
    std::string dir;
    RefPtr<Scene> scene;
    KvGameList* list = nullptr;
    KvRankingPanel* panel = nullptr;
    float step = kScrollPerFrame;

    Stage() {
        setMainThread();
        setLogToStderr(false);
        dir = (std::filesystem::temp_directory_path() / "slotgame-gamelist-bench/").string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string res = std::filesystem::path(SLOT_BIN_DIR).parent_path().string() + "/res/";
        FileUtils::shared().setSearchPaths({res});
        FileUtils::shared().setWritablePath(dir);
        UserDefault::shared().setFilePath(dir + "UserDefault.json");
        Director& d = Director::shared();
        d.reset();
        d.setFrameSize(kWidth, kHeight);
        d.setContentScaleFactor(1);
        for (const char* sheet : {"ui1.plist", "ui2.plist"})
            SpriteFrameCache::shared().addSpriteFramesWithFile(sheet);

        scene = Scene::create();
        Owner* owner = Owner::create();
        scene->addChild(owner);
        d.runWithScene(scene.get());
        // Nothing listens there: the list's own request fails at once and is ignored; the reply is
        // handed over below, as the transport would.
        list = KvGameList::create(
            "http://127.0.0.1:9", "bench", "889987969", "android", KvOrientation::OrientationLandscape,
            KvButtonCallback(owner, &Owner::onGame), KvButtonCallback(owner, &Owner::onGame));
        if (!list)
            return;
        list->setPosition(480, 320);
        owner->contentNode->addChild(list, 100);
        auto reply = makeRef(new KvURL);
        const std::string body = gameList();
        reply->data.assign(body.begin(), body.end());
        reply->data.push_back(0);
        list->onResponse_CrossPromotionList(reply.get());
        if (KvScrollView* view = list->getListView())
            panel = view->getPanel();
        AutoreleasePool::current().drain();
    }
    ~Stage() {
        Director::shared().reset();
        Director::shared().setRenderer(nullptr);
        scene = nullptr;
        SpriteFrameCache::shared().removeSpriteFrames();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // One frame, the list moved on by a step first (turning round at either end).
    void frame() {
        Node* rows = panel->getList();
        float y = rows->getPositionY() + step;
        if (y > panel->getMaxPosition() || y < 0) {
            step = -step;
            y = rows->getPositionY() + step;
        }
        rows->setPositionY(y);
        Director::shared().drawScene(float(kFrameBudget));
    }
};

void listFrames(benchmark::State& state, Renderer& renderer) {
    Stage stage;
    if (!stage.panel || stage.panel->getChildCount() != kGames) {
        state.SkipWithError("no list of 1000 games");
        return;
    }
    Director::shared().setRenderer(&renderer);
    for (int i = 0; i < 30; ++i) // the panel pops in and the textures upload
        stage.frame();
    for (auto _ : state)
        stage.frame();
}

void BM_GameListRecording(benchmark::State& state) {
    RecordingRenderer recorder;
    listFrames(state, recorder);
    state.counters["draws"] = double(recorder.draws().size());
}

void BM_GameListSoftwareSurface(benchmark::State& state) {
    auto surface = SdlRenderer::createHeadless(kWidth, kHeight);
    if (!surface) {
        state.SkipWithError("no software surface");
        return;
    }
    listFrames(state, *surface);
}

} // namespace

BENCHMARK(BM_GameListRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameListSoftwareSurface)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runFrameBenchmarks(argc, argv, "one frame, 1000 games scrolling",
                              "goal: recording renderer under 0.1 of the 60 fps budget");
}
