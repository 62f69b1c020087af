/*
 * Turns a store receipt into a pair of strings and back. Signing writes JSON, encodes it, then
 * takes a keyed hash of the encoded text; verifying compares that hash first and only then decodes
 * and parses. Because the hash covers the encoded text, the verifier works on the very characters
 * it received and never has to rebuild the JSON byte for byte.
 */
#include "server/service/StoreReceipt.h"

#include "server/router/JsonOut.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>

namespace slotserver {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmacHex(std::string_view text, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // High half first, so 0x3C becomes "3c". verifyReceipt compares these lower-case digits as
    // text, so the same signature in upper case is refused.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
}

int digitValue(char c) {
    // Stops at 64 to leave out the array's closing NUL; a NUL in the text therefore gives -1 like
    // other foreign characters.
    for (int i = 0; i < 64; ++i) {
        if (kAlphabet[i] == c)
            return i;
    }
    return -1;
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = bits << 8 | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 0x3F]);
        }
    }
    // One or two bytes beyond a group of three leave 2 or 4 bits, filled up with zeros on the
    // right. The single byte 77 gives 77 >> 2 = 19, "T", then its last bits 01 become 010000 = 16,
    // "Q".
    if (count > 0)
        out.push_back(kAlphabet[(bits << (6 - count)) & 0x3F]);
    return out;
}

bool base64UrlDecode(std::string_view text, std::string* out) {
    out->clear();
    // One character beyond a group of four carries 6 bits, too few for a byte, so no encoder
    // output has this length.
    if (text.size() % 4 == 1)
        return false;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = digitValue(c);
        if (v < 0)
            return false;
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out->push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // The bits left over are padding the encoder wrote as zeros.
    return (bits & ((1u << count) - 1)) == 0;
}

SignedReceipt signReceipt(const StoreReceipt& r, std::string_view key) {
    JsonOut j;
    j.beginObject();
    j.member("order_id", r.orderId).member("bundle_id", r.bundleId).member("product_id", r.productId);
    j.memberInt("user_id", r.userId).memberInt("purchase_time", r.purchaseTime);
    j.endObject();
    SignedReceipt s;
    s.receipt = base64UrlEncode(j.str());
    s.signature = hmacHex(s.receipt, key);
    return s;
}

bool verifyReceipt(std::string_view receipt, std::string_view signature, std::string_view key,
                   StoreReceipt* out, std::string* why) {
    const std::string expected = hmacHex(receipt, key);
    // The sizes must agree before the comparison, which reads expected.size() bytes from both
    // sides.
    if (key.empty() || signature.size() != expected.size() ||
        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
        *why = "the receipt's signature does not match: it was not issued by the store or was altered";
        return false;
    }
    std::string json;
    rapidjson::Document doc;
    if (!base64UrlDecode(receipt, &json) || doc.Parse(json.data(), json.size()).HasParseError() ||
        !doc.IsObject()) {
        *why = "the receipt does not read";
        return false;
    }
    auto text = [&doc](const char* k, std::string* v) {
        auto it = doc.FindMember(k);
        if (it == doc.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0)
            return false;
        v->assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    };
    auto integer = [&doc](const char* k, int64_t* v) {
        auto it = doc.FindMember(k);
        if (it == doc.MemberEnd() || !it->value.IsInt64())
            return false;
        *v = it->value.GetInt64();
        return true;
    };
    // Filled apart from *out, so the caller's receipt stays as it was when a field is missing or
    // has the wrong type.
    StoreReceipt r;
    if (!text("order_id", &r.orderId) || !text("bundle_id", &r.bundleId) ||
        !text("product_id", &r.productId) || !integer("user_id", &r.userId) ||
        !integer("purchase_time", &r.purchaseTime)) {
        *why = "the receipt lacks an order, bundle, product, user or time";
        return false;
    }
    *out = std::move(r);
    return true;
}

} // namespace slotserver
