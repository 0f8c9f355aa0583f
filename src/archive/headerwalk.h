// The listing of the formats whose directory is their chain of local
// headers (ARJ, LZH, RAR, ACE): the open archive, where the next header
// lies, and a read buffer. A format supplies Parse, which looks at the
// bytes at the position and says what they are and where the next header
// lies; the walk repeats over skipped headers and ends at the file's end.
// Every step must move forward, so a listing never loops.
#pragma once

#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/lefields.h"
#include "shared/filesys.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class HeaderParse {
    Entry,   // `entry` is filled
    Skip,    // not an entry: go on at `next`
    End,     // no (more) headers
    Damaged, // a step that does not move forward, or a header that cannot be right
};

class HeaderWalkListing : public ArchiveListing {
  public:
    ~HeaderWalkListing() override;
    // Opens the archive; false when it cannot be opened or is empty.
    bool OpenFile(const std::string &name);
    ListingResult Next(ArchiveEntry &entry) override;
    int64_t Length() const { return length_; }
    // Up to `n` bytes at `at` (fewer at the end of the file).
    std::string_view ReadAt(int64_t at, size_t n);
    int64_t position = 0;

  protected:
    // The header at `at`; sets `next` for Entry and Skip.
    virtual HeaderParse Parse(int64_t at, ArchiveEntry &entry, int64_t &next) = 0;

  private:
    FileHandle h_ = INVALID_FILE_HANDLE;
    int64_t length_ = 0;
    std::string buf_;
};

// A name stored in the OEM code page (or, where it is valid UTF-8, in
// UTF-8) as the program shows it ("/" and "\" as "\", "?" and "*" as "_").
std::string OemEntryName(std::string_view raw);

// Delivers the first entry of an opened walk and hands it to `listing`
// when there is one (the common end of the readers' Open).
ListingResult StartHeaderWalk(std::unique_ptr<HeaderWalkListing> walk, ArchiveEntry &first,
                              ArchiveListingPtr &listing);

class ArchiveProbe;
// The bid of a reader whose format the signatures recognise, also inside
// an executable.
ArchiveBid SignatureBid(const ArchiveProbe &probe, PackerType type);
