// The LZH (LHA) reader: the chain of headers of levels 0, 1 and 2 as a
// listing (self-extractors and archives behind a "-com-" comment too).
// Entries are unpacked by the unpacker library
// (archive/arjlzhbind.h).
#pragma once

#include "archive/archivereader.h"

class LzhReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_LZH; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
    // Both through the unpacker library, bound on first use.
    uint32_t SupportedMethods() const override;
    UnpackEntryFunc Unpacker() const override;
    TestEntryFunc Tester() const override;
};

const LzhReader &TheLzhReader();
