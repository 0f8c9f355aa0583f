// TCR: the MD5 digest (RFC 1321) component. The duplicate finder feeds a file
// through it buffer by buffer and compares the 16-byte digests. The digest is
// computed by libcrypto.
#pragma once

#include <cstdint>
#include <string>

struct evp_md_ctx_st;

enum TSourceType { SourceFile, SourceByteArray, SourceString };

class TCR {
  public:
    TCR();
    ~TCR();
    TCR(const TCR &) = delete;
    TCR &operator=(const TCR &) = delete;

    // Published properties. Only the byte-array way is used: the caller sets
    // the input buffer and InputLength before each call.
    TSourceType InputType = SourceByteArray;
    std::string InputFilePath;
    std::string InputString;
    int32_t InputLength = 0;

    // Set by the caller: the bytes of the current buffer, and 16 bytes that
    // receive the digest.
    const uint8_t *Input = nullptr;
    uint8_t *Output = nullptr;

    // Starts a new digest.
    void InitMd5State();
    // Hashes InputLength bytes of the input buffer (a multiple of 64 in the
    // callers' use; any length gives the digest of the concatenation).
    void UpdateMd5Blocks();
    // Hashes the last InputLength bytes (0 is allowed) and closes the digest
    // with the RFC 1321 padding and bit count.
    void FinishMd5Blocks();
    // Writes the 16 digest bytes to Output.
    void StoreMd5Digest();

  private:
    evp_md_ctx_st *ctx_ = nullptr;
    uint8_t digest_[16] = {};
    bool open_ = false;
};
