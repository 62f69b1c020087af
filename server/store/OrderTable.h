#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slotserver {

// A store order the service has credited. Each order id is credited once, whatever number of times its
// purchase log arrives.
struct OrderRow {
    std::string orderId;
    int64_t userId = 0;
    std::string bundleId;
    std::string productId; // the store id
    int64_t coins = 0;
    int64_t gems = 0;
    int64_t at = 0;
};

class OrderTable {
public:
    virtual ~OrderTable() = default;
    virtual std::optional<OrderRow> byOrderId(std::string_view orderId) = 0;
    // False when the order id is already there, or on failure.
    virtual bool add(const OrderRow& row) = 0;
};

} // namespace slotserver
