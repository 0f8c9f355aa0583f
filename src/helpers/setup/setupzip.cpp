// The installer's ZIP reading and extraction (see setupzip.h).
#include "helpers/setup/setupzip.h"

#include "platform/core/fsposix.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

// Finds, lists and unpacks the members of a ZIP archive, which may lie inside a larger file:
// offsets are relative to reader.base. ZipDirOpen locates the end record, loads the central
// directory into memory and decodes its first entry; ZipDirNext moves on by one entry, and both
// close the reader when there is no further usable one. The reading functions work on
// reader.member, so they belong between a successful open or step and the next one. Data passes
// through DecodeMember, which hands blocks to a sink while EntryOutput counts them and keeps the
// CRC.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// Has to be larger than the end record, or the backward search in FindEndRecord would make no
// progress: each step moves 4096 - 22 = 4074 bytes towards the start.
constexpr size_t kSearchWindow = 4096;
constexpr size_t kBlock = 32768;
constexpr size_t kDosPage = 512;
constexpr size_t kSfxTail = 2048;

// Put together byte by byte, so neither the alignment of the data nor the byte order of the
// machine matters.
uint16_t Le16(const unsigned char *p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const unsigned char *p) {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // run into the sign of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A short read counts as a failure, so on true the whole buffer is filled.
bool ReadExactly(int fd, void *data, size_t size, uint64_t offset) {
    int err = 0;
    return FsReadAt(fd, data, size, int64_t(offset), err) == int64_t(size) && err == 0;
}

// The modification time of a DOS date and time (local time), in ns.
int64_t DosTimeNs(uint32_t dateTime) {
    struct tm t {};
    const uint16_t time = uint16_t(dateTime & 0xFFFF), date = uint16_t(dateTime >> 16);
    // DOS years count from 1980 and tm_year from 1900, hence the 80. The date 0x5821 gives 44 + 80
    // = 124, month 1 and day 1, which is 1 January 2024.
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    // A stored month or day of 0 is raised to the first one, as mktime would otherwise fall back
    // into the month or year before.
    t.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
    t.tm_mday = std::max(date & 0x1F, 1);
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_min = (time >> 5) & 0x3F;
    // DOS keeps seconds in steps of two.
    t.tm_sec = (time & 0x1F) * 2;
    // Lets mktime find out whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    const time_t s = mktime(&t);
    // A time that cannot be expressed becomes 0.
    return s == time_t(-1) ? 0 : int64_t(s) * 1000000000;
}

// Decodes the entry at the reader's position. 0 a member; 1 the end; -1 an
// entry that is not sound.
int ZipDirReadEntry(ZipDirReader &r) {
    const std::string &d = r.directory;
    // Fewer than four bytes left cannot hold a signature, so the directory counts as ended.
    if (r.position + 4 > d.size())
        return 1;
    const auto *p = reinterpret_cast<const unsigned char *>(d.data()) + r.position;
    if (std::memcmp(p, "PK\x05\x06", 4) == 0)
        return 1;
    if (std::memcmp(p, "PK\x01\x02", 4) != 0)
        return -1;
    if (r.position + kCentralHeaderSize > d.size())
        return -1;
    const size_t nameLen = Le16(p + 28), extraLen = Le16(p + 30), commentLen = Le16(p + 32);
    // The fixed part and its three variable parts; the next entry begins right behind them. The
    // sum is checked against the directory before the name is read.
    const size_t whole = kCentralHeaderSize + nameLen + extraLen + commentLen;
    if (r.position + whole > d.size())
        return -1;
    if (nameLen == 0 || nameLen > kMaxMemberName)
        return -1;
    ZipMember m;
    m.name.assign(reinterpret_cast<const char *>(p + kCentralHeaderSize), nameLen);
    m.flags = Le16(p + 8);
    m.method = Le16(p + 10);
    m.dateTime = Le32(p + 12);
    m.crc = Le32(p + 16);
    m.packedSize = Le32(p + 20);
    m.unpackedSize = Le32(p + 24);
    const uint8_t host = p[5];
    const uint32_t external = Le32(p + 38);
    // The high byte of the "made by" field tells how to read the external attributes: for 0 (DOS)
    // the low byte holds the DOS attributes, for 3 (Unix) the upper 16 bits hold the mode.
    if (host == 0)
        m.attributes = uint16_t(external & 0xFF);
    else if (host == 3)
        m.unixMode = external >> 16;
    m.localHeaderOffset = Le32(p + 42);
    // The member's data must lie inside the archive: a directory that points
    // elsewhere is not followed.
    if (m.localHeaderOffset + kLocalHeaderSize + nameLen > r.size ||
        m.packedSize > r.size - m.localHeaderOffset - kLocalHeaderSize)
        return -1;
    // Member and position change only once the entry has passed all checks, so a failed call
    // leaves both as they were.
    r.member = std::move(m);
    r.position += whole;
    return 0;
}

// The end record's position within the archive, or -1.
int64_t FindEndRecord(int fd, uint64_t base, uint64_t size) {
    std::string window;
    uint64_t end = size;
    for (;;) {
        const uint64_t start = end > kSearchWindow ? end - kSearchWindow : 0;
        window.resize(size_t(end - start));
        if (!ReadExactly(fd, window.data(), window.size(), base + start))
            return -1;
        if (window.size() >= kEndRecordSize) {
            // Starts at the last place where a whole record still fits into the window and counts
            // down to 0.
            for (size_t i = window.size() - kEndRecordSize + 1; i-- > 0;)
                if (std::memcmp(window.data() + i, "PK\x05\x06", 4) == 0)
                    return int64_t(start + i);
        }
        if (start == 0)
            return -1;
        // With 10000 bytes the first window is 5904 to 10000. The next one ends at 5926 and starts
        // at 1830, so a record beginning just before 5904 lies in it completely.
        end = start + kEndRecordSize; // a record across the border is found
    }
}

} // namespace

// Expects the first bytes of a file whose "MZ" mark the caller has already checked. Looks for an
// archive right behind the DOS image, then, for new-format programs, for an end record near the
// end of the file.
bool IsSelfExtractingZip(int fd, std::string_view head) {
    const auto *h = reinterpret_cast<const unsigned char *>(head.data());
    if (head.size() < 6)
        return false;
    // A new-format executable (a Windows program) has its relocation table
    // at 0x40 or later.
    const bool newFormat = head.size() >= 0x1A && Le16(h + 0x18) >= 0x40;
    // The archive may follow the DOS image directly: its end is given by the
    // page count and the bytes of the last page.
    const unsigned lastPage = Le16(h + 2), pages = Le16(h + 4);
    if (pages > 0) {
        // The last page is partly used, and 0 means that it is full: 3 pages with 100 bytes in the
        // last give 1124, with 0 they give 1536.
        const uint64_t end =
            uint64_t(pages - 1) * kDosPage + lastPage + (lastPage == 0 ? kDosPage : 0);
        unsigned char there[kDosPage];
        int err = 0;
        const int64_t n = FsReadAt(fd, there, sizeof there, int64_t(end), err);
        // Tries the computed end and the byte after it. The bound on n also covers a short or
        // failed read.
        for (int64_t at = 0; at <= 1 && at + 4 <= n; ++at)
            if (std::memcmp(there + at, "PK\x03\x04", 4) == 0)
                return true;
    }
    if (!newFormat)
        return false;
    // A Windows self-extractor carries the archive behind its whole image:
    // its end record lies in the file's last bytes.
    FsStat st;
    if (FsStatFd(fd, st) != 0)
        return false;
    const uint64_t from = st.size > kSfxTail ? st.size - kSfxTail : 0;
    std::string tail(size_t(st.size - from), '\0');
    if (tail.size() < kEndRecordSize || !ReadExactly(fd, tail.data(), tail.size(), from))
        return false;
    // Counts down from the last position that can hold a whole record; one match is enough.
    for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;)
        if (std::memcmp(tail.data() + i, "PK\x05\x06", 4) == 0)
            return true;
    return false;
}

bool IsZipFile(const std::string &path) {
    // A name without an extension is no archive.
    const size_t slash = path.rfind('/');
    // The search begins behind the last slash, so a dot in a folder's name does not count as an
    // extension.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        return false;
    int err = 0;
    FsStat st;
    FsFd fd = FsOpenRegular(path, O_RDONLY | O_NOFOLLOW, err, &st);
    if (!fd)
        return false;
    char head[kDosPage];
    const int64_t n = FsReadAt(fd.Get(), head, sizeof head, 0, err);
    // The local header signature at the very start marks a plain archive. An archive without
    // members begins with its end record instead and is not recognised here.
    if (n > 9 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return true;
    if (n > 2 && std::memcmp(head, "MZ", 2) == 0)
        return IsSelfExtractingZip(fd.Get(), std::string_view(head, size_t(n)));
    return false;
}

// Returns 0 with the first member ready, 1 when there is no usable first entry, -1 when the
// archive cannot be opened or read, and -2 when too little precedes the end record for even one
// directory entry. A size of 0 means everything from `base` to the end of the file.
int ZipDirOpen(const std::string &archive, ZipDirReader &reader, uint64_t base, uint64_t size) {
    ZipDirClose(reader);
    reader = ZipDirReader();
    int err = 0;
    FsStat st;
    FsFd fd = FsOpenRegular(archive, O_RDONLY, err, &st);
    if (!fd)
        return -1;
    if (size == 0)
        size = st.size > base ? st.size - base : 0;
    if (size == 0 || base + size > st.size)
        return -1;
    const int64_t endAt = FindEndRecord(fd.Get(), base, size);
    if (endAt < 0)
        return -1;
    unsigned char end[kEndRecordSize];
    // The signature may have been found too close to the end for a full record.
    if (uint64_t(endAt) + kEndRecordSize > size ||
        !ReadExactly(fd.Get(), end, sizeof end, base + endAt))
        return -1;
    if (endAt < int64_t(kCentralHeaderSize))
        return -2;
    const uint64_t dirOffset = Le32(end + 16), dirSize = Le32(end + 12);
    // The directory must end where the end record begins.
    if (dirOffset > uint64_t(endAt) || dirOffset + dirSize != uint64_t(endAt) ||
        dirSize > kMaxCentralDirectory)
        return -1;
    reader.directory.resize(size_t(dirSize));
    if (dirSize > 0 &&
        !ReadExactly(fd.Get(), reader.directory.data(), size_t(dirSize), base + dirOffset))
        return -1;
    // From here the reader owns the descriptor and ZipDirClose gives it back. Base and size have
    // to be set before the first entry is decoded, because the check of a member's range uses the
    // size.
    reader.fd = fd.Release();
    reader.base = base;
    reader.size = size;
    const int r = ZipDirReadEntry(reader);
    if (r != 0) {
        // Tells a damaged entry from the regular end, since both return 1. ZipDirClose leaves this
        // flag alone, so it can still be read afterwards.
        reader.badEntry = r < 0;
        ZipDirClose(reader);
        return 1;
    }
    return 0;
}

int ZipDirNext(ZipDirReader &reader) {
    // A closed reader keeps answering "end", so calling again after the last member does no harm.
    if (reader.fd < 0)
        return 1;
    const int r = ZipDirReadEntry(reader);
    if (r != 0) {
        reader.badEntry = r < 0;
        ZipDirClose(reader);
        return 1;
    }
    return 0;
}

void ZipDirClose(ZipDirReader &reader) {
    if (reader.fd >= 0)
        FsCloseFd(reader.fd);
    // Marks the reader as closed, which makes a second call harmless.
    reader.fd = -1;
    reader.directory.clear();
    reader.position = 0;
}

// Builds the path for a member below targetDir and refuses names that could lead out of it. For
// "/opt/q/" and "docs/a.txt" it gives "/opt/q/docs/a.txt". After a refusal `out` is empty, but
// isDir may already be set, so the return value has to be checked first.
bool MemberTargetPath(const std::string &targetDir, const std::string &name, std::string &out,
                      bool &isDir) {
    out.clear();
    isDir = false;
    if (name.empty() || name.size() > kMaxMemberName || name[0] == '/' ||
        name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false; // a drive letter
    std::string rest = name;
    // A trailing slash marks a folder. It is removed before the split, as it would otherwise leave
    // an empty last part.
    if (rest.back() == '/') {
        isDir = true;
        rest.pop_back();
    }
    std::string path = targetDir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t at = 0;
    for (;;) {
        const size_t slash = rest.find('/', at);
        const std::string part =
            rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        // The empty part refuses doubled slashes as in "a//b"; ".." is refused wherever it stands,
        // even in "a/../b", which would stay inside.
        if (part.empty() || part == "." || part == ".." || part.size() > kMaxMemberComponent)
            return false;
        path += '/';
        path += part;
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    out = path;
    return true;
}

unsigned MemberFileMode(const ZipMember &m) {
    // The mask keeps the nine permission bits and drops set-user-id, set-group-id and the sticky
    // bit. Without a Unix mode, the DOS read-only bit chooses between 0444 and 0644.
    if (m.unixMode != 0)
        return m.unixMode & 0777;
    return (m.attributes & 0x01) ? 0444 : 0644;
}

namespace {

// 0 and the data's offset in the archive, or the failure.
ExtractResult DataOffset(const ZipDirReader &reader, uint64_t &dataAt) {
    const ZipMember &m = reader.member;
    unsigned char local[kLocalHeaderSize];
    if (!ReadExactly(reader.fd, local, sizeof local, reader.base + m.localHeaderOffset))
        return ExtractReadError;
    if (std::memcmp(local, "PK\x03\x04", 4) != 0)
        return ExtractBadHeader;
    // The local header has name and extra lengths of its own, and the extra part may differ from
    // the directory's, so the start is computed from here: offset 100 with a name of 8 and an
    // extra part of 28 gives 166.
    dataAt = m.localHeaderOffset + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
    if (dataAt > reader.size || m.packedSize > reader.size - dataAt)
        return ExtractBadHeader;
    return ExtractOk;
}

} // namespace

// Gives the place of the packed data counted from the start of the file. For a stored member that
// is itself an archive, the pair fits the base and size of ZipDirOpen. The method is not checked:
// for a deflated member these are compressed bytes.
bool MemberDataPlace(const ZipDirReader &reader, uint64_t &base, uint64_t &size) {
    uint64_t dataAt = 0;
    if (DataOffset(reader, dataAt) != ExtractOk)
        return false;
    base = reader.base + dataAt;
    size = reader.member.packedSize;
    return true;
}

namespace {

using BlockSink = std::function<ExtractResult(const char *data, size_t n)>;

// 0 and where the current member's data starts, or why it cannot be
// unpacked (encrypted, an unknown method, a local header that is not sound).
ExtractResult UnpackableData(const ZipDirReader &reader, uint64_t &dataAt) {
    const ZipMember &m = reader.member;
    if (m.flags & 1)
        return ExtractEncrypted;
    // 0 is stored, 8 is deflated.
    if (m.method != 0 && m.method != 8)
        return ExtractBadMethod;
    return DataOffset(reader, dataAt);
}

// Where a member's unpacked data goes: counted, CRC checked, handed to the
// sink, with the percent of its packed data read reported on the way.
struct EntryOutput {
    // References to what DecodeMember holds, so the object must not outlive that call.
    const ZipMember &m;
    const BlockSink &sink;
    const ExtractProgress &progress;
    uint64_t read = 0, written = 0;
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    // Differs from every real percentage, so the first report goes out even at 0.
    int lastPercent = -1;

    // False when the user stopped the work.
    bool Report() {
        // Counts packed bytes read: 32768 of 100000 gives 32. An empty member counts as done,
        // which also avoids dividing by zero.
        const int percent = m.packedSize == 0 ? 100 : int(read * 100 / m.packedSize);
        if (percent == lastPercent)
            return true;
        lastPercent = percent;
        return !progress || progress(percent);
    }
    ExtractResult Put(const char *data, size_t n) {
        if (n == 0)
            return ExtractOk;
        written += n;
        // Checked before the sink is called, so surplus data is not handed on, however much a
        // stream would expand to.
        if (written > m.unpackedSize)
            return ExtractCrcError; // more than the directory promised
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(n)));
        return sink(data, n);
    }
};

// A stored member: its data copied block by block.
ExtractResult CopyStoredEntry(const ZipDirReader &reader, uint64_t dataAt, EntryOutput &out) {
    const ZipMember &m = reader.member;
    std::string in(kBlock, '\0');
    while (out.read < m.packedSize) {
        const size_t n = size_t(std::min<uint64_t>(kBlock, m.packedSize - out.read));
        if (!ReadExactly(reader.fd, in.data(), n, reader.base + dataAt + out.read))
            return ExtractReadError;
        out.read += n;
        if (const ExtractResult r = out.Put(in.data(), n); r != ExtractOk)
            return r;
        if (!out.Report())
            return ExtractAborted;
    }
    return ExtractOk;
}

// A deflated member: inflated until its stream ends.
ExtractResult InflateEntry(const ZipDirReader &reader, uint64_t dataAt, EntryOutput &out) {
    const ZipMember &m = reader.member;
    z_stream z{};
    // The negative window size selects raw deflate data, as ZIP members carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return ExtractReadError;
    // Frees the inflate state on whichever return is taken below.
    struct End {
        z_stream *z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::string in(kBlock, '\0'), outBuf(kBlock, '\0');
    bool streamEnd = false;
    while (out.read < m.packedSize) {
        const size_t n = size_t(std::min<uint64_t>(kBlock, m.packedSize - out.read));
        if (!ReadExactly(reader.fd, in.data(), n, reader.base + dataAt + out.read))
            return ExtractReadError;
        out.read += n;
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(n);
        // Until this input is used up and no output is pending.
        do {
            z.next_out = reinterpret_cast<Bytef *>(outBuf.data());
            z.avail_out = uInt(outBuf.size());
            const int zr = inflate(&z, Z_NO_FLUSH);
            // No progress and an untouched output buffer mean that this block is used up, which is
            // no error; the outer loop reads the next one.
            if (zr == Z_BUF_ERROR && z.avail_out == outBuf.size())
                break; // needs more input
            if (zr != Z_OK && zr != Z_STREAM_END)
                return ExtractCrcError;
            if (const ExtractResult r = out.Put(outBuf.data(), outBuf.size() - z.avail_out);
                r != ExtractOk)
                return r;
            if (zr == Z_STREAM_END) {
                streamEnd = true;
                break;
            }
        } while (z.avail_in > 0 || z.avail_out == 0);
        if (!out.Report())
            return ExtractAborted;
    }
    // Packed data that runs out before the stream's end mark counts as damaged. So does a deflated
    // member with a packed size of 0, as the loop never runs for it.
    return streamEnd ? ExtractOk : ExtractCrcError;
}

// Unpacks the current member's data (stored or deflated) block by block into
// `sink`; fails unless the whole member came out with its size and CRC.
ExtractResult DecodeMember(const ZipDirReader &reader, const BlockSink &sink,
                           const ExtractProgress &progress) {
    const ZipMember &m = reader.member;
    uint64_t dataAt = 0;
    if (const ExtractResult r = UnpackableData(reader, dataAt); r != ExtractOk)
        return r;
    EntryOutput out{m, sink, progress};
    // Reports the start, which also lets the user stop before anything is read.
    if (!out.Report())
        return ExtractAborted;
    const ExtractResult r =
        m.method == 0 ? CopyStoredEntry(reader, dataAt, out) : InflateEntry(reader, dataAt, out);
    if (r != ExtractOk)
        return r;
    // Put catches too much data as it comes; too little data or a wrong sum shows only here, after
    // the sink has received it all. Callers must therefore discard what they collected when this
    // fails.
    if (out.written != m.unpackedSize || out.crc != m.crc)
        return ExtractCrcError;
    return ExtractOk;
}

} // namespace

int64_t MemberTimeNs(const ZipMember &m) {
    return DosTimeNs(m.dateTime);
}

bool MemberReadOnly(const ZipMember &m) {
    // Takes either sign: the DOS read-only bit, or a Unix mode without any write permission. 0444
    // counts as read-only, 0644 does not.
    return (m.attributes & 0x01) != 0 || (m.unixMode != 0 && (m.unixMode & 0222) == 0);
}

ExtractResult ReadZipEntryText(const ZipDirReader &reader, std::string &text, size_t limit) {
    text.clear();
    // Checks the declared size. As EntryOutput stops data beyond that size, the text cannot grow
    // past the limit. After a later failure it may hold a part of the member.
    if (reader.member.unpackedSize > limit)
        return ExtractReadError;
    return DecodeMember(
        reader,
        [&](const char *data, size_t n) {
            text.append(data, n);
            return ExtractOk;
        },
        nullptr);
}

ExtractResult ExtractZipEntry(const ZipDirReader &reader, const std::string &target,
                              const ExtractProgress &progress) {
    const ZipMember &m = reader.member;
    uint64_t dataAt = 0;
    // DecodeMember checks this again, but here it stops an encrypted or unsupported member before
    // a staged file is begun.
    if (const ExtractResult r = UnpackableData(reader, dataAt); r != ExtractOk)
        return r;

    FsStat st;
    const bool exists = FsLinkStatPath(target, st) == 0 && st.exists;
    // A real folder in the way is refused. The lookup does not follow links, so a link is judged
    // as such and does not count as a folder.
    if (exists && st.isDir && !st.isLink)
        return ExtractCannotCreate;
    FsStagedFile out;
    if ((exists ? FsReplaceBegin(target, false, out) : FsNewFileBegin(target, out)) != 0)
        return ExtractCannotCreate;
    const ExtractResult decoded = DecodeMember(
        reader,
        [&](const char *data, size_t n) {
            int sysErr = 0;
            const int e = FsWriteAll(out.fd, data, n, &sysErr);
            // A full disk has its own result, so the user can be told the cause; other write
            // errors share one.
            if (e == FS_DISK_FULL)
                return ExtractDiskFull;
            return e == 0 ? ExtractOk : ExtractCannotCreate;
        },
        progress);
    if (decoded != ExtractOk) {
        // Every failure in decoding, including a CRC error and the user's stop, gives up the
        // staged file, so it is committed only after the whole member has been verified.
        FsStagedAbort(out);
        return decoded;
    }
    // Set through the open descriptor after the last write: a read-only mode no longer hinders the
    // writing, and a later write would replace the time.
    FsSetFdMode(out.fd, MemberFileMode(m));
    FsSetFdMTime(out.fd, DosTimeNs(m.dateTime));
    const int e = FsStagedCommit(out, true);
    // The commit can run out of space as well, so its result is sorted in the same way as that of
    // the writes.
    if (e == FS_DISK_FULL)
        return ExtractDiskFull;
    return e == 0 ? ExtractOk : ExtractCannotCreate;
}
