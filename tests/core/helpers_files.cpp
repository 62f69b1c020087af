/*
 * Tests the folder and unzip helpers against real files under the fixture's temporary folder. A
 * typical unzip test builds an archive with writeZip, calls unzip with a source folder, an archive
 * name and a destination, and then checks the return value, the extracted files and whether the
 * archive is still there. An archive in an ordinary folder is deleted after success and kept after
 * failure, while one found through the FileUtils search paths stays in either case. Paths are
 * joined by plain concatenation, so the folder strings given to unzip end with a slash.
 */
#include "core/Helpers.h"
#include "engine/FileUtils.h"
#include "libs/KvLib/KvPromoUtil.h"

#include "tests/support/EngineFixture.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The name is stored in the zip as it stands, so it may hold folders or "..". With deflate false
// the bytes are stored uncompressed.
struct Entry {
    std::string name;
    std::string data;
    bool deflate = true;
};

// A real archive built with minizip's writer, the way the artwork server's archives are made.
void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    // Create mode starts a new file even if one is there, so a test can write the same archive
    // name again. The ASSERT macros below return without a value, so this helper must stay void,
    // and a failure ends only the helper and not the calling test.
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr) << path;
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        e.deflate ? Z_DEFLATED : 0, e.deflate ? Z_DEFAULT_COMPRESSION : 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // Closing writes the zip's central directory, without which the entries could not be listed.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// text also proves that the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller's next line. The parent folder must exist already.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Expects an existing path. The mask drops the file type bits, so a folder's 040755 comes back as
// 0755.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class Folders : public testsupport::EngineTest {};

TEST_F(Folders, MkdirCreatesOneFolderAndLeavesAnExistingOneAlone) {
    // With no umask in the way the mode must be exactly rwxr-xr-x.
    mode_t old = ::umask(0);
    const std::string fresh = tempDir() + "fresh";
    EXPECT_TRUE(_mkdir(fresh));
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(modeOf(fresh), 0755u);
    // The twin helper gets a trailing slash and must still make the folder with the same mode.
    EXPECT_TRUE(__mkdir(tempDir() + "twin/"));
    EXPECT_EQ(modeOf(tempDir() + "twin"), 0755u);

    // 0700 differs from the 0755 a new folder gets, so a mode changed on an existing folder would
    // show. The file inside would be gone if the folder were made anew.
    const std::string kept = tempDir() + "kept";
    ASSERT_TRUE(fs::create_directory(kept));
    ::chmod(kept.c_str(), 0700);
    writeFile(kept + "/inside.txt", "x");
    EXPECT_TRUE(_mkdir(kept));
    EXPECT_EQ(modeOf(kept), 0700u);
    EXPECT_EQ(readFile(kept + "/inside.txt"), "x");
    ::umask(old);

    EXPECT_FALSE(_mkdir(tempDir() + "no/such/parent")); // one folder only
    // The path exists but is not a folder, which must not pass for success.
    writeFile(tempDir() + "plain", "x");
    EXPECT_FALSE(_mkdir(tempDir() + "plain"));
}

class Unzip : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        downloads = tempDir() + "dl/";
        // Only the name is set here; the folder is not made, so tests that unzip into it also show
        // that unzip creates it.
        destination = tempDir() + "data/";
        fs::create_directories(downloads);
    }
    std::string downloads;
    std::string destination;
};

TEST_F(Unzip, ExtractsEveryEntryAndDeletesBothArchivePaths) {
    writeZip(downloads + "theme3.zip",
             {{"reel.png", std::string(5000, 'r')}, {"sheet.plist", "<plist/>", false}});
    fs::create_directories(destination);
    // The leftover is not a zip at all, so unzip would fail if it read this copy instead of the
    // one in downloads.
    writeFile(destination + "theme3.zip", "stale copy");

    ASSERT_TRUE(unzip(downloads, "theme3.zip", destination));
    EXPECT_EQ(readFile(destination + "reel.png"), std::string(5000, 'r'));
    EXPECT_EQ(readFile(destination + "sheet.plist"), "<plist/>");
    EXPECT_FALSE(exists(downloads + "theme3.zip"));
    EXPECT_FALSE(exists(destination + "theme3.zip"));
    EXPECT_EQ(countLog("filename : reel.png \n"), 1u);
    EXPECT_EQ(countLog("filename : sheet.plist \n"), 1u);
}

TEST_F(Unzip, OverwritesAnExistingFileAndCreatesTheDestination) {
    writeZip(downloads + "lobby.zip", {{"bg.png", "new"}});
    const std::string nested = tempDir() + "fresh/";
    ASSERT_FALSE(exists(nested));
    fs::create_directories(nested);
    // The old content is longer than "new", so writing over it without truncating would leave its
    // tail and fail the comparison.
    writeFile(nested + "bg.png", "an older and longer picture");
    ASSERT_TRUE(unzip(downloads, "lobby.zip", nested));
    EXPECT_EQ(readFile(nested + "bg.png"), "new");

    // The archive has to be written again because the successful unzip above deleted it.
    writeZip(downloads + "lobby.zip", {{"bg.png", "again"}});
    ASSERT_TRUE(unzip(downloads, "lobby.zip", tempDir() + "created/"));
    EXPECT_EQ(readFile(tempDir() + "created/bg.png"), "again");
}

TEST_F(Unzip, PackagedArchiveIsReadThroughFileUtilsAndLeavesNoCopy) {
    // A relative "assets/" folder only resolves through the search paths, not through fopen.
    fs::create_directories(tempDir() + "package/assets");
    const std::string packaged = tempDir() + "package/assets/machine.zip";
    writeZip(packaged, {{"machine1.png", "m1"}, {"machine2.png", "m2"}});
    engine::FileUtils::shared().setSearchPaths({tempDir() + "package/"});

    ASSERT_TRUE(unzip("assets/", "machine.zip", destination));
    EXPECT_EQ(readFile(destination + "machine1.png"), "m1");
    EXPECT_EQ(readFile(destination + "machine2.png"), "m2");
    EXPECT_FALSE(exists(destination + "machine.zip"));
    EXPECT_TRUE(exists(packaged)); // the package is never changed
}

TEST_F(Unzip, ArchiveInAResourceFolderIsPackagedAndStaysWhereItIs) {
    // The desktop build's package is a resource folder: unpacking a machine shipped there must not
    // delete it, or the next new player finds nothing to unpack.
    const std::string package = tempDir() + "res/";
    fs::create_directories(package);
    writeZip(package + "theme1.zip", {{"theme1.plist", "sheet"}});
    engine::FileUtils::shared().setSearchPaths({package});
    // Confirms that the bare name resolves through the search path, so the call below really deals
    // with an archive in a resource folder.
    const std::string full = engine::FileUtils::shared().fullPathForFilename("theme1.zip");
    ASSERT_EQ(full, package + "theme1.zip");

    ASSERT_TRUE(unzip(package, "theme1.zip", destination));
    EXPECT_EQ(readFile(destination + "theme1.plist"), "sheet");
    EXPECT_TRUE(exists(package + "theme1.zip"));
    EXPECT_FALSE(exists(destination + "theme1.zip"));

    // The writable folder is never the package, even inside a resource folder.
    engine::FileUtils::shared().setSearchPaths({tempDir()});
    const std::string data = engine::FileUtils::shared().getWritablePath() + "data/";
    fs::create_directories(data);
    writeZip(data + "theme2.zip", {{"theme2.plist", "sheet2"}});
    // Source and destination are the same folder here, so the archive must go while the file
    // extracted beside it stays.
    ASSERT_TRUE(unzip(data, "theme2.zip", data));
    EXPECT_EQ(readFile(data + "theme2.plist"), "sheet2");
    EXPECT_FALSE(exists(data + "theme2.zip"));
}

TEST_F(Unzip, MissingPackagedArchiveFailsAndLeavesNoCopy) {
    engine::FileUtils::shared().setSearchPaths({tempDir()});
    EXPECT_FALSE(unzip("assets/", "theme9.zip", destination));
    EXPECT_FALSE(exists(destination + "theme9.zip"));
}

TEST_F(Unzip, EntryThatLeavesTheDestinationFailsAndWritesNothingOutside) {
    // Two levels below tempDir(), so that even the entries climbing twice would land inside the
    // fixture's own folder.
    const std::string inner = tempDir() + "a/b/";
    const std::string escapee = tempDir() + "outside.txt";
    // wouldLandAt is where the entry would end up if its name were simply appended to the
    // destination, or used as it is when absolute.
    struct Case {
        std::string entry;
        std::string wouldLandAt;
    };
    const Case cases[] = {
        {"../x", tempDir() + "a/x"},
        {"../../outside.txt", escapee},
        {"ok/../../x", tempDir() + "a/x"},
        {escapee, escapee},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The "ok" folder must exist for "ok/../../x" to resolve: a/b/ok, up to a/b, up to a, then
        // a/x. Without it the write would fail for lack of a folder and the case would prove
        // nothing.
        fs::create_directories(inner + "ok");
        // The escaping entry comes second, so looking at the first name alone would not be enough
        // to refuse the archive.
        writeZip(downloads + "evil.zip", {{"fine.png", "fine"}, {c.entry, "escaped"}});
        EXPECT_FALSE(unzip(downloads, "evil.zip", inner));
        EXPECT_FALSE(exists(c.wouldLandAt));
        EXPECT_TRUE(exists(downloads + "evil.zip")); // a failed archive is not deleted
        fs::remove(downloads + "evil.zip");
    }
}

TEST_F(Unzip, UnsafeArchiveNameFailsWithoutTouchingAnything) {
    // A valid archive that "../victim.zip" does reach from downloads, so the call can fail only
    // because of the name.
    writeZip(tempDir() + "victim.zip", {{"a.png", "a"}});
    EXPECT_FALSE(unzip(downloads, "../victim.zip", destination));
    EXPECT_TRUE(exists(tempDir() + "victim.zip"));
    EXPECT_FALSE(exists(destination + "a.png"));
}

TEST_F(Unzip, MissingEmptyOrForeignArchiveFails) {
    writeZip(downloads + "empty.zip", {});
    writeFile(downloads + "text.zip", "this is not a zip archive");
    writeFile(downloads + "zero.zip", "");
    // In turn: no file, a valid archive without entries, text that is no archive, and a file of
    // zero bytes. An archive with nothing to extract counts as a failure too.
    for (const char* name : {"missing.zip", "empty.zip", "text.zip", "zero.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(unzip(downloads, name, destination));
    }
    EXPECT_TRUE(exists(downloads + "empty.zip"));
}

TEST_F(Unzip, DestinationThatCannotBeCreatedFailsAndKeepsTheArchive) {
    writeZip(downloads + "theme4.zip", {{"a.png", "a"}});
    // A missing destination is created one level deep only, and here its parents are missing as
    // well.
    EXPECT_FALSE(unzip(downloads, "theme4.zip", tempDir() + "no/such/parent/"));
    EXPECT_TRUE(exists(downloads + "theme4.zip"));
}

TEST_F(Unzip, DamagedEntryFailsAndKeepsWhatWasWrittenBefore) {
    // 200 distinct lines compress to a real Huffman-coded block, so a flipped byte cannot go unnoticed.
    std::string payload;
    for (int i = 0; i < 200; ++i)
        payload += "line " + std::to_string(i * 7919) + " of the sprite sheet\n";
    // Stored data has no structure that a flipped byte could break, so only the entry's checksum
    // can reveal the change in that round.
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const std::string path = downloads + "broken.zip";
        writeZip(path, {{"first.png", "intact"}, {"second.png", payload, deflate}});

        // Flip one byte in the middle of the second entry's data.
        std::string bytes = readFile(path);
        // Each local file header starts with these four bytes. Searching from offset 1 skips the
        // first entry's header at offset 0 and finds the second's.
        size_t header = bytes.find("PK\3\4", 1);
        ASSERT_NE(header, std::string::npos);
        // Zip numbers are little-endian: bytes 0x34 0x12 give 0x1234. The uint8_t casts keep bytes
        // above 0x7F from being sign-extended.
        auto u16 = [&](size_t at) {
            return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8;
        };
        // A local header has 30 fixed bytes, then the name and an extra field, whose lengths sit
        // at offsets 26 and 28. For "second.png" with no extra field the data starts at header +
        // 40.
        size_t dataStart = header + 30 + u16(header + 26) + u16(header + 28);
        // The compressed size is a four-byte field at offset 18. Its low two bytes are enough, as
        // the payload is at most 6600 bytes.
        size_t stored = size_t(uint8_t(bytes[header + 18])) | size_t(uint8_t(bytes[header + 19])) << 8;
        ASSERT_GT(stored, 16u);
        // XOR with a non-zero value is certain to change the byte.
        bytes[dataStart + stored / 2] ^= 0x5A;
        writeFile(path, bytes);

        EXPECT_FALSE(unzip(downloads, "broken.zip", destination));
        EXPECT_EQ(readFile(destination + "first.png"), "intact");
        EXPECT_TRUE(exists(path));
        // Removes first.png, so the second round cannot pass on the file left by the first.
        fs::remove_all(destination);
    }
}

TEST_F(Unzip, EntryInAMissingFolderIsDroppedWithoutFailing) {
    // The entry without a folder comes first, so top.png shows that extraction goes on after the
    // dropped one.
    writeZip(downloads + "flat.zip", {{"sub/deep.png", "dropped"}, {"top.png", "kept"}});
    ASSERT_TRUE(unzip(downloads, "flat.zip", destination));
    EXPECT_EQ(readFile(destination + "top.png"), "kept");
    EXPECT_FALSE(exists(destination + "sub"));
}

} // namespace
