#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

// Profile pictures of the lobby's lists: their cache under the writable path + "images/", and the
// round cut of a picture through a mask. Main thread only.
namespace ProfilePicture {

inline constexpr const char* kCacheFolder = "images/";
inline constexpr const char* kMaskFrame = "social_pic_mask.png";
inline constexpr const char* kRingFrame = "social_pic_bg.png";
inline constexpr const char* kNoPictureFrame = "social_pic_no.png";
inline constexpr float kMaskedScale = 1.6f;
inline constexpr int kFetchTimeout = 30; // seconds

// The cache file of a picture address: the writable path + "images/" + the address's last "/" part.
// "" when that part cannot name a file in the folder (empty, "..", an escaped "/" ...): such a picture
// is neither cached nor looked for.
std::string cachedPicturePath(const std::string& url);

// The address names a GIF (its extension, the part after the last ".", is "gif"): never shown nor
// fetched.
bool isGif(const std::string& url);

// Whether the picture is in the cache already.
bool isCached(const std::string& url);

// Writes a fetched picture as the cache file `fileName` (the transport's safe last component),
// creating the folder first. The bytes go to a temporary file that is then renamed over the old one,
// so a picture is never read half written. False (nothing changed) when it cannot be written.
bool writeCachedPicture(const std::string& fileName, const std::vector<uint8_t>& bytes);

// The picture cut to the mask's shape: both are drawn into an off-screen target of the mask's size
// (the mask with its own alpha, then the picture through it), and a new sprite of that target,
// placed at the mask's position, is returned (autoreleased). Both sprites keep their positions. Null
// when either is missing or the target cannot be made.
engine::Sprite* maskedSpriteWithSprite(engine::Sprite* picture, engine::Sprite* mask);

} // namespace ProfilePicture
