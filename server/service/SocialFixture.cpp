/*
 * Reads a JSON file of test accounts into memory and finds them again by access token or social
 * id. Loading checks each entry as it goes and stops at the first bad one, with the reason in
 * *error. The lookups scan the list and return pointers into it, so a later successful load leaves
 * earlier pointers dangling.
 */
#include "server/service/SocialFixture.h"

#include <rapidjson/document.h>

#include <fstream>
#include <iterator>

namespace slotserver {

bool SocialFixture::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "social fixture " + path + ": cannot be read";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("accounts") || !doc["accounts"].IsArray()) {
        *error = "social fixture " + path + ": must be an object with an array \"accounts\"";
        return false;
    }
    std::vector<SocialAccount> accounts;
    for (const auto& a : doc["accounts"].GetArray()) {
        // A missing key, a value that is not a string and an entry that is not an object all read
        // as "".
        auto text = [&a](const char* key) {
            return a.IsObject() && a.HasMember(key) && a[key].IsString() ? std::string(a[key].GetString())
                                                                         : std::string();
        };
        SocialAccount s;
        s.accessToken = text("access_token");
        s.socialId = text("social_id");
        s.name = text("name");
        s.firstName = text("first_name");
        s.lastName = text("last_name");
        s.picture = text("picture");
        // This also turns away entries that are not objects, which the HasMember calls below
        // require.
        if (s.accessToken.empty() || s.socialId.empty()) {
            *error = "social fixture " + path + ": every account needs an access_token and a social_id";
            return false;
        }
        if (a.HasMember("plays_at_level")) {
            if (!a["plays_at_level"].IsInt() || a["plays_at_level"].GetInt() < 0) {
                *error = "social fixture " + path + ": plays_at_level must be a level";
                return false;
            }
            s.playsAtLevel = a["plays_at_level"].GetInt();
        }
        // Both keys stay unique, so each lookup has at most one possible match.
        for (const SocialAccount& other : accounts) {
            if (other.accessToken == s.accessToken || other.socialId == s.socialId) {
                *error = "social fixture " + path + ": two accounts share an access_token or a social_id";
                return false;
            }
        }
        // Friends are optional: entries that are not strings are skipped, and an id without an
        // account here is kept.
        if (a.HasMember("friends") && a["friends"].IsArray()) {
            for (const auto& f : a["friends"].GetArray()) {
                if (f.IsString())
                    s.friends.emplace_back(f.GetString());
            }
        }
        accounts.push_back(std::move(s));
    }
    // Replaced only once the whole file has passed, so a failed load keeps the previous accounts.
    m_accounts = std::move(accounts);
    return true;
}

const SocialAccount* SocialFixture::byToken(std::string_view token) const {
    for (const SocialAccount& a : m_accounts) {
        if (a.accessToken == token)
            return &a;
    }
    return nullptr;
}

const SocialAccount* SocialFixture::bySocialId(std::string_view socialId) const {
    for (const SocialAccount& a : m_accounts) {
        if (a.socialId == socialId)
            return &a;
    }
    return nullptr;
}

} // namespace slotserver
