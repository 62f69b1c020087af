/*
 * Runs AES in ECB, CBC or CFB through one reused OpenSSL context. MakeKey has to succeed first;
 * Encrypt and Decrypt then both go through run, which sets the context up only when mode,
 * direction or chain require it and stores the next chaining block in m_chain. Both directions
 * share that block, so deciphering with the object that enciphered a message needs ResetChain in
 * between.
 */
#include "protocol/CRijndael.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

void CRijndael::CtxDeleter::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

CRijndael::CRijndael() = default;
CRijndael::~CRijndael() {
    OPENSSL_cleanse(m_key, sizeof m_key);
}

// The old key is wiped before the arguments are checked, so a refused call also unkeys an object
// that was keyed before.
bool CRijndael::MakeKey(const char* key, const char* chain, int keyLength, int blockSize) {
    OPENSSL_cleanse(m_key, sizeof m_key);
    m_keyLength = 0;
    // Makes the next run load the new key; otherwise a call in the same mode and direction would
    // go on with the old one.
    m_ctxMode = -1;
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32) || blockSize != kBlockSize)
        return false;
    if (!m_ctx) {
        m_ctx.reset(EVP_CIPHER_CTX_new());
        if (!m_ctx)
            return false;
    }
    std::memcpy(m_key, key, static_cast<size_t>(keyLength));
    m_keyLength = keyLength;
    if (chain != nullptr)
        std::memcpy(m_initialChain, chain, kBlockSize);
    else
        std::memset(m_initialChain, 0, kBlockSize);
    ResetChain();
    return true;
}

void CRijndael::ResetChain() {
    std::memcpy(m_chain, m_initialChain, kBlockSize);
    // The context still holds its advanced block, so the next run must reload it from m_chain.
    m_ctxChainInSync = false;
}

bool CRijndael::Encrypt(const char* in, char* out, size_t n, int mode) {
    return run(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out), n, mode,
               true);
}

bool CRijndael::Decrypt(const char* in, char* out, size_t n, int mode) {
    return run(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out), n, mode,
               false);
}

namespace {
const EVP_CIPHER* cipherFor(int mode, int keyLength) {
    switch (mode) {
    case CRijndael::ECB:
        return keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case CRijndael::CBC:
        return keyLength == 16 ? EVP_aes_128_cbc() : keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case CRijndael::CFB:
        return keyLength == 16   ? EVP_aes_128_cfb128()
               : keyLength == 24 ? EVP_aes_192_cfb128()
                                 : EVP_aes_256_cfb128();
    }
    return nullptr;
}
} // namespace

bool CRijndael::run(const unsigned char* in, unsigned char* out, size_t n, int mode, bool encrypt) {
    if (!isKeyed())
        return false;
    const EVP_CIPHER* cipher = cipherFor(mode, m_keyLength);
    if (cipher == nullptr)
        return false;
    // With n = 40 this leaves 32; n = 15 leaves 0, which counts as success.
    n -= n % kBlockSize;
    if (n == 0)
        return true;

    const unsigned char* iv = mode == ECB ? nullptr : m_chain;
    EVP_CIPHER_CTX* ctx = m_ctx.get();
    if (m_ctxMode != mode || m_ctxEncrypt != int(encrypt)) {
        if (EVP_CipherInit_ex(ctx, cipher, nullptr, m_key, iv, encrypt ? 1 : 0) != 1) {
            m_ctxMode = -1;
            return false;
        }
        // With padding on, EVP would hold back the last block when decrypting, and the check of
        // written below would fail.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        m_ctxMode = mode;
        m_ctxEncrypt = int(encrypt);
    } else if (iv != nullptr && !m_ctxChainInSync &&
               EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1) {
        m_ctxMode = -1;
        return false;
    }

    // When decrypting in place the last ciphertext block (the next chaining block) is overwritten.
    unsigned char nextChain[kBlockSize];
    if (!encrypt && mode != ECB)
        std::memcpy(nextChain, in + n - kBlockSize, kBlockSize);

    // EVP counts in int; a multiple of the block size keeps every piece whole.
    constexpr size_t kMaxPiece = size_t(INT_MAX) / kBlockSize * kBlockSize;
    for (size_t done = 0; done < n;) {
        size_t piece = std::min(n - done, kMaxPiece);
        int written = 0;
        if (EVP_CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(piece)) != 1 ||
            static_cast<size_t>(written) != piece) {
            // The next call then does a full init from m_chain, which has not moved, though out
            // may already be partly written.
            m_ctxMode = -1;
            return false;
        }
        done += piece;
    }

    if (mode != ECB)
        std::memcpy(m_chain, encrypt ? out + n - kBlockSize : nextChain, kBlockSize);
    // Also set after ECB, where it has no effect: changing to CBC or CFB takes the full init,
    // which loads m_chain.
    m_ctxChainInSync = true;
    return true;
}
