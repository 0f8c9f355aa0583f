// The TAR reader: recognition by the header checksum, the members as a
// listing, and the unpacker of one member (plain copying; hard links get
// the data of the member they name).
#pragma once

#include "archive/archivereader.h"

#include <string>

class TarReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_TAR; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
    uint32_t SupportedMethods() const override { return 1; }
    UnpackEntryFunc Unpacker() const override;
};

const TarReader &TheTarReader();

// A member's name as the program lists it: "/" becomes "\", a leading "/"
// is dropped, ":" from the third character on becomes "_".
std::string TarEntryName(const std::string &stored);

// UnpackEntryFunc of TAR archives; `headerOffset` as the listing gave it.
UnpackResult ExtractTarMember(const std::string &archive, const std::string &destination,
                              uint8_t attributes, uint64_t headerOffset, HWND dialog,
                              unsigned controlId);
// TAR keeps no check sums: always UNPACK_OK.
UnpackResult TestTarFile(const std::string &archive, uint8_t attributes, uint64_t headerOffset,
                         HWND dialog, unsigned controlId);
