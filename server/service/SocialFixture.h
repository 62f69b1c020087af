#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// The test social network: accounts that an access token opens, with their friends. The desktop host
// reads the same file, so the tokens it hands the game are ones the service knows.
struct SocialAccount {
    std::string accessToken;
    std::string socialId;
    std::string name;
    std::string firstName;
    std::string lastName;
    std::string picture;              // a file under the service's pictures, or a full address
    std::vector<std::string> friends; // social ids
    int playsAtLevel = 0;             // a player of the game from the start, at this level; 0: not yet
};

class SocialFixture {
public:
    // False, with the reason, for a file that cannot be read or holds a malformed account.
    bool load(const std::string& path, std::string* error);

    const SocialAccount* byToken(std::string_view token) const;
    const SocialAccount* bySocialId(std::string_view socialId) const;
    const std::vector<SocialAccount>& accounts() const { return m_accounts; }

private:
    std::vector<SocialAccount> m_accounts;
};

} // namespace slotserver
