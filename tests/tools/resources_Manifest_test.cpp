/*
 * Feeds short manifest texts to parseManifest and checks either the Manifest it fills or the error
 * text it leaves. The accepting tests stop at a failed parse and print the error, because the
 * expectations that follow index into sheets and entries. Entry names are compared as ordered
 * vectors, so a change of order fails just as a missing name does. The refusing test runs from a
 * table of texts and error fragments, with a new Manifest and error string for each row.
 */
#include "tools/assetgen/Manifest.h"

#include <gtest/gtest.h>

namespace {

using assetgen::EntryKind;
using assetgen::Manifest;

std::vector<std::string> names(const Manifest& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries) {
        out.push_back(e.name);
    }
    return out;
}

TEST(ResourceManifest, ExpandsGroupsInReadingOrderAndSharesMachineNumbers) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("archive a.zip download\n"
                                        "machines 1..2\n"
                                        "sheet theme{m} theme{m}.pvr.ccz a.zip\n"
                                        "frame theme{m} slot_{m}_{1..2}_0.png symbol 10x10 S$2 of $1\n",
                                        &m, &error))
        << error;
    // One sheet line with {m} over 1..2 gives two sheets, and the frame line gives 2 x 2 entries
    // with the rightmost group changing fastest.
    ASSERT_EQ(m.sheets.size(), 2u);
    EXPECT_EQ(m.sheets[1].name, "theme2");
    EXPECT_EQ(names(m), (std::vector<std::string>{"slot_1_1_0.png", "slot_1_2_0.png", "slot_2_1_0.png",
                                                  "slot_2_2_0.png"}));
    // {m} takes the same value in the sheet and in the frame name.
    EXPECT_EQ(m.entries[3].place, "theme2");
    // Entry 3 is slot_2_2_0.png, where both groups stand at 2, so "S$2 of $1" becomes "S2 of 2".
    EXPECT_EQ(m.entries[3].label, "S2 of 2");
    EXPECT_EQ(m.archiveContents("a.zip"),
              (std::vector<std::string>{"theme1.plist", "theme1.pvr.ccz", "theme2.plist", "theme2.pvr.ccz"}));
}

TEST(ResourceManifest, GlyphSetsNameTheirSpecialCharacters) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest(
        "sheet number number.png res\nglyphs number ye_ 1,:$.x 30 glyph pad=2\n", &m, &error))
        << error;
    EXPECT_EQ(names(m), (std::vector<std::string>{"ye_1.png", "ye_comma.png", "ye_colon.png", "ye_dollar.png",
                                                  "ye_dot.png", "ye_x.png"}));
    EXPECT_EQ(m.entries[0].kind, EntryKind::Glyph);
    EXPECT_EQ(m.entries[0].height, 30);
    EXPECT_EQ(m.entries[0].pad, 2);
}

TEST(ResourceManifest, RepeatsCountOnceWhenTheyAgree) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(assetgen::parseManifest("sound res sounds/click.mp3 effect\nimage res a.png panel 5x5 A\n"
                                        "sound res sounds/click.mp3 effect\nimage res a.png panel 5x5 A\n",
                                        &m, &error))
        << error;
    // Four lines, two of them exact repeats, leave two entries in the order of their first
    // appearance.
    EXPECT_EQ(names(m), (std::vector<std::string>{"sounds/click.mp3", "a.png"}));
}

TEST(ResourceManifest, RefusesInconsistentLists) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Each why is only a fragment of the expected message, so the rest of the wording may change.
    // The glyph row fails because "11" lists the character 1 twice.
    const Case cases[] = {
        {"image res a.png panel 5x5 A\nimage res a.png panel 6x5 A\n", "listed differently"},
        {"sheet s1 s1.png res\nsheet s2 s2.png res\nframe s1 x.png panel 5x5 -\nframe s2 x.png panel 5x5 -\n",
         "listed differently"},
        {"frame nosuch x.png panel 5x5 -\n", "unknown sheet"},
        {"image lobby.zip a.png panel 5x5 -\n", "unknown archive"},
        {"archive a.zip packaged\nimage a.zip dir/a.png panel 5x5 -\n", "archives are flat"},
        {"archive a.zip\n", "archive NAME"},
        {"frame theme{m} x.png panel 5x5 -\n", "machines"},
        {"image res a.png panel 5 -\n", "WxH"},
        {"sheet s s.png res\nglyphs s p_ 11 30 glyph\n", "repeated"},
        {"sprite res a.png\n", "unknown directive"},
    };
    for (const Case& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(assetgen::parseManifest(c.text, &m, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " gave: " << error;
    }
}

} // namespace
