#include "protocol/md5.h"

#include <openssl/evp.h>

#include <cstring>

void md5_state_t::Deleter::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

namespace {
// Fetched once: the implicit lookup behind EVP_md5() costs more than hashing a short text.
const EVP_MD* md5Algorithm() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}
} // namespace

void md5_init(md5_state_t* state) {
    if (!state->ctx)
        state->ctx.reset(EVP_MD_CTX_new());
    if (state->ctx && EVP_DigestInit_ex(state->ctx.get(), md5Algorithm(), nullptr) != 1)
        state->ctx.reset();
}

void md5_append(md5_state_t* state, const md5_byte_t* data, size_t nbytes) {
    if (state->ctx && nbytes > 0 && EVP_DigestUpdate(state->ctx.get(), data, nbytes) != 1)
        state->ctx.reset();
}

// A state that failed (no libcrypto context, or a failed step) gives an all-zero digest, which never
// matches a real checksum.
void md5_finish(md5_state_t* state, md5_byte_t digest[16]) {
    unsigned int length = 0;
    if (!state->ctx || EVP_DigestFinal_ex(state->ctx.get(), digest, &length) != 1 || length != 16)
        std::memset(digest, 0, 16);
    state->ctx.reset();
}
