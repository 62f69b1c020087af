#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slotserver {

// Rewards an account is offered and claims, each at most once: a kind ("startup", "review") and which
// reward of that kind (the start-up reward the test controls set; "" for the review reward).
struct RewardRow {
    int64_t userId = 0;
    std::string kind;
    std::string reward;
    int64_t offeredAt = 0; // 0: never offered
    int64_t claimedAt = 0; // 0: not claimed
};

class RewardTable {
public:
    virtual ~RewardTable() = default;
    virtual std::optional<RewardRow> find(int64_t userId, std::string_view kind, std::string_view reward) = 0;
    // Notes the offer; false when the reward was offered or claimed before, or on failure.
    virtual bool offer(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) = 0;
    // Notes the claim; false when it was claimed before, or on failure.
    virtual bool claim(int64_t userId, std::string_view kind, std::string_view reward, int64_t at) = 0;
};

} // namespace slotserver
