// Settings store, files, notification centre, log, audio and random source.
#include "EngineFixture.h"

#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

class Storage : public testsupport::EngineTest {
protected:
    UserDefault& store() { return UserDefault::shared(); }
    // Has to name the file that flush() writes, because the tests point the store back at this
    // path to read what was flushed.
    std::string storePath() { return tempDir() + "writable/UserDefault.json"; }
};

TEST_F(Storage, AbsentKeysReadAsZeroFalseOrEmpty) {
    EXPECT_EQ(store().getIntegerForKey("playcount"), 0);
    EXPECT_FALSE(store().getBoolForKey("isMusicOn"));
    EXPECT_EQ(store().getFloatForKey("f"), 0.0f);
    EXPECT_EQ(store().getStringForKey("theme_data"), "");
    // The caller's default replaces the zero only because the key is absent.
    EXPECT_EQ(store().getIntegerForKey("x", 9), 9);
}

TEST_F(Storage, TypedValuesSurviveAFlushAndReload) {
    store().setIntegerForKey("playcount", 3);
    store().setBoolForKey("isMusicOn", true);
    store().setFloatForKey("volume", 0.5f);
    store().setStringForKey("pCache", "a=1;amp;b=2,");
    ASSERT_TRUE(store().flush());
    // Emptying memory and then setting the path makes the store read its file again, so the checks
    // below see what reached the disk and not values left in memory.
    store().clear();
    store().setFilePath(storePath());
    EXPECT_EQ(store().getIntegerForKey("playcount"), 3);
    EXPECT_TRUE(store().getBoolForKey("isMusicOn"));
    EXPECT_FLOAT_EQ(store().getFloatForKey("volume"), 0.5f);
    EXPECT_EQ(store().getStringForKey("pCache"), "a=1;amp;b=2,");
    // Read as another type: converted as a reader expects.
    EXPECT_EQ(store().getStringForKey("playcount"), "3");
    EXPECT_EQ(store().getIntegerForKey("isMusicOn"), 1);
}

TEST_F(Storage, FlushInterruptedBeforeItsRenameLeavesThePreviousStoreIntact) {
    store().setIntegerForKey("playcount", 1);
    ASSERT_TRUE(store().flush());
    store().setIntegerForKey("playcount", 2);
    // A hook returning false stops flush() before the new file takes the old one's place. The
    // value 2 is lost, flush() reports failure, and the file still holds 1.
    store().setBeforeRenameHook([] { return false; }); // the process "dies" here
    EXPECT_FALSE(store().flush());
    // The store is shared, so a hook left in place would make later flushes fail as well.
    store().setBeforeRenameHook(nullptr);

    store().setFilePath(storePath()); // the next start
    EXPECT_EQ(store().getIntegerForKey("playcount"), 1);
}

TEST_F(Storage, NumberThatIsNotFiniteIsRefusedSoTheStoreStaysReadable) {
    store().setIntegerForKey("playcount", 7);
    store().setFloatForKey("ratio", 0.25f);
    // JSON has no form for NaN or infinity, and writing one would spoil the whole file. A refused
    // value leaves the key as it was: "ratio" keeps 0.25 and "other" is never created.
    store().setDoubleForKey("ratio", std::nan(""));
    store().setFloatForKey("other", INFINITY);
    EXPECT_FALSE(store().hasKey("other"));
    ASSERT_TRUE(store().flush());
    store().setFilePath(storePath());
    EXPECT_EQ(store().getIntegerForKey("playcount"), 7);
    EXPECT_FLOAT_EQ(store().getFloatForKey("ratio"), 0.25f);
}

TEST_F(Storage, UnreadableStoreStartsEmpty) {
    { std::ofstream(storePath()) << "{\"playcount\": 4, \"trunc"; }
    store().setFilePath(storePath());
    // Nothing is salvaged from the cut-off text: the complete-looking 4 is ignored too, and the
    // key reads as absent. The store remains usable, so the next flush can write a good file.
    EXPECT_EQ(store().getIntegerForKey("playcount"), 0);
    store().setIntegerForKey("playcount", 1);
    EXPECT_TRUE(store().flush());
}

TEST_F(Storage, FilesResolveThroughTheSearchPathsInOrder) {
    std::string a = tempDir() + "a/", b = tempDir() + "b/";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    { std::ofstream(b + "x.txt") << "from b"; }
    { std::ofstream(a + "y.txt") << "from a"; }
    { std::ofstream(b + "y.txt") << "shadowed"; }
    FileUtils& f = FileUtils::shared();
    // Order decides: y.txt exists in both directories and comes from a, while x.txt is found only
    // after a has been tried.
    f.setSearchPaths({a, b});
    EXPECT_EQ(f.fullPathForFilename("x.txt"), b + "x.txt");
    EXPECT_EQ(f.getStringFromFile("y.txt"), "from a");
    EXPECT_TRUE(f.isFileExist(b + "x.txt"));
    EXPECT_FALSE(f.isFileExist("missing.png"));
    // A name that is not found comes back unchanged, so a returned path does not prove that the
    // file exists.
    EXPECT_EQ(f.fullPathForFilename("missing.png"), "missing.png");
    std::vector<uint8_t> data;
    EXPECT_FALSE(f.getFileData("missing.png", data));
    EXPECT_EQ(f.getWritablePath().back(), '/');
}

class Listener : public Ref {
public:
    void onEvent(Ref* obj) { ++count; }
    int count = 0;
};

TEST_F(Storage, NotificationsReachLiveObserversOnly) {
    auto l = makeRef(new Listener);
    auto gone = makeRef(new Listener);
    NotificationCenter::shared().addObserver(l.get(), &Listener::onEvent, "ping");
    NotificationCenter::shared().addObserver(gone.get(), &Listener::onEvent, "ping");
    // This frees the listener while it is still registered. The post must skip it without calling
    // through the old pointer, and the observer count falls from 2 to 1.
    gone = nullptr;
    NotificationCenter::shared().postNotification("ping");
    NotificationCenter::shared().postNotification("other");
    EXPECT_EQ(l->count, 1);
    EXPECT_EQ(NotificationCenter::shared().observerCount("ping"), 1u);
    NotificationCenter::shared().removeAllObservers(l.get());
    NotificationCenter::shared().postNotification("ping");
    EXPECT_EQ(l->count, 1);
}

TEST_F(Storage, LogCarriesTagAndLevel) {
    engine::log("VelAndroid", LogLevel::Error, "Native registration unable to find class '%s'", "a/B");
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().tag, "VelAndroid");
    EXPECT_EQ(lines.back().level, LogLevel::Error);
    EXPECT_EQ(lines.back().message, "Native registration unable to find class 'a/B'");
}

TEST_F(Storage, RecordingAudioKeepsCallsInOrder) {
    AudioBackend& a = AudioEngine::shared();
    a.setEffectsVolume(0);
    unsigned id = a.playEffect("sounds/click.mp3", false);
    a.stopEffect(id);
    a.playBackgroundMusic("bgm_1.mp3", true);
    EXPECT_TRUE(a.isBackgroundMusicPlaying());
    EXPECT_EQ(audio().paths("playEffect"), (std::vector<std::string>{"sounds/click.mp3"}));
    // Asking whether music is playing is not recorded, so the four entries are the volume, the
    // play, the stop and the music.
    ASSERT_EQ(audio().calls().size(), 4u);
    std::vector<std::string> ops;
    for (const auto& call : audio().calls())
        ops.push_back(call.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"setEffectsVolume", "playEffect", "stopEffect",
                                             "playBackgroundMusic"}));
    // Entry 2 is the stop, and it must carry the id that playEffect returned.
    EXPECT_EQ(audio().calls()[2].id, id);
    EXPECT_TRUE(audio().calls()[3].loop);
    EXPECT_EQ(a.getEffectsVolume(), 0);
    a.stopBackgroundMusic(true);
    EXPECT_FALSE(a.isBackgroundMusicPlaying());
    EXPECT_TRUE(audio().calls().back().releaseData);
}

TEST_F(Storage, RandomSourceCanBeScriptedAndSeeded) {
    Random& r = Random::shared();
    // Scripted values come out unchanged and in order; both are used up before the source is
    // seeded.
    r.script({5, 960});
    EXPECT_EQ(r.next(), 5u);
    EXPECT_EQ(r.next(), 960u);
    r.seed(7);
    uint32_t a = r.next();
    double u = r.uniform();
    // next() and uniform() draw from one sequence, so the replay has to call them in the same
    // order as before to get equal values.
    r.seed(7);
    EXPECT_EQ(r.next(), a);
    EXPECT_EQ(r.uniform(), u);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}

} // namespace
