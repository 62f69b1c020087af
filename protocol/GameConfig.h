#pragma once

#include <array>
#include <cstdint>
#include <string>

// One address per store build.
struct StoreUrls {
    std::string android;
    std::string ios;
    std::string amazon;
};

// The deployment's configuration, read from one JSON file whose keys are the member names. The cipher
// key and vector live only here (never in code) and never appear in a log or an error text.
struct GameConfig {
    std::string gameServiceUrl;
    std::string promotionServiceUrl;
    std::string promotionGameId = "889987969";
    std::string cipherKey; // exactly 16 bytes
    std::string cipherIv;  // exactly 16 bytes
    std::string bundleId;
    std::string appVersion;
    std::string iosBundleId;
    std::string amazonBundleId;
    StoreUrls reviewUrls;
    StoreUrls storeUrls;
    std::string supportAddress;
    std::string socialPageUrl;
    std::string socialIconUrl;
    // Folders; a relative one is relative to the build folder (the parent of the launcher's bin/).
    std::string writablePath;
    std::string resourcePath;
    std::string hostClass; // JNI form, "com/kvgames/slots/SlotHost"
    // The test social network that the desktop host and the reference service share; a relative path
    // is taken from the configuration file's folder.
    std::string socialFixture;
    // The store the desktop host buys from: its address, and the key its receipts are signed with
    // (HMAC-SHA256), which the game service checks them against. Only the service uses the key.
    std::string storeServiceUrl;
    std::string storeKey;
    std::array<uint32_t, 4> textureArchiveKey{};

    static constexpr size_t kStoreKeyMinBytes = 16;

    static constexpr size_t kCipherBytes = 16;

    // The configuration in force. On first use it is loaded from defaultPath(); if that fails, the reason
    // goes to standard error and every member keeps its default (so the cipher key is empty and the
    // payload codec refuses to work rather than use a made-up key).
    static const GameConfig& current();
    // The cipher key and vector in force, copied under the configuration's lock: the payload codec
    // takes them through here, so a thread that enciphers or deciphers (the transport's, a test
    // service's) never reads them while a load replaces them. usable is false unless both are exactly
    // kCipherBytes long.
    struct CipherKeys {
        std::array<char, kCipherBytes> key{};
        std::array<char, kCipherBytes> iv{};
        bool usable = false;
    };
    static CipherKeys cipherKeys();
    // Reads the file and, when it is valid, makes it the configuration in force. On failure the current
    // configuration is unchanged and *error (if given) says why. For start-up and tests: the values are
    // replaced in place, so a reference from current() held across a load sees the new ones, and only
    // the main thread may read current() while a load can happen (the codec's keys are safe, see
    // cipherKeys()).
    static bool load(const std::string& path, std::string* error = nullptr);
    // Parses a file without touching the configuration in force.
    static bool parseFile(const std::string& path, GameConfig* out, std::string* error);
    // SLOTGAME_CONFIG when set and not empty, else the file compiled into the build.
    static std::string defaultPath();
};
