// Every entry of an archive's listing, for tests that check what a reader
// or a writer made.
#pragma once

#include "archive/archive.h"

#include <string>
#include <vector>

namespace qvtest {

// The entries in listing order; `last` (may be null) gets the result that
// ended the listing.
inline std::vector<ArchiveEntry> ListArchive(const std::string &archive,
                                             ListingResult *last = nullptr) {
    std::vector<ArchiveEntry> out;
    ArchiveListingPtr listing;
    ArchiveEntry e;
    ListingResult r = OpenArchiveListing(archive, listing, e);
    while (r == LISTING_ENTRY) {
        out.push_back(e);
        r = NextArchiveEntry(listing, e);
    }
    CloseArchiveListing(listing);
    if (last != nullptr)
        *last = r;
    return out;
}

} // namespace qvtest
