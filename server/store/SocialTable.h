#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// One row of the leaderboard: a player with a social account.
struct LeaderRow {
    std::string name;
    std::string picture;
    int level = 0;
    int64_t exp = 0;
};

// Gifts between friends and the ranking of social players.
class SocialTable {
public:
    virtual ~SocialTable() = default;
    // Records a gift from one social id to another on `day` (days since the epoch). False when one was
    // recorded for that pair and day already, or on failure.
    virtual bool recordGift(std::string_view fromSocialId, std::string_view toSocialId, int64_t day,
                            int64_t at) = 0;
    virtual bool giftSent(std::string_view fromSocialId, std::string_view toSocialId, int64_t day) = 0;
    // Players with a social account, best first: highest level, then most experience, then the oldest
    // account; at most `limit`.
    virtual std::vector<LeaderRow> leaders(int limit) = 0;
};

} // namespace slotserver
