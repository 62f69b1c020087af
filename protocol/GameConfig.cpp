#include "protocol/GameConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#ifndef SLOT_DEFAULT_CONFIG
#define SLOT_DEFAULT_CONFIG "config/game.json"
#endif

namespace {

// A function-local static is built at its first use, so current() also works while the statics of
// another file are being initialised.
GameConfig& storage() {
    static GameConfig config;
    return config;
}
std::mutex g_mutex;
// Set only after storage() is settled: the release store paired with the acquire load makes the
// values visible to a thread that sees true.
std::atomic<bool> g_ready{false};

// Error texts name the key and what is wrong with it, never its value: the file holds secrets.
struct Reader {
    // A reference into the parsed document, which must outlive the Reader.
    const rapidjson::Value& object;
    std::string where; // "config <path>: " or "config <path>: reviewUrls."
    std::string* error;

    // The constant false lets a reader report the problem and give up in one return statement.
    bool fail(const std::string& message) const {
        if (error)
            *error = where + message;
        return false;
    }

    // An absent key is a success that leaves the member's default standing. A key that is present
    // with another kind, null included, is a failure.
    bool text(const char* key, std::string& out) const {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd())
            return true;
        if (!it->value.IsString())
            return fail(std::string(key) + " must be a string");
        // The explicit length keeps embedded zero bytes, so the size checks on the keys count
        // every byte.
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }

    bool urls(const char* key, StoreUrls& out) const {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd())
            return true;
        if (!it->value.IsObject())
            return fail(std::string(key) + " must be an object with android, ios and amazon");
        // The longer prefix makes an error inside read like "reviewUrls.ios must be a string".
        Reader inner{it->value, where + key + ".", error};
        return inner.text("android", out.android) && inner.text("ios", out.ios) &&
               inner.text("amazon", out.amazon);
    }

    bool words(const char* key, std::array<uint32_t, 4>& out) const {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd())
            return true;
        const rapidjson::Value& v = it->value;
        bool ok = v.IsArray() && v.Size() == out.size();
        // ok is tested before Size(), which may only be called on an array. Every element is
        // checked before the first is stored, so a failure leaves out untouched.
        for (rapidjson::SizeType i = 0; ok && i < v.Size(); ++i)
            ok = v[i].IsUint();
        if (!ok)
            return fail(std::string(key) + " must be an array of four unsigned 32-bit numbers");
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
            out[i] = v[i].GetUint();
        return true;
    }

    // Optional; when given it must be long enough to sign with.
    bool storeKey(const char* key, std::string& out) const {
        if (!text(key, out))
            return false;
        // Empty passes, whether the key is absent or "", while 1 to 15 bytes fail.
        if (!out.empty() && out.size() < GameConfig::kStoreKeyMinBytes) {
            out.clear();
            return fail(std::string(key) + " must have at least 16 bytes");
        }
        return true;
    }

    bool secret(const char* key, std::string& out) const {
        if (!text(key, out))
            return false;
        // text() accepts an absent key, so a required one needs this test to be reported as
        // missing rather than as having 0 bytes.
        if (object.FindMember(key) == object.MemberEnd())
            return fail(std::string(key) + " is missing");
        if (out.size() != GameConfig::kCipherBytes) {
            // Taken before the clear, or the message would report 0 bytes.
            std::string got = std::to_string(out.size());
            out.clear();
            return fail(std::string(key) + " must be exactly 16 bytes, it has " + got);
        }
        return true;
    }
};

} // namespace

bool GameConfig::parseFile(const std::string& path, GameConfig* out, std::string* error) {
    std::string where = "config " + path + ": ";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = where + "cannot be read";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        // Offset and reason only: quoting the text around the error could quote the key.
        if (error)
            *error = where + "not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + " (" +
                     rapidjson::GetParseError_En(doc.GetParseError()) + ")";
        return false;
    }
    // Reader calls FindMember, which RapidJSON allows only on an object.
    if (!doc.IsObject()) {
        if (error)
            *error = where + "the top level must be an object";
        return false;
    }

    GameConfig c;
    Reader r{doc, where, error};
    bool ok = r.text("gameServiceUrl", c.gameServiceUrl) &&
              r.text("promotionServiceUrl", c.promotionServiceUrl) &&
              r.text("promotionGameId", c.promotionGameId) && r.secret("cipherKey", c.cipherKey) &&
              r.secret("cipherIv", c.cipherIv) && r.text("bundleId", c.bundleId) &&
              r.text("appVersion", c.appVersion) && r.text("iosBundleId", c.iosBundleId) &&
              r.text("amazonBundleId", c.amazonBundleId) && r.urls("reviewUrls", c.reviewUrls) &&
              r.urls("storeUrls", c.storeUrls) && r.text("supportAddress", c.supportAddress) &&
              r.text("socialPageUrl", c.socialPageUrl) && r.text("socialIconUrl", c.socialIconUrl) &&
              r.text("writablePath", c.writablePath) && r.text("resourcePath", c.resourcePath) &&
              r.text("hostClass", c.hostClass) && r.text("socialFixture", c.socialFixture) &&
              r.text("storeServiceUrl", c.storeServiceUrl) && r.storeKey("storeKey", c.storeKey) &&
              r.words("textureArchiveKey", c.textureArchiveKey);
    if (!ok)
        return false;
    // With "conf/game.json", "../data/social.json" becomes "data/social.json". An empty member is
    // left alone, or it would turn into the folder's path.
    if (!c.socialFixture.empty() && std::filesystem::path(c.socialFixture).is_relative())
        c.socialFixture =
            (std::filesystem::path(path).parent_path() / c.socialFixture).lexically_normal().string();
    *out = std::move(c);
    return true;
}

std::string GameConfig::defaultPath() {
    const char* env = std::getenv("SLOTGAME_CONFIG");
    if (env != nullptr && *env != '\0')
        return env;
    return SLOT_DEFAULT_CONFIG;
}

const GameConfig& GameConfig::current() {
    if (!g_ready.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        // Another thread may have finished loading while this one waited for the lock.
        if (!g_ready.load(std::memory_order_relaxed)) {
            GameConfig c;
            std::string error;
            if (parseFile(defaultPath(), &c, &error))
                storage() = std::move(c);
            else
                std::fprintf(stderr, "E/config: %s\n", error.c_str());
            // Set after a failure too, so the error is printed once and the file is not tried
            // again on each call.
            g_ready.store(true, std::memory_order_release);
        }
    }
    return storage();
}

GameConfig::CipherKeys GameConfig::cipherKeys() {
    current(); // loaded on first use
    CipherKeys keys;
    std::lock_guard lock(g_mutex);
    const GameConfig& c = storage();
    if (c.cipherKey.size() != kCipherBytes || c.cipherIv.size() != kCipherBytes)
        return keys;
    std::copy(c.cipherKey.begin(), c.cipherKey.end(), keys.key.begin());
    std::copy(c.cipherIv.begin(), c.cipherIv.end(), keys.iv.begin());
    keys.usable = true;
    return keys;
}

bool GameConfig::load(const std::string& path, std::string* error) {
    GameConfig c;
    if (!parseFile(path, &c, error))
        return false;
    std::lock_guard lock(g_mutex);
    storage() = std::move(c);
    // Keeps a later first call of current() from loading the default file over these values.
    g_ready.store(true, std::memory_order_release);
    return true;
}
