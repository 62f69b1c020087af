#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slotserver {

// One inbox message, addressed to a social id.
struct InboxRow {
    int64_t id = 0;
    std::string toSocialId;
    std::string fromSocialId;
    std::string fromName;
    std::string fromPicture;
    std::string type; // "gift" (free spins on a machine the player chooses) or "coin"
    std::string message;
    int64_t coins = 0; // coin messages
    int spins = 0;     // gifts
    int64_t createdAt = 0;
};

class InboxTable {
public:
    virtual ~InboxTable() = default;
    // The new message's id, 0 on failure.
    virtual int64_t add(const InboxRow& row) = 0;
    virtual int count(std::string_view toSocialId) = 0;
    virtual std::vector<InboxRow> list(std::string_view toSocialId) = 0;
    virtual std::optional<InboxRow> byId(int64_t id) = 0;
    virtual bool remove(int64_t id) = 0;
};

} // namespace slotserver
