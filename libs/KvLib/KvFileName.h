#pragma once

#include <string>

// File names taken from addresses. An address is outside input: its last component must never name
// a file outside the folder it is joined to.

// The last "/"-separated component of an address, as `split` gives it (a final "/" starts no piece).
std::string lastUrlComponent(const std::string& url);

// False for a name that is empty, "." or "..", or that holds a "/" or a zero byte, either as written
// or once its %XX escapes are decoded.
bool isSafeFileName(const std::string& name);

// The address's last component when it is a safe file name, otherwise the empty text. The cache of
// downloaded pictures names its files with it.
std::string cacheFileNameForUrl(const std::string& url);
