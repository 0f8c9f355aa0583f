// Recognition of ZIP archives and the listing of their central directory.
#include "archive/zip/zipreader.h"

#include "archive/zip/zipunpack.h"
#include "archive/zip/zipvolumes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Turns the tail of a ZIP file into a listing that yields one entry per call. Open has
// PlaceDirectory find the end record and fill a DirectoryPlace, then hands that place to a
// ZipListing, whose Next walks the central directory record by record. When the file has no usable
// end record but was detected as part of a split set, the same search is repeated on the ".zip"
// file of the set. The base worked out from the end record is added both to the directory's start
// and to each entry's header offset. ZipLastDisk uses the same search to learn how many disks a
// set has.
constexpr size_t kCentralFixed = 46;
constexpr uint32_t kCentralSig = 0x02014b50, kEndSig = 0x06054b50, kEnd64Sig = 0x06064b50,
                   kLocator64Sig = 0x07064b50;

// What the end records say about the central directory.
struct DirectoryPlace {
    int thisDisk = 0, dirDisk = 0;
    uint64_t size = 0, offset = 0;
    int64_t endAt = 0; // where the end record (or the Zip64 end record) begins
    int64_t base = 0;  // added to every offset: bytes in front of the archive
};

// The end record nearest the end of the file; one whose comment reaches
// exactly to the end is preferred over a stray signature inside a comment.
int64_t FindEndRecord(FileHandle h, int64_t length, std::vector<uint8_t> &tail, int64_t &tailAt) {
    // The longest comment (65535) plus the end record (22), the Zip64 locator (20) and the Zip64
    // end record (56). A shorter file is read whole.
    const int64_t want = std::min<int64_t>(length, 65535 + 22 + 20 + 56);
    tailAt = length - want;
    tail.assign(size_t(want), 0);
    if (SeekFile64(h, tailAt, 0) != tailAt || ReadFileBlockLong(h, tail.data(), want) != want ||
        want < 22)
        return -1;
    int64_t highest = -1;
    // Starts at the last place where 22 bytes still fit and goes backwards, so the first hit is
    // the highest one.
    for (size_t u = size_t(want) - 22 + 1; u-- > 0;) {
        if (ZipDword(&tail[u]) != kEndSig)
            continue;
        if (highest < 0)
            highest = tailAt + int64_t(u);
        // With a 5-byte comment the record begins at want - 27, and want - 27 + 22 + 5 == want.
        // When bytes follow the archive no record passes this test, and the highest signature is
        // used instead.
        if (u + 22 + ZipWord(&tail[u + 20]) == size_t(want))
            return tailAt + int64_t(u);
    }
    return highest;
}

bool ReadExact(FileHandle h, int64_t at, void *data, size_t n) {
    return at >= 0 && SeekFile64(h, at, 0) == at &&
           ReadFileBlockLong(h, data, int64_t(n)) == int64_t(n);
}

uint32_t SignatureAt(FileHandle h, int64_t at) {
    uint8_t b[4];
    // A failed read gives 0, which equals none of the signatures compared with it.
    return ReadExact(h, at, b, 4) ? ZipDword(b) : 0;
}

// The other file of a split set named like `name` with extension "zip".
std::string LastDiskOf(const std::string &name) {
    const size_t slash = name.find_last_of("\\/");
    size_t dot = name.rfind('.');
    // A dot in front of the last separator belongs to a folder: "a.b\file" has no extension to
    // replace.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const bool upper = dot + 1 < name.size() && name[dot + 1] == 'Z';
    const std::string last = name.substr(0, dot) + (upper ? ".ZIP" : ".zip");
    // Empty when the name is already that of the last disk, so callers do not search the same file
    // twice. "set.z01" gives "set.zip", "SET.Z01" gives "SET.ZIP".
    return last == name ? std::string() : last;
}

class ZipListing final : public ArchiveListing {
  public:
    ZipListing(const std::string &archive, int lastDisk, const DirectoryPlace &place,
               uint8_t detection)
        : volumes_(archive, lastDisk), disk_(place.dirDisk),
          offset_(int64_t(place.offset) + place.base), left_(place.size), base_(place.base),
          detection_(detection) {}

    ListingResult Next(ArchiveEntry &entry) override {
        uint8_t fixed[kCentralFixed];
        if (left_ < kCentralFixed ||
            volumes_.Read(disk_, offset_, fixed, kCentralFixed) != kCentralFixed)
            return volumes_.Cancelled() ? LISTING_CANNOT_READ : LISTING_END;
        if (ZipDword(fixed) != kCentralSig)
            return LISTING_END;
        const size_t nameLen = ZipWord(fixed + 28), extraLen = ZipWord(fixed + 30),
                     commentLen = ZipWord(fixed + 32);
        const uint64_t whole = kCentralFixed + nameLen + extraLen + commentLen;
        // The lengths come from the file; a record that claims more than the rest of the directory
        // ends the listing before left_ could wrap below zero.
        if (whole > left_)
            return LISTING_END;
        var_.resize(nameLen + extraLen);
        if (volumes_.Read(disk_, offset_, var_.data(), var_.size()) != var_.size())
            return LISTING_END;
        // Only the comment is skipped by hand: the code relies on volumes_.Read having moved disk_
        // and offset_ past the fixed part, the name and the extra field.
        offset_ += int64_t(commentLen);
        left_ -= whole;

        const std::string_view raw(reinterpret_cast<const char *>(var_.data()), nameLen);
        const std::string_view extra(reinterpret_cast<const char *>(var_.data()) + nameLen,
                                     extraLen);
        const unsigned flags = ZipWord(fixed + 8);
        const unsigned host = ZipWord(fixed + 4) >> 8;
        entry = ArchiveEntry{};
        entry.type = PACKER_ZIP;
        entry.name = ZipEntryName(raw, flags, extra, host);
        if (entry.name.empty())
            return LISTING_END;
        entry.dosTime = ZipWord(fixed + 12);
        entry.dosDate = ZipWord(fixed + 14);
        entry.crc = ZipDword(fixed + 16);
        entry.packedSize = ZipDword(fixed + 20);
        entry.size = ZipDword(fixed + 24);
        entry.method = ZipWord(fixed + 10);
        entry.disk = ZipWord(fixed + 34);
        uint64_t local = ZipDword(fixed + 42);
        // Has to run before headerOffset is built, since it may replace both `local` and
        // entry.disk.
        ApplyZip64(extra, entry, local);
        if (host == 0 || host == 11 || host == 14)
            entry.attributes = uint8_t(ZipDword(fixed + 38));
        entry.flags = (flags & 1) ? ARCF_ENCRYPTED : 0;
        // The Unix mode in the high half of the external attributes: a
        // link (its data is the link's text), FIFO, socket or device.
        const unsigned fileType = (ZipDword(fixed + 38) >> 16) & 0170000;
        // A mode of 0120777 masks to 0120000, a link, and is flagged. Type 0 means that no mode
        // was stored, and the entry passes as an ordinary one.
        if ((host == 3 || host == 19) && fileType != 0 && fileType != 0100000 &&
            fileType != 0040000)
            entry.flags |= ARCF_NOT_A_FILE;
        if (detection_ != DETECT_PLAIN)
            entry.flags |= ARCF_MULTIVOLUME;
        // base_ may be negative; the unsigned sum wraps around and still gives the right offset.
        entry.headerOffset = (local + uint64_t(base_)) & kZipOffsetMask;
        // In a set the offset counts from the start of the entry's own disk, so the disk number is
        // packed in above it.
        if (volumes_.LastDisk() > 0)
            entry.headerOffset |= kZipSplitMark | uint64_t(entry.disk & 0x7FFF) << kZipDiskShift;
        return LISTING_ENTRY;
    }

  private:
    // The Zip64 extended information: each 64-bit value whose 32-bit field
    // is full, in the published order.
    static void ApplyZip64(std::string_view extra, ArchiveEntry &entry, uint64_t &local) {
        const std::string_view field = FindZipExtra(extra, 0x0001);
        const auto *v = reinterpret_cast<const uint8_t *>(field.data());
        size_t at = 0;
        // Takes the next 8 bytes only if they are there; in a field that is too short the value
        // keeps its 32-bit form. `at` moves only for values taken, so if size is not full but
        // packedSize is, packedSize is read from byte 0. The order of the tests below is therefore
        // fixed.
        auto take = [&](uint64_t &value) {
            if (at + 8 <= field.size()) {
                value = ZipQword(v + at);
                at += 8;
            }
        };
        if (entry.size == 0xFFFFFFFFu)
            take(entry.size);
        if (entry.packedSize == 0xFFFFFFFFu)
            take(entry.packedSize);
        if (local == 0xFFFFFFFFu)
            take(local);
        if (entry.disk == 0xFFFF && at + 4 <= field.size())
            entry.disk = int(ZipDword(v + at) & 0x7FFF);
    }

    ZipVolumes volumes_;
    int disk_;
    int64_t offset_;
    uint64_t left_;
    int64_t base_;
    uint8_t detection_;
    std::vector<uint8_t> var_;
};

// Reads the end records of `name`. LISTING_ENTRY when the directory was
// found, else the result of the open.
ListingResult PlaceDirectory(const std::string &name, DirectoryPlace &place, int64_t &length) {
    const FileHandle h = OpenFileHandle(name, 0);
    if (h == INVALID_FILE_HANDLE)
        return LISTING_CANNOT_READ;
    OwnedFileHandle closer(h);
    // Set even when the search below fails: Open tells by a positive length that the file was
    // readable but had no end record.
    length = GetFileLength64(h);
    if (length <= 0)
        return LISTING_CANNOT_READ;
    std::vector<uint8_t> tail;
    int64_t tailAt = 0;
    const int64_t end = FindEndRecord(h, length, tail, tailAt);
    if (end < 0)
        return LISTING_CANNOT_READ;
    const uint8_t *e = &tail[size_t(end - tailAt)];
    place.thisDisk = ZipWord(e + 4);
    place.dirDisk = ZipWord(e + 6);
    place.size = ZipDword(e + 12);
    place.offset = ZipDword(e + 16);
    place.endAt = end;
    // No central record fits in front of the end record. A file of exactly 22 bytes is an empty
    // archive.
    if (end < int64_t(kCentralFixed))
        return length == 22 ? LISTING_END : LISTING_DAMAGED;
    // Zip64: the locator right in front of the end record names the Zip64
    // end record, which holds the full values.
    uint8_t locator[20], end64[56];
    if (end >= 20 + 56 && ReadExact(h, end - 20, locator, sizeof locator) &&
        ZipDword(locator) == kLocator64Sig) {
        int64_t at = int64_t(ZipQword(locator + 8));
        if (!(ReadExact(h, at, end64, sizeof end64) && ZipDword(end64) == kEnd64Sig)) {
            at = end - 20 - 56; // bytes in front of the archive moved it
            if (!(ReadExact(h, at, end64, sizeof end64) && ZipDword(end64) == kEnd64Sig))
                return LISTING_DAMAGED;
        }
        // Capped at 15 bits, the width that the disk number has in an entry's headerOffset.
        place.thisDisk = int(std::min<uint32_t>(ZipDword(end64 + 16), 0x7FFF));
        place.dirDisk = int(std::min<uint32_t>(ZipDword(end64 + 20), 0x7FFF));
        place.size = ZipQword(end64 + 40);
        place.offset = ZipQword(end64 + 48);
        place.endAt = at;
    }
    if (place.dirDisk > place.thisDisk)
        return LISTING_DAMAGED;
    // Offsets can be checked only if the directory starts in the file opened here; otherwise base
    // stays 0.
    if (place.dirDisk == place.thisDisk) {
        if (place.size > uint64_t(place.endAt) || place.offset > uint64_t(length))
            return LISTING_DAMAGED;
        // The directory ends where the end record begins. With 1000 bytes in front, a stored
        // offset of 5000, size 300 and endAt 6300, realStart is 6000 and base 1000. The size check
        // above keeps realStart from being negative.
        const int64_t realStart = place.endAt - int64_t(place.size);
        if (SignatureAt(h, int64_t(place.offset)) == kCentralSig || place.size == 0)
            place.base = 0;
        else if (SignatureAt(h, realStart) == kCentralSig)
            place.base = realStart - int64_t(place.offset);
        else
            return LISTING_DAMAGED;
    }
    return LISTING_ENTRY;
}

} // namespace

ArchiveBid ZipReader::Bid(const ArchiveProbe &probe) const {
    const SignatureMatch &sig = probe.Signature();
    ArchiveBid bid;
    if (sig.type != PACKER_ZIP)
        return bid;
    // A match by name alone is the weakest evidence, so it is tested before `embedded`.
    bid.confidence = sig.byName ? BID_NAME_ONLY : sig.embedded ? BID_EMBEDDED : BID_SIGNATURE;
    bid.detection = sig.detection;
    bid.offset = sig.offset;
    return bid;
}

ListingResult ZipReader::Open(const std::string &archiveName, const ArchiveBid &bid,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    listing.reset();
    std::string name = archiveName;
    if (name.size() > 1 && name.back() == '\\')
        name.pop_back();
    DirectoryPlace place;
    int64_t length = 0;
    ListingResult r = PlaceDirectory(name, place, length);
    if (r == LISTING_CANNOT_READ && length > 0 && bid.detection == DETECT_MULTIVOLUME) {
        // The first disk of a split set: the directory is on the last one.
        const std::string last = LastDiskOf(name);
        if (!last.empty() && GetPathKind(last) == 1) {
            name = last;
            r = PlaceDirectory(name, place, length);
        }
    }
    if (r != LISTING_ENTRY)
        return r;
    // The end record overrules the probe: disk 0 makes the archive plain, a higher number makes
    // Next mark the entries as multivolume.
    uint8_t detection = bid.detection;
    if (place.thisDisk != 0)
        detection = DETECT_BY_NAME;
    else if (place.dirDisk == 0)
        detection = DETECT_PLAIN;
    auto zip = std::make_unique<ZipListing>(name, place.thisDisk, place, detection);
    r = zip->Next(first);
    // A directory was found but its first record is unusable, so this is damage and not an empty
    // archive. `listing` stays null on every failure.
    if (r == LISTING_END)
        return LISTING_DAMAGED;
    if (r != LISTING_ENTRY)
        return r;
    listing = std::move(zip);
    return LISTING_ENTRY;
}

uint32_t ZipReader::SupportedMethods() const {
    return ZipSupportedMethods();
}

TestEntryFunc ZipReader::Tester() const {
    return [](const std::string &archive, uint64_t headerOffset, uint8_t, HWND dialog,
              unsigned controlId) {
        // The computed CRC is dropped here; callers get only the result of the test.
        uint32_t crc = 0;
        return TestZipFile(archive, headerOffset, dialog, controlId, crc);
    };
}

UnpackEntryFunc ZipReader::Unpacker() const {
    return UnzipFile;
}

int ZipLastDisk(const std::string &archive, std::string &lastFile) {
    DirectoryPlace place;
    int64_t length = 0;
    lastFile = archive;
    // Needs a directory that was found, not just an end record, so an empty or damaged archive
    // also goes on to the second try. After -1, lastFile is the name tried last, or empty.
    if (PlaceDirectory(archive, place, length) == LISTING_ENTRY)
        return place.thisDisk;
    lastFile = LastDiskOf(archive);
    if (!lastFile.empty() && PlaceDirectory(lastFile, place, length) == LISTING_ENTRY)
        return place.thisDisk;
    return -1;
}

const ZipReader &TheZipReader() {
    static const ZipReader reader;
    return reader;
}
