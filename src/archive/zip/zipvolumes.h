// The files of a ZIP archive: one file, or a split set whose disks lie
// beside the last one as name.z01, name.z02 ... and name.zip. Reading runs on
// from the end of one disk into the next; a disk that is not there is asked
// for ("Please insert disk number %i!") until it comes or the user cancels.
#pragma once

#include "shared/filesys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

uint16_t ZipWord(const uint8_t *p);
uint32_t ZipDword(const uint8_t *p);
uint64_t ZipQword(const uint8_t *p);
// The data of the extra field `id` in an entry's extra fields; empty (and
// null) when it has none.
std::string_view FindZipExtra(std::string_view extra, unsigned id);

// Header offsets as the ZIP listing hands them to the unpacker: the entry's
// disk rides in the top bits for an entry of a split set.
constexpr uint64_t kZipSplitMark = uint64_t(1) << 63;
constexpr int kZipDiskShift = 48;
constexpr uint64_t kZipOffsetMask = (uint64_t(1) << kZipDiskShift) - 1;

class ZipVolumes {
  public:
    // `archive`: the file named (the last disk of a split set); `lastDisk`:
    // its 0-based number (0 for a single file).
    ZipVolumes(std::string archive, int lastDisk);
    ~ZipVolumes();
    ZipVolumes(const ZipVolumes &) = delete;
    ZipVolumes &operator=(const ZipVolumes &) = delete;

    int LastDisk() const { return lastDisk_; }
    // The file of a disk.
    std::string VolumeName(int disk) const;
    // Opens a disk, asking for it while it is missing. False when the user
    // cancelled (Cancelled()) or the disk cannot be read.
    bool Select(int disk);
    // Reads on the selected disk from `offset`, continuing on the next disks;
    // the bytes read (fewer at the end of the set or on an error).
    size_t Read(int &disk, int64_t &offset, void *data, size_t count);
    int64_t Length() const { return length_; }
    bool Cancelled() const { return cancelled_; }

  private:
    std::string archive_;
    int lastDisk_;
    int disk_ = -1;
    FileHandle handle_ = INVALID_FILE_HANDLE;
    int64_t length_ = 0;
    int64_t position_ = -1;
    bool cancelled_ = false;
    // Read-ahead for small reads: kReadAhead bytes of `bufferDisk_` from
    // `bufferStart_` (none while bufferDisk_ is -1).
    static constexpr size_t kReadAhead = 65536;
    std::vector<uint8_t> buffer_;
    int bufferDisk_ = -1;
    int64_t bufferStart_ = 0;
    size_t bufferFill_ = 0;
};
