/*
 * Checks how a player's picture gets from an address to a cache file and on to a masked sprite.
 * The address's last part gives the file name, writeCachedPicture puts the bytes under that name
 * in the images folder, and maskedSpriteWithSprite cuts the loaded sprite to a mask's shape. The
 * drawing tests make their own small PNG files, run a scene for a frame and read pixels back, so
 * the result is judged by what is on screen.
 */
#include "scenes/ProfilePicture.h"

#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

#include "tests/engine/render_Support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace rendertest;
using ProfilePicture::cachedPicturePath;

class ProfilePictureTest : public RenderTest {
protected:
    // The path ends in "/", so file names can be appended directly.
    std::string images() { return engine::FileUtils::shared().getWritablePath() + "images/"; }
};

// The part after the last "/" becomes the file name. ".." and a part with encoded slashes yield no
// path at all, so an address cannot lead out of the images folder. Only the ending makes a GIF:
// "gif.png" is none.
TEST_F(ProfilePictureTest, CacheFilesAreNamedAfterTheAddressesLastPart) {
    struct Case {
        const char* url;
        const char* file; // "" when the address names no file of the folder
        bool gif;
    } cases[] = {
        {"http://pics.example/u/17/me.png", "me.png", false},
        {"http://pics.example/u/anim.gif", "anim.gif", true},
        {"http://pics.example/gif.png", "gif.png", false},
        {"http://pics.example/u/", "u", false}, // a final "/" starts no part
        {"http://pics.example/u/..", "", false},
        {"http://pics.example/u/..%2F..%2Fsettings", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cachedPicturePath(c.url), *c.file ? images() + c.file : "") << c.url;
        EXPECT_EQ(ProfilePicture::isGif(c.url), c.gif) << c.url;
    }
}

TEST_F(ProfilePictureTest, AFetchedPictureReplacesTheCachedFileWhole) {
    ASSERT_TRUE(ProfilePicture::writeCachedPicture("me.png", {1, 2, 3}));
    // Written by file name but asked for by address: the two meet in the address's last part.
    EXPECT_TRUE(ProfilePicture::isCached("http://pics.example/me.png"));
    // Shorter than the first content on purpose: were the file written over without being cut, the
    // bytes 2 and 3 would still follow the 9.
    ASSERT_TRUE(ProfilePicture::writeCachedPicture("me.png", {9}));
    std::ifstream in(images() + "me.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x09");
    EXPECT_FALSE(fs::exists(images() + "me.png.part"));

    // Refused writes return false: a name that is no file of the folder, and a picture without
    // bytes, which leaves no file behind.
    EXPECT_FALSE(ProfilePicture::writeCachedPicture("..", {1}));
    EXPECT_FALSE(ProfilePicture::writeCachedPicture("empty.png", {}));
    EXPECT_FALSE(fs::exists(images() + "empty.png"));
}

TEST_F(ProfilePictureTest, MaskCutsThePictureToItsShapeAndBothKeepTheirPlaces) {
    // A mask clear only in its top-right quarter (rows from the top), and a plain red picture.
    std::vector<uint8_t> shape;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            shape.insert(shape.end(), {255, 255, 255, uint8_t(x >= 4 && y < 4 ? 0 : 255)});
    writePng("mask.png", 8, 8, shape);
    writeSolidPng("pic.png", 8, 8, {255, 0, 0});
    engine::Sprite* mask = engine::Sprite::create("mask.png");
    engine::Sprite* picture = engine::Sprite::create("pic.png");
    ASSERT_TRUE(mask && picture);
    mask->setPosition(300, 200);
    // Set 4 points higher than the mask, so the checks can tell whose place the result takes: it
    // is the mask's.
    picture->setPosition(300, 204);

    engine::Sprite* masked = ProfilePicture::maskedSpriteWithSprite(picture, mask);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(mask->getPosition(), engine::Vec2(300, 200));
    EXPECT_EQ(picture->getPosition(), engine::Vec2(300, 204));
    EXPECT_EQ(masked->getPosition(), engine::Vec2(300, 200));
    EXPECT_EQ(masked->getContentSize(), engine::Size(8, 8));

    // Each source pixel becomes a 10 point square, and the whole covers x 260 to 340 and y 160 to
    // 240. As y grows upwards, (330, 230) lies in the clear top-right quarter, and (335, 165) in
    // the last column of the bottom row.
    masked->setScale(10); // 80 x 80 points around (300, 200)
    auto* scene = engine::Scene::create();
    scene->addChild(masked);
    engine::Director::shared().runWithScene(scene);
    frame();
    EXPECT_EQ(pixel(270, 230), (Rgba{255, 0, 0})) << "inside the mask: the picture";
    EXPECT_EQ(pixel(330, 170), (Rgba{255, 0, 0})) << "inside the mask: the picture";
    EXPECT_EQ(pixel(330, 230), (Rgba{0, 0, 0})) << "outside the mask, upright: nothing";
    EXPECT_EQ(pixel(335, 165), (Rgba{255, 0, 0})) << "the picture's last column and row are kept";
    EXPECT_EQ(pixel(265, 235), (Rgba{255, 0, 0})) << "and its first ones";

    EXPECT_EQ(ProfilePicture::maskedSpriteWithSprite(nullptr, mask), nullptr);
}

TEST_F(ProfilePictureTest, APictureFetchedAgainShowsItsNewFaceThroughTheMask) {
    // The same cache name, the same size: only the file's being written again tells the pictures apart.
    writeSolidPng("mask.png", 4, 4, {255, 255, 255});
    auto* scene = engine::Scene::create();
    engine::Director::shared().runWithScene(scene);
    // Runs the whole way from bytes to screen and returns the pixel at the middle of the cut
    // picture, or a default colour when a sprite is missing. The failures are EXPECTs with a
    // return because a gtest ASSERT cannot be used in a function that returns a value.
    auto cutAndShow = [&](const std::vector<uint8_t>& png) {
        EXPECT_TRUE(ProfilePicture::writeCachedPicture("face.png", png));
        engine::Sprite* picture = engine::Sprite::create(cachedPicturePath("http://pics.example/face.png"));
        engine::Sprite* mask = engine::Sprite::create("mask.png");
        EXPECT_TRUE(picture && mask);
        if (!picture || !mask)
            return Rgba{};
        mask->setPosition(100, 100);
        engine::Sprite* masked = ProfilePicture::maskedSpriteWithSprite(picture, mask);
        EXPECT_NE(masked, nullptr);
        if (!masked)
            return Rgba{};
        masked->setScale(10);
        // The picture of the call before goes first, so the pixel read can come only from the new
        // one.
        scene->removeAllChildren();
        scene->addChild(masked);
        frame();
        return pixel(100, 100);
    };
    // The PNG is written to a file of another name and read back as bytes, so that the cache file
    // is written by writeCachedPicture alone.
    auto png = [&](Rgba colour) {
        std::string path = writeSolidPng("source.png", 4, 4, colour);
        std::ifstream in(path, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(cutAndShow(png({255, 0, 0})), (Rgba{255, 0, 0}));
    EXPECT_EQ(cutAndShow(png({0, 0, 255})), (Rgba{0, 0, 255})) << "the old picture was shown";
}

} // namespace
