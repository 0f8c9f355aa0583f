// Listing an ACE archive from its headers.
#include "archive/ace/acereader.h"

#include "archive/headerwalk.h"

namespace {

constexpr uint16_t kAddSize = 0x0001, kFromPrevious = 0x1000, kToNext = 0x2000, kPassword = 0x4000;

// Supplies the walk with one block at a time: Parse reports an entry, a block to pass over, or the
// end, and hands back where the next block starts.
class AceListing final : public HeaderWalkListing {
  protected:
    HeaderParse Parse(int64_t at, ArchiveEntry &e, int64_t &next) override {
        // The size word cannot exceed 65535 and does not count the first 4 bytes, so this one read
        // holds even the largest header whole.
        const std::string_view b = ReadAt(at, 4 + 65535);
        const size_t size = Le16(b, 2);
        if (b.size() <= 35 || size + 4 <= 35 || size + 4 > b.size())
            return HeaderParse::End;
        const uint16_t flags = Le16(b, 5);
        // Set before the type is tested, because a skipped block needs it too. A block at 100 with
        // size 50 and 1000 bytes of added data puts the next one at 1154.
        next = at + int64_t(size) + 4 + ((flags & kAddSize) != 0 ? int64_t(Le32(b, 7)) : 0);
        if (uint8_t(b[4]) != 1)
            return HeaderParse::Skip;
        const size_t nameSize = Le16(b, 33);
        // The name has to end inside its own header: with size 50 the header is 54 bytes, which
        // leaves at most 19 for the name.
        if (35 + nameSize > size + 4)
            return HeaderParse::End;
        e.type = PACKER_ACE;
        e.name = OemEntryName(b.substr(35, std::min<size_t>(nameSize, 259)));
        if (e.name.empty())
            return HeaderParse::End;
        e.packedSize = Le32(b, 7);
        e.size = Le32(b, 11);
        const uint32_t stamp = Le32(b, 15);
        e.dosTime = uint16_t(stamp);
        e.dosDate = uint16_t(stamp >> 16);
        e.attributes = uint8_t(b[19]);
        e.crc = ~Le32(b, 23);
        e.method = uint8_t(b[28]);
        e.headerOffset = uint64_t(at);
        if ((flags & kPassword) != 0)
            e.flags |= ARCF_ENCRYPTED;
        if ((flags & (kFromPrevious | kToNext)) != 0)
            e.flags |= ARCF_MULTIVOLUME;
        if ((flags & kToNext) != 0)
            e.flags |= ARCF_CONTINUED;
        // Calling back() relies on the refusal of empty names above.
        if ((e.attributes & 0x10) != 0 && e.name.back() != '\\')
            e.name += '\\';
        return HeaderParse::Entry;
    }
};

} // namespace

ArchiveBid AceReader::Bid(const ArchiveProbe &probe) const {
    return SignatureBid(probe, PACKER_ACE);
}

ListingResult AceReader::Open(const std::string &archiveName, const ArchiveBid &bid,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    auto walk = std::make_unique<AceListing>();
    if (!walk->OpenFile(archiveName))
        return LISTING_CANNOT_READ;
    const std::string_view b = walk->ReadAt(bid.offset, 2600);
    // The length test comes first because substr throws when its start lies beyond the end of the
    // data.
    if (b.size() < 14 || b.substr(0, 2) == "MZ" || b.substr(7, 7) != "**ACE**")
        return LISTING_DAMAGED;
    // Steps over the main header; one that reaches past the bytes just read is refused.
    const int64_t first_ = int64_t(Le16(b, 2)) + 4;
    if (first_ > int64_t(b.size()))
        return LISTING_DAMAGED;
    walk->position = bid.offset + first_;
    return StartHeaderWalk(std::move(walk), first, listing);
}

const AceReader &TheAceReader() {
    static const AceReader reader;
    return reader;
}
