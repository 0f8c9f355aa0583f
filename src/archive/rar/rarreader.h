// The RAR reader (the RAR 1.5-4.x block format): the file blocks as a
// listing, volumes and self-extractors included. Entries are unpacked by
// the external packer, not here.
//
// Block header: 0 CRC-16  2 type  3 flags (word)  5 size (word)
//   with flags 0x8000, 7 the 32-bit size of the data behind the header
// File block (type 0x74): 7 packed size  11 original size  15 host system
//   16 CRC-32  20 DOS date and time  24 version needed  25 method
//   26 name size  28 attributes  32 name (with flags 0x100 first the high
//   32 bits of the packed and the original size, the name at 40)
//   flags: 0x01 continued from the previous volume, 0x02 continues in the
//   next, 0x04 encrypted, 0xE0 all set: a directory, 0x100 64-bit sizes,
//   0x200 the name is followed by its Unicode form
#pragma once

#include "archive/archivereader.h"

#include <string>
#include <string_view>

class RarReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_RAR; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
};

const RarReader &TheRarReader();

// The UTF-8 name of a file block's name field with flag 0x200: the OEM name,
// a zero byte and RAR's compact encoding of the Unicode name (without the
// zero byte the field is UTF-8 already). Empty when it cannot be decoded.
std::string RarUnicodeName(std::string_view field);
