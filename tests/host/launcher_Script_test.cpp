// Scripted play in process: the script text read or refused line by line, and each command run against a
// scene of engine nodes, with a recording driver in place of the launcher.
#include "EngineFixture.h"

#include "SceneQuery.h"
#include "ScriptRunner.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageCodec.h"
#include "engine/LabelTTF.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/TouchDispatcher.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Next = ScriptRunner::Next;

// An unreadable file gives an empty string, which then parses to something other than a JSON
// object.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The table compares whole messages, so a change of wording or of line counting in the parser
// shows here. The script after it checks what the accepted lines turn into.
TEST(ScriptText, LinesAreReadOrRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error; // "" when the script is good
    } cases[] = {
        {"wait 1.5\n# only a comment\n\n   \nquit # and a tail\n", ""},
        {"until text \"Connecting to server...\" 12\nexpect layer MainScene\nexpect-not alert Update\n", ""},
        {"tap 480 320\ntap text \"Play now\"\ntap frame btn_popup_okay.png\ndrag 100 100 800 100 0.5\n", ""},
        {"answer 2\nbackground\nforeground\nshot out/a.png\ndump \"out/scene one.json\"\n", ""},
        {"expect text \"say \\\"hi\\\" \\\\ bye\"\n", ""},
        {"wait\n", "script line 1: usage: wait SECONDS"},
        {"wait 1\nwait soon\n", "script line 2: wait wants a number, not \"soon\""},
        {"wait -1\n", "script line 1: wait wants seconds of at least 0"},
        {"wait nan\n", "script line 1: wait wants a number, not \"nan\""},
        {"until sound x\n", "script line 1: \"sound\" is not text, frame, layer or alert"},
        {"until text x 0\n", "script line 1: until wants a time limit above 0 seconds"},
        {"expect text x 5\n", "script line 1: usage: expect|expect-not text|frame|layer|alert VALUE"},
        {"tap 1\n", "script line 1: usage: tap X Y | tap text|frame VALUE"},
        {"tap layer MainScene\n", "script line 1: tap wants a number, not \"layer\""},
        {"drag 1 2 3 4\n", "script line 1: usage: drag X1 Y1 X2 Y2 SECONDS"},
        {"answer 3\n", "script line 1: answer wants button 1 or 2, not \"3\""},
        {"quit now\n", "script line 1: usage: quit"},
        {"\n\nexpect text \"open\n", "script line 3: a quoted text is not closed"},
        {"expect text \"a\"b\n", "script line 1: a quoted text runs into \"b\""},
        {"jump 1\n", "script line 1: unknown command \"jump\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptStep> steps;
        std::string error;
        bool ok = parseScript(c.text, steps, error);
        // An empty expected error stands for a good script, so the return value and the message
        // have to agree in both directions.
        EXPECT_EQ(ok, *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }

    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parseScript("# intro\nuntil text \"Loading game resources...\"\n\ndrag 1 2 3 4 0.25\n"
                            "expect text \"say \\\"hi\\\" \\\\ bye\"\n",
                            steps, error));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[0].op, ScriptStep::Op::Until);
    EXPECT_EQ(steps[0].value, "Loading game resources...");
    // The script gave no time limit, so the parser has to fill in the runner's default.
    EXPECT_EQ(steps[0].numbers[0], ScriptRunner::kDefaultUntilSeconds);
    EXPECT_EQ(steps[1].line, 4);
    // A drag uses five numbers: start x and y, end x and y, then the seconds.
    EXPECT_EQ(std::vector<double>(steps[1].numbers, steps[1].numbers + 5),
              (std::vector<double>{1, 2, 3, 4, 0.25}));
    EXPECT_EQ(steps[2].value, "say \"hi\" \\ bye");
}

// The launcher's part, recorded.
class RecordingDriver : public ScriptDriver {
public:
    // Without an alert the caller's object is left untouched, so the result has to be checked
    // before it is read.
    bool currentAlert(Alert& out) override {
        if (!alertShown)
            return false;
        out = alert;
        return true;
    }
    // An empty string means the answer was taken; other text is the reason it was not, which the
    // runner reports behind the line number. The button is recorded either way, and one answer
    // takes the alert down.
    std::string answerAlert(int button) override {
        answers.push_back(button);
        if (!alertShown)
            return "no alert is shown";
        alertShown = false;
        return "";
    }
    void enterBackground() override { calls.push_back("background"); }
    void enterForeground() override { calls.push_back("foreground"); }
    // Writes a few bytes in place of a picture, making the folder first because a file stream does
    // not create one.
    bool screenshot(const std::string& path) override {
        calls.push_back("shot " + path);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "png";
        return true;
    }
    // The real clock is a plain number that play() moves on by a millisecond a frame, so time
    // limits can be tested without waiting for them.
    double realSeconds() override { return now; }

    bool alertShown = false;
    Alert alert;
    std::vector<int> answers;
    std::vector<std::string> calls;
    // Starting well above zero means a time limit has to be counted from the moment its step
    // began, not from the clock's zero.
    double now = 100;
};

// A touch receiver that keeps what it was given, in window points.
class TouchRecorder : public engine::Layer {
public:
    // The new node is handed to the autorelease pool, so it must be added to a parent before the
    // pool is drained.
    static TouchRecorder* create() {
        auto* r = new TouchRecorder;
        r->init();
        r->autorelease();
        return r;
    }
    // Returning true claims the touch; a targeted delegate that declines it is not sent the moves
    // and the end.
    bool touchBegan(engine::Touch* t) override {
        events.push_back({"began", t->getLocation()});
        return true;
    }
    void touchMoved(engine::Touch* t) override { events.push_back({"moved", t->getLocation()}); }
    void touchEnded(engine::Touch* t) override { events.push_back({"ended", t->getLocation()}); }
    struct Event {
        std::string phase;
        engine::Vec2 at;
    };
    std::vector<Event> events;
};

// A 1136 x 640 window, as the launcher opens by default: the design space sits 88 points from the left.
class Script : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Director::shared().setFrameSize(1136, 640);
        scene = engine::Scene::create();
        engine::Director::shared().runWithScene(scene);
        auto* texture = new engine::Texture2D;
        // Sixteen pixels of four bytes each make the 64 bytes.
        texture->initWithPixels(4, 4, std::vector<uint8_t>(64, 255));
        engine::SpriteFrameCache::shared().addSpriteFrame(
            engine::SpriteFrame::create(texture, engine::Rect(0, 0, 4, 4)), "btn_test.png");
        // Gives up the reference that came with new; the texture lives on through the frame in the
        // cache.
        texture->release();
    }
    void TearDown() override {
        // The frame cache is shared by the process, so the frame would otherwise stay for later
        // tests.
        engine::SpriteFrameCache::shared().removeSpriteFrameByName("btn_test.png");
        EngineTest::TearDown();
    }

    // Runs the script the way the launcher's loop does: ask, draw a 1/60 s frame, tell. Returns how it
    // ended and counts the frames drawn.
    Next play(const std::string& text, int maxFrames = 10000) {
        std::vector<ScriptStep> steps;
        std::string error;
        // A fatal assertion cannot be used in a function that returns a value, so after a refused
        // script the run goes on with the steps parsed so far.
        EXPECT_TRUE(parseScript(text, steps, error)) << error;
        // The runner is new for each call and kept afterwards, so a test can ask it for the
        // failure. The driver is carried over, with its alert, records and clock.
        runner = std::make_unique<ScriptRunner>(std::move(steps), driver);
        framesDrawn = 0;
        for (int i = 0; i < maxFrames; ++i) {
            // The runner is asked before a frame is drawn, so a script whose steps need no time
            // ends with a count of 0.
            Next next = runner->advance();
            if (next != Next::Frame)
                return next;
            // The hook gets the number of frames already drawn and runs before the next one: with
            // n at 30, it changes the scene for frame 31.
            if (onFrame)
                onFrame(framesDrawn);
            frame();
            ++framesDrawn;
            // Game time moves on here by a fixed step, apart from the driver's real clock below.
            runner->frameDone(1.0f / 60);
            driver.now += 0.001; // the real clock runs far faster than the game's, as headless
        }
        ADD_FAILURE() << "the script never ended";
        return Next::Frame;
    }

    // The position is in the parent's space: under the scene 480 is a window point, under a node
    // that holds the design space it is a design point.
    engine::LabelTTF* label(const std::string& text, float x, float y, engine::Node* parent = nullptr) {
        auto* l = engine::LabelTTF::create(text, "Arial Rounded MT Bold", 24);
        l->setPosition(x, y);
        (parent ? parent : scene)->addChild(l);
        return l;
    }

    engine::Scene* scene = nullptr;
    RecordingDriver driver;
    std::unique_ptr<ScriptRunner> runner;
    // Stays set from one play() to the next, so a test that plays again has to clear it or the
    // hook fires once more.
    std::function<void(int)> onFrame;
    int framesDrawn = 0;
};

// At 60 frames a second, half a second is 30 frames and a quarter is 15. Waits in a row therefore
// add up to 45, with no frame lost or gained between steps.
TEST_F(Script, WaitRunsExactlyItsGameTimeInFrames) {
    struct Case {
        const char* text;
        int frames;
    } cases[] = {{"wait 0\n", 0}, {"wait 1\n", 60}, {"wait 0.5\nwait 0.25\n", 45}, {"wait 2.5\n", 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(play(c.text), Next::Finished);
        EXPECT_EQ(framesDrawn, c.frames);
    }
    // A tenth of a second is 6 frames; the five seconds after quit are not waited for.
    EXPECT_EQ(play("wait 0.1\nquit\nwait 5\n"), Next::Quit);
    EXPECT_EQ(framesDrawn, 6);
}

TEST_F(Script, UntilWaitsForTheConditionAndGivesUpOnTheRealClock) {
    onFrame = [this](int n) {
        if (n == 30)
            label("Connecting to server...", 480, 20);
    };
    EXPECT_EQ(play("until text \"to server\"\nexpect text Connecting\n"), Next::Finished);
    EXPECT_EQ(framesDrawn, 31) << "the label came with frame 31";

    onFrame = nullptr;
    // The wait takes 3 frames of game time. The limit then runs on the driver's clock, where 2 s
    // at a millisecond a frame are 2000 frames; counted in game time it would be 120.
    EXPECT_EQ(play("wait 0.05\nuntil layer MainScene 2\n"), Next::Failed);
    EXPECT_EQ(runner->failure(), "script line 2: no visible MainScene after 2 s");
    EXPECT_EQ(framesDrawn, 3 + 2000) << "a real millisecond a frame: 2 s after 2000 frames";

    // An alert nobody answered is named when a wait fails.
    driver.alertShown = true;
    driver.alert = {"Update", "A new version is out", {"Update", "Later"}};
    EXPECT_EQ(play("until text Loading 0.5\n"), Next::Failed);
    EXPECT_EQ(runner->failure(),
              "script line 1: no visible label containing \"Loading\" after 0.5 s; the host "
              "shows the alert \"Update\": \"A new version is out\"");
}

// Unlike until, expect looks once and passes or fails without drawing a frame. Texts match on a
// part, as Load does in the label's Loading. A failed text check also names the alert on show, a
// failed alert check does not.
TEST_F(Script, ExpectAndExpectNotJudgeTheSceneAsItIsNow) {
    label("Loading...", 480, 20);
    driver.alertShown = true;
    driver.alert = {"Reward", "Claim your 500 coins", {"Allow", "Later"}};
    struct Case {
        const char* text;
        const char* failure; // "" when it passes
    } cases[] = {
        {"expect text Loading\nexpect layer LabelTTF\nexpect layer Scene\nexpect alert coins\nexpect alert "
         "Reward\n",
         ""},
        {"expect-not text Lobby\nexpect-not frame btn_test.png\nexpect-not layer MainScene\nexpect-not alert "
         "Update\n",
         ""},
        {"expect text Lobby\n",
         "script line 1: expected a visible label containing \"Lobby\"; the host shows the "
         "alert \"Reward\": \"Claim your 500 coins\""},
        {"expect alert Update\n",
         "script line 1: expected an alert whose title or message contains \"Update\""},
        {"expect-not text Load\n",
         "script line 1: did not expect a visible label containing \"Load\" (found LabelTTF)"},
        {"expect-not alert Claim\n", "script line 1: did not expect an alert whose title or message contains "
                                     "\"Claim\" (found \"Reward\": \"Claim your 500 coins\")"},
    };
    // The label and the alert stay up for all cases, since none of the scripts answers or removes
    // them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(play(c.text), *c.failure ? Next::Failed : Next::Finished);
        EXPECT_EQ(runner->failure(), c.failure);
        EXPECT_EQ(framesDrawn, 0);
    }
}

// Four labels are out of sight for different reasons: a hidden parent, zero opacity, a place
// beyond the window's right edge at 1136, and zero scale. Text and frame searches must pass over
// them and the hidden sprite.
TEST_F(Script, OnlyWhatThePlayerCouldSeeCounts) {
    auto* hiddenParent = engine::Node::create();
    hiddenParent->setVisible(false);
    scene->addChild(hiddenParent);
    label("under a hidden parent", 480, 300, hiddenParent);
    label("faded out", 480, 300)->setOpacity(0);
    label("beside the window", 1500, 300);
    label("scaled to nothing", 480, 300)->setScale(0);
    auto* sprite = engine::Sprite::createWithSpriteFrameName("btn_test.png");
    sprite->setVisible(false);
    scene->addChild(sprite);
    for (const char* value : {"hidden parent", "faded", "beside", "nothing"})
        EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Text, value), nullptr) << value;
    EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Frame, "btn_test.png"), nullptr);
    // Child 3 is the label scaled to nothing, the last of the scene's labels to be added and so
    // the topmost. The class search asks less than the text search and still finds it.
    EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Layer, "LabelTTF"), scene->getChildren()[3].get())
        << "a class is there once shown, wherever it is and whatever its opacity";
    // The sprite was given no position, so its centre is on the window's corner and a part of it
    // inside is enough.
    sprite->setVisible(true);
    EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Frame, "btn_test.png"), sprite);
}

TEST_F(Script, ImageFilesAreNamedAsTheGameNamedThem) {
    std::filesystem::create_directories(tempDir() + "res/");
    ASSERT_TRUE(engine::savePng(tempDir() + "res/popup_bg.png", 8, 8, std::vector<uint8_t>(256, 255).data()));
    // The picture is asked for by its bare name and found through this folder. The name reported
    // back must be the one the game used, not the full path.
    engine::FileUtils::shared().setSearchPaths({tempDir() + "res/"});
    auto* picture = engine::Sprite::create("popup_bg.png");
    ASSERT_TRUE(picture);
    picture->setPosition(480, 320);
    scene->addChild(picture);
    EXPECT_EQ(scenequery::imageFileOf(picture), "popup_bg.png");
    EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Frame, "popup_bg.png"), picture);
    EXPECT_EQ(scenequery::findTopmost(scenequery::Kind::Frame, "bg.png"), nullptr)
        << "a whole file name only";
    EXPECT_EQ(scenequery::imageFileOf(label("text", 1, 1)), "") << "a label's texture is no image file";
}

// The window is as high as the design space, so points keep their scale and shift right by 88:
// design 480 is window 568. A tap on a sprite goes to that sprite's centre in the window.
TEST_F(Script, TapsLandInTheDesignSpaceFittedToTheWindow) {
    auto* recorder = TouchRecorder::create();
    scene->addChild(recorder);
    // Touches reach the recorder through the dispatcher, as they would reach a screen of the game.
    // Being in the scene is not enough.
    engine::Director::shared().getTouchDispatcher().addTargetedDelegate(recorder, 0, true);
    // Two matching buttons: the one drawn last (higher z) is on top.
    auto* below = engine::Sprite::createWithSpriteFrameName("btn_test.png");
    below->setPosition(100, 100);
    below->setScale(10);
    scene->addChild(below, 1);
    auto* above = engine::Sprite::createWithSpriteFrameName("btn_test.png");
    above->setPosition(700, 200);
    above->setScale(10);
    scene->addChild(above, 2);

    EXPECT_EQ(play("tap 480 320\ntap frame btn_test.png\n"), Next::Finished);
    EXPECT_EQ(framesDrawn, 2) << "down, one frame, up";
    // A tap gives a begin and an end with no move between, so two taps make four events.
    ASSERT_EQ(recorder->events.size(), 4u);
    EXPECT_EQ(recorder->events[0].phase, "began");
    EXPECT_EQ(recorder->events[0].at, engine::Vec2(568, 320)) << "the centre of the design space";
    EXPECT_EQ(recorder->events[1].phase, "ended");
    EXPECT_EQ(recorder->events[2].at, engine::Vec2(700, 200)) << "the topmost match, at its centre";

    EXPECT_EQ(play("tap frame btn_none.png\n"), Next::Failed);
    EXPECT_EQ(runner->failure(), "script line 1: nothing to tap: no visible sprite showing \"btn_none.png\"");

    // The positions checked next count from the start of the drag, so the taps' events have to go
    // first.
    recorder->events.clear();
    EXPECT_EQ(play("drag 0 0 60 30 0.1\n"), Next::Finished);
    EXPECT_EQ(framesDrawn, 6);
    ASSERT_EQ(recorder->events.size(), 8u) << "down, a move after each of 6 frames, up";
    EXPECT_EQ(recorder->events[0].at, engine::Vec2(88, 0));
    // Event 3 is the third of six moves, so the finger is at 3/6 of the way: 30 of 60 points
    // across and 15 of 30 up.
    EXPECT_NEAR(recorder->events[3].at.x, 88 + 30, 0.01) << "halfway after half the time";
    EXPECT_NEAR(recorder->events[3].at.y, 15, 0.01);
    EXPECT_EQ(recorder->events[7].phase, "ended");
    EXPECT_EQ(recorder->events[7].at, engine::Vec2(148, 30));
    // The dispatcher is shared, so the recorder is taken off it before the scene goes away.
    engine::Director::shared().getTouchDispatcher().removeDelegate(recorder);
}

// One script goes through the commands that the launcher answers and the dump, which the runner
// writes itself. That is why the dump is not among the driver's recorded calls.
TEST_F(Script, AlertsLifecycleAndFilesGoThroughTheLauncher) {
    driver.alertShown = true;
    driver.alert = {"", "Down for maintenance", {"", "OK"}};
    std::string shot = tempDir() + "shots/one.png";
    std::string dump = tempDir() + "dumps/scene.json";
    EXPECT_EQ(play("until alert maintenance\nanswer 2\nbackground\nwait 1\nforeground\nshot " + shot +
                   "\ndump " + dump + "\n"),
              Next::Finished);
    EXPECT_EQ(driver.answers, std::vector<int>{2});
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"background", "foreground", "shot " + shot}));
    // The alert is up from the start, so until passes at once and all 60 frames come from the
    // one-second wait. The shot adds none, because frames had already been drawn.
    EXPECT_EQ(framesDrawn, 60) << "game time passes in the background as well";
    rapidjson::Document doc;
    doc.Parse(readFile(dump).c_str());
    ASSERT_TRUE(doc.IsObject()) << "dump into a folder the script named: " << readFile(dump);

    // A shot before the first frame waits for it, so it shows the screen rather than an empty window.
    driver.calls.clear();
    EXPECT_EQ(play("shot " + shot + "\n"), Next::Finished);
    EXPECT_EQ(framesDrawn, 1);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"shot " + shot}));

    // The first script's answer took the alert down, so there is nothing left to answer.
    EXPECT_EQ(play("answer 1\n"), Next::Failed);
    EXPECT_EQ(runner->failure(), "script line 1: no alert is shown");
    // The path names a folder, which cannot be opened for writing as a file.
    EXPECT_EQ(play("dump " + tempDir() + "\n"), Next::Failed);
    EXPECT_EQ(runner->failure(), "script line 1: cannot write the scene dump " + tempDir());
}

TEST_F(Script, DumpDescribesEveryNodeInDesignCoordinates) {
    auto* layer = TouchRecorder::create();
    layer->setTag(1001);
    scene->addChild(layer);
    engine::Director::shared().getTouchDispatcher().addTargetedDelegate(layer, 0, true);
    // The design space as every screen holds it: 960 x 640 around the window's centre.
    auto* content = engine::Node::create();
    content->setContentSize({960, 640});
    content->setAnchorPoint({0.5f, 0.5f});
    // Centred at 568 and 960 wide, the node starts at window point 88, which is the design space's
    // zero.
    content->setPosition(568, 320);
    layer->addChild(content);
    auto* status = label("Loading...", 480, 20, content);
    // The label is added first but has the higher z, so the dump must list the button before it.
    // The order shows drawing, not adding.
    status->setZOrder(30);
    auto* button = engine::Sprite::createWithSpriteFrameName("btn_test.png");
    button->setPosition(100, 50);
    button->setVisible(false);
    content->addChild(button, -1, 7);

    rapidjson::Document doc;
    doc.Parse(scenequery::dumpScene().c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["class"].GetString(), "Scene");
    const auto& top = doc["children"][0];
    // The recorder is listed under the name of its engine base class, not its own.
    EXPECT_STREQ(top["class"].GetString(), "Layer");
    EXPECT_EQ(top["tag"].GetInt(), 1001);
    EXPECT_TRUE(top["touch"].GetBool());
    EXPECT_EQ(top["box"][0].GetDouble(), -88) << "the layer covers the window, left of the design space";
    ASSERT_EQ(top["children"].Size(), 1u);
    const auto& design = top["children"][0];
    EXPECT_EQ(design["box"][0].GetDouble(), 0);
    EXPECT_EQ(design["box"][2].GetDouble(), 960);
    ASSERT_EQ(design["children"].Size(), 2u);
    const auto& first = design["children"][0];
    EXPECT_EQ(first["tag"].GetInt(), 7) << "drawn first: negative z";
    EXPECT_EQ(first["z"].GetInt(), -1);
    EXPECT_FALSE(first["visible"].GetBool());
    EXPECT_STREQ(first["frame"].GetString(), "btn_test.png");
    EXPECT_FALSE(first["touch"].GetBool());
    // The box starts at the lower left corner: a 4 point sprite centred on 100, 50 begins at 98,
    // 48. Hidden nodes are measured too.
    EXPECT_EQ(first["box"][0].GetDouble(), 98);
    EXPECT_EQ(first["box"][1].GetDouble(), 48);
    EXPECT_EQ(first["box"][2].GetDouble(), 4);
    const auto& second = design["children"][1];
    EXPECT_STREQ(second["text"].GetString(), "Loading...");
    // The member is left out for a label, not written as an empty string.
    EXPECT_FALSE(second.HasMember("frame"));
    // The label's width depends on the font, so the test checks its centre: left edge plus half
    // the width.
    EXPECT_NEAR(second["box"][0].GetDouble() + second["box"][2].GetDouble() / 2, 480, 0.01);
    engine::Director::shared().getTouchDispatcher().removeDelegate(layer);
}

} // namespace
