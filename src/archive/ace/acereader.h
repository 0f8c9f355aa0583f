// The ACE reader: the file headers as a listing (volumes and
// self-extractors included). Entries are unpacked by the external packer.
//
// Header: 0 CRC-16  2 size (word; the header is that + 4 bytes)  4 type
//   5 flags (word; 0x0001: a 32-bit data size follows at 7)
// Main header (type 0): 7 "**ACE**".
// File header (type 1): 7 packed size  11 original size  15 DOS date and
//   time  19 attributes  23 CRC-32 (complemented)  27 compression type
//   28 quality  29 parameter  31 reserved  33 name size  35 name
//   flags: 0x1000 continued from the previous volume, 0x2000 continues in
//   the next, 0x4000 encrypted
#pragma once

#include "archive/archivereader.h"

class AceReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_ACE; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
};

const AceReader &TheAceReader();
