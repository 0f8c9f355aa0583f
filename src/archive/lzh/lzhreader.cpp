// Listing an LZH archive from its headers.
#include "archive/lzh/lzhreader.h"

#include "archive/arjlzhbind.h"
#include "archive/headerwalk.h"
#include "archive/lzh/lzhformat.h"
#include "archive/unixtime.h"

namespace {

// Lists an LZH archive by turning each header in its chain into an ArchiveEntry. LzhReader::Open
// starts the walk at the offset found by the bid, and the walk asks Parse for the entry at a
// position and for the next position. Parse leaves the decoding to ParseLzhHeader and then settles
// the name, DOS time and folder flag.
class LzhListing final : public HeaderWalkListing {
  protected:
    HeaderParse Parse(int64_t at, ArchiveEntry &e, int64_t &next) override {
        if (at + 22 >= Length())
            return HeaderParse::End;
        LzhHeader h;
        // A level 2 header's length is a 16-bit word, and the chain's final 0 word may end two
        // bytes behind it, hence the extra 2.
        if (!ParseLzhHeader(ReadAt(at, 65536 + 2), h))
            return h.crcWrong ? HeaderParse::Damaged : HeaderParse::End;
        // For level 1 the parser has already moved the extended headers from `packed` to
        // `headerLength`. With a base header of 32 bytes, 20 extended and a stored packed size of
        // 120, this adds 52 + 100.
        next = at + int64_t(h.headerLength) + int64_t(h.packed);
        e.type = PACKER_LZH;
        e.name = OemEntryName(h.name);
        // The checks below call back() on the name, which needs at least one character.
        if (e.name.empty())
            return HeaderParse::End;
        e.size = h.original;
        e.packedSize = h.packed;
        const uint32_t stamp = h.unixTime ? UnixTimeToDosTime(h.stamp, true) : h.stamp;
        e.dosTime = uint16_t(stamp);
        e.dosDate = uint16_t(stamp >> 16);
        e.attributes = h.attributes;
        e.method = h.method;
        e.headerOffset = uint64_t(at);
        // A folder ends in "\"; symbolic links ("name|target") are none.
        const bool link = e.name.find('|') != std::string::npos;
        // This must come before the backslash is added below: a file of 5 bytes with attributes
        // 0x30 drops to 0x20 and is not listed as a folder.
        if ((e.attributes & 0x10) != 0 && (e.size != 0 || link) && e.name.back() != '\\')
            e.attributes &= uint8_t(~0x10);
        if ((e.attributes & 0x10) != 0 && e.name.back() != '\\')
            e.name += '\\';
        if (e.name.back() == '\\')
            e.attributes |= 0x10;
        return HeaderParse::Entry;
    }
};

} // namespace

ArchiveBid LzhReader::Bid(const ArchiveProbe &probe) const {
    return SignatureBid(probe, PACKER_LZH);
}

ListingResult LzhReader::Open(const std::string &archiveName, const ArchiveBid &bid,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    auto walk = std::make_unique<LzhListing>();
    if (!walk->OpenFile(archiveName))
        return LISTING_CANNOT_READ;
    // Set before StartHeaderWalk, which already reads the first entry from here.
    walk->position = bid.offset;
    return StartHeaderWalk(std::move(walk), first, listing);
}

const LzhReader &TheLzhReader() {
    static const LzhReader reader;
    return reader;
}

uint32_t LzhReader::SupportedMethods() const {
    return GetLzhMethods();
}

TestEntryFunc LzhReader::Tester() const {
    return TestLzhEntry;
}

UnpackEntryFunc LzhReader::Unpacker() const {
    return UnlzhEntry;
}
