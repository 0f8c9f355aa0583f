// The disks of a ZIP archive and reading across them.
#include "archive/zip/zipvolumes.h"

#include "platform/core/dialogs.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Decodes little-endian ZIP fields and presents one or more disk files as one run of bytes. Read
// has Select open the disk it needs, and both share the open handle, its length and its file
// position. Read moves the caller's disk and offset on, so the next call continues where the last
// one stopped. The read-ahead block carries its own disk number and start, so it stays usable
// after another disk was opened in between.
uint16_t ZipWord(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t ZipDword(const uint8_t *p) {
    return uint32_t(ZipWord(p)) | uint32_t(ZipWord(p + 2)) << 16;
}

uint64_t ZipQword(const uint8_t *p) {
    return uint64_t(ZipDword(p)) | uint64_t(ZipDword(p + 4)) << 32;
}

// A field is a 2-byte id, a 2-byte size and the data, so a field of size 8 at 0 puts the next one
// at 12. A size that runs past the end stops the walk.
std::string_view FindZipExtra(std::string_view extra, unsigned id) {
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(extra.data() + at);
        const size_t size = ZipWord(p + 2);
        if (at + 4 + size > extra.size())
            break;
        if (ZipWord(p) == id)
            return extra.substr(at + 4, size);
        at += 4 + size;
    }
    return {};
}

ZipVolumes::ZipVolumes(std::string archive, int lastDisk)
    : archive_(std::move(archive)), lastDisk_(lastDisk < 0 ? 0 : lastDisk) {}

ZipVolumes::~ZipVolumes() {
    if (handle_ != INVALID_FILE_HANDLE)
        CloseFileHandle(handle_);
}

// With lastDisk_ 2, disk 0 of set.zip is set.z01, disk 1 is set.z02 and disk 2 the archive itself.
// A dot before the last separator belongs to a folder and is not cut at.
std::string ZipVolumes::VolumeName(int disk) const {
    if (disk >= lastDisk_)
        return archive_;
    const size_t slash = archive_.find_last_of("\\/");
    size_t dot = archive_.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = archive_.size();
    const bool upper = dot + 1 < archive_.size() && archive_[dot + 1] == 'Z';
    char ext[16];
    std::snprintf(ext, sizeof ext, upper ? ".Z%02d" : ".z%02d", disk + 1);
    return archive_.substr(0, dot) + ext;
}

bool ZipVolumes::Select(int disk) {
    if (disk == disk_ && handle_ != INVALID_FILE_HANDLE)
        return true;
    if (handle_ != INVALID_FILE_HANDLE)
        CloseFileHandle(handle_);
    handle_ = INVALID_FILE_HANDLE;
    // Marked as no disk before the open, so a failed attempt is not taken for a selected disk
    // later.
    disk_ = -1;
    if (disk < 0 || disk > lastDisk_)
        return false;
    for (;;) {
        handle_ = OpenFileHandle(VolumeName(disk), 0);
        if (handle_ != INVALID_FILE_HANDLE)
            break;
        if (lastDisk_ == 0)
            return false;
        const std::string text = FormatTextArgs(TextById(texts::kInsertDisk), disk + 1);
        if (MessageBox(0, text, TextById(texts::kUnzipCaption), MB_OKCANCEL | MB_ICONEXCLAMATION) !=
            IDOK) {
            cancelled_ = true;
            return false;
        }
    }
    disk_ = disk;
    length_ = GetFileLength64(handle_);
    // A fresh handle has no known position, so the next read from the file seeks first.
    position_ = -1;
    return length_ >= 0;
}

size_t ZipVolumes::Read(int &disk, int64_t &offset, void *data, size_t count) {
    size_t done = 0;
    auto *out = static_cast<uint8_t *>(data);
    while (done < count) {
        if (!Select(disk))
            break;
        if (offset >= length_) {
            if (disk >= lastDisk_)
                break;
            ++disk;
            offset = 0;
            continue;
        }
        // Small reads (the directory's records) come from a read-ahead block.
        if (bufferDisk_ == disk && offset >= bufferStart_ &&
            offset < bufferStart_ + int64_t(bufferFill_)) {
            const size_t at = size_t(offset - bufferStart_);
            const size_t n = std::min(count - done, bufferFill_ - at);
            std::memcpy(out + done, buffer_.data() + at, n);
            done += n;
            offset += int64_t(n);
            continue;
        }
        const bool direct = count - done >= kReadAhead;
        if (position_ != offset && SeekFile64(handle_, offset, 0) != offset)
            break;
        if (!direct)
            buffer_.resize(kReadAhead);
        const int64_t n = direct ? ReadFileBlockLong(handle_, out + done, int64_t(count - done))
                                 : ReadFileBlockLong(handle_, buffer_.data(), int64_t(kReadAhead));
        if (n <= 0) {
            position_ = -1;
            break;
        }
        position_ = offset + n;
        if (direct) {
            done += size_t(n);
            offset += n;
        } else {
            // Nothing is added to `done` here: the next pass of the loop copies from the block
            // just filled.
            bufferDisk_ = disk;
            bufferStart_ = offset;
            bufferFill_ = size_t(n);
        }
    }
    return done;
}
