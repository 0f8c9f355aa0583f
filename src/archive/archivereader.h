// The interface every archive format implements, one reader per format in a
// file of its own, registered once at start:
//   - Bid: the reader looks at the first bytes of a file (and, when it must,
//     further into it) and says how sure it is that the file is its format
//     and where the archive begins inside it. Bids never consume anything:
//     every reader sees the same bytes.
//   - Open: the directory is opened as the winning bid found it and the
//     first entry delivered; the listing's state is an ArchiveListing that
//     the caller owns (archive.h), never a global.
//   - SupportedMethods, Unpacker and Tester: which methods are unpacked
//     inside the program, the single-entry unpacker (UnpackEntryFunc) and
//     the single-entry test (TestEntryFunc), the one route by which any
//     entry is unpacked or tested. Formats that are only listed here (their
//     entries are unpacked by the external packers) have neither.
// What else the program knows of a format (its abilities, names, external
// packer lines and exit codes) is in its descriptor (archiveformat.h).
#pragma once

#include "archive/archive.h"
#include "archive/detect.h"
#include "platform/core/winmsg.h"
#include "shared/filesys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The call shape of every single-entry unpacker. `destination` ends in "\"
// for a directory, which is only created (so does `attributes` with 0x10);
// `headerOffset` is the entry's from its listing. Percentages go to the
// progress window `dialog` as WM_COMMAND `controlId` (an answer of -1 stops
// the unpacking); with no window `controlId` is the virtual key that stops
// it (27, Esc; 0 none). Every result but UNPACK_OK leaves no output file.
using UnpackEntryFunc = UnpackResult (*)(const std::string &archive, const std::string &destination,
                                         uint8_t attributes, uint64_t headerOffset, HWND dialog,
                                         unsigned controlId);

// The call shape of every single-entry test: the entry is decoded and its
// check sum compared without writing anything; percentages and aborting as
// for UnpackEntryFunc. UNPACK_OK when the entry is sound.
using TestEntryFunc = UnpackResult (*)(const std::string &archive, uint64_t headerOffset,
                                       uint8_t attributes, HWND dialog, unsigned controlId);

// How many bytes from the start of a file every reader gets to see.
constexpr size_t kProbeBytes = 1536;

// The file a reader bids on: its first bytes, its length, and reads further
// into it for readers that must look elsewhere (a self-extractor's image end,
// a directory at the end of the file). Valid only during the bids.
class ArchiveProbe {
  public:
    ArchiveProbe(const std::string &name, FileHandle handle, std::string head, int64_t length);
    const std::string &Name() const { return name_; }
    // The first kProbeBytes bytes, fewer for a shorter file.
    std::string_view Head() const { return head_; }
    int64_t Length() const { return length_; }
    // Up to `count` bytes at `offset`: fewer at the end of the file, none
    // when the read fails.
    std::string ReadAt(int64_t offset, size_t count) const;
    // What the signatures at the start (and in an executable, further in)
    // say, worked out once for all readers (detect.h).
    const SignatureMatch &Signature() const;

  private:
    std::string name_;
    FileHandle handle_;
    std::string head_;
    int64_t length_;
    mutable std::optional<SignatureMatch> signature_;
};

// The scale bids are made on, so that readers written apart agree.
constexpr int BID_NONE = 0;
constexpr int BID_NAME_ONLY = 10;  // nothing matched but the file's extension
constexpr int BID_EMBEDDED = 50;   // found inside a self-extracting executable
constexpr int BID_SIGNATURE = 100; // the format's signature at the start of the file

// A reader's bid. The highest confidence wins; of equal bids the archive
// that begins nearer the start of the file, then the reader registered first.
struct ArchiveBid {
    int confidence = BID_NONE;
    uint8_t detection = DETECT_PLAIN; // DetectionFlag of the file as this reader sees it
    int64_t offset = 0;               // where the archive begins (0 unless self-extracting)
};

class ArchiveReader {
  public:
    virtual ~ArchiveReader();
    // The type this reader lists; one reader per type.
    virtual PackerType Type() const = 0;
    // Bids on a file; BID_NONE when it is not this reader's format.
    virtual ArchiveBid Bid(const ArchiveProbe &probe) const = 0;
    // Opens the directory of `archiveName` where `bid` found the archive and
    // delivers the first entry into `first` (cleared, with the type set).
    // LISTING_ENTRY: `listing` must hold the open listing. Any other result
    // (LISTING_END, LISTING_CANNOT_READ, LISTING_DAMAGED) leaves nothing open.
    virtual ListingResult Open(const std::string &archiveName, const ArchiveBid &bid,
                               ArchiveEntry &first, ArchiveListingPtr &listing) const = 0;
    // Bit m set when entries with method m (mod 32) are unpacked here.
    virtual uint32_t SupportedMethods() const { return 0; }
    // The single-entry unpacker; none for formats that are only listed.
    virtual UnpackEntryFunc Unpacker() const { return nullptr; }
    // The single-entry test; none for formats that are only listed.
    virtual TestEntryFunc Tester() const { return nullptr; }
};

// Adds a reader to those that bid; it must stay alive until it is
// unregistered. False (and nothing changes) when a reader of its type is
// registered already.
bool RegisterArchiveReader(const ArchiveReader &reader);
void UnregisterArchiveReader(const ArchiveReader &reader);
// The registered reader of a type, or null.
const ArchiveReader *FindArchiveReader(int packerType);
