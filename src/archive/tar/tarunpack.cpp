// One TAR member copied out to a complete file under its final name.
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
        if (m.start < link.start && (m.type == '0' || m.type == '7') &&
            TarEntryName(m.name) == want) {
            target = m;
            found = true;
        }
        at = m.next;
    }
    return found;
}

} // namespace

UnpackResult ExtractTarMember(const std::string &archive, const std::string &destination,
                              uint8_t attributes, uint64_t headerOffset, HWND dialog,
                              unsigned controlId) {
    const FileHandle h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_READ;
    FileCloser closer{h};
    const int64_t length = GetFileLength64(h);
    if (length < 512 || headerOffset > uint64_t(length))
        return UNPACK_BAD_HEADER;
    TarMember m;
    if (ReadTarMember(h, length, int64_t(headerOffset), m) != TarRead::Member || !m.modeValid)
        return UNPACK_BAD_HEADER;
    TarMember source = m;
    if (m.type == '1' && !FindLinked(h, length, m, source))
        return UNPACK_BAD_HEADER;
    if (m.type == '5')
        attributes |= 0x10;

    UnpackOutput out;
    UnpackResult r = out.Open(destination, attributes);
    if (r != UNPACK_OK || out.IsFolder())
        return r;
    UnpackProgress progress(dialog, controlId);
    progress.Report(0);
    std::vector<uint8_t> buf(
        size_t(std::min<uint64_t>(kCopyBlock, std::max<uint64_t>(source.size, 1))));
    uint64_t done = 0;
    if (SeekFile64(h, source.data, 0) != source.data)
        return UNPACK_CANNOT_READ;
    while (done < source.size) {
        const size_t n = size_t(std::min<uint64_t>(buf.size(), source.size - done));
        if (ReadFileBlockLong(h, buf.data(), int64_t(n)) != int64_t(n))
            return UNPACK_CANNOT_READ;
        if (!out.Write(buf.data(), n))
            return UNPACK_CANNOT_CREATE;
        done += n;
        if (!progress.ReportChange(int(done * 100 / source.size)))
            return UNPACK_ABORTED;
    }
    if (!progress.Report(100))
        return UNPACK_ABORTED;
    return out.Commit(m.mtime != 0 ? UnixTimeToDosTime(m.mtime, true) : 0);
}

UnpackResult TestTarFile(const std::string &, uint8_t, uint64_t, HWND, unsigned) {
    return UNPACK_OK;
}
