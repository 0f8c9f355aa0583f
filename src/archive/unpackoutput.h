// What every single-entry unpacker of the program does around its decoder:
// the output file that gets its name only when it is complete, and the
// progress protocol of UnpackEntryFunc. Both are state of one operation.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/archiveentry.h"
#include "shared/filesys.h"

#include <cstdint>
#include <string>

// Percentages to the progress window (WM_COMMAND `controlId`, an answer of
// -1 aborts), or without a window the key `controlId` (27 Esc) aborts.
class UnpackProgress {
  public:
    UnpackProgress(HWND dialog, unsigned controlId) : dialog_(dialog), controlId_(controlId) {}
    // Pumps messages and sends `percent`; false once aborted.
    bool Report(int percent);
    // The same, sent only when the value changed since the last one.
    bool ReportChange(int percent);
    // The same, sent at most every 200 ms.
    bool ReportSometimes(int percent);
    bool Aborted() const { return aborted_; }

  private:
    HWND dialog_;
    unsigned controlId_;
    int last_ = -1;
    uint32_t lastTick_ = 0;
    bool aborted_ = false;
};

// The output of one entry. Open prepares it: a destination ending in "\"
// (or `attributes` with 0x10) is a folder, created with its parents, and
// Open answers UNPACK_OK with IsFolder(); a file is created with its missing
// folders as a staged file that has no name until Commit. An existing file
// (or a link, which is replaced as a link) is replaced only by the commit,
// and the new file carries the entry's protection before it gets its name.
// Destroying the object without a commit leaves nothing and changes nothing.
class UnpackOutput {
  public:
    UnpackOutput() = default;
    ~UnpackOutput();
    UnpackOutput(const UnpackOutput &) = delete;
    UnpackOutput &operator=(const UnpackOutput &) = delete;
    // UNPACK_OK or UNPACK_CANNOT_CREATE.
    UnpackResult Open(const std::string &destination, uint8_t attributes);
    bool IsFolder() const { return folder_; }
    bool Write(const void *data, size_t n);
    // Moves the write position forward to `offset`, leaving a hole.
    bool SkipTo(uint64_t offset);
    // Gives the file its length (holes up to it).
    bool SetLength(uint64_t length);
    // Gives the file its date (unless 0), its name and its attributes:
    // UNPACK_OK or UNPACK_CANNOT_CREATE.
    UnpackResult Commit(uint32_t dosStamp);

  private:
    std::string name_;
    static constexpr uint8_t kProtectionBits = FA_READONLY | FA_HIDDEN | FA_SYSTEM;
    uint8_t attributes_ = 0;
    bool folder_ = false;
    bool replacing_ = false;
    FileHandle file_ = INVALID_FILE_HANDLE;
};

// Exactly `n` bytes at `at`.
bool ReadFileAt(FileHandle h, int64_t at, void *data, size_t n);
