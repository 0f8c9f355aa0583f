// The ARJ reader: the chain of local headers as a listing (self-extractors,
// volumes named x.arj, x.a01, x.a02 ...). Entries are unpacked by the
// unpacker library (archive/arjlzhbind.h).
#pragma once

#include "archive/archivereader.h"

class ArjReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_ARJ; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
    // Both through the unpacker library, bound on first use.
    uint32_t SupportedMethods() const override;
    UnpackEntryFunc Unpacker() const override;
    TestEntryFunc Tester() const override;
};

const ArjReader &TheArjReader();

// The entry that leads the ARJ volume `volume` with the rest of a file
// begun in the volume before: LISTING_ENTRY, LISTING_CANNOT_READ, or
// LISTING_DAMAGED when the volume begins with no such entry.
ListingResult OpenArjContinuation(const std::string &volume, ArchiveEntry &entry);

// The volume number an ARJ file's extension gives: ".A01" 1, others 0.
int ArjVolumeNumber(const std::string &archiveName);
