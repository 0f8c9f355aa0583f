// The header-chain listing shared by the ARJ, LZH, RAR and ACE readers.
#include "archive/headerwalk.h"

#include "archive/unpackoutput.h"
#include "archive/zip/zipreader.h"

// The listing owns the file handle from OpenFile on, so the file stays open as long as the listing
// exists.
HeaderWalkListing::~HeaderWalkListing() {
    if (h_ != INVALID_FILE_HANDLE)
        CloseFileHandle(h_);
}

// An empty file also gives false, though its handle is open then; the destructor closes it.
bool HeaderWalkListing::OpenFile(const std::string &name) {
    h_ = OpenFileHandle(name, 0);
    if (h_ == INVALID_FILE_HANDLE)
        return false;
    length_ = GetFileLength64(h_);
    return length_ > 0;
}

// The view points into `buf_` and is valid only until the next ReadAt. A request past the end is
// shortened: 32 bytes at 90 of a 100-byte file give 10.
std::string_view HeaderWalkListing::ReadAt(int64_t at, size_t n) {
    if (at < 0 || at >= length_)
        return {};
    n = size_t(std::min<int64_t>(int64_t(n), length_ - at));
    buf_.resize(n);
    if (!ReadFileAt(h_, at, buf_.data(), n))
        return {};
    return buf_;
}

ListingResult HeaderWalkListing::Next(ArchiveEntry &entry) {
    while (position < length_) {
        int64_t next = 0;
        entry = ArchiveEntry{};
        const HeaderParse parsed = Parse(position, entry, next);
        if (parsed == HeaderParse::End)
            return LISTING_END;
        // Each header must lead forward; one pointing to itself or back would keep the walk going
        // for ever.
        if (parsed == HeaderParse::Damaged || next <= position)
            return LISTING_DAMAGED;
        // Advanced before returning, so the next call starts at the following header. Headers that
        // are not entries are passed over within this loop.
        position = next;
        if (parsed == HeaderParse::Entry)
            return entry.name.empty() ? LISTING_END : LISTING_ENTRY;
    }
    return LISTING_END;
}

// 0x800 is the ZIP flag bit for UTF-8 names.
std::string OemEntryName(std::string_view raw) {
    // Names that are valid UTF-8 are taken as such (packers on Linux store
    // them so); others are the OEM code page.
    return ZipEntryName(raw, 0x800, {});
}

ListingResult StartHeaderWalk(std::unique_ptr<HeaderWalkListing> walk, ArchiveEntry &first,
                              ArchiveListingPtr &listing) {
    listing.reset();
    const ListingResult r = walk->Next(first);
    // Without a first entry `walk` is destroyed here, which closes its file.
    if (r == LISTING_ENTRY)
        listing = std::move(walk);
    return r;
}

ArchiveBid SignatureBid(const ArchiveProbe &probe, PackerType type) {
    const SignatureMatch &sig = probe.Signature();
    ArchiveBid bid;
    // A signature of another type leaves the bid at its defaults.
    if (sig.type != type)
        return bid;
    bid.confidence = sig.embedded ? BID_EMBEDDED : BID_SIGNATURE;
    bid.detection = sig.detection;
    bid.offset = sig.offset;
    return bid;
}
