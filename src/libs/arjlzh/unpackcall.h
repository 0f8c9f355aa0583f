// One call of the library's unpackers: the archive, the compressed bytes
// of the entry read in blocks, the decoder fed from them, the output and
// its check sum, and the progress reports. Everything lives in this object
// for the length of the call; only the busy flags outlive it.
#pragma once

#include "archive/unpackoutput.h"
#include "libs/arjlzh/decoders/lzframe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class UnpackCall {
  public:
    UnpackCall(FileHandle archive, HWND dialog, unsigned controlId, size_t block)
        : h_(archive), progress_(dialog, controlId), block_(block) {}

    // The compressed data: `packed` bytes at `at`.
    void SetData(int64_t at, uint64_t packed) {
        at_ = at;
        packed_ = left_ = packed;
    }
    // Copies the data as it is; UNPACK_OK, UNPACK_CANNOT_READ (short read),
    // UNPACK_CANNOT_CREATE, UNPACK_ABORTED.
    UnpackResult Copy(UnpackOutput &out, const std::function<void(const uint8_t *, size_t)> &sum);
    // Decodes the decoder's size from the data; data that ends before the
    // output is complete stops the decoder (whatever size the header
    // claims). UNPACK_OK, UNPACK_BAD_HEADER (bad code table, data that ends
    // early), UNPACK_CANNOT_CREATE, UNPACK_ABORTED.
    UnpackResult Decode(LzDecoder &decoder, UnpackOutput &out,
                        const std::function<void(const uint8_t *, size_t)> &sum);
    UnpackProgress &Progress() { return progress_; }

  private:
    // The next block of compressed bytes (none once the entry's are read).
    size_t Read(std::vector<uint8_t> &buf, bool &failed);

    FileHandle h_;
    UnpackProgress progress_;
    size_t block_;
    int64_t at_ = 0;
    uint64_t packed_ = 0, left_ = 0;
};

// The one-call-at-a-time flag of one format, held for the length of a call.
class FormatBusy {
  public:
    explicit FormatBusy(bool &flag) : flag_(flag), owner_(!flag) { flag = true; }
    ~FormatBusy() {
        if (owner_)
            flag_ = false;
    }
    FormatBusy(const FormatBusy &) = delete;
    FormatBusy &operator=(const FormatBusy &) = delete;
    bool Refused() const { return !owner_; }

  private:
    bool &flag_;
    bool owner_;
};

// Opens the archive of a call: UNPACK_OK with `h` open (the caller closes
// it) and the file's length, UNPACK_CANNOT_READ, or UNPACK_BAD_HEADER for a
// header offset past the end.
UnpackResult OpenEntryArchive(const std::string &archive, uint64_t headerOffset, FileHandle &h,
                              int64_t &length);
// The end of a call: an abort, a failed decoder, a wrong check sum
// (`sumRight` false) or an abort at the 100 % report leave no file;
// otherwise the output gets its date and its name.
UnpackResult FinishEntry(UnpackCall &call, UnpackResult r, bool sumRight, UnpackOutput &out,
                         uint32_t dosStamp);

UnpackResult UnlzhEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);
UnpackResult UnarjEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);
