#pragma once

#include <memory>

struct evp_md_ctx_st;

typedef unsigned char md5_byte_t;

// Streaming MD5 (RFC 1321): md5_init, any number of md5_append, then md5_finish for the 16-byte
// digest. The state owns a libcrypto digest context and frees it when it goes away, finished or not.
// After md5_finish the state may be initialised again.
struct md5_state_t {
    struct Deleter {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Deleter> ctx;
};

void md5_init(md5_state_t* state);
void md5_append(md5_state_t* state, const md5_byte_t* data, size_t nbytes);
void md5_finish(md5_state_t* state, md5_byte_t digest[16]);
