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
    TestEntryFunc Tester() const override;
};

const TarReader &TheTarReader();

// A member's name as the program lists it: "/" becomes "\", a leading "/"
// is dropped, ":" from the third character on becomes "_".
std::string TarEntryName(const std::string &stored);

// UnpackEntryFunc of TAR archives; `headerOffset` as the listing gave it.
UnpackResult ExtractTarMember(const std::string &archive, const std::string &destination,
                              uint8_t attributes, uint64_t headerOffset, HWND dialog,
                              unsigned controlId);
// TestEntryFunc of TAR archives: TAR keeps no check sum of the data, so
// the test reads the member's header chain (its check sums), the member a
// hard link names and all of its data, writing nothing. A member whose
// data the archive lacks fails (UNPACK_CANNOT_READ), as unpacking it would.
UnpackResult TestTarFile(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                         HWND dialog, unsigned controlId);
