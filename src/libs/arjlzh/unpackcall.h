// One call of the library's unpackers: the archive's bytes read through the
// caller, the compressed bytes of the entry read in blocks, the decoder fed
// from them, the output and its check sum, and the progress reports.
// Everything lives in this object for the length of the call; nothing
// outlives it.
#pragma once

#include "libs/arjlzh/arjlzh.h"
#include "libs/arjlzh/decoders/lzframe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class UnpackCall {
  public:
    UnpackCall(const QvUnpackHost &host, size_t block) : host_(host), block_(block) {}

    // Exactly `n` bytes of the archive at `at`.
    bool ReadAt(int64_t at, void *data, size_t n);
    // Prepares the output (see QvUnpackHost::create).
    int32_t Create(uint8_t attributes, bool &folder);
    // The compressed data: `packed` bytes at `at`.
    void SetData(int64_t at, uint64_t packed) {
        at_ = at;
        packed_ = left_ = packed;
    }
    // Copies the data as it is; QV_UNPACK_OK, QV_UNPACK_CANNOT_READ (short
    // read), QV_UNPACK_CANNOT_CREATE, QV_UNPACK_ABORTED.
    int32_t Copy(const std::function<void(const uint8_t *, size_t)> &sum);
    // Decodes the decoder's size from the data; data that ends before the
    // output is complete stops the decoder (whatever size the header
    // claims). QV_UNPACK_OK, QV_UNPACK_BAD_HEADER (bad code table, data that
    // ends early), QV_UNPACK_CANNOT_CREATE, QV_UNPACK_ABORTED.
    int32_t Decode(LzDecoder &decoder, const std::function<void(const uint8_t *, size_t)> &sum);
    // Sends `percent`; false once aborted.
    bool Report(int percent);
    // The same, sent only when the value changed since the last one.
    bool ReportChange(int percent) { return percent == last_ ? !aborted_ : Report(percent); }
    bool Aborted() const { return aborted_; }
    // The end of a call: an abort, a failed decoder, a wrong check sum
    // (`sumRight` false) or an abort at the 100 % report leave no file;
    // otherwise the output gets its date and its name.
    int32_t Finish(int32_t r, bool sumRight, uint32_t stamp, bool unixTime);

  private:
    // The next block of compressed bytes (none once the entry's are read).
    size_t Read(std::vector<uint8_t> &buf, bool &failed);
    bool Write(const uint8_t *data, size_t n) {
        return host_.write(host_.context, data, int64_t(n)) != 0;
    }

    const QvUnpackHost &host_;
    size_t block_;
    int64_t at_ = 0;
    uint64_t packed_ = 0, left_ = 0;
    int last_ = -1;
    bool aborted_ = false;
};

extern "C" {
int32_t UnlzhEntry(const QvUnpackHost *host, uint64_t headerOffset, uint8_t attributes);
int32_t UnarjEntry(const QvUnpackHost *host, uint64_t headerOffset, uint8_t attributes);
}
