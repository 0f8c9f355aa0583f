// An archive format for tests, written against the reader interface as a
// real format is: a file is its archive when its first bytes are the magic
// text (or when `bidder` says so), its directory is the `entries` list, and
// each open listing is an object of its own that counts itself, so a test
// sees when listings are freed. ScopedReader registers a reader for the time
// of a test.
#pragma once

#include "archive/archivereader.h"

#include <functional>
#include <string>
#include <vector>

namespace qvtest {

class FakeArchiveReader : public ArchiveReader {
  public:
    FakeArchiveReader(PackerType type, std::string magic) : type_(type), magic_(std::move(magic)) {}

    PackerType Type() const override { return type_; }

    ArchiveBid Bid(const ArchiveProbe &probe) const override {
        ++bids;
        if (bidder)
            return bidder(probe);
        ArchiveBid bid;
        if (probe.Head().substr(0, magic_.size()) == magic_) {
            bid.confidence = BID_SIGNATURE;
            bid.detection = detection;
        }
        return bid;
    }

    ListingResult Open(const std::string &archiveName, const ArchiveBid &bid, ArchiveEntry &first,
                       ArchiveListingPtr &listing) const override {
        ++opens;
        lastArchive = archiveName;
        lastBid = bid;
        openedEntry = first;
        if (openResult != LISTING_ENTRY)
            return openResult;
        auto open = std::make_unique<Listing>(*this);
        const ListingResult result = open->Next(first);
        if (result == LISTING_ENTRY)
            listing = std::move(open);
        return result;
    }

    uint32_t SupportedMethods() const override { return methods; }
    UnpackEntryFunc Unpacker() const override { return unpacker; }

    // The directory, in reading order, and what comes after its last entry.
    std::vector<ArchiveEntry> entries;
    ListingResult endResult = LISTING_END;
    ListingResult openResult = LISTING_ENTRY; // anything else: the open fails so
    uint8_t detection = DETECT_PLAIN;
    std::function<ArchiveBid(const ArchiveProbe &)> bidder; // replaces the magic test
    uint32_t methods = 0;
    UnpackEntryFunc unpacker = nullptr;

    // What the reader was asked.
    mutable int bids = 0;
    mutable int opens = 0;
    mutable int openListings = 0;
    mutable std::string lastArchive;
    mutable ArchiveBid lastBid;
    mutable ArchiveEntry openedEntry; // the record as Open received it

  private:
    class Listing : public ArchiveListing {
      public:
        explicit Listing(const FakeArchiveReader &reader) : reader_(reader) {
            ++reader_.openListings;
        }
        ~Listing() override { --reader_.openListings; }
        ListingResult Next(ArchiveEntry &entry) override {
            if (next_ >= reader_.entries.size())
                return reader_.endResult;
            entry = reader_.entries[next_++];
            entry.type = reader_.type_;
            return LISTING_ENTRY;
        }

      private:
        const FakeArchiveReader &reader_;
        size_t next_ = 0;
    };

    PackerType type_;
    std::string magic_;
};

// Registers a reader for the lifetime of this object.
class ScopedReader {
  public:
    explicit ScopedReader(const ArchiveReader &reader)
        : reader_(reader), registered_(RegisterArchiveReader(reader)) {}
    ~ScopedReader() {
        if (registered_)
            UnregisterArchiveReader(reader_);
    }
    ScopedReader(const ScopedReader &) = delete;
    ScopedReader &operator=(const ScopedReader &) = delete;
    bool Registered() const { return registered_; }

  private:
    const ArchiveReader &reader_;
    bool registered_;
};

// An entry as a listing delivers it.
inline ArchiveEntry MakeArchiveEntry(const std::string &name, uint64_t size, uint64_t offset,
                                     int method = 0) {
    ArchiveEntry e;
    e.name = name;
    e.size = size;
    e.packedSize = size;
    e.headerOffset = offset;
    e.method = method;
    e.attributes = 0x20;
    e.dosDate = 0x5A21;
    return e;
}

} // namespace qvtest
