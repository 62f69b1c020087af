#pragma once

// What the social, shop, reward and cross-promotion tests share: the game's requests that screens send
// themselves (plain or enciphered bodies on the game service, the cross-promotion service and the
// store), the social network's test players, and the game's own resource manifest.

#include "ServerTest.h"

#include "tools/assetgen/Manifest.h"

#include <set>
#include <string>

namespace servertest {

// Test social network players (server/fixtures/social.json).
inline constexpr const char* kAvaToken = "tok-ava-7c1e4f";
inline constexpr const char* kAvaId = "100000000000001";
inline constexpr const char* kBenToken = "tok-ben-2d9a60";
inline constexpr const char* kBenId = "100000000000002";
inline constexpr const char* kChloeToken = "tok-chloe-5be213";
inline constexpr const char* kChloeId = "100000000000003";

class ClientTest : public ServerTest {
protected:
    // A POST to a path of the service's root ("/store/purchase"), the cross-promotion service or a GET.
    std::string postRoot(const std::string& path, const std::string& body, int* httpStatus = nullptr) {
        httplib::Client client("127.0.0.1", service.port());
        auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
        if (httpStatus)
            *httpStatus = res ? res->status : -1;
        return res ? res->body : std::string();
    }
    std::string postPromotion(const std::string& path, const std::string& body) {
        return postRoot(service.service().context().promotionPrefix + path, body);
    }
    std::string get(const std::string& url, int* httpStatus) {
        httplib::Client client("127.0.0.1", service.port());
        const std::string path =
            url.rfind(service.baseUrl(), 0) == 0 ? url.substr(service.baseUrl().size()) : url;
        auto res = client.Get(path.c_str());
        *httpStatus = res ? res->status : -1;
        return res ? res->body : std::string();
    }
    // A reply read as JSON; a null document when it is not.
    static rapidjson::Document json(const std::string& body) {
        rapidjson::Document doc;
        doc.Parse(body.c_str());
        if (doc.HasParseError())
            doc.SetNull();
        return doc;
    }
    static int replyStatus(const rapidjson::Document& doc) {
        if (!doc.IsObject() || !doc.HasMember("result_packet") || !doc["result_packet"].IsObject() ||
            !doc["result_packet"].HasMember("status") || !doc["result_packet"]["status"].IsInt())
            return -100;
        return doc["result_packet"]["status"].GetInt();
    }

    // The frames of the sheets the game preloads, and the characters a number sprite's glyphs cover.
    static const assetgen::Manifest& manifest() {
        static assetgen::Manifest m = [] {
            assetgen::Manifest out;
            std::string error;
            EXPECT_TRUE(assetgen::loadManifest(SLOT_ASSET_MANIFEST, &out, &error)) << error;
            return out;
        }();
        return m;
    }
    static std::set<std::string> preloadedFrames() {
        std::set<std::string> names;
        for (const assetgen::Entry& e : manifest().entries) {
            if (e.kind == assetgen::EntryKind::Frame &&
                (e.place == "ui1" || e.place == "ui2" || e.place == "number" || e.place == "bonus" ||
                 e.place == "effect"))
                names.insert(e.name);
        }
        return names;
    }
    static std::set<char> glyphs(const std::string& prefix) {
        std::set<char> chars;
        for (const assetgen::Entry& e : manifest().entries) {
            if (e.kind == assetgen::EntryKind::Glyph && e.prefix == prefix)
                chars.insert(e.glyph);
        }
        return chars;
    }
};

} // namespace servertest
