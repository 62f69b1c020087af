#include "server/store/AccountTable.h"

#include <algorithm>

namespace slotserver {

bool AccountTable::save(AccountRow& row, int64_t coinDelta, std::string_view reason) {
    // A debit always goes through; a credit only as far as the top (never below what the account has).
    if (coinDelta > 0)
        coinDelta = std::clamp<int64_t>(kMostBalance - row.coins, 0, coinDelta);
    row.gems = std::min(row.gems, kMostBalance);
    return write(row, coinDelta, reason);
}

} // namespace slotserver
