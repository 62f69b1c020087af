#pragma once

#include "engine/RefPtr.h"

#include <rapidjson/document.h>

#include <string>

// The cross-promotion service's two records. A member is read only when its key holds the expected
// JSON kind; otherwise it keeps its default.

// "result_packet": "status" (integer, -1 when absent), "message" (string).
class KvResultPacket : public engine::Ref {
public:
    static engine::RefPtr<KvResultPacket> fromJson(const rapidjson::Value& object);
    engine::RefPtr<KvResultPacket> copy() const;

    int status = -1;
    std::string message;
};

// One element of "game_packet".
class KvGameListPacket : public engine::Ref {
public:
    static engine::RefPtr<KvGameListPacket> fromJson(const rapidjson::Value& object);
    engine::RefPtr<KvGameListPacket> copy() const;

    std::string gameTitle;         // "game_title"
    std::string iconUrl;           // "icon_url"
    std::string downloadUrl;       // "download_url": its store page
    std::string rewardDescription; // "reward_description"
    std::string gameId;            // "game_id"
    std::string urlScheme;         // "url_scheme": its launch names, separated by ","
    bool isInstalled = false;      // "isInstalled"
};
