#include "bridge/PaylogCache.h"

#include "bridge/JniSupport.h"
#include "core/Helpers.h"
#include "engine/Log.h"
#include "engine/UserDefault.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace {

// The host may save a log from its own thread while the game replays or removes one: each change is
// one read-modify-write of the stored text.
std::mutex g_cacheMutex;

std::string escape(std::string log) {
    replaceString(log, "&", ";amp;");
    replaceString(log, ",", ";comma;");
    return log;
}

// One pass from the left, so that an escape is never read out of the tail of another one: "a&comma;"
// is stored as "a;amp;comma;", which holds ";comma;" too.
std::string unescape(const std::string& log) {
    static constexpr std::string_view kAmp = ";amp;", kComma = ";comma;";
    std::string out;
    out.reserve(log.size());
    const std::string_view text(log);
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, kAmp.size(), kAmp) == 0) {
            out += '&';
            i += kAmp.size();
        } else if (text.compare(i, kComma.size(), kComma) == 0) {
            out += ',';
            i += kComma.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> storedPieces() {
    std::vector<std::string> pieces;
    for (auto& piece : split(engine::UserDefault::shared().getStringForKey(PaylogCache::kKey), ','))
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    return pieces;
}

void store(const std::string& value) {
    engine::UserDefault& store = engine::UserDefault::shared();
    store.setStringForKey(PaylogCache::kKey, value);
    if (!store.flush())
        engine::log(jni::kLogTag, engine::LogLevel::Error, "purchase-log cache could not be written");
}

} // namespace

bool PaylogCache::save(const std::string& log) {
    // The log itself is never written to the log: it carries the purchase receipt.
    if (log.empty()) {
        engine::log(jni::kLogTag, engine::LogLevel::Error, "savePaylogCache: refused an empty purchase log");
        return false;
    }
    std::lock_guard lock(g_cacheMutex);
    store(engine::UserDefault::shared().getStringForKey(kKey) + escape(log) + ",");
    return true;
}

void PaylogCache::remove(const std::string& log) {
    std::lock_guard lock(g_cacheMutex);
    std::string target = escape(log);
    std::string kept;
    for (const auto& piece : storedPieces())
        if (piece != target)
            kept += piece + ",";
    store(kept);
}

std::vector<std::string> PaylogCache::entries() {
    std::lock_guard lock(g_cacheMutex);
    std::vector<std::string> logs = storedPieces();
    for (auto& log : logs)
        log = unescape(log);
    return logs;
}

void PaylogCache::replay(const std::function<void(const std::string& log)>& send) {
    std::vector<std::string> logs = entries();
    for (const auto& log : logs)
        send(log);
    // Only what was replayed goes: a log the host saved meanwhile stays for the next start.
    std::lock_guard lock(g_cacheMutex);
    std::vector<std::string> now = storedPieces();
    for (const auto& log : logs) {
        auto it =
            std::find_if(now.begin(), now.end(), [&](const std::string& p) { return unescape(p) == log; });
        if (it != now.end())
            now.erase(it);
    }
    std::string kept;
    for (const auto& piece : now)
        kept += piece + ",";
    store(kept);
}
