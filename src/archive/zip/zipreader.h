// The ZIP reader: recognition, the central directory as a listing (single
// files, self-extractors, archives with bytes in front whose offsets were
// not adjusted, split sets, Zip64), and the unpacker of its entries
// (zipunpack.h).
#pragma once

#include "archive/archivereader.h"

#include <string>
#include <string_view>

class ZipReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_ZIP; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
    uint32_t SupportedMethods() const override;
    UnpackEntryFunc Unpacker() const override;
    TestEntryFunc Tester() const override;
};

// The one ZIP reader of the program.
const ZipReader &TheZipReader();

// The 0-based number of the last disk of the archive's set (0 for a single
// file), from its end record, and in `lastFile` the file that holds it (the
// archive itself, or the last disk when `archive` names the first); -1 when
// neither has an end record.
int ZipLastDisk(const std::string &archive, std::string &lastFile);

// Whether archives made on `host` (the high byte of "version made by") hold
// names in a code page: DOS, OS/2 and Windows.
bool ZipHostUsesCodePage(unsigned host);

// An entry's name as the program shows it: UTF-8 from a Unicode Path extra
// field (0x7075) whose CRC matches the stored name, or the stored bytes when
// they are valid UTF-8 and flag bit 11 says so or `host` is none of the
// code-page systems; else converted from the OEM code page (setting [Packer]
// ZipCodePage, 437 by default). "/" becomes "\", "?" and "*" become "_".
std::string ZipEntryName(std::string_view raw, unsigned flags, std::string_view extra,
                         unsigned host = 0);
