// Listing a GZIP file as its one entry.
#include "archive/gzip/gzipreader.h"

#include "archive/unixtime.h"
#include "archive/unpackoutput.h"
#include "archive/zip/zipvolumes.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits of the FLG byte. The optional parts they announce follow the ten fixed bytes in the order
// extra, name, comment, CRC, and ParseGzipHeader has to step over them in that order.
constexpr uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10;

// One entry, delivered by Open; Next has nothing more.
class GzipListing final : public ArchiveListing {
  public:
    // Open has already given the single entry to the caller, so the listing needs no state.
    ListingResult Next(ArchiveEntry &) override { return LISTING_END; }
};

// The zero-terminated text at `at`; false when `b` ends first.
bool Text(std::string_view b, size_t &at, std::string *out) {
    const size_t zero = b.find('\0', at);
    if (zero == std::string_view::npos)
        return false;
    if (out != nullptr)
        out->assign(b.substr(at, zero - at));
    at = zero + 1;
    return true;
}

} // namespace

bool ParseGzipHeader(std::string_view b, GzipHeader &h) {
    h = GzipHeader{};
    if (b.size() < 10)
        return false;
    // Set before the identification bytes are compared, so a false result from here on means "not
    // GZIP" unless cut() clears it again.
    h.complete = true;
    if (uint8_t(b[0]) != 0x1F || uint8_t(b[1]) != 0x8B || b[2] != 8)
        return false;
    const uint8_t flags = uint8_t(b[3]);
    if ((flags & 0xE0) != 0)
        return false; // reserved bits
    const auto *u = reinterpret_cast<const uint8_t *>(b.data());
    h.mtime = ZipDword(u + 4);
    size_t at = 10;
    auto cut = [&h] {
        h.complete = false; // the bytes end inside the header
        return false;
    };
    if ((flags & kFlagExtra) != 0) {
        if (b.size() < at + 2)
            return cut();
        // The extra field is its length word plus that many bytes: a length of 20 moves `at` from
        // 10 to 32. This can pass the end of `b`, which is why each later step compares `at` with
        // the size before reading.
        at += 2 + ZipWord(u + at);
    }
    if ((flags & kFlagName) != 0) {
        h.hasName = true;
        if (at > b.size() || !Text(b, at, &h.name))
            return cut();
    }
    if ((flags & kFlagComment) != 0 && (at > b.size() || !Text(b, at, nullptr)))
        return cut();
    // The header CRC is stepped over, not compared.
    if ((flags & kFlagHeaderCrc) != 0)
        at += 2;
    // `at` equal to the size is accepted: the header is whole even if no data follows in `b`.
    if (at > b.size())
        return cut();
    h.length = at;
    return true;
}

// Only the last component of a stored name is used, so a path in the header cannot choose the
// folder. A name that is then empty, "." or ".." is dropped in favour of the archive's own name.
std::string GzipEntryName(const GzipHeader &h, const std::string &archiveName) {
    if (h.hasName) {
        std::string name = h.name;
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        if (name.size() > 259)
            name.resize(259);
        if (!name.empty() && name != "." && name != "..")
            return name;
    }
    std::string name = archiveName;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    // "a.txt.gz" becomes "a.txt" and "src.TGZ" becomes "src.tar". A name whose only dot is its
    // first character, such as ".gz", stays whole, as it would otherwise become empty.
    if (dot != std::string::npos && dot > 0) {
        std::string ext = name.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        name.erase(dot);
        if (ext == ".tgz")
            name += ".tar";
    }
    return name;
}

ArchiveBid GzipReader::Bid(const ArchiveProbe &probe) const {
    ArchiveBid bid;
    if (probe.Signature().type == PACKER_GZIP)
        bid.confidence = BID_SIGNATURE;
    return bid;
}

ListingResult GzipReader::Open(const std::string &archiveName, const ArchiveBid &,
                               ArchiveEntry &first, ArchiveListingPtr &listing) const {
    // The listing is cleared first and set only at the end, so each failing return leaves it null.
    listing.reset();
    const FileHandle h = OpenFileHandle(archiveName, 0);
    if (h == INVALID_FILE_HANDLE)
        return LISTING_CANNOT_READ;
    OwnedFileHandle closer(h);
    const int64_t length = GetFileLength64(h);
    if (length <= 0)
        return LISTING_CANNOT_READ;
    // Names and comments longer than this are cut; the header then counts
    // as damaged.
    std::string head(size_t(std::min<int64_t>(length, 65536 + 10 + 4096)), '\0');
    if (!ReadFileAt(h, 0, head.data(), head.size()))
        return LISTING_CANNOT_READ;
    GzipHeader gz;
    if (!ParseGzipHeader(head, gz))
        return gz.complete ? LISTING_END : LISTING_DAMAGED; // not GZIP data, or a cut header
    // Room is needed for the 8-byte trailer: with the minimal 10-byte header the file must have at
    // least 18 bytes. The test also keeps packedSize below from wrapping.
    if (int64_t(gz.length) + 8 > length)
        return LISTING_DAMAGED;
    uint8_t trailer[8];
    if (!ReadFileAt(h, length - 8, trailer, sizeof trailer))
        return LISTING_CANNOT_READ;
    first = ArchiveEntry{};
    first.type = PACKER_GZIP;
    first.name = GzipEntryName(gz, archiveName);
    // Neither character is allowed in a Windows file name, and both would act as wildcards in a
    // mask.
    for (char &c : first.name)
        if (c == '?' || c == '*')
            c = '_';
    first.attributes = 0x20;
    first.method = 8;
    // An mtime of 0 means that no time was stored, so the archive file's own time stands in. The
    // low word of the stamp is the DOS time, the high word the date.
    const uint32_t stamp = gz.mtime != 0 ? UnixTimeToDosTime(gz.mtime, true) : GetFileDateTime(h);
    first.dosTime = uint16_t(stamp);
    first.dosDate = uint16_t(stamp >> 16);
    // What lies between header and trailer: 1000 bytes with a 20-byte header give 972.
    first.packedSize = uint64_t(length) - gz.length - 8;
    // The trailer holds the CRC of the unpacked data, then the low 32 bits of its size.
    first.crc = ZipDword(trailer);
    first.size = ZipDword(trailer + 4);
    listing = std::make_unique<GzipListing>();
    return LISTING_ENTRY;
}

TestEntryFunc GzipReader::Tester() const {
    // The wrapper exists because TestEntryFunc passes the header offset before the attributes,
    // while TestGzipFile takes them the other way round.
    return [](const std::string &archive, uint64_t headerOffset, uint8_t attributes, HWND dialog,
              unsigned controlId) {
        return TestGzipFile(archive, attributes, headerOffset, dialog, controlId);
    };
}

UnpackEntryFunc GzipReader::Unpacker() const {
    return UngzipFile;
}

// One shared instance that lives until the program ends; GzipFormat keeps its address.
const GzipReader &TheGzipReader() {
    static const GzipReader reader;
    return reader;
}
