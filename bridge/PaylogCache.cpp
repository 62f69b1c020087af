#include "bridge/PaylogCache.h"

#include "bridge/JniSupport.h"
#include "core/Helpers.h"
#include "engine/Log.h"
#include "engine/UserDefault.h"

namespace {

std::string escape(std::string log) {
    replaceString(log, "&", ";amp;");
    return log;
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
    if (log.empty() || log.find(',') != std::string::npos) {
        engine::log(jni::kLogTag, engine::LogLevel::Error,
                    "savePaylogCache: refused a purchase log that is empty or contains ','");
        return false;
    }
    store(engine::UserDefault::shared().getStringForKey(kKey) + escape(log) + ",");
    return true;
}

void PaylogCache::remove(const std::string& log) {
    std::string target = escape(log);
    std::string kept;
    for (const auto& piece : storedPieces())
        if (piece != target)
            kept += piece + ",";
    store(kept);
}

std::vector<std::string> PaylogCache::entries() {
    std::vector<std::string> logs = storedPieces();
    for (auto& log : logs)
        replaceString(log, ";amp;", "&");
    return logs;
}

void PaylogCache::replay(const std::function<void(const std::string& log)>& send) {
    for (const auto& log : entries())
        send(log);
    store("");
}
