// Listing an ARJ archive from its local headers.
#include "archive/arj/arjreader.h"

#include "archive/arj/arjformat.h"
#include "archive/arjlzhbind.h"
#include "archive/headerwalk.h"
#include "archive/unixtime.h"
#include "shared/filesys.h"

namespace {

// Lists an ARJ archive by following its chain of headers. OpenArjListing reads the main header,
// takes from it the dual-name flag and the place of the first local header, and hands the walk to
// StartHeaderWalk. Parse then turns the local header at one position into an entry and works out
// where the next one begins. A continuation flag, fixed when the walk is made, decides whether the
// leading rest of a split file is delivered or passed over.
class ArjListing final : public HeaderWalkListing {
  public:
    ArjListing(int volume, uint8_t detection, bool continuation)
        : volume_(volume), detection_(detection), continuation_(continuation) {}
    bool dualNames = false;

  protected:
    HeaderParse Parse(int64_t at, ArchiveEntry &e, int64_t &next) override {
        ArjHeader h;
        // The longest read needed at once: id and size word (4), the largest basic header (2600),
        // its CRC-32 (4) and the first extended size word (2), 2610 bytes.
        const std::string_view b = ReadAt(at, 4 + kArjMaxBasic + 4 + 2);
        // Too few bytes for the fixed fields up to offset 34 end the chain without counting as
        // damage.
        if (b.size() < 34)
            return HeaderParse::End;
        // A copy, because sizeWord calls ReadAt again while ParseArjHeader still uses these bytes.
        const std::string head(b);
        auto sizeWord = [&](uint64_t off, uint16_t &size) {
            const std::string_view w = ReadAt(at + int64_t(off), 2);
            if (w.size() != 2)
                return false;
            size = Le16(w, 0);
            return true;
        };
        if (!ParseArjHeader(head, sizeWord, h))
            return h.crcWrong ? HeaderParse::Damaged : HeaderParse::End;
        if (h.basicSize == 0)
            return HeaderParse::End;
        // Set before the entry can be skipped. A header at 100 with dataOffset 60 and 500 packed
        // bytes gives 660.
        next = at + int64_t(h.dataOffset) + int64_t(h.packed);
        // The rest of a file begun in the previous volume leads a volume; it is
        // delivered only to a listing that asks for it, and alone.
        if (((h.flags & ARJ_EXTFILE) != 0) != continuation_)
            return continuation_ ? HeaderParse::End : HeaderParse::Skip;
        e.type = PACKER_ARJ;
        std::string raw = h.name;
        if (LongNamesOn && dualNames && !h.secondName.empty())
            raw = h.secondName;
        e.name = OemEntryName(raw);
        if (e.name.empty())
            return HeaderParse::End;
        e.size = h.original;
        e.packedSize = h.packed;
        // The date is the high word: 0x58210800 splits into date 0x5821 (1 January 2024) and time
        // 0x0800 (01:00).
        const uint32_t stamp = h.unixTime ? UnixTimeToDosTime(h.stamp, true) : h.stamp;
        e.dosTime = uint16_t(stamp);
        e.dosDate = uint16_t(stamp >> 16);
        e.method = h.method;
        e.headerOffset = uint64_t(at);
        e.disk = volume_;
        e.crc = h.crc;
        // Folders get the attribute 0x10 and a closing backslash; back() needs the check for an
        // empty name above.
        if (h.fileType == 3) {
            e.attributes = 0x10;
            if (e.name.back() != '\\')
                e.name += '\\';
        } else if (h.host == 0 || h.host == 10) {
            e.attributes = uint8_t(h.mode);
        }
        if ((h.flags & ARJ_GARBLED) != 0)
            e.flags |= ARCF_ENCRYPTED;
        if (detection_ != DETECT_PLAIN)
            e.flags |= ARCF_MULTIVOLUME;
        if ((h.flags & ARJ_VOLUME) != 0)
            e.flags |= ARCF_CONTINUED;
        return HeaderParse::Entry;
    }

  private:
    int volume_;
    uint8_t detection_;
    bool continuation_;
};

ListingResult OpenArjListing(const std::string &archiveName, const ArchiveBid &bid,
                             ArchiveEntry &first, ArchiveListingPtr &listing, bool continuation);

} // namespace

// Only a dot in the last path component counts. ".a12" gives 12, while ".arj" stops at the "r"
// with 0.
int ArjVolumeNumber(const std::string &archiveName) {
    const size_t dot = archiveName.rfind('.');
    if (dot == std::string::npos || archiveName.find_first_of("\\/", dot) != std::string::npos ||
        dot + 1 >= archiveName.size() ||
        (archiveName[dot + 1] != 'A' && archiveName[dot + 1] != 'a'))
        return 0;
    int n = 0;
    // The bound on n keeps the result at 9999 or less, however many digits follow.
    for (size_t i = dot + 2; i < archiveName.size() && n < 1000; ++i) {
        if (archiveName[i] < '0' || archiveName[i] > '9')
            return n;
        n = n * 10 + (archiveName[i] - '0');
    }
    return n;
}

ArchiveBid ArjReader::Bid(const ArchiveProbe &probe) const {
    return SignatureBid(probe, PACKER_ARJ);
}

ListingResult ArjReader::Open(const std::string &archiveName, const ArchiveBid &bid,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    return OpenArjListing(archiveName, bid, first, listing, false);
}

ListingResult OpenArjContinuation(const std::string &volume, ArchiveEntry &entry) {
    ArchiveListingPtr listing;
    const ArchiveBid bid{BID_SIGNATURE, DETECT_MULTIVOLUME, 0};
    const ListingResult r = OpenArjListing(volume, bid, entry, listing, true);
    // A volume without a leading rest ends the walk at once, which for this caller means damage.
    return r == LISTING_END ? LISTING_DAMAGED : r;
}

namespace {

ListingResult OpenArjListing(const std::string &archiveName, const ArchiveBid &bid,
                             ArchiveEntry &first, ArchiveListingPtr &listing, bool continuation) {
    listing.reset();
    auto walk =
        std::make_unique<ArjListing>(ArjVolumeNumber(archiveName), bid.detection, continuation);
    if (!walk->OpenFile(archiveName))
        return LISTING_CANNOT_READ;
    // The main header: its id may stand two bytes further in a self-extractor.
    int64_t base = bid.offset;
    std::string_view b = walk->ReadAt(base, 4);
    // Moves only when the id is missing at base and present two bytes on; an id at base itself
    // wins.
    if (b.size() == 4 && !(uint8_t(b[0]) == 0x60 && uint8_t(b[1]) == 0xEA) &&
        uint8_t(b[2]) == 0x60 && uint8_t(b[3]) == 0xEA)
        base += 2;
    const std::string main(walk->ReadAt(base, 4 + kArjMaxBasic + 4 + 2));
    ArjHeader h;
    auto sizeWord = [&](uint64_t off, uint16_t &size) {
        const std::string_view w = walk->ReadAt(base + int64_t(off), 2);
        if (w.size() != 2)
            return false;
        size = Le16(w, 0);
        return true;
    };
    if (main.size() < 34)
        return LISTING_CANNOT_READ;
    if (!ParseArjHeader(main, sizeWord, h))
        return LISTING_DAMAGED;
    walk->dualNames = (h.flags & ARJ_DUALNAME) != 0;
    // No packed data follows the main header, so the first local header stands right behind its
    // extended headers.
    walk->position = base + int64_t(h.dataOffset);
    return StartHeaderWalk(std::move(walk), first, listing);
}

} // namespace

const ArjReader &TheArjReader() {
    static const ArjReader reader;
    return reader;
}

uint32_t ArjReader::SupportedMethods() const {
    return GetArjMethods();
}

TestEntryFunc ArjReader::Tester() const {
    return TestArjEntry;
}

UnpackEntryFunc ArjReader::Unpacker() const {
    return UnarjEntry;
}
