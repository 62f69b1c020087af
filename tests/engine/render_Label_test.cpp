/*
 * Checks the size, layout and drawn colour of two kinds of text label: bitmap-font labels and
 * labels rendered from system fonts. The bitmap tests write a tiny hand-made font whose metrics
 * are small enough to add up by hand, then compare the label's size and placed glyphs with those
 * sums. The system-font tests open the same font file directly through SDL_ttf and use its
 * measurements as the reference, scanning the label's texture for ink where alignment matters.
 * Font files are written afresh for each test, and the bitmap font cache is purged around it so
 * that nothing parsed earlier is reused.
 */
#include "render_Support.h"

#include "engine/BitmapFont.h"
#include "engine/FontRegistry.h"
#include "engine/LabelBMFont.h"
#include "engine/LabelTTF.h"
#include "engine/Scene.h"

#include <SDL_ttf.h>

using namespace engine;
using namespace rendertest;

namespace {

// "A" and "B" are 4 x 6 white glyphs; A advances 5, B advances 6 and sits 1 to the right; the pair
// "AB" is kerned by -1; the space advances 3.
const char* kTinyFnt = R"(info face="Tiny" size=8 bold=0 italic=0 charset="" unicode=1
common lineHeight=10 base=8 scaleW=16 scaleH=8 pages=1 packed=0
page id=0 file="tiny.png"
chars count=3
char id=65   x=0 y=0 width=4 height=6 xoffset=0 yoffset=2 xadvance=5 page=0 chnl=15
char id=66   x=4 y=0 width=4 height=6 xoffset=1 yoffset=2 xadvance=6 page=0 chnl=15
char id=32   x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=3 page=0 chnl=15
kernings count=1
kerning first=65 second=66 amount=-1
)";

class Labels : public RenderTest {
protected:
    // The base set-up comes first, then the purge, then the files, so that a label created by the
    // test loads the font just written. The page image is solid white, which makes a glyph's tint
    // appear unaltered on screen.
    void SetUp() override {
        RenderTest::SetUp();
        BitmapFont::purgeCache();
        writeSolidPng("tiny.png", 16, 8, {255, 255, 255, 255});
        writeFile("tiny.fnt", kTinyFnt);
    }
    // Empties the cache while the base fixture is still in place, so no font from this test
    // remains for the next one.
    void TearDown() override {
        BitmapFont::purgeCache();
        RenderTest::TearDown();
    }
};

TEST_F(Labels, BitmapFontLabelHasTheSizeItsFontGives) {
    struct Case {
        const char* text;
        Size size;
    } cases[] = {
        {"A", {5, 10}},      // the advance
        {"AB", {10, 10}},    // 5 - 1 + 6
        {"AB\nA", {10, 20}}, // widest line, two line heights
        {"A A", {13, 10}},   {"", {0, 10}},
    };
    // A space counts with its advance, so "A A" is 5 + 3 + 5 = 13 wide. Empty text has no width
    // but keeps the height of one line.
    for (auto c : cases) {
        auto* l = LabelBMFont::create(c.text, "tiny.fnt");
        ASSERT_TRUE(l) << c.text;
        EXPECT_EQ(l->getContentSize(), c.size) << c.text;
        EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    }
    auto* l = LabelBMFont::create("A", "tiny.fnt");
    // Changing the string must lay the label out again: three lines of 10 make 30, and the widest
    // is still 10.
    l->setString("AB\nAB\nA");
    EXPECT_EQ(l->getContentSize(), Size(10, 30));
}

TEST_F(Labels, BitmapFontLinesAlignAndGlyphsSitBelowTheLineTop) {
    auto* l = LabelBMFont::create("A\nAB", "tiny.fnt", 0, TextAlignment::Center);
    ASSERT_TRUE(l);
    // The line break gets no glyph, so four characters place three.
    ASSERT_EQ(l->placedGlyphs().size(), 3u);
    // The short line is centred in the 10 wide label; its glyph starts 2 below the top of 20.
    EXPECT_EQ(l->placedGlyphs()[0].rect, Rect(2.5f, 12, 4, 6));
    // Rects are measured from the label's bottom left. The second line's top is at 10, and 10 -
    // offset 2 - height 6 puts the glyph's lower edge at 2.
    EXPECT_EQ(l->placedGlyphs()[1].rect, Rect(0, 2, 4, 6));
    EXPECT_EQ(l->placedGlyphs()[2].rect, Rect(5, 2, 4, 6)); // kerned in by 1, then its own offset of 1
    EXPECT_EQ(l->placedGlyphs()[2].textureRect, Rect(4, 0, 4, 6));

    l->setAlignment(TextAlignment::Right);
    // Right-aligned, the 5 wide line starts at 10 - 5 = 5, and setAlignment alone has to bring
    // that about.
    EXPECT_EQ(l->placedGlyphs()[0].rect.origin.x, 5);
    // A width breaks at spaces and the label is that wide.
    auto* wrapped = LabelBMFont::create("AB AB", "tiny.fnt", 12, TextAlignment::Left);
    // Unbroken, the text would be 10 + 3 + 10 = 23 wide, so it breaks at the space into two lines.
    // The width reported is the 12 asked for, not the 10 of the longest line.
    EXPECT_EQ(wrapped->getContentSize(), Size(12, 20));
}

TEST_F(Labels, BitmapFontLabelDrawsTintedAndSkipsUnknownCharacters) {
    auto* l = LabelBMFont::create("AZ", "tiny.fnt");
    ASSERT_TRUE(l);
    // Z is not in the font: the label is still made, the gap is logged, and the missing character
    // adds nothing to the width of A.
    EXPECT_TRUE(logContains("lacks characters"));
    EXPECT_EQ(l->getContentSize(), Size(5, 10));
    l->setColor({255, 216, 0});
    l->setPosition(100, 100); // node 75..125 x 50..150 at scale 10; the glyph spans x 75..115, y 50..110
    l->setScale(10);
    auto* scene = Scene::create();
    scene->addChild(l);
    Director::shared().runWithScene(scene);
    frame();
    EXPECT_EQ(pixel(90, 80), (Rgba{255, 216, 0}));
    // The glyph ends 2 + 6 = 8 units above the label's bottom, at 50 + 8 * 10 = 130, so this is
    // the first row past it.
    EXPECT_EQ(pixel(90, 130), (Rgba{0, 0, 0})); // above the glyph, inside the line
    EXPECT_EQ(pixel(120, 80), (Rgba{0, 0, 0})); // the advance beyond the glyph
}

// Each case spoils one part of a definition. The glyph outside its page, for instance, starts at x
// 14 and is 4 wide, which ends at 18 on a page 16 wide.
TEST_F(Labels, BrokenFontFilesAreRefused) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no common line",
         "page id=0 file=\"tiny.png\"\nchar id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=0 xadvance=5\n"},
        {"no page", "common lineHeight=10 base=8\n"},
        {"missing page image", "common lineHeight=10\npage id=0 file=\"nothere.png\"\n"},
        {"glyph outside its page",
         "common lineHeight=10\npage id=0 file=\"tiny.png\"\nchar id=65 x=14 y=0 width=4 height=6 xoffset=0 "
         "yoffset=0 xadvance=5 page=0\n"},
        {"glyph on no page",
         "common lineHeight=10\npage id=0 file=\"tiny.png\"\nchar id=65 x=0 y=0 width=4 height=6 xoffset=0 "
         "yoffset=0 xadvance=5 page=3\n"},
        {"bad number", "common lineHeight=ten\npage id=0 file=\"tiny.png\"\n"},
    };
    int n = 0;
    for (auto& c : cases) {
        // A fresh file name per case keeps the cases apart, and looking for that name in the log
        // proves that the message says which file was refused.
        std::string file = "bad" + std::to_string(n++) + ".fnt";
        writeFile(file, c.text);
        // Without this, messages from an earlier step could satisfy the log check below.
        clearLog();
        EXPECT_EQ(LabelBMFont::create("A", file), nullptr) << c.name;
        EXPECT_TRUE(logContains(file)) << c.name;
    }
    EXPECT_EQ(LabelBMFont::create("A", "absent.fnt"), nullptr);
}

// Opens a font directly through SDL_ttf, to give the label tests a measurement that does not come
// from the label code. It owns the handle and closes it on destruction.
struct TtfFont {
    explicit TtfFont(const std::string& path, int size) {
        if (!TTF_WasInit())
            TTF_Init();
        // Yields null when the file cannot be opened, so tests assert on font before they measure
        // with it.
        font = TTF_OpenFont(path.c_str(), size);
    }
    ~TtfFont() {
        if (font)
            TTF_CloseFont(font);
    }
    // Width in pixels of one line of UTF-8 text; it stays 0 if SDL_ttf cannot measure it. The font
    // must be open.
    int width(const char* text) const {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text, &w, &h);
        return w;
    }
    TTF_Font* font = nullptr;
};

TEST_F(Labels, FontsThatAreNotInstalledFallBackToDejaVu) {
    std::string dir = FontRegistry::kSystemFontDir;
    // An unknown name still keeps its weight: the bold one gets the bold fallback and the plain
    // one the regular. A registered name resolves to the file it was given.
    EXPECT_EQ(FontRegistry::shared().resolve("Arial Rounded MT Bold"), dir + "DejaVuSans-Bold.ttf");
    EXPECT_EQ(FontRegistry::shared().resolve("Helvetica"), dir + "DejaVuSans.ttf");
    EXPECT_EQ(FontRegistry::shared().resolve("DejaVuSerif"), dir + "DejaVuSerif.ttf");
    FontRegistry::shared().registerFont("Game Font", dir + "DejaVuSansMono.ttf");
    EXPECT_EQ(FontRegistry::shared().resolve("Game Font"), dir + "DejaVuSansMono.ttf");
}

TEST_F(Labels, SystemFontLabelHasTheSizeItsFontGives) {
    TtfFont bold(std::string(FontRegistry::kSystemFontDir) + "DejaVuSans-Bold.ttf", 20);
    ASSERT_TRUE(bold.font);
    // The distance from one line to the next, which makes a label's height its number of lines
    // times this value.
    int skip = TTF_FontLineSkip(bold.font);

    auto* one = LabelTTF::create("Lv. 12", "Arial Rounded MT Bold", 20);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getContentSize(), Size(float(bold.width("Lv. 12")), float(skip)));
    EXPECT_EQ(one->getAnchorPoint(), Vec2(0.5f, 0.5f));

    auto* two = LabelTTF::create("Hello\nWide world", "Arial Rounded MT Bold", 20);
    EXPECT_EQ(two->getContentSize(), Size(float(bold.width("Wide world")), float(2 * skip)));
    two->setString("0");
    EXPECT_EQ(two->getContentSize(), Size(float(bold.width("0")), float(skip)));

    // In a box the text keeps the box's size and sits where the alignment puts it.
    auto* boxed = LabelTTF::create("Hi", "Arial Rounded MT Bold", 20, Size(200, 50), TextAlignment::Right,
                                   VerticalTextAlignment::Center);
    EXPECT_EQ(boxed->getContentSize(), Size(200, 50));
    const auto& px = boxed->getTexture()->getPixels();
    // The bounds start inverted, so a texture without ink leaves maxX at -1 and fails the check on
    // it.
    int minX = 200, maxX = -1, minY = 50, maxY = -1;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            if (px[(y * 200 + x) * 4 + 3] > 0) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // Right alignment keeps the ink within one text width of the right edge. Vertically it must
    // stay in the centred band: with a line skip of 24, rows 13 to 37 of the 50.
    EXPECT_GE(minX, 200 - bold.width("Hi"));
    EXPECT_GE(maxX, 190);
    EXPECT_GE(minY, (50 - skip) / 2);
    EXPECT_LE(maxY, (50 + skip) / 2);
}

TEST_F(Labels, SystemFontLinesCentreAndABoxOfOnlyAWidthWraps) {
    TtfFont bold(std::string(FontRegistry::kSystemFontDir) + "DejaVuSans-Bold.ttf", 20);
    ASSERT_TRUE(bold.font);
    const int skip = TTF_FontLineSkip(bold.font);
    // Ink extent (columns) of each line's band of rows.
    auto bands = [](LabelTTF* l, int lines, int lineHeight) {
        const auto& px = l->getTexture()->getPixels();
        const int w = l->getTexture()->getPixelsWide();
        // Each line starts with an empty extent; an end of -1 afterwards means that no ink was
        // found in its rows.
        std::vector<std::pair<int, int>> out(lines, {w, -1});
        for (int y = 0; y < lines * lineHeight; ++y)
            for (int x = 0; x < w; ++x)
                if (px[(size_t(y) * w + x) * 4 + 3] > 0) {
                    auto& b = out[y / lineHeight];
                    b.first = std::min(b.first, x), b.second = std::max(b.second, x);
                }
        return out;
    };

    // Without a box each line is centred on the widest.
    auto* two = LabelTTF::create("Hello\nWide world", "Arial Rounded MT Bold", 20);
    const int wide = bold.width("Wide world"), hello = bold.width("Hello");
    auto b = bands(two, 2, skip);
    ASSERT_GE(b[0].second, 0) << "no ink on the first line";
    ASSERT_GE(b[1].second, 0) << "no ink on the second line";
    // Tells the two lines apart by how wide their ink is, so the checks below do not depend on
    // which row of the texture comes first.
    const bool firstIsNarrow = (b[0].second - b[0].first) < (b[1].second - b[1].first);
    auto narrow = firstIsNarrow ? b[0] : b[1];
    auto full = firstIsNarrow ? b[1] : b[0];
    // The margins of a few pixels allow for ink that does not quite fill the measured advance
    // width.
    EXPECT_LE(full.first, 2);
    EXPECT_GE(full.second, wide - 3);
    // Centred means equal space on both sides: for widths of 120 and 56 the short line would run
    // from 32 to 88, give or take 2.
    EXPECT_GE(narrow.first, (wide - hello) / 2 - 2);
    EXPECT_LE(narrow.second, (wide + hello) / 2 + 2);

    // A box with a width only breaks lines at spaces to fit it and is as high as its lines.
    auto* wrapped = LabelTTF::create("one two three four five six", "Arial Rounded MT Bold", 20, Size(90, 0),
                                     TextAlignment::Left);
    const Size size = wrapped->getContentSize();
    EXPECT_EQ(size.width, 90);
    // The number of lines depends on the font, so it is derived from the height. The exact
    // comparison below then rejects a height that is no whole multiple: at a skip of 24, 80 rounds
    // to 3 lines, but 3 * 24 is 72.
    const int lines = static_cast<int>(std::lround(size.height / skip));
    EXPECT_GE(lines, 3);
    EXPECT_EQ(size.height, float(lines * skip));
    for (auto [from, to] : bands(wrapped, lines, skip)) {
        EXPECT_LE(from, 2) << "left-aligned";
        EXPECT_LT(to, 90);
    }

    auto* empty = LabelTTF::create("", "Arial Rounded MT Bold", 20);
    ASSERT_TRUE(empty);
    // Unlike a bitmap-font label, an empty system-font label has no height either.
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
}

TEST_F(Labels, SystemFontLabelDrawsInItsColour) {
    auto* l = LabelTTF::create("MMMM", "Arial Rounded MT Bold", 40);
    l->setColor({50, 50, 50});
    l->setPosition(480, 320);
    auto* scene = Scene::create();
    scene->addChild(l);
    Director::shared().runWithScene(scene);
    frame();
    // Somewhere on the label a fully covered pixel shows the colour; none shows anything brighter.
    int exact = 0, brighter = 0;
    Size s = l->getContentSize();
    // Walks the label's box, which is centred on its position. Edge pixels mix with the black
    // background and can only be darker, so brighter ones would mean the colour was applied
    // wrongly; the limit of 51 leaves one step for rounding.
    for (int y = int(320 - s.height / 2); y < int(320 + s.height / 2); ++y)
        for (int x = int(480 - s.width / 2); x < int(480 + s.width / 2); ++x) {
            Rgba c = pixel(x, y);
            exact += c == Rgba{50, 50, 50};
            brighter += c.r > 51;
        }
    EXPECT_GT(exact, 20);
    EXPECT_EQ(brighter, 0);
}

} // namespace
