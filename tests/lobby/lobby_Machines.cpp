/*
 * Taps machines in the lobby and follows them to the game scene or back to a usable gallery. A tap
 * compares the recorded artwork version with the service's: if the artwork is current the machine
 * opens at once, otherwise an archive is downloaded, checked, unpacked and recorded first. The
 * tests watch this through the bar on the picture, the version record, the files under data/ and
 * the stored last machine. Failures are set up on the server or in the catalogue before the tap.
 */
#include "LobbyFixture.h"

#include "KvLib/KvHttpClient.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "engine/ProgressTimer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "scenes/ThemeData.h"
#include "ui/GalleryView.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace lobbytest;
namespace fs = std::filesystem;

// Machine 5 opens at level 5 and ships with no archive in the package: its artwork is downloaded.
constexpr int kDownloaded = 5;

// Machines count from 1, but ThemeData and the packets count from 0: machine 5 is entry 4, hence
// the "- 1" at those calls.
class Machines : public LobbyTest {
protected:
    std::string data(const std::string& name) {
        return engine::FileUtils::shared().getWritablePath() + "data/" + name;
    }
    // Null when the machine is not in the gallery as well as when it has no bar. The failure tests
    // wait for null as the sign that a download has ended, then read the text to learn how.
    engine::ProgressTimer* bar(int themeId) {
        ThemeSprite* t = item(themeId);
        return t ? dynamic_cast<engine::ProgressTimer*>(t->getChildByTag(kTagDownloadBar)) : nullptr;
    }
    int storedTheme() { return engine::UserDefault::shared().getIntegerForKey(SettingsKeys::kTheme); }
};

TEST_F(Machines, MissingArtworkIsDownloadedWithItsProgressThenRecordedAndOpened) {
    set("level", kDownloaded);
    ASSERT_NE(openLobby(), nullptr);
    EXPECT_EQ(ThemeData::getThemeVersion(kDownloaded - 1), 0);
    // The version offered by the service, kept to compare with what the download records.
    const int version = StaticVars::s_themePacket[kDownloaded - 1]->themeVersion;
    ASSERT_GE(version, 1);

    tapMachine(kDownloaded);
    // Holds a reference of its own, because the lobby and its nodes go when the game scene comes,
    // and the percentage is read after that.
    engine::RefPtr<engine::ProgressTimer> progress = bar(kDownloaded);
    ASSERT_TRUE(progress) << "no progress bar on the picture";
    EXPECT_EQ(texts(item(kDownloaded)), std::vector<std::string>{"Downloading..."});
    EXPECT_FALSE(lobby()->socialButton->isEnable());
    shot("downloading");

    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    EXPECT_EQ(ThemeData::getThemeVersion(kDownloaded - 1), version);
    EXPECT_EQ(progress->getPercentage(), 100);
    EXPECT_EQ(storedTheme(), kDownloaded);
    // The machine's sheet came with the archive and loads.
    EXPECT_NE(engine::SpriteFrameCache::shared().spriteFrameByName("slot_5_1_0.png"), nullptr);
    EXPECT_FALSE(fs::exists(data("theme5.zip"))) << "a downloaded archive is deleted once unpacked";
}

TEST_F(Machines, ArtworkAsNewAsTheServicesOpensAtOnce) {
    audio().clear();
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_FALSE(audio().calls().empty());
    // A copy, since the clear() below empties the list it came from.
    const engine::RecordingAudio::Call music = audio().calls().back();
    EXPECT_EQ(music.op, "playBackgroundMusic");
    EXPECT_EQ(music.path, "sounds/bgm_lobby.mp3");
    EXPECT_TRUE(music.loop);
    audio().clear();
    // Machine 1 ships in the package as version 1, the service's version.
    ASSERT_EQ(ThemeData::getThemeVersion(0), StaticVars::s_themePacket[0]->themeVersion);
    tapMachine(1);
    EXPECT_EQ(bar(1), nullptr);
    // Already stored right after the tap, before the frame that brings the game scene.
    EXPECT_EQ(storedTheme(), 1);
    frame();
    EXPECT_EQ(screenClass(), "GameScene");
    // The lobby took its music, its data and its effects with it.
    const auto& calls = audio().calls();
    auto stopped = std::find_if(calls.begin(), calls.end(), [](const engine::RecordingAudio::Call& c) {
        return c.op == "stopBackgroundMusic" && c.releaseData;
    });
    ASSERT_NE(stopped, calls.end());
    // The search starts at the stopped music, not at the beginning, so it also checks the order:
    // the effects are stopped after the music.
    EXPECT_NE(std::find_if(stopped, calls.end(), [](const auto& c) { return c.op == "stopAllEffects"; }),
              calls.end());
}

TEST_F(Machines, ANewerVersionOnTheServiceDownloadsAgain) {
    std::string error;
    // Raised before the lobby opens, so the catalogue it loads says 3 while the package still
    // holds version 1.
    ASSERT_TRUE(server.admin().themeVersion(1, 3, &error)) << error;
    ASSERT_NE(openLobby(), nullptr);
    ASSERT_EQ(ThemeData::getThemeVersion(0), 1);
    tapMachine(1);
    ASSERT_NE(bar(1), nullptr);
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    EXPECT_EQ(ThemeData::getThemeVersion(0), 3);
}

TEST_F(Machines, AFailedDownloadSaysSoRecordsNothingAndIsTriedAgainByATap) {
    set("level", kDownloaded);
    std::string error;
    // One request is answered with status 500. The second tap further down therefore gets the real
    // archive.
    ASSERT_TRUE(server.admin().fail("theme5.zip", 1, 500, &error)) << error;
    ASSERT_NE(openLobby(), nullptr);
    tapMachine(kDownloaded);
    ASSERT_NE(bar(kDownloaded), nullptr);
    ASSERT_TRUE(runUntil([&] { return bar(kDownloaded) == nullptr; }));
    EXPECT_EQ(texts(item(kDownloaded)), std::vector<std::string>{"Download failed\nTap to try again"});
    shot("failed");
    EXPECT_EQ(ThemeData::getThemeVersion(kDownloaded - 1), 0);
    EXPECT_FALSE(fs::exists(data("theme5.plist")));
    // The failed machine is not stored as the last one played, so the key still reads 0.
    EXPECT_EQ(storedTheme(), 0);
    // The way on: the gallery, the picture and the social button work again.
    EXPECT_TRUE(item(kDownloaded)->isEnable());
    EXPECT_TRUE(lobby()->socialButton->isEnable());

    tapMachine(kDownloaded);
    ASSERT_NE(bar(kDownloaded), nullptr);
    EXPECT_EQ(texts(item(kDownloaded)), std::vector<std::string>{"Downloading..."});
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    EXPECT_GE(ThemeData::getThemeVersion(kDownloaded - 1), 1);
    EXPECT_TRUE(fs::exists(data("theme5.plist")));
}

TEST_F(Machines, AnArchiveThatFailsItsChecksumOrDoesNotUnpackEndsTheSameWay) {
    set("level", kDownloaded);
    ASSERT_TRUE(login());
    // The entry is changed in place, and the loop shows the lobby again without another login, so
    // each case's address and checksum stay in force.
    ThemePacket& theme = *StaticVars::s_themePacket[kDownloaded - 1];
    const std::string notAnArchive = "these bytes are no zip";
    service.serveFile("theme5.zip", notAnArchive);
    // The two cases stop at different steps. The first fetches the real archive but expects the
    // checksum of other bytes; the second has a matching checksum, so it passes that step and
    // fails at unpacking.
    struct Case {
        const char* name;
        std::string url;
        std::string checksum;
    } cases[] = {
        {"checksum differs", theme.themeUrl, KvHttpClient::getMD5("other", 5)},
        {"not an archive", service.url("/files/theme5.zip"),
         KvHttpClient::getMD5(notAnArchive.data(), notAnArchive.size())},
    };
    for (const Case& c : cases) {
        theme.themeUrl = c.url;
        theme.themeChecksum = c.checksum;
        ASSERT_NE(showLobby(), nullptr) << c.name;
        tapMachine(kDownloaded);
        ASSERT_NE(bar(kDownloaded), nullptr) << c.name;
        ASSERT_TRUE(runUntil([&] { return bar(kDownloaded) == nullptr; })) << c.name;
        EXPECT_EQ(texts(item(kDownloaded)), std::vector<std::string>{"Download failed\nTap to try again"})
            << c.name;
        EXPECT_EQ(ThemeData::getThemeVersion(kDownloaded - 1), 0) << c.name;
        EXPECT_FALSE(fs::exists(data("theme5.plist"))) << c.name;
        EXPECT_TRUE(item(kDownloaded)->isEnable()) << c.name;
        EXPECT_TRUE(lobby()->socialButton->isEnable()) << c.name;
        EXPECT_EQ(screenClass(), "MainScene") << c.name;
        // A tap tries again.
        tapMachine(kDownloaded);
        // The new bar shows that the tap was accepted. Its download also has to end before the
        // next case replaces the lobby.
        EXPECT_NE(bar(kDownloaded), nullptr) << c.name;
        ASSERT_TRUE(runUntil([&] { return bar(kDownloaded) == nullptr; })) << c.name;
    }
}

TEST_F(Machines, AMachineWhoseVersionTheRecordCannotKeepOpensAfterOneDownload) {
    set("level", kDownloaded);
    ASSERT_TRUE(login());
    // Machine 5's entry has no version to rewrite: the download that ends cannot be recorded.
    std::string record = R"({"theme_data":[)";
    // Counts from 1 to match machine numbers, with a comma before each entry but the first. The
    // fifth becomes {"other":"1"} and the others {"theme_version":"0"}.
    for (int i = 1; i <= int(StaticVars::s_themePacket.size()); ++i)
        record += std::string(i > 1 ? "," : "") +
                  (i == kDownloaded ? R"({"other":"1"})" : R"({"theme_version":"0"})");
    record += "]}";
    engine::UserDefault::shared().setStringForKey(SettingsKeys::kThemeData, record);
    ASSERT_NE(showLobby(), nullptr);

    tapMachine(kDownloaded);
    ASSERT_NE(bar(kDownloaded), nullptr);
    // Not downloaded again and again: the machine opens once its artwork is there.
    ASSERT_TRUE(runUntil([&] { return screenClass() == "GameScene"; }));
    // The record still reads 0 although the files are there. Comparing versions again after the
    // download would ask for it once more, without end.
    EXPECT_EQ(ThemeData::getThemeVersion(kDownloaded - 1), 0);
    EXPECT_TRUE(fs::exists(data("theme5.plist")));
    EXPECT_EQ(storedTheme(), kDownloaded);
}

TEST_F(Machines, TheLastMachinePlayedIsInTheMiddle) {
    // With 0 or a negative number stored the gallery falls back to machine 1; a 3 brings machine 3
    // to the middle.
    struct Case {
        int stored;
        int centred;
    } cases[] = {{0, 1}, {-2, 1}, {3, 3}};
    for (const Case& c : cases) {
        engine::UserDefault::shared().setIntegerForKey(SettingsKeys::kTheme, c.stored);
        MainScene* l = openLobby();
        ASSERT_NE(l, nullptr);
        // The centre is read after a frame has run, when the gallery has been laid out.
        frame();
        ASSERT_NE(l->gallery->getCenter(), nullptr) << c.stored;
        EXPECT_EQ(l->gallery->getCenter()->themeId, c.centred) << c.stored;
    }
}

} // namespace
