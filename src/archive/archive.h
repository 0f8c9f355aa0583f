// What the rest of the program asks of archive handling: which kind of
// archive a file is, its directory entry by entry, which methods are
// unpacked here, and unpacking one entry. Each format is a reader behind
// the interface of archivereader.h; these calls find the reader whose bid on
// the file's first bytes wins and go through it. With no reader registered
// every file is no archive: the type is 0, a listing cannot be opened and
// nothing is unpacked. The work directories are in tempdirs.h, the panel
// commands on archives in archive/commands.
#pragma once

#include "shared/archiveentry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// Results of opening a listing and of each next entry.
enum ListingResult : int {
    LISTING_ENTRY = 0,        // an entry was delivered
    LISTING_END = 1,          // no (more) entries
    LISTING_CANNOT_READ = -1, // the archive cannot be opened or read
    LISTING_DAMAGED = -2,     // the directory is damaged, or no reader lists this type
};

// One open archive directory: the reader's state between two entries (the
// open file, its buffers, a list file). A reader makes it when it opens a
// listing; destroying it closes and frees everything, so each listing owns
// its own state and any number may be open at the same time.
class ArchiveListing {
  public:
    virtual ~ArchiveListing();
    // The next entry into `entry`: LISTING_ENTRY, LISTING_END at the normal
    // end, LISTING_CANNOT_READ or LISTING_DAMAGED when reading failed.
    virtual ListingResult Next(ArchiveEntry &entry) = 0;
};
using ArchiveListingPtr = std::unique_ptr<ArchiveListing>;

// Unit start of the archive binding: lets the search templates unpack
// entries for their text conditions.
void InitArchiveBinding();

// The type of archive recognised from the file's contents (each reader bids
// on the first bytes; the highest bid wins), and in `detection` the
// DetectionFlag of that bid. 0 and DETECT_PLAIN for no archive, for a file
// that cannot be read and for a bare drive ("c:", "c:\"), which is never
// opened.
int DetectPackerType(const std::string &fileName, uint8_t &detection);
// The same without the flag.
int GetArchiveType(const std::string &fileName);
// True when detection reports a DetectionFlag other than DETECT_PLAIN: one
// volume of a multi-volume set, or a ZIP known only by its name.
bool IsMultiVolumeArchive(const std::string &fileName);

// Opens the directory of `archiveName` (detecting its type again) and
// delivers the first entry into `entry`, which is cleared first and carries
// the detected type. LISTING_ENTRY: `listing` holds the open listing for
// NextArchiveEntry. Any other result leaves `listing` empty: LISTING_END for
// an archive without entries, LISTING_CANNOT_READ, or LISTING_DAMAGED (also
// for a file no reader lists).
ListingResult OpenArchiveListing(const std::string &archiveName, ArchiveListingPtr &listing,
                                 ArchiveEntry &entry);
// The next entry of an open listing: LISTING_ENTRY, LISTING_END, or a read
// error. After any result but LISTING_ENTRY the listing is closed at once;
// an empty listing gives LISTING_CANNOT_READ.
ListingResult NextArchiveEntry(ArchiveListingPtr &listing, ArchiveEntry &entry);
// Closes the listing and frees what it holds; an empty one is left alone.
void CloseArchiveListing(ArchiveListingPtr &listing);
// Every entry of the archive by name, read now (so header offsets are
// those of the archive as it is); the first of two equal names wins.
std::unordered_map<std::string, ArchiveEntry> ArchiveEntriesByName(const std::string &archiveName);

// Bit m set when entries packed with method m (mod 32) are unpacked inside
// the program: the answer of the type's reader, 0 without one.
uint32_t ArchiveSupportedMethods(int packerType);

// Unpacks one entry to `destFile` through the unpacker of the type's reader,
// without a progress window: `abortKey` is the virtual key that aborts (Esc
// = 27). `entryName` and `statusWord` are the caller's and pass through
// untouched. Returns the unpacker's UnpackResult, or UNPACK_METHOD for a type
// whose reader unpacks nothing here (or that has no reader).
int ArchiveUnpackFile(int packerType, const std::string &archivePath, const std::string &entryName,
                      const std::string &destFile, uint8_t attributes, uint64_t headerOffset,
                      uint16_t &statusWord, int abortKey);

// Where an entry named `entryName` goes below the folder `targetDir` (both in
// the program's form): only plain components of the name are kept, so a
// drive prefix, leading separators, "." and ".." never lead out of the
// folder. Empty when no component is left. A trailing "\" stays.
std::string ArchiveEntryTarget(const std::string &targetDir, const std::string &entryName);
