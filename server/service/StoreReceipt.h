#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace slotserver {

// What the store vouches for when it sells a product.
struct StoreReceipt {
    std::string orderId;
    std::string bundleId;
    std::string productId; // the store id ("com.kvgames.slots.coins_1")
    int64_t userId = 0;    // the game account the buyer named
    int64_t purchaseTime = 0;
};

// The receipt as the store hands it out: its JSON text in unpadded URL-safe Base64, and the hex
// HMAC-SHA256 of that text under the store key. Both are form-safe and hold no ",", so the purchase
// log "receipt=<receipt>&signature=<signature>" can go into the game's log cache as it is.
struct SignedReceipt {
    std::string receipt;
    std::string signature;
};

SignedReceipt signReceipt(const StoreReceipt& receipt, std::string_view key);

// Checks the signature (in constant time) before anything of the receipt is read; false, with the
// reason in *why, for a signature that does not match or a receipt that does not read back whole.
bool verifyReceipt(std::string_view receipt, std::string_view signature, std::string_view key,
                   StoreReceipt* out, std::string* why);

std::string base64UrlEncode(std::string_view bytes);
bool base64UrlDecode(std::string_view text, std::string* out);

} // namespace slotserver
