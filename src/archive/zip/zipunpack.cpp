// One ZIP entry from its local header to a complete file under its final
// name (or, testing, to its CRC).
#include "archive/zip/zipunpack.h"

#include "archive/unpackoutput.h"
#include "archive/zip/legacydecoder.h"
#include "archive/zip/zipcrypt.h"
#include "archive/zip/zipreader.h"
#include "archive/zip/zipvolumes.h"
#include "shared/crcutil.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

std::optional<ZipKeys> &PasswordKeys() {
    static std::optional<ZipKeys> keys;
    return keys;
}

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kBlock = 65536;

struct LocalHeader {
    unsigned flags = 0, method = 0;
    uint16_t time = 0, date = 0;
    uint32_t crc = 0;
    uint64_t packed = 0, size = 0;
};

// What tells that a file is still the one read before.
struct ArchiveStamp {
    uint64_t dev = 0, ino = 0;
    int64_t length = -1, mtimeNs = 0;
    bool operator==(const ArchiveStamp &) const = default;
};

// The input and output blocks, made once and used by every entry.
std::vector<uint8_t> &Buffer(int which) {
    static std::vector<uint8_t> blocks[2] = {std::vector<uint8_t>(kBlock),
                                             std::vector<uint8_t>(kBlock)};
    return blocks[which];
}

// One ZIP unpacking at a time, the one guard of the ZIP unpacker: the
// inflate stream, the open archive and the central directory cache below
// are one for the program (made once, kept between entries for speed), and
// the program pumps messages while it unpacks, so a call started from one
// of them is refused (UNPACK_BUSY) rather than reset them under the
// running one.
class ZipBusyGuard {
  public:
    ZipBusyGuard() : owner_(!Flag()) { Flag() = true; }
    ~ZipBusyGuard() {
        if (owner_)
            Flag() = false;
    }
    ZipBusyGuard(const ZipBusyGuard &) = delete;
    ZipBusyGuard &operator=(const ZipBusyGuard &) = delete;
    bool Refused() const { return !owner_; }

  private:
    static bool &Flag() {
        static bool busy = false;
        return busy;
    }
    bool owner_;
};

// The archive a run reads entry after entry stays open between entries,
// with its read-ahead, while its stamp is unchanged: a run over many small
// entries neither opens the archive nor reads its headers once per entry.
struct OpenArchive {
    bool keep = false; // a run is on: keep the archive open after an entry
    std::string name;
    ArchiveStamp stamp;
    std::unique_ptr<ZipVolumes> volumes;
};

OpenArchive &TheOpenArchive() {
    static OpenArchive open;
    return open;
}

// The running unpacking of one entry.
class Unzipper {
  public:
    // `stamp`: size and time of a single-file archive, which identify the
    // central directory's cache; null for a split set.
    Unzipper(ZipVolumes &volumes, const ArchiveStamp *stamp, HWND dialog, unsigned controlId)
        : volumes_(volumes), stamp_(stamp), progress_(dialog, controlId), in_(Buffer(0)),
          out_(Buffer(1)) {}

    UnpackResult Run(uint64_t headerOffset, const std::string *destination, uint8_t attributes,
                     uint32_t &crcOut);

  private:
    UnpackResult ReadLocal(uint64_t headerOffset, LocalHeader &h);
    // The next compressed bytes (decrypted), at most `max`; 0 with `left_`
    // not 0 when the archive ended or could not be read.
    size_t Input(uint8_t *p, size_t max);
    // Counts and writes unpacked bytes; false when the output fails or
    // grows past the entry's size.
    bool Output(const uint8_t *p, size_t n);
    bool Report(int percent);
    UnpackResult Stored();
    UnpackResult Inflated();
    UnpackResult Legacy(LegacyDecoder &decoder);

    ZipVolumes &volumes_;
    const ArchiveStamp *stamp_;
    int disk_ = 0;
    int64_t offset_ = 0;
    uint64_t packed_ = 0, left_ = 0, size_ = 0, written_ = 0;
    std::optional<ZipKeys> keys_;
    UnpackProgress progress_;
    uint32_t crc_ = 0xFFFFFFFFu;
    uint32_t lastReport_ = 0;
    bool reported_ = false, aborted_ = false, tooLong_ = false, writeFailed_ = false;
    bool writing_ = false;
    UnpackOutput file_;
    std::vector<uint8_t> &in_, &out_;
};

size_t Unzipper::Input(uint8_t *p, size_t max) {
    const size_t want = size_t(std::min<uint64_t>(max, left_));
    const size_t n = volumes_.Read(disk_, offset_, p, want);
    left_ -= n;
    if (keys_)
        keys_->Decrypt(p, n);
    const uint32_t now = GetTickCount();
    if (!reported_ || now - lastReport_ >= 200) {
        const uint64_t done = packed_ - left_;
        Report(int(packed_ == 0 ? 100 : std::min<uint64_t>(100, done * 100 / packed_)));
    }
    return n;
}

bool Unzipper::Report(int percent) {
    reported_ = true;
    lastReport_ = GetTickCount();
    if (!progress_.Report(percent))
        aborted_ = true;
    return !aborted_;
}

bool Unzipper::Output(const uint8_t *p, size_t n) {
    if (n > size_ - written_) {
        tooLong_ = true;
        return false;
    }
    written_ += n;
    crc_ = UpdateCrc32(p, n, crc_);
    if (writing_ && !file_.Write(p, n)) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

UnpackResult Unzipper::Stored() {
    if (packed_ != size_)
        return UNPACK_BAD_HEADER;
    while (left_ > 0) {
        const size_t n = Input(in_.data(), in_.size());
        if (aborted_)
            return UNPACK_ABORTED;
        if (n == 0)
            return UNPACK_CANNOT_READ;
        if (!Output(in_.data(), n))
            return writeFailed_ ? UNPACK_CANNOT_CREATE : UNPACK_BAD_HEADER;
    }
    return UNPACK_OK;
}

// One inflate stream for every entry, reset between them: its state and
// window are made once.
z_stream *SharedInflater() {
    static z_stream z{};
    static bool ready = inflateInit2(&z, -15) == Z_OK;
    if (!ready || inflateReset(&z) != Z_OK)
        return nullptr;
    // The reset leaves the last entry's input behind: none is taken over.
    z.next_in = nullptr;
    z.avail_in = 0;
    return &z;
}

UnpackResult Unzipper::Inflated() {
    z_stream *stream = SharedInflater();
    if (stream == nullptr)
        return UNPACK_BAD_HEADER;
    z_stream &z = *stream;
    for (;;) {
        if (z.avail_in == 0 && left_ > 0) {
            z.avail_in = uInt(Input(in_.data(), in_.size()));
            z.next_in = in_.data();
            if (aborted_)
                return UNPACK_ABORTED;
            if (z.avail_in == 0)
                return UNPACK_CANNOT_READ;
        }
        z.next_out = out_.data();
        z.avail_out = uInt(out_.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t made = out_.size() - z.avail_out;
        if (made > 0 && !Output(out_.data(), made))
            return writeFailed_ ? UNPACK_CANNOT_CREATE : UNPACK_BAD_HEADER;
        if (r == Z_STREAM_END)
            return UNPACK_OK;
        if (r == Z_DATA_ERROR) {
            const char *msg = z.msg != nullptr ? z.msg : "";
            // A dynamic block whose header counts run out of range.
            if (std::strstr(msg, "too many length or distance symbols") != nullptr ||
                std::strstr(msg, "invalid bit length repeat") != nullptr)
                return UNPACK_CRC_ERROR;
            return UNPACK_BAD_HEADER;
        }
        if (r != Z_OK && r != Z_BUF_ERROR)
            return UNPACK_BAD_HEADER;
        if (r == Z_BUF_ERROR && z.avail_in == 0 && left_ == 0)
            return UNPACK_CANNOT_READ; // the data ended inside the stream
    }
}

UnpackResult Unzipper::Legacy(LegacyDecoder &decoder) {
    size_t fill = 0, pos = 0;
    for (;;) {
        if (pos == fill && left_ > 0) {
            fill = Input(in_.data(), in_.size());
            pos = 0;
            if (aborted_)
                return UNPACK_ABORTED;
            if (fill == 0)
                return UNPACK_CANNOT_READ;
        }
        size_t used = 0, made = 0;
        const DecodeStatus s = decoder.Run(in_.data() + pos, fill - pos, left_ == 0, out_.data(),
                                           out_.size(), used, made);
        pos += used;
        if (made > 0 && !Output(out_.data(), made))
            return writeFailed_ ? UNPACK_CANNOT_CREATE : UNPACK_BAD_HEADER;
        switch (s) {
        case DecodeStatus::Done:
            return UNPACK_OK;
        case DecodeStatus::Error:
            return decoder.Truncated() ? UNPACK_CANNOT_READ : UNPACK_BAD_HEADER;
        case DecodeStatus::NeedInput:
            if (pos == fill && left_ == 0)
                return UNPACK_CANNOT_READ;
            break;
        case DecodeStatus::NeedOutput:
            break;
        }
    }
}

// What the central directory says of the entries of one archive, kept while
// the archive stays as it was: a run over an archive of streamed entries
// reads its directory once, not once per entry. It also knows where each
// entry's data may end: the data of two entries never share bytes, and an
// entry that claims bytes of another (the same local header named many
// times, or headers hidden inside another's data) is refused, as Info-ZIP's
// unzip refuses it: such archives unpack far more than they hold.
struct CentralValues {
    uint32_t crc;
    uint64_t packed, size;
    bool overlaps = false;
    bool notAFile = false;
};
struct CentralCache {
    std::string archive;
    ArchiveStamp stamp;
    std::unordered_map<uint64_t, CentralValues> entries;
    std::vector<uint64_t> starts; // the local headers' offsets, sorted
};
constexpr size_t kCentralCacheMax = 1000000;
constexpr uint64_t kLocalFixed = 30;

CentralCache &TheCentralCache() {
    static CentralCache cache;
    return cache;
}

// Marks the entries whose smallest possible extent (a local header without
// name, then the data) reaches into the next entry's header.
void MarkOverlaps(CentralCache &cache) {
    cache.starts.clear();
    cache.starts.reserve(cache.entries.size());
    for (const auto &[offset, values] : cache.entries)
        cache.starts.push_back(offset);
    std::sort(cache.starts.begin(), cache.starts.end());
    uint64_t reach = 0, owner = 0;
    bool any = false;
    for (const uint64_t offset : cache.starts) {
        CentralValues &v = cache.entries[offset];
        if (any && offset < reach) {
            v.overlaps = true;
            cache.entries[owner].overlaps = true;
        }
        const uint64_t end = offset + kLocalFixed + v.packed;
        if (!any || end > reach) {
            reach = end;
            owner = offset;
            any = true;
        }
    }
}

// The central directory of `archive` as the cache holds it; false when it
// cannot be read whole (the cache is then left empty).
bool LoadCentral(const std::string &archive, const ArchiveStamp &stamp) {
    CentralCache &cache = TheCentralCache();
    if (cache.archive == archive && cache.stamp == stamp)
        return true;
    cache = CentralCache{};
    ArchiveListingPtr listing;
    ArchiveBid bid;
    ArchiveEntry e;
    std::unordered_map<uint64_t, CentralValues> entries;
    bool whole = true;
    for (ListingResult r = TheZipReader().Open(archive, bid, e, listing); r == LISTING_ENTRY;
         r = listing->Next(e)) {
        if (entries.size() >= kCentralCacheMax) {
            whole = false;
            break;
        }
        const auto [it, added] =
            entries.emplace(e.headerOffset, CentralValues{e.crc, e.packedSize, e.size, false,
                                                          (e.flags & ARCF_NOT_A_FILE) != 0});
        if (!added)
            it->second.overlaps = true; // named twice
    }
    if (!whole)
        return false;
    cache.entries = std::move(entries);
    MarkOverlaps(cache);
    cache.archive = archive;
    cache.stamp = stamp;
    return true;
}

// The entry of the central directory that belongs to a local header.
// `stamp` (may be null) is the archive's as the caller found it.
bool CentralEntry(const std::string &archive, const ArchiveStamp *stamp, uint64_t headerOffset,
                  CentralValues &found) {
    ArchiveStamp own;
    if (stamp == nullptr) {
        std::string linux;
        FsStat st;
        if (!FsStatProgramPath(archive, linux, st))
            return false;
        own = ArchiveStamp{uint64_t(st.dev), uint64_t(st.ino), int64_t(st.size), st.mtimeNs};
        stamp = &own;
    }
    if (!LoadCentral(archive, *stamp))
        return false;
    const CentralCache &cache = TheCentralCache();
    const auto it = cache.entries.find(headerOffset);
    if (it == cache.entries.end())
        return false;
    found = it->second;
    return true;
}

// Whether the data of the entry at `headerOffset`, ending at `dataEnd`,
// shares bytes with another entry of the archive.
bool OverlapsAnother(uint64_t headerOffset, uint64_t dataEnd) {
    const CentralCache &cache = TheCentralCache();
    const auto it = cache.entries.find(headerOffset);
    if (it == cache.entries.end())
        return false;
    if (it->second.overlaps)
        return true;
    const auto next = std::upper_bound(cache.starts.begin(), cache.starts.end(), headerOffset);
    return next != cache.starts.end() && dataEnd > *next;
}

UnpackResult Unzipper::ReadLocal(uint64_t headerOffset, LocalHeader &h) {
    disk_ = (headerOffset & kZipSplitMark) ? int((headerOffset >> kZipDiskShift) & 0x7FFF) : 0;
    offset_ = int64_t(headerOffset & kZipOffsetMask);
    if (!volumes_.Select(disk_))
        return volumes_.Cancelled() || disk_ == volumes_.LastDisk() ? UNPACK_CANNOT_READ
                                                                    : UNPACK_BAD_HEADER;
    uint8_t b[30];
    if (volumes_.Read(disk_, offset_, b, sizeof b) != sizeof b || ZipDword(b) != kLocalSig)
        return UNPACK_BAD_HEADER;
    h.flags = ZipWord(b + 6);
    h.method = ZipWord(b + 8);
    h.time = ZipWord(b + 10);
    h.date = ZipWord(b + 12);
    h.crc = ZipDword(b + 14);
    h.packed = ZipDword(b + 18);
    h.size = ZipDword(b + 22);
    const size_t nameLen = ZipWord(b + 26), extraLen = ZipWord(b + 28);
    std::vector<uint8_t> var(nameLen + extraLen);
    if (volumes_.Read(disk_, offset_, var.data(), var.size()) != var.size())
        return UNPACK_BAD_HEADER;
    // Zip64 sizes in the local extra field.
    const std::string_view field = FindZipExtra(
        std::string_view(reinterpret_cast<const char *>(var.data()) + nameLen, extraLen), 0x0001);
    const auto *v = reinterpret_cast<const uint8_t *>(field.data());
    size_t at = 0;
    if (h.size == 0xFFFFFFFFu && field.size() >= 8) {
        h.size = ZipQword(v);
        at = 8;
    }
    if (h.packed == 0xFFFFFFFFu && at + 8 <= field.size())
        h.packed = ZipQword(v + at);
    return UNPACK_OK;
}

UnpackResult Unzipper::Run(uint64_t headerOffset, const std::string *destination,
                           uint8_t attributes, uint32_t &crcOut) {
    LocalHeader h;
    UnpackResult r = ReadLocal(headerOffset, h);
    if (r != UNPACK_OK)
        return r;
    const bool split = (headerOffset & kZipSplitMark) != 0;
    CentralValues central{};
    const bool listed =
        CentralEntry(volumes_.VolumeName(volumes_.LastDisk()), stamp_, headerOffset, central);
    if (listed && central.notAFile && destination != nullptr)
        return UNPACK_NOT_A_FILE; // a link or a FIFO: skipped, named by the caller
    if ((h.flags & 8) != 0) {
        // Streamed: the sizes and the CRC came behind the data; the central
        // directory holds them.
        if (!listed)
            return UNPACK_BAD_HEADER;
        h.crc = central.crc;
        h.packed = central.packed;
        h.size = central.size;
    }
    // The entries of a split set may run on over the disks; within one
    // file, no entry may claim the bytes of another.
    if (listed && !split && OverlapsAnother(headerOffset, uint64_t(offset_) + h.packed))
        return UNPACK_BAD_HEADER;
    if (h.method > 31 || (ZipSupportedMethods() & (1u << h.method)) == 0)
        return UNPACK_METHOD;

    if (destination != nullptr) {
        r = file_.Open(*destination, attributes);
        if (r != UNPACK_OK || file_.IsFolder())
            return r;
        writing_ = true;
    }

    packed_ = left_ = h.packed;
    size_ = h.size;
    Report(0);
    if ((h.flags & 1) != 0) {
        if (!PasswordKeys() || left_ < 12)
            return left_ < 12 ? UNPACK_BAD_HEADER : UNPACK_CRC_ERROR;
        keys_ = PasswordKeys();
        uint8_t header[12];
        if (Input(header, sizeof header) != sizeof header)
            return UNPACK_CANNOT_READ;
        packed_ -= 12;
        // The header's last byte repeats the CRC's high byte (the time's,
        // for streamed entries): a wrong password shows here, before any
        // data is decoded.
        const uint8_t check = (h.flags & 8) != 0 ? uint8_t(h.time >> 8) : uint8_t(h.crc >> 24);
        if (header[11] != check)
            return UNPACK_CRC_ERROR;
    }
    switch (h.method) {
    case 0:
        r = Stored();
        break;
    case 1: {
        auto d = MakeUnshrinker(size_);
        r = Legacy(*d);
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        auto d = MakeUnreducer(int(h.method) - 1, size_);
        r = Legacy(*d);
        break;
    }
    case 6: {
        auto d = MakeExploder(h.flags, size_);
        r = Legacy(*d);
        break;
    }
    default:
        r = Inflated();
        break;
    }
    if (aborted_)
        return UNPACK_ABORTED;
    crcOut = ~crc_;
    // Data that decrypts wrongly (a password that passed the one-byte
    // check by chance) breaks the stream: that is the password's CRC error.
    if (r == UNPACK_BAD_HEADER && keys_)
        return UNPACK_CRC_ERROR;
    if (r != UNPACK_OK)
        return r;
    if (crcOut != h.crc)
        return UNPACK_CRC_ERROR;
    if (written_ != size_)
        return UNPACK_BAD_HEADER;
    if (!Report(100))
        return UNPACK_ABORTED;
    if (writing_)
        return file_.Commit(uint32_t(h.time) | uint32_t(h.date) << 16);
    return UNPACK_OK;
}

UnpackResult UnpackEntry(const std::string &archive, const std::string *destination,
                         uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId,
                         uint32_t &crc) {
    ZipBusyGuard busy;
    if (busy.Refused())
        return UNPACK_BUSY;
    if ((headerOffset & kZipSplitMark) != 0) {
        std::string lastFile = archive;
        const int lastDisk = ZipLastDisk(archive, lastFile);
        if (lastDisk < 0)
            return UNPACK_CANNOT_READ;
        ZipVolumes volumes(lastFile, lastDisk);
        Unzipper unzip(volumes, nullptr, dialog, controlId);
        return unzip.Run(headerOffset, destination, attributes, crc);
    }
    // During a run the archive stays the file its listing was read from.
    OpenArchive &open = TheOpenArchive();
    const bool same = open.keep && open.volumes && open.name == archive;
    std::string linux;
    FsStat st;
    if (!same && !FsStatProgramPath(archive, linux, st))
        return UNPACK_CANNOT_READ;
    if (!same) {
        const ArchiveStamp stamp{uint64_t(st.dev), uint64_t(st.ino), int64_t(st.size), st.mtimeNs};
        open.volumes = std::make_unique<ZipVolumes>(archive, 0);
        open.name = archive;
        open.stamp = stamp;
    }
    UnpackResult r;
    {
        Unzipper unzip(*open.volumes, &open.stamp, dialog, controlId);
        r = unzip.Run(headerOffset, destination, attributes, crc);
    }
    if (!open.keep)
        KeepZipArchivesOpen(false);
    return r;
}

} // namespace

uint32_t ZipSupportedMethods() {
    return 0x17F;
}

UnpackResult UnzipFile(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    uint32_t crc = 0;
    return UnpackEntry(archive, &destination, attributes, headerOffset, dialog, controlId, crc);
}

UnpackResult TestZipFile(const std::string &archive, uint64_t headerOffset, HWND dialog,
                         unsigned controlId, uint32_t &crc) {
    const UnpackResult r = UnpackEntry(archive, nullptr, 0, headerOffset, dialog, controlId, crc);
    return r == UNPACK_CANNOT_CREATE ? UNPACK_OK : r;
}

void KeepZipArchivesOpen(bool keep) {
    OpenArchive &open = TheOpenArchive();
    open.keep = keep;
    if (keep)
        return;
    open.volumes.reset();
    open.name.clear();
    open.stamp = ArchiveStamp{};
}

void SetZipPassword(const std::string *password) {
    auto &keys = PasswordKeys();
    keys.reset();
    if (password == nullptr)
        return;
    keys.emplace();
    for (char c : *password)
        keys->Update(uint8_t(c));
}
