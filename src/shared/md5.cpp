// MD5 over libcrypto's EVP interface. The context is allocated once per
// component, so feeding buffers allocates nothing.
#include "shared/md5.h"

#include <cstring>
#include <new>

#include <openssl/evp.h>

TCR::TCR() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr)
        throw std::bad_alloc();
}

TCR::~TCR() {
    EVP_MD_CTX_free(ctx_);
}

void TCR::InitMd5State() {
    EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr);
    open_ = true;
    std::memset(digest_, 0, sizeof digest_);
}

void TCR::UpdateMd5Blocks() {
    if (!open_)
        InitMd5State();
    if (InputLength > 0 && Input != nullptr)
        EVP_DigestUpdate(ctx_, Input, static_cast<size_t>(InputLength));
}

void TCR::FinishMd5Blocks() {
    UpdateMd5Blocks();
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx_, digest_, &len);
    open_ = false;
}

void TCR::StoreMd5Digest() {
    if (Output != nullptr)
        std::memcpy(Output, digest_, sizeof digest_);
}
