#pragma once

#include "engine/Geometry.h"

#include <string>
#include <vector>

// Small stateless helpers shared by every screen.

// Decimal text of n. The text belongs to an autoreleased engine string, so it lives until the end of
// the current frame; copy it to keep it.
const char* itoa(int n);
const char* lltoa(long long n);

// Decimal text with "," between groups of three digits from the right: 1234567 -> "1,234,567".
// A negative amount keeps its sign in front of the grouped digits.
std::string toScoreString(long long n);

// An empty part is always contained.
bool isContainsString(const std::string& text, const std::string& part);

// The pieces between separators, in order. An empty text has no piece, and a final separator does not
// start an empty last piece: "a,b," -> {"a", "b"}, ",x" -> {"", "x"}.
std::vector<std::string> split(const std::string& text, char separator);

// Replaces every occurrence of pattern in place. After each replacement the search restarts where the
// replacement was put, so text formed by the replacement and what follows it is matched again. A
// replacement that itself contains the pattern would never finish that way; it is then replaced once
// per original occurrence instead. An empty pattern replaces nothing.
void replaceString(std::string& text, const std::string& pattern, const std::string& replacement);

// Fit of the 960 x 640 design space into the window (in points): the uniform scale, and the unused
// margin left over (one of its two sides is always 0).
float getScreenRate();
engine::Size getScreenGap();

// Creates one folder (rwxr-xr-x). True when the folder exists afterwards, whether or not it was created.
bool _mkdir(const std::string& path);

// Extracts folder + archiveName into destination (a folder path ending in "/", created if missing) and
// then deletes a downloaded archive. A packaged archive (a path containing "assets", or a file under one
// of the engine's resource folders and outside the writable folder) is read through the engine's file
// utilities and extracted from a temporary copy in destination, which is deleted afterwards (the
// packaged archive itself stays where it is).
// Entries are written flat, as named; one whose folder does not exist is dropped. False when the
// destination cannot be created, the archive is missing, empty or damaged, or an entry name is absolute
// or climbs out of destination with ".."; entries written before a failure stay on disk.
bool unzip(const std::string& folder, const std::string& archiveName, const std::string& destination);
