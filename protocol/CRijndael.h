#pragma once

#include <cstddef>
#include <memory>

struct evp_cipher_ctx_st;

// AES block cipher object with its own chaining block. The game keys a fresh one for every payload, so
// no cipher state outlives a request. Only whole 16-byte blocks are processed; a partial block at the
// end of the input is left untouched.
class CRijndael {
public:
    enum { ECB = 0, CBC = 1, CFB = 2 };

    CRijndael();
    ~CRijndael();
    CRijndael(const CRijndael&) = delete;
    CRijndael& operator=(const CRijndael&) = delete;

    // key: keyLength bytes (16, 24 or 32); chain: blockSize bytes, the initial chaining block. AES has
    // one block size, so blockSize must be 16. Returns false (and leaves the object unkeyed) otherwise.
    bool MakeKey(const char* key, const char* chain, int keyLength = 16, int blockSize = 16);
    // Back to the chaining block given to MakeKey.
    void ResetChain();

    // n / 16 whole blocks from in to out (in == out is allowed); the chaining block carries over from
    // one call to the next. Returns false when unkeyed, for an unknown mode or on a cipher failure.
    bool Encrypt(const char* in, char* out, size_t n, int mode = ECB);
    bool Decrypt(const char* in, char* out, size_t n, int mode = ECB);

    bool isKeyed() const { return m_keyLength != 0; }
    static constexpr int kBlockSize = 16;

private:
    bool run(const unsigned char* in, unsigned char* out, size_t n, int mode, bool encrypt);

    struct CtxDeleter {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CtxDeleter> m_ctx;
    unsigned char m_key[32] = {};
    int m_keyLength = 0;
    unsigned char m_initialChain[kBlockSize] = {};
    unsigned char m_chain[kBlockSize] = {};
    // What m_ctx was last initialised for, so that consecutive calls in one mode only reload the
    // chaining block instead of expanding the key again.
    int m_ctxMode = -1;
    int m_ctxEncrypt = -1;
    // The context's own chaining block already equals m_chain (it advances the same way).
    bool m_ctxChainInSync = false;
};
