// The UC2 reader. UC2 archives are not parsed here: the UC2 program dumps
// the directory as text ("uc ~D archive"), and the lines of that text
// become the entries. Lines end at CR, CR LF or LF; the lines used:
//   LIST [path]       the entries that follow lie in path ("[]": the root)
//   END               the end of the listing
//      DIR / FILE     an entry; its property lines follow (fourth
//                     character a blank), columns counted from 0:
//         NAME="x"    the name from column 12, less the closing quote
//         SIZE=n      from column 11
//         ATTRIB=AHSR letters from column 13
//         DATE(MDY)=mm-dd-yyyy, TIME(HMS)=hh:mm:ss  numbers at 16, 19, 22
//         VERSION=n   from column 14; a version other than 0 is listed
//                     as "name;n"
// Running the program is the archive commands' part: they install the
// runner at start (SetUc2DumpRunner); without one nothing can be listed.
#pragma once

#include "archive/archivereader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Runs the UC2 dump of `archive` (a Linux path) and hands back the text it
// wrote; false when the program could not be run.
using Uc2DumpFunc = bool (*)(const std::string &archive, std::string &text);
void SetUc2DumpRunner(Uc2DumpFunc runner);

// The entries of a dump's text, one by one. Entries without a date and time
// get `archiveStamp` (DOS time low word, date high word). A text that
// breaks off before END (a packer that was stopped, a full disk) lists only
// the entries before the one it broke into, and a last line without a line
// end is not read at all: it may be cut anywhere.
class Uc2ListParser {
  public:
    Uc2ListParser(std::string_view text, uint32_t archiveStamp);
    // The next entry; false at END or the end of the text, or for an entry
    // without a name.
    bool Next(ArchiveEntry &entry);

  private:
    // The property lines of one entry; false when the text broke off in them.
    bool ReadProperties(ArchiveEntry &entry);
    std::vector<std::string_view> lines_;
    size_t at_ = 0;
    std::string prefix_;
    uint32_t archiveStamp_;
    bool ended_ = false;
};

class Uc2Reader final : public ArchiveReader {
  public:
    PackerType Type() const override { return PACKER_UC2; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override;
    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override;
};

const Uc2Reader &TheUc2Reader();
