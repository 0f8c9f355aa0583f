// The registry of archive readers and the calls the rest of the program
// makes: detection by bids, listings through the winning reader, and
// single-entry unpacking without a window (through unpackdispatch).
#include "archive/archive.h"

#include "archive/archivereader.h"
#include "archive/unpackdispatch.h"
#include "shared/matchtpl.h"

#include <algorithm>
#include <vector>

namespace {

// In registration order, which settles equal bids.
std::vector<const ArchiveReader *> &Readers() {
    // Built on the first call, so registration works even while other static objects are being
    // initialised. The pointers are borrowed and never deleted here.
    static std::vector<const ArchiveReader *> readers;
    return readers;
}

// "c:" and "c:\" (any name of at most three characters with ":" second)
// name a drive, never a file.
bool IsBareDrive(const std::string &name) {
    return name.size() >= 2 && name.size() <= 3 && name[0] != '\0' && name[1] == ':';
}

// True when `a` beats `b` (b from a reader registered earlier).
bool Beats(const ArchiveBid &a, const ArchiveBid &b) {
    if (a.confidence != b.confidence)
        return a.confidence > b.confidence;
    // Strictly less, so a full tie does not displace the earlier reader. A bid of 100 at offset 0
    // beats one of 50 at 40000 by confidence alone.
    return a.offset < b.offset;
}

// Lets every reader bid on the file; the winner and its bid, or null.
const ArchiveReader *Detect(const std::string &fileName, ArchiveBid &winner) {
    // Cleared first so that each early return leaves a bid of no confidence with DETECT_PLAIN,
    // which DetectPackerType passes on as it is.
    winner = ArchiveBid{};
    if (Readers().empty() || IsBareDrive(fileName))
        return nullptr;
    std::string name = fileName;
    // One trailing backslash is dropped before opening; a name that is only "\" stays whole.
    if (name.size() > 1 && name.back() == '\\')
        name.pop_back();
    const FileHandle h = OpenFileHandle(name, 0);
    if (h == INVALID_FILE_HANDLE)
        return nullptr;
    std::string head(kProbeBytes, '\0');
    const int64_t n = ReadFileBlock(h, head.data(), int64_t(head.size()));
    const int64_t length = GetFileLength64(h);
    const ArchiveReader *best = nullptr;
    if (n >= 0) {
        // Cut to the bytes really read, otherwise the zero padding of a short file would look like
        // content to the readers. A negative count skips the bidding altogether.
        head.resize(size_t(n));
        const ArchiveProbe probe(name, h, std::move(head), length);
        for (const ArchiveReader *reader : Readers()) {
            const ArchiveBid bid = reader->Bid(probe);
            // The first positive bid is taken without comparison; later ones must beat it.
            if (bid.confidence > BID_NONE && (best == nullptr || Beats(bid, winner))) {
                best = reader;
                winner = bid;
            }
        }
    }
    // The probe only borrows the handle and readers may read through it while bidding, so it is
    // closed after the last bid.
    CloseFileHandle(h);
    if (best == nullptr)
        winner = ArchiveBid{};
    return best;
}

} // namespace

ArchiveListing::~ArchiveListing() = default;
ArchiveReader::~ArchiveReader() = default;

ArchiveProbe::ArchiveProbe(const std::string &name, FileHandle handle, std::string head,
                           int64_t length)
    : name_(name), handle_(handle), head_(std::move(head)), length_(length) {}

std::string ArchiveProbe::ReadAt(int64_t offset, size_t count) const {
    // All readers share one file position, so each read seeks for itself; a seek that lands
    // elsewhere counts as a failed read and gives an empty string.
    if (offset < 0 || SeekFile64(handle_, offset, 0) != offset)
        return {};
    std::string data(count, '\0');
    const int64_t n = ReadFileBlockLong(handle_, data.data(), int64_t(count));
    data.resize(n > 0 ? size_t(n) : 0);
    return data;
}

const SignatureMatch &ArchiveProbe::Signature() const {
    // Matched on the first request and kept in the mutable member, so later readers get the same
    // result without another search. The reference lives only as long as the probe.
    if (!signature_)
        signature_ = MatchSignatures(*this);
    return *signature_;
}

bool RegisterArchiveReader(const ArchiveReader &reader) {
    // Refusing a second reader of the same type is what lets FindArchiveReader stop at its first
    // match.
    if (FindArchiveReader(reader.Type()) != nullptr)
        return false;
    // Stores the address, not a copy.
    Readers().push_back(&reader);
    return true;
}

void UnregisterArchiveReader(const ArchiveReader &reader) {
    auto &readers = Readers();
    // Removes by address, not by type, and does nothing for a reader that was not registered. It
    // must not run from inside a Bid, since Detect is then iterating over this vector.
    readers.erase(std::remove(readers.begin(), readers.end(), &reader), readers.end());
}

const ArchiveReader *FindArchiveReader(int packerType) {
    for (const ArchiveReader *reader : Readers())
        if (reader->Type() == packerType)
            return reader;
    return nullptr;
}

int DetectPackerType(const std::string &fileName, uint8_t &detection) {
    ArchiveBid bid;
    const ArchiveReader *reader = Detect(fileName, bid);
    detection = bid.detection;
    return reader != nullptr ? reader->Type() : PACKER_NONE;
}

int GetArchiveType(const std::string &fileName) {
    uint8_t detection = 0;
    return DetectPackerType(fileName, detection);
}

bool IsMultiVolumeArchive(const std::string &fileName) {
    uint8_t detection = 0;
    DetectPackerType(fileName, detection);
    return detection != DETECT_PLAIN;
}

ListingResult OpenArchiveListing(const std::string &archiveName, ArchiveListingPtr &listing,
                                 ArchiveEntry &entry) {
    listing.reset();
    entry = ArchiveEntry{};
    ArchiveBid bid;
    const ArchiveReader *reader = Detect(archiveName, bid);
    if (reader == nullptr)
        return LISTING_DAMAGED;
    // Set before Open, so the reader receives a cleared entry that already carries its type.
    entry.type = reader->Type();
    const ListingResult result = reader->Open(archiveName, bid, entry, listing);
    if (result != LISTING_ENTRY)
        listing.reset();
    else if (!listing)
        return LISTING_CANNOT_READ; // a reader that delivered an entry but kept nothing open
    return result;
}

ListingResult NextArchiveEntry(ArchiveListingPtr &listing, ArchiveEntry &entry) {
    if (!listing)
        return LISTING_CANNOT_READ;
    const ListingResult result = listing->Next(entry);
    // Closing here releases the listing at the end as well as on an error. A further call after
    // LISTING_END therefore gives LISTING_CANNOT_READ, not LISTING_END again.
    if (result != LISTING_ENTRY)
        listing.reset();
    return result;
}

void CloseArchiveListing(ArchiveListingPtr &listing) {
    listing.reset();
}

uint32_t ArchiveSupportedMethods(int packerType) {
    const ArchiveReader *reader = FindArchiveReader(packerType);
    return reader != nullptr ? reader->SupportedMethods() : 0;
}

std::unordered_map<std::string, ArchiveEntry> ArchiveEntriesByName(const std::string &archiveName) {
    std::unordered_map<std::string, ArchiveEntry> entries;
    ArchiveListingPtr listing;
    ArchiveEntry entry;
    // The loop stops at a read error just as at the normal end, so a damaged archive yields the
    // entries delivered before the damage. emplace leaves an existing key alone, which keeps the
    // first of equal names.
    for (ListingResult r = OpenArchiveListing(archiveName, listing, entry); r == LISTING_ENTRY;
         r = NextArchiveEntry(listing, entry))
        entries.emplace(entry.name, entry);
    CloseArchiveListing(listing);
    return entries;
}

int ArchiveUnpackFile(int packerType, const std::string &archivePath, const std::string &,
                      const std::string &destFile, uint8_t attributes, uint64_t headerOffset,
                      uint16_t &, int abortKey) {
    // With 0 as the window, the last argument is taken as the abort key and not as a control id.
    return ArchiveUnpackEntry(packerType, archivePath, destFile, attributes, headerOffset, 0,
                              unsigned(abortKey));
}

// Splits the name at either slash and rebuilds it from the components it keeps. With "d:\out" and
// "c:\..\a/b\", the drive and ".." drop out, "a\b" remains, and the result is "d:\out\a\b\".
std::string ArchiveEntryTarget(const std::string &targetDir, const std::string &entryName) {
    std::string rel;
    size_t at = 0;
    // Running while at equals the size allows one last empty component after a trailing separator;
    // at then becomes size + 1 and the loop ends.
    while (at <= entryName.size()) {
        size_t end = entryName.find_first_of("\\/", at);
        if (end == std::string::npos)
            end = entryName.size();
        std::string part = entryName.substr(at, end - at);
        // Stripped before the test for "..", so that "c:.." is reduced to ".." and then dropped.
        // This applies until a first component has been kept.
        if (rel.empty() && part.size() >= 2 && part[1] == ':')
            part.erase(0, 2); // a drive prefix
        if (!part.empty() && part != "." && part != "..") {
            if (!rel.empty())
                rel += '\\';
            rel += part;
        }
        at = end + 1;
    }
    // An empty result, not the bare target folder, tells the caller that the name had nothing
    // usable in it.
    if (rel.empty())
        return {};
    // Splitting loses the final separator, which marks a directory for the unpackers, so it is put
    // back, with "/" turned into "\".
    const char last = entryName.empty() ? 0 : entryName.back();
    if (last == '\\' || last == '/')
        rel += '\\';
    std::string dir = targetDir;
    // An empty target folder gets no separator, so the result stays relative instead of starting
    // at the root.
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir + rel;
}

void InitArchiveBinding() {
    SetTemplateUnpacker(ArchiveUnpackFile);
}
