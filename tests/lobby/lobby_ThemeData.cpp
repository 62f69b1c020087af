/*
 * Checks the stored record of theme versions, a JSON text in the user defaults with one entry per
 * machine, and the unpacking of theme archives that come with the package. initThemeData shapes
 * the record to the number of machines and unpacks archives, while getThemeVersion and
 * setThemeVersion work on single entries by an index from zero. The fixture gives each test its
 * own package folder as the sole search path, and the tests compare the record as exact text, so
 * key order and spacing matter.
 */
#include "scenes/ThemeData.h"

#include "core/SettingsKeys.h"
#include "engine/FileUtils.h"
#include "engine/UserDefault.h"

#include "tests/support/EngineFixture.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::UserDefault;

// Builds the text the store is expected to hold: record({"1", "0"}) gives
// {"theme_data":[{"theme_version":"1"},{"theme_version":"0"}]}, and an empty list gives an empty
// array. Versions are texts, not numbers.
std::string record(const std::vector<std::string>& versions) {
    std::string s = "{\"theme_data\":[";
    for (size_t i = 0; i < versions.size(); ++i)
        s += (i ? "," : "") + std::string("{\"theme_version\":\"") + versions[i] + "\"}";
    return s + "]}";
}

std::string stored() {
    return UserDefault::shared().getStringForKey(SettingsKeys::kThemeData);
}

class ThemeDataTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // An empty package unless a test puts archives in it.
        package = tempDir() + "package/";
        fs::create_directories(package);
        // With the package as the one search path, archives elsewhere cannot slip into a test.
        engine::FileUtils::shared().setSearchPaths({package});
        data = engine::FileUtils::shared().getWritablePath() + "data/";
    }
    void store(const std::string& text) {
        UserDefault::shared().setStringForKey(SettingsKeys::kThemeData, text);
    }
    // What the store holds on disk, not only in memory.
    std::string storedOnDisk() {
        // The path stays the same; the call is made so that the values are read from the file
        // again.
        UserDefault::shared().setFilePath(UserDefault::shared().getFilePath());
        return stored();
    }
    // Writes a zip with a single entry whose content is the archive's own name. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void writeArchive(const std::string& name, const std::string& entry) {
        zipFile zf = zipOpen64((package + name).c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zf, nullptr);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, name.data(), static_cast<unsigned>(name.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
        // Closing writes the zip's central directory, without which the archive could not be
        // opened.
        ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
    }

    std::string package;
    std::string data;
};

// A record that cannot be read as an object with an array is replaced by zeros. A usable one keeps
// its entries and only grows: five stored and eight machines add three zeros, while three stored
// and two machines stay three.
TEST_F(ThemeDataTest, RecordIsCreatedGrownOrReplacedToMatchTheMachines) {
    struct Case {
        const char* name;
        std::string before; // "": no stored value
        int count;
        std::string after;
    } cases[] = {
        {"absent", "", 3, record({"0", "0", "0"})},
        {"not JSON", "{theme_data:", 2, record({"0", "0"})},
        {"JSON of another shape", "[1,2]", 2, record({"0", "0"})},
        {"list that is not an array", "{\"theme_data\":5}", 1, record({"0"})},
        {"five stored, eight on the service", record({"1", "2", "3", "4", "5"}), 8,
         record({"1", "2", "3", "4", "5", "0", "0", "0"})},
        {"longer than the service's list", record({"4", "0", "2"}), 2, record({"4", "0", "2"})},
        {"no machines", "", 0, record({})},
    };
    for (const Case& c : cases) {
        // Each case starts without a value, so the record of the case before does not leak into
        // it.
        UserDefault::shared().removeKey(SettingsKeys::kThemeData);
        if (!c.before.empty())
            store(c.before);
        ThemeData::initThemeData(c.count);
        EXPECT_EQ(storedOnDisk(), c.after) << c.name;
    }
}

TEST_F(ThemeDataTest, VersionsReadAsZeroUnlessTheEntryHoldsADecimalText) {
    // Only entries 0 and 4 hold a version as text. The others have a number, no version or no
    // object at all, and the indexes 5 and -1 lie outside the list; these all read as 0.
    store(R"({"theme_data":[{"theme_version":"7"},{"theme_version":3},{},5,{"theme_version":"12"}]})");
    struct Case {
        int index;
        int version;
    } cases[] = {{0, 7}, {1, 0}, {2, 0}, {3, 0}, {4, 12}, {5, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ThemeData::getThemeVersion(c.index), c.version) << c.index;

    store("not json");
    EXPECT_EQ(ThemeData::getThemeVersion(0), 0);
}

TEST_F(ThemeDataTest, SettingAVersionRewritesOnlyAnEntryThatExists) {
    const std::string before = R"({"theme_data":[{"theme_version":"0"},{"other":"1"},{"theme_version":2}]})";
    store(before);
    ThemeData::setThemeVersion(0, 4);
    ThemeData::setThemeVersion(2, 9); // a version of the wrong kind is still the entry's version
    EXPECT_EQ(storedOnDisk(),
              R"({"theme_data":[{"theme_version":"4"},{"other":"1"},{"theme_version":"9"}]})");
    EXPECT_EQ(ThemeData::getThemeVersion(0), 4);
    EXPECT_EQ(ThemeData::getThemeVersion(2), 9);

    const std::string now = stored();
    // Entry 1 has no version to rewrite, and 3 and -1 are outside the list, so the text must stay
    // exactly as it was.
    for (int index : {1, 3, -1})
        ThemeData::setThemeVersion(index, 5);
    EXPECT_EQ(stored(), now);

    // Unlike initThemeData, which replaces a broken record, setting a version leaves it untouched.
    store("{broken");
    ThemeData::setThemeVersion(0, 5);
    EXPECT_EQ(stored(), "{broken");
}

// Archive numbers start at one and record entries at zero, so theme1.zip is recorded in entry 0.
// With three machines, theme5.zip would need entry 4, which does not exist.
TEST_F(ThemeDataTest, PackagedArchivesAreUnpackedOnceAndRecordedAsVersionOne) {
    writeArchive("theme1.zip", "theme1.plist");
    writeArchive("theme5.zip", "theme5.plist");
    ThemeData::initThemeData(3);

    EXPECT_EQ(storedOnDisk(), record({"1", "0", "0"}));
    EXPECT_TRUE(fs::exists(data + "theme1.plist"));
    // Beyond the service's machines the archive is still unpacked, but there is no entry to record it in.
    EXPECT_TRUE(fs::exists(data + "theme5.plist"));
    // The package keeps its archives.
    EXPECT_TRUE(fs::exists(package + "theme1.zip"));
    EXPECT_TRUE(fs::exists(package + "theme5.zip"));

    // A machine already recorded is not unpacked again.
    fs::remove(data + "theme1.plist");
    // The recorded version 1 is what stops the second unpacking, so the deleted file does not come
    // back.
    ThemeData::initThemeData(3);
    EXPECT_FALSE(fs::exists(data + "theme1.plist"));
    EXPECT_EQ(ThemeData::getThemeVersion(0), 1);
}

TEST_F(ThemeDataTest, PackagedArchiveThatDoesNotUnpackIsNotRecorded) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // initThemeData looks for it.
    std::ofstream(package + "theme2.zip") << "not a zip";
    ThemeData::initThemeData(2);
    EXPECT_EQ(ThemeData::getThemeVersion(1), 0);
}

} // namespace
