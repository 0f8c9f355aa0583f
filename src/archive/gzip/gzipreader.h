// The GZIP reader: a GZIP file lists as the one file it compresses (a
// ".tgz" as the ".tar" inside), and unpacks through zlib's inflate, member
// after member while another member follows.
#pragma once

#include "archive/archivereader.h"

#include <string>
#include <string_view>

class GzipReader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_GZIP; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
    uint32_t SupportedMethods() const override { return 0x100; }
    UnpackEntryFunc Unpacker() const override;
    TestEntryFunc Tester() const override;
};

const GzipReader &TheGzipReader();

// A member header (RFC 1952) at the start of `b`:
//   0 ID 1F 8B  2 CM (8 deflate)  3 FLG  4 MTIME (32-bit Unix time)
//   8 XFL  9 OS  10 [XLEN, extra]  [name\0]  [comment\0]  [CRC16]
// False when `b` holds no such header: `complete` false when `b` ended
// inside it, true when its bytes are no GZIP header.
struct GzipHeader {
    bool complete = false;
    size_t length = 0; // bytes up to the deflate data
    uint32_t mtime = 0;
    bool hasName = false;
    std::string name; // the stored name, when there is one
};
bool ParseGzipHeader(std::string_view b, GzipHeader &h);

// The name the listing shows: the stored name's last component, else the
// archive's own name without its folder, ".tgz" made ".tar" and any other
// extension removed.
std::string GzipEntryName(const GzipHeader &h, const std::string &archiveName);

// UnpackEntryFunc of GZIP files (`headerOffset` is 0).
UnpackResult UngzipFile(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);
// The same without output; UNPACK_CANNOT_CREATE is never given.
UnpackResult TestGzipFile(const std::string &archive, uint8_t attributes, uint64_t headerOffset,
                          HWND dialog, unsigned controlId);
