#pragma once

// The lobby's record of which version of each machine's artwork is unpacked on the device: the stored
// setting "theme_data", a JSON text {"theme_data":[{"theme_version":"3"}, ...]} with one object per
// machine in machine order (index = machine number - 1) and the version as a decimal string ("0": not
// present). Every change rewrites the whole text and flushes the settings.
namespace ThemeData {

// Machines whose artwork may ship in the application package as "theme%d.zip" (machine number).
inline constexpr int kPackagedThemeCount = 12;
inline constexpr const char* kPackagedArchiveFormat = "theme%d.zip";
// Artwork unpacked from the package counts as this version.
inline constexpr int kPackagedThemeVersion = 1;

// Brings the record to at least `count` entries (new ones "0"; existing ones, and entries beyond
// `count`, stay as they are), or starts a fresh one of `count` "0" entries when the stored text is
// absent or is not such a record. Then unpacks, into the writable path + "data/", the packaged
// archive of every one of the first twelve machines whose recorded version is 0, and records version
// 1 for each that unpacked (only where the record has an entry for it).
void initThemeData(int count);

// The recorded version of machine index + 1; 0 when the record does not parse, has no such entry, or
// the entry's version is missing or not a string.
int getThemeVersion(int index);

// Records `version` for machine index + 1, only when the record parses and its entry exists and holds a
// "theme_version"; otherwise nothing is written.
void setThemeVersion(int index, int version);

} // namespace ThemeData
