/*
 * Draws sprites on a headless 960 x 640 surface and compares the pixels read back with what small
 * pictures, sheets and archives written beforehand should give. The fixtures write into the
 * temporary folder that is also the search path, so a test loads its files by bare name. The
 * sprite frame and texture caches are shared singletons, emptied around each test, which is why
 * tests can state exact cache sizes. A change to a node or texture reaches the surface at the next
 * frame(), so pixel() has to come after one. Probes count y upwards from the bottom, while picture
 * rows are written from the top.
 */
#include "render_Support.h"

#include <chrono>
#include <filesystem>

#include "engine/ImageCodec.h"

#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

using namespace engine;
using namespace rendertest;

namespace {

class SpriteDrawing : public RenderTest {
protected:
    // Puts the nodes into a new scene, makes it the running one and draws one frame, so pixels can
    // be probed as soon as this returns. Later changes to the nodes need a frame() of their own
    // before probing.
    Scene* show(std::initializer_list<Node*> nodes) {
        auto* scene = Scene::create();
        for (Node* n : nodes)
            scene->addChild(n);
        Director::shared().runWithScene(scene);
        frame();
        return scene;
    }
};

// Alpha defaults to 255, so an exact comparison with these also demands an opaque pixel. kBlack
// doubles as the empty background in the probes where nothing should be drawn.
const Rgba kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kCyan{0, 255, 255},
    kMagenta{255, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Flattens the colours to RGBA bytes in the order given. The shape comes from the caller: {kRed,
// kBlue} is 8 bytes, which writePng takes as one row of two pixels or as two rows of one.
std::vector<uint8_t> pixels(std::initializer_list<Rgba> colours) {
    std::vector<uint8_t> px;
    for (auto c : colours)
        px.insert(px.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
    return px;
}

TEST_F(SpriteDrawing, TintMultipliesAWhiteImage) {
    writeSolidPng("white.png", 4, 4, kWhite);
    auto* s = Sprite::create("white.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    s->setPosition(100, 100);
    s->setScale(10);
    s->setColor({120, 120, 120});
    show({s});
    // White times the tint gives the tint itself, 255 * 120 / 255 = 120; near() allows a step of
    // rounding in the blend.
    EXPECT_TRUE(near(pixel(100, 100), {120, 120, 120})) << pixel(100, 100);
    EXPECT_EQ(pixel(150, 150), kBlack); // outside the 40 x 40 quad
}

TEST_F(SpriteDrawing, FlipMirrorsTheImage) {
    writePng("h.png", 2, 1, pixels({kRed, kBlue}));
    writePng("v.png", 1, 2, pixels({kRed, kBlue})); // red on top
    auto* h = Sprite::create("h.png");
    auto* v = Sprite::create("v.png");
    ASSERT_TRUE(h && v);
    h->setPosition(200, 200);
    v->setPosition(400, 200);
    h->setScale(10);
    v->setScale(10);
    show({h, v});
    // At scale 10 the wide picture covers 190..210 x 195..205, so x 195 and 205 are the middles of
    // its two pixels. The tall one covers y 190..210, and its first row, red, is the upper half,
    // probed at y 205.
    EXPECT_EQ(pixel(195, 200), kRed);
    EXPECT_EQ(pixel(205, 200), kBlue);
    EXPECT_EQ(pixel(400, 205), kRed);
    EXPECT_EQ(pixel(400, 195), kBlue);

    // Flipping leaves position and size alone, so the same four probes must now read the colours
    // swapped.
    h->setFlipX(true);
    v->setFlipY(true);
    frame();
    EXPECT_EQ(pixel(195, 200), kBlue);
    EXPECT_EQ(pixel(205, 200), kRed);
    EXPECT_EQ(pixel(400, 205), kBlue);
    EXPECT_EQ(pixel(400, 195), kRed);
}

// An 8 x 8 sheet: "plain.png" is a 2 x 2 green square at (0, 0); "turned.png" is a 3 x 2 image
// (top row red green blue, bottom row yellow cyan magenta) stored turned a quarter clockwise at (4, 0);
// "trimmed.png" is a 2 x 2 white square at (0, 4) cut from a 10 x 8 original.
class SheetDrawing : public SpriteDrawing {
protected:
    // The base SetUp has to run first: it empties the caches and sets the search path through
    // which the sheet is then found. If the sheet fails to load, the assertion keeps the test body
    // from running.
    void SetUp() override {
        SpriteDrawing::SetUp();
        std::vector<uint8_t> sheet = solid(8, 8, {0, 0, 0, 0});
        // Sets one pixel, with y counted from the top row: (5, 1) lands at byte (1 * 8 + 5) * 4 =
        // 52. There is no range check, so x and y must stay within 0..7.
        auto put = [&](int x, int y, Rgba c) {
            uint8_t* p = &sheet[(y * 8 + x) * 4];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = uint8_t(c.a);
        };
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // One pass fills both squares, the white one four rows below the green one.
                put(x, y, kGreen);
                put(x, y + 4, kWhite);
            }
        // Turned a quarter clockwise, the upright image's left column becomes the stored top row.
        put(4, 0, kYellow), put(5, 0, kRed);
        // The upright middle column, read from bottom to top, becomes the second stored row; the
        // right-hand column follows as the third.
        put(4, 1, kCyan), put(5, 1, kGreen);
        put(4, 2, kMagenta), put(5, 2, kBlue);
        writePng("sheet.png", 8, 8, sheet);
        // A turned frame's rectangle states its upright size: {3,2} at (4, 0) covers two columns
        // and three rows of the sheet, x 4..5 and y 0..2.
        writeFile(
            "sheet.plist",
            sheetPlist(
                {{"plain.png", frameBody("{{0,0},{2,2}}", false, "{0,0}", "{2,2}", "{{0,0},{2,2}}")},
                 {"turned.png", frameBody("{{4,0},{3,2}}", true, "{0,0}", "{3,2}", "{{0,0},{3,2}}")},
                 {"trimmed.png", frameBody("{{0,4},{2,2}}", false, "{1,-1}", "{10,8}", "{{5,2},{2,2}}")}},
                "sheet.png"));
        ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("sheet.plist"));
    }
};

TEST_F(SheetDrawing, RotatedFrameDrawsUpright) {
    auto* s = Sprite::createWithSpriteFrameName("turned.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(3, 2));
    s->setPosition(300, 300);
    s->setScale(10);
    show({s});
    // Scaled by 10, the frame covers 285..315 x 290..310, and each probe sits in the middle of one
    // 10 x 10 block. Six different colours make a wrong turn or a mirrored image show up in at
    // least one probe.
    struct Probe {
        int x, y;
        Rgba colour;
    } probes[] = {{290, 305, kRed},    {300, 305, kGreen}, {310, 305, kBlue},
                  {290, 295, kYellow}, {300, 295, kCyan},  {310, 295, kMagenta}};
    for (auto p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;

    s->setFlipX(true); // mirrored, still upright
    frame();
    // Two opposite corners are enough here. Mirroring along the stored axis instead of the upright
    // one would exchange the rows, and the top left corner would read yellow rather than blue.
    EXPECT_EQ(pixel(290, 305), kBlue);
    EXPECT_EQ(pixel(310, 295), kYellow);

    // Turned a quarter clockwise by its node: the top row runs down the right-hand side.
    s->setFlipX(false);
    // A clockwise quarter turn takes an offset (dx, dy) from the centre to (dy, -dx): red at (-10,
    // 5) moves to (5, 10), which is the probe at (305, 310). The flip was cleared first so that
    // the turn is tested alone.
    s->setRotation(90);
    frame();
    Probe turned[] = {{305, 310, kRed},    {305, 300, kGreen}, {305, 290, kBlue},
                      {295, 310, kYellow}, {295, 300, kCyan},  {295, 290, kMagenta}};
    for (auto p : turned)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << "turned, at " << p.x << ", " << p.y;
}

TEST_F(SheetDrawing, TrimmedFrameKeepsItsOriginalSizeAndOffset) {
    auto* s = Sprite::createWithSpriteFrameName("trimmed.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(10, 8));
    // Centred in the 10 x 8 original, moved by the offset (1, -1): (4 + 1, 3 - 1).
    EXPECT_EQ(s->drawnRect(), Rect(5, 2, 2, 2));
    s->setPosition(500, 500); // node spans 450..550 x 460..540 at scale 10
    s->setScale(10);
    show({s});
    // The node's lower left corner is (450, 460), so the drawn rectangle covers 500..520 x
    // 480..500 with its middle at (510, 490). The second probe lies in the trimmed border. The
    // third, at x 495, would be white if the offset were ignored, as the square would then cover
    // 490..510.
    EXPECT_EQ(pixel(510, 490), kWhite);
    EXPECT_EQ(pixel(455, 465), kBlack);
    EXPECT_EQ(pixel(495, 490), kBlack);

    s->setFlipX(true); // the offset mirrors with the image: x from 10 - 5 - 2 = 3
    // drawnRect() reflects the flip at once, without a frame in between.
    EXPECT_EQ(s->drawnRect(), Rect(3, 2, 2, 2));
}

TEST_F(SheetDrawing, FramesSwapAndMissingNamesGiveNull) {
    auto* s = Sprite::createWithSpriteFrameName("plain.png");
    ASSERT_TRUE(s);
    s->setPosition(100, 100);
    s->setScale(10);
    show({s});
    EXPECT_EQ(pixel(100, 100), kGreen);
    EXPECT_EQ(s->getDisplayFrameName(), "plain.png");
    EXPECT_TRUE(s->setDisplayFrameWithName("turned.png"));
    EXPECT_EQ(s->getDisplayFrameName(), "turned.png");
    EXPECT_EQ(s->getContentSize(), Size(3, 2));
    frame();
    // The sprite has grown from 2 x 2 to 3 x 2 around the same centre and covers 85..115 x
    // 90..110, so (92, 105) falls in its top left block.
    EXPECT_EQ(pixel(92, 105), kRed);

    EXPECT_EQ(Sprite::createWithSpriteFrameName("nope.png"), nullptr);
    EXPECT_TRUE(logContains("nope.png"));
    // A failed swap must leave the sprite as it was; the next two checks confirm that through the
    // frame and through its name.
    EXPECT_FALSE(s->setDisplayFrameWithName("nope.png"));
    EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::shared().spriteFrameByName("turned.png")));
    EXPECT_EQ(s->getDisplayFrameName(), "turned.png");
    // A texture of its own is no named frame, even when it is shown whole.
    s->initWithTexture(s->getTexture(), Rect(0, 0, 1, 1));
    EXPECT_EQ(s->getDisplayFrameName(), "");
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    EXPECT_TRUE(logContains("missing.png"));
}

TEST_F(SheetDrawing, RemovingASheetDropsOnlyItsFrames) {
    writeSolidPng("other.png", 4, 4, kRed);
    // Both sheets define "plain.png", here as 4 x 4 instead of 2 x 2, so the size of the cached
    // rectangle tells which sheet it came from.
    writeFile("other.plist",
              sheetPlist({{"plain.png", frameBody("{{0,0},{4,4}}", false, "{0,0}", "{4,4}", "")},
                          {"extra.png", frameBody("{{0,0},{1,1}}", false, "{0,0}", "{1,1}", "")}},
                         "other.png"));
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("other.plist"));
    // "plain.png" now belongs to the later sheet and survives removing the first one.
    SpriteFrameCache::shared().removeSpriteFramesFromFile("sheet.plist");
    // Removal has to go by the sheet that owns a frame now. Going by the names listed in the first
    // sheet would take the later "plain.png" away too.
    EXPECT_FALSE(SpriteFrameCache::shared().isSheetLoaded("sheet.plist"));
    EXPECT_EQ(SpriteFrameCache::shared().spriteFrameByName("turned.png"), nullptr);
    ASSERT_NE(SpriteFrameCache::shared().spriteFrameByName("plain.png"), nullptr);
    EXPECT_EQ(SpriteFrameCache::shared().spriteFrameByName("plain.png")->getRect(), Rect(0, 0, 4, 4));
    SpriteFrameCache::shared().removeSpriteFramesFromFile("other.plist");
    EXPECT_EQ(SpriteFrameCache::shared().size(), 0u);
}

TEST_F(SheetDrawing, SheetDroppedAndAddedAgainFromANewVersionShowsTheNewPixels) {
    // Leaving a machine drops its frames and texture; a sprite still on the way out keeps drawing.
    auto* old = Sprite::createWithSpriteFrameName("plain.png");
    ASSERT_TRUE(old);
    old->setPosition(200, 300);
    old->setScale(10);
    show({old});
    EXPECT_EQ(pixel(200, 300), kGreen);
    // Frames and textures sit in separate caches, so both are cleared. The green still drawn
    // afterwards shows that the sprite keeps its texture alive without them.
    SpriteFrameCache::shared().removeSpriteFramesFromFile("sheet.plist");
    TextureCache::shared().removeTextureForKey("sheet.png");
    EXPECT_EQ(TextureCache::shared().textureForKey("sheet.png"), nullptr);
    frame();
    EXPECT_EQ(pixel(200, 300), kGreen);

    // Coming back after a new version was unpacked over the old files: the new pixels show.
    writePng("sheet.png", 8, 8, solid(8, 8, kRed));
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("sheet.plist"));
    auto* fresh = Sprite::createWithSpriteFrameName("plain.png");
    ASSERT_TRUE(fresh);
    fresh->setPosition(400, 300);
    fresh->setScale(10);
    // Adding the new sprite beside the old one draws both in one frame, so two textures read from
    // the same file name have to coexist, one green and one red.
    old->getParent()->addChild(fresh);
    frame();
    EXPECT_EQ(pixel(400, 300), kRed);
    EXPECT_EQ(pixel(200, 300), kGreen);
}

// Starts with no sheet loaded, unlike SheetDrawing, so a frame count of zero after a refusal means
// that nothing was kept.
class SheetLoading : public RenderTest {};

TEST_F(SheetLoading, MalformedSheetsAreRefusedWhole) {
    writeSolidPng("tex.png", 8, 8, kRed);
    std::vector<uint8_t> archive = makeArchive({.width = 8, .height = 8}, solid(8, 8, kRed));
    archive.resize(archive.size() - 5); // the zlib stream ends early
    writeFile("broken.pvr.ccz", archive);
    const std::string good = frameBody("{{0,0},{2,2}}", false, "{0,0}", "{2,2}", "{{0,0},{2,2}}");
    // Where a case spoils "b.png", a good "a.png" comes before it, so keeping the frames read up
    // to the fault would show in the cache size. The frame outside the texture depends on its
    // turn: {2,3} at x 6 would end at 8 upright and fit, but turned it is 3 wide and ends at 9.
    struct Case {
        const char* name;
        std::string plist;
        const char* why = ""; // the reason logged, where it matters which check refused the file
    } cases[] = {
        {"not a property list", "frames = {}"},
        {"truncated XML", sheetPlist({{"a.png", good}}, "tex.png").substr(0, 120)},
        {"no frames",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>metadata</key><dict/></dict></plist>"},
        {"unknown format", sheetPlist({{"a.png", good}}, "tex.png", 3)},
        {"bad rectangle",
         sheetPlist({{"a.png", good}, {"b.png", frameBody("{{0,0},{2}}", false, "{0,0}", "{2,2}", "")}},
                    "tex.png")},
        {"bad offset",
         sheetPlist({{"a.png", good}, {"b.png", frameBody("{{0,0},{2,2}}", false, "{x,0}", "{2,2}", "")}},
                    "tex.png")},
        {"rectangle that is not a number",
         sheetPlist({{"a.png", good}, {"b.png", frameBody("{{nan,0},{2,2}}", false, "{0,0}", "{2,2}", "")}},
                    "tex.png")},
        {"infinite offset",
         sheetPlist(
             {{"a.png", good}, {"b.png", frameBody("{{0,0},{2,2}}", false, "{inf,-inf}", "{2,2}", "")}},
             "tex.png")},
        {"outside the texture",
         sheetPlist({{"a.png", good}, {"b.png", frameBody("{{6,0},{2,3}}", true, "{0,0}", "{2,3}", "")}},
                    "tex.png")},
        {"missing texture", sheetPlist({{"a.png", good}}, "nothere.png")},
        {"corrupt texture archive", sheetPlist({{"a.png", good}}, "broken.pvr.ccz")},
        // A zero byte inside a text would stop the process in the property-list library.
        {"zero byte in a text",
         sheetPlist(
             {{"a.png", frameBody(std::string("{{0,0},{2,2") + '\0' + "}}", false, "{0,0}", "{2,2}", "")}},
             "tex.png"),
         "property list holds a zero byte"},
        {"binary property list", std::string("bplist00\xd1\x01\x02", 11),
         "binary property lists are not read"},
    };
    for (const auto& c : cases) {
        // Cleared per case, so that a "refused" logged for an earlier sheet cannot satisfy this
        // one.
        clearLog();
        writeFile("bad.plist", c.plist);
        EXPECT_FALSE(SpriteFrameCache::shared().addSpriteFramesWithFile("bad.plist")) << c.name;
        EXPECT_EQ(SpriteFrameCache::shared().size(), 0u) << c.name;
        EXPECT_TRUE(logContains("refused")) << c.name;
        EXPECT_TRUE(logContains(c.why)) << c.name;
    }
    EXPECT_FALSE(SpriteFrameCache::shared().addSpriteFramesWithFile("absent.plist"));
    // The same texture and the same good frame load after all the refusals, so it was the spoiled
    // part that got the sheets refused.
    writeFile("ok.plist", sheetPlist({{"a.png", good}}, "tex.png"));
    EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("ok.plist"));
}

class TextureLoading : public RenderTest {};

// Many pictures at once (the start-up's preloads): each lands in the cache as addImage would keep it.
TEST_F(TextureLoading, ManyImagesAtOnceAreKeptAsOneByOne) {
    std::vector<std::string> names;
    // Each picture gets its own width, 4 to 15, and its own red, 0 to 220, so pixels stored under
    // the wrong name would be noticed.
    for (int i = 0; i < 12; ++i) {
        names.push_back("line_" + std::to_string(i) + ".png");
        writeSolidPng(names.back(), 4 + i, 3, {i * 20, 0, 0, 255});
    }
    // With flags at 0 the archive does not declare premultiplied alpha itself; the result checked
    // below can come only from the cache's setting.
    writeFile("coins.pvr.ccz", makeArchive({.flags = 0}, solid(2, 2, {0, 255, 0, 128})));
    // One picture is cached ahead of the batch, and the pointer is kept to check that addImages
    // leaves it in place.
    Texture2D* before = TextureCache::shared().addImage("line_0.png");
    ASSERT_TRUE(before);

    std::vector<std::string> batch = names;
    // Besides the archive, the batch holds a file that does not exist, a name given twice and an
    // empty name; these must add nothing and must not stop the rest.
    batch.insert(batch.end(), {"coins.pvr.ccz", "missing.png", "line_3.png", ""});
    TextureCache::shared().setArchivesHavePremultipliedAlpha(true);
    TextureCache::shared().addImages(batch);
    // The cache is shared by all tests, so the setting is put back as soon as the batch is loaded.
    TextureCache::shared().setArchivesHavePremultipliedAlpha(false);

    EXPECT_EQ(TextureCache::shared().textureForKey("line_0.png"), before) << "what was cached stays";
    for (int i = 0; i < 12; ++i) {
        Texture2D* t = TextureCache::shared().textureForKey(names[i]);
        ASSERT_TRUE(t) << names[i];
        EXPECT_EQ(t->getPixelsWide(), 4 + i);
        EXPECT_EQ(t->getPixels(), solid(4 + i, 3, {i * 20, 0, 0, 255}));
        EXPECT_EQ(TextureCache::shared().addImage(names[i]), t) << "not read again";
    }
    Texture2D* coins = TextureCache::shared().textureForKey("coins.pvr.ccz");
    ASSERT_TRUE(coins);
    EXPECT_TRUE(coins->hasPremultipliedAlpha()) << "the archive declaration counts as for one image";
    EXPECT_EQ(TextureCache::shared().textureForKey("missing.png"), nullptr);
    EXPECT_EQ(countLog("texture: cannot read missing.png"), 1u);
    // Twelve pictures and the archive; the repeated "line_3.png" shares its entry and the two
    // unusable names have none.
    EXPECT_EQ(TextureCache::shared().size(), 13u);
}

TEST_F(SheetLoading, SheetNamesTheTextureItWouldLoad) {
    writeFile("named.plist", sheetPlist({{"a.png", frameBody("{{0,0},{2,2}}", false, "{0,0}", "{2,2}", "")}},
                                        "atlas.png"));
    // With an empty texture name the sheet's own name is used, with .png in place of .plist.
    writeFile("bare.plist", sheetPlist({{"a.png", frameBody("{{0,0},{2,2}}", false, "{0,0}", "{2,2}", "")}}, ""));
    // The answer is a full path in the search folder, given although no atlas.png was written
    // there.
    EXPECT_EQ(SpriteFrameCache::shared().textureFileOf("named.plist"), tempDir() + "atlas.png");
    EXPECT_EQ(SpriteFrameCache::shared().textureFileOf("bare.plist"), tempDir() + "bare.png");
    EXPECT_EQ(SpriteFrameCache::shared().textureFileOf("nowhere.plist"), "");
    EXPECT_EQ(SpriteFrameCache::shared().size(), 0u) << "asking adds nothing";
}

TEST_F(TextureLoading, ArchivesAreReadOrRefusedWithoutReadingPastTheirEnd) {
    // Colours already multiplied by alpha, so no channel exceeds its alpha. They must come back
    // byte for byte.
    std::vector<uint8_t> px = pixels({{128, 0, 0, 128}, {0, 64, 0, 64}, {0, 0, 255, 255}, {0, 0, 0, 0}});
    // Twelve filler bytes stand between the header and the pixels; a reader that did not skip them
    // would return 0xEE for the first three pixels.
    writeFile("good.pvr.ccz", makeArchive({.metadata = 12}, px));
    Texture2D* t = TextureCache::shared().addImage("good.pvr.ccz");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getPixelsWide(), 2);
    EXPECT_EQ(t->getPixelsHigh(), 2);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->getPixels(), px);

    writeFile("plain.pvr.ccz", makeArchive({.flags = 0}, px));
    ASSERT_TRUE(TextureCache::shared().addImage("plain.pvr.ccz"));
    EXPECT_FALSE(TextureCache::shared().addImage("plain.pvr.ccz")->hasPremultipliedAlpha());
    // Dropped so that the next addImage reads the archive again with the setting on; an unchanged
    // file is otherwise answered from the cache.
    TextureCache::shared().removeTextureForKey("plain.pvr.ccz");
    TextureCache::shared().setArchivesHavePremultipliedAlpha(true);
    EXPECT_TRUE(TextureCache::shared().addImage("plain.pvr.ccz")->hasPremultipliedAlpha());
    TextureCache::shared().setArchivesHavePremultipliedAlpha(false);

    // The whole texture is 52 header bytes and 16 pixel bytes, 68 in all, so the length cases
    // state 72, 64 and about 2 GB. With the pixels cut short the stated length is honest, 64, but
    // 2 x 2 pixels need 16 bytes and 12 are there. The 4000 x 4000 case would need 64,000,000.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", {'C', 'C', 'Z', '!', 0, 0}},
        {"wrong mark",
         [&] {
             // The rest of the archive stays valid, so the mark is the one thing to refuse it for.
             auto a = makeArchive({}, px);
             a[0] = 'X';
             return a;
         }()},
        {"version 3", makeArchive({.version = 3}, px)},
        {"stated length too long", makeArchive({.statedLengthDelta = 4}, px)},
        {"stated length too short", makeArchive({.statedLengthDelta = -4}, px)},
        {"absurd stated length", makeArchive({.statedLengthDelta = 0x7ffffff0}, px)},
        {"pixels cut short", makeArchive({.truncatePixels = 4}, px)},
        {"width zero", makeArchive({.width = 0}, px)},
        {"width beyond the data", makeArchive({.width = 4000, .height = 4000}, px)},
        {"metadata beyond the data", makeArchive({.metadataDelta = 100000}, px)},
        {"other pixel format", makeArchive({.rgbaFormat = false}, px)},
        {"stream cut short",
         [&] {
             // A zlib stream ends in a 4-byte checksum, so cutting 6 bytes takes compressed data
             // as well.
             auto a = makeArchive({}, px);
             a.resize(a.size() - 6);
             return a;
         }()},
    };
    int n = 0;
    for (auto& c : cases) {
        // A new name per case, so that no lookup can be affected by the case before it.
        std::string name = "bad" + std::to_string(n++) + ".pvr.ccz";
        writeFile(name, c.bytes);
        clearLog();
        EXPECT_EQ(TextureCache::shared().addImage(name), nullptr) << c.name;
        EXPECT_TRUE(logContains("refused")) << c.name;
    }
}

TEST_F(TextureLoading, PictureThatClaimsAHugeSizeIsRefusedBeforeItIsDecoded) {
    // Only the headers: a decoder would have to allocate for the claimed size before finding out.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x3e, 0x80, 0, 0, 0x3e, 0x80, 8, 6, 0, 0, 0};      // 16000 x 16000
    // The width occupies bytes 16 to 19 and the height 20 to 23, high byte first, so the low
    // halves are enough to change. 8000 x 8000 is 64,000,000 pixels.
    std::vector<uint8_t> wide = png;
    wide[18] = 0x1f, wide[19] = 0x40, wide[22] = 0x1f, wide[23] = 0x40;             // 8000 x 8000
    // The APP0 segment comes before the frame header that holds the size, so a reader has to step
    // over it by its length, which counts its own two bytes.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0,                 // a 4-byte APP0
                                 0xFF, 0xC0, 0, 11, 8, 0x4e, 0x20, 0x4e, 0x20, 1, 1, 0x11, 0}; // 20000 x 20000
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {{"png too tall and wide", png, "image size out of range"},
                 {"png within each side but too many pixels", wide, "image size out of range"},
                 {"jpeg too large", jpeg, "image size out of range"},
                 {"neither png nor jpeg", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG or JPEG image"}};
    for (const auto& c : cases) {
        DecodedImage out;
        std::string why;
        EXPECT_FALSE(decodeImage(c.bytes.data(), c.bytes.size(), out, &why)) << c.name;
        // None of these inputs holds picture data, so decoding would fail in any case. The exact
        // reason shows that the size was what refused it.
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST_F(TextureLoading, DroppingUnusedTexturesKeepsTheOnesInUse) {
    writeSolidPng("used.png", 2, 2, kRed);
    writeSolidPng("idle.png", 2, 2, kBlue);
    // The RefPtr holds this sprite, and through it the texture, past the end of the frame, when
    // the pool releases what nobody kept.
    RefPtr<Sprite> keep = Sprite::create("used.png");
    ASSERT_TRUE(keep);
    ASSERT_TRUE(Sprite::create("idle.png")); // created and dropped
    frame();                                 // the frame's pool lets the idle sprite go
    // The idle texture outlives its sprite because the cache still holds it; it goes when
    // removeUnusedTextures() is called.
    EXPECT_EQ(TextureCache::shared().size(), 2u);
    TextureCache::shared().removeUnusedTextures();
    EXPECT_EQ(TextureCache::shared().size(), 1u);
    EXPECT_EQ(TextureCache::shared().textureForKey("used.png"), keep->getTexture());
    EXPECT_EQ(TextureCache::shared().textureForKey("idle.png"), nullptr);
}

TEST_F(TextureLoading, DeviceCopiesAreMadeOnceAndDroppedWithTheirTextures) {
    writeSolidPng("a.png", 2, 2, kRed);
    writeSolidPng("b.png", 2, 2, kBlue);
    auto* scene = Scene::create();
    for (int i = 0; i < 50; ++i)
        scene->addChild(Sprite::create(i % 2 ? "a.png" : "b.png"));
    Director::shared().runWithScene(scene);
    frames(3);
    // Fifty sprites over three frames share two textures, 25 sprites each, and send each texture
    // to the device once.
    EXPECT_EQ(surface->stats().uploads, 2u);
    EXPECT_EQ(surface->deviceTextureCount(), 2u);

    // Pixels that change are sent again, once.
    Texture2D* a = TextureCache::shared().textureForKey("a.png");
    a->mutablePixels()[0] = 7;
    // touch() announces the edited pixels. The count rises from 2 to 3 over two frames, so the
    // second frame reuses the new copy.
    a->touch();
    frames(2);
    EXPECT_EQ(surface->stats().uploads, 3u);

    // Both the sprites and the cache hold the textures, so both have to let go before the frame
    // can drop the device copies. The pointer in a must not be used after this.
    scene->removeAllChildren();
    TextureCache::shared().removeAllTextures();
    frame();
    EXPECT_EQ(surface->deviceTextureCount(), 0u);
}

TEST_F(TextureLoading, AFileWrittenAgainUnderTheSameNameLoadsItsNewPicture) {
    // A profile picture fetched again lands under the same cache name; the cache must not keep
    // handing out the picture it read first.
    struct Case {
        const char* name;
        int side; // the second picture's size
        // When true, the test sets the second file's modification time itself, one second after
        // the first.
        bool sameStamp;
    } cases[] = {{"a picture of another size", 3, false},
                 {"a picture of the same size, written later", 2, true}};
    for (const auto& c : cases) {
        std::string path = writeSolidPng("pic.png", 2, 2, kRed);
        // Holding the old sprite keeps its texture alive, so the new one cannot be given the same
        // address and the pointer comparison below means something.
        RefPtr<Sprite> old = Sprite::create("pic.png");
        ASSERT_TRUE(old) << c.name;
        // Read before the file is written again. Two quick writes can end up with the same time,
        // so the later stamp is computed from this one.
        auto written = std::filesystem::last_write_time(path);

        writeSolidPng("pic.png", c.side, c.side, kBlue);
        if (c.sameStamp) // same size: only the modification time tells the files apart
            std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
        Texture2D* fresh = TextureCache::shared().addImage("pic.png");
        ASSERT_TRUE(fresh) << c.name;
        EXPECT_NE(fresh, old->getTexture()) << c.name;
        EXPECT_EQ(fresh->getPixelsWide(), c.side) << c.name;
        EXPECT_EQ(fresh->getPixels()[2], 255) << c.name; // blue
        EXPECT_EQ(TextureCache::shared().textureForKey("pic.png"), fresh) << c.name;
        // What was on screen keeps the picture it showed until it is built again.
        EXPECT_EQ(old->getTexture()->getPixels()[0], 255) << c.name;            // still red
        EXPECT_EQ(TextureCache::shared().addImage("pic.png"), fresh) << c.name; // unchanged file: cached
        // Both cases use "pic.png", so the next one must start with nothing cached under that
        // name.
        TextureCache::shared().removeAllTextures();
    }
}


TEST_F(TextureLoading, ReloadAfterALostSurfaceShowsTheFilesAgain) {
    writeSolidPng("pic.png", 2, 2, kRed);
    auto* s = Sprite::create("pic.png");
    ASSERT_TRUE(s);
    s->setPosition(50, 50);
    s->setScale(10);
    auto* scene = Scene::create();
    scene->addChild(s);
    Director::shared().runWithScene(scene);
    frame();
    EXPECT_EQ(pixel(50, 50), kRed);

    // Unlike addImage on a changed file, a reload has to fill the existing texture, so that
    // sprites holding it show the new picture without being rebuilt.
    Texture2D* before = s->getTexture();
    writeSolidPng("pic.png", 2, 2, kBlue);
    // This drops the device copies alone; the file, now blue, is read again by
    // reloadAllTextures(), and the next frame sends the new pixels.
    surface->invalidateDeviceTextures();
    EXPECT_EQ(surface->deviceTextureCount(), 0u);
    TextureCache::shared().reloadAllTextures();
    frame();
    EXPECT_EQ(s->getTexture(), before);
    EXPECT_EQ(pixel(50, 50), kBlue);
}

} // namespace
