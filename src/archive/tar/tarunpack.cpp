// One TAR member copied out to a complete file under its final name, or
// read through to its end without writing anything (the test).
#include "archive/tar/tarformat.h"
#include "archive/tar/tarreader.h"
#include "archive/unixtime.h"
#include "archive/unpackoutput.h"

#include <vector>

namespace {

constexpr size_t kCopyBlock = 256 * 1024;

// The member a hard link names: the last one of that name in front of it
// that holds data.
bool FindLinked(FileHandle h, int64_t length, const TarMember &link, TarMember &target) {
    const std::string want = TarEntryName(link.link);
    bool found = false;
    TarMember m;
    for (int64_t at = 0; at < link.start;) {
        if (ReadTarMember(h, length, at, m) != TarRead::Member || m.next <= at)
            break;
        if (m.start < link.start && (m.type == '0' || m.type == '7' || m.type == 'S') &&
            TarEntryName(m.name) == want) {
            target = m;
            found = true;
        }
        at = m.next;
    }
    return found;
}

// Unpacks the member to `destination`, or with none reads its data through
// (a header that does not check out, a hard link to nothing, a short
// archive fail the same way either way).
UnpackResult CopyTarMember(const std::string &archive, const std::string *destination,
                           uint8_t attributes, uint64_t headerOffset, HWND dialog,
                           unsigned controlId) {
    const FileHandle h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_READ;
    OwnedFileHandle closer(h);
    const int64_t length = GetFileLength64(h);
    if (length < 512 || headerOffset > uint64_t(length))
        return UNPACK_BAD_HEADER;
    TarMember m;
    if (ReadTarMember(h, length, int64_t(headerOffset), m) != TarRead::Member || !m.modeValid)
        return UNPACK_BAD_HEADER;
    // A symbolic link or a FIFO is no file of data: skipped, and named by
    // the caller.
    if (m.type == '2' || m.type == '6')
        return UNPACK_NOT_A_FILE;
    TarMember source = m;
    if (m.type == '1' && !FindLinked(h, length, m, source))
        return UNPACK_BAD_HEADER;
    if (!ReadTarSparseMap(h, source))
        return UNPACK_BAD_HEADER;
    if (m.type == '5')
        attributes |= 0x10;

    if (destination == nullptr && m.type == '5')
        return UNPACK_OK;
    UnpackOutput out;
    if (destination != nullptr) {
        const UnpackResult r = out.Open(*destination, attributes);
        if (r != UNPACK_OK || out.IsFolder())
            return r;
    }
    UnpackProgress progress(dialog, controlId);
    progress.Report(0);
    // The stretches of data at their places in the file: one stretch from
    // 0 for a plain member; a sparse one leaves holes between them.
    std::vector<std::pair<uint64_t, uint64_t>> stretches;
    if (source.sparse.present)
        stretches = source.sparse.map;
    else
        stretches.emplace_back(0, source.size);
    uint64_t total = 0;
    for (const auto &s : stretches)
        total += s.second;
    std::vector<uint8_t> buf(size_t(std::min<uint64_t>(kCopyBlock, std::max<uint64_t>(total, 1))));
    uint64_t done = 0;
    if (SeekFile64(h, source.data, 0) != source.data)
        return UNPACK_CANNOT_READ;
    for (const auto &[offset, count] : stretches) {
        if (destination != nullptr && source.sparse.present && !out.SkipTo(offset))
            return UNPACK_CANNOT_CREATE;
        for (uint64_t left = count; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(buf.size(), left));
            if (ReadFileBlockLong(h, buf.data(), int64_t(n)) != int64_t(n))
                return UNPACK_CANNOT_READ;
            if (destination != nullptr && !out.Write(buf.data(), n))
                return UNPACK_CANNOT_CREATE;
            left -= n;
            done += n;
            if (!progress.ReportChange(int(done * 100 / total)))
                return UNPACK_ABORTED;
        }
    }
    if (destination != nullptr && source.sparse.present && !out.SetLength(source.size))
        return UNPACK_CANNOT_CREATE;
    if (!progress.Report(100))
        return UNPACK_ABORTED;
    if (destination == nullptr)
        return UNPACK_OK;
    return out.Commit(m.mtime != 0 ? UnixTimeToDosTime(m.mtime, true) : 0);
}

} // namespace

UnpackResult ExtractTarMember(const std::string &archive, const std::string &destination,
                              uint8_t attributes, uint64_t headerOffset, HWND dialog,
                              unsigned controlId) {
    return CopyTarMember(archive, &destination, attributes, headerOffset, dialog, controlId);
}

UnpackResult TestTarFile(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                         HWND dialog, unsigned controlId) {
    return CopyTarMember(archive, nullptr, attributes, headerOffset, dialog, controlId);
}
