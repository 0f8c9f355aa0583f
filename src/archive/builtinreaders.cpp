// Registration of the program's archive readers.
#include "archive/builtinreaders.h"

#include "archive/archivereader.h"
#include "archive/gzip/gzipreader.h"
#include "archive/tar/tarreader.h"
#include "archive/zip/zipreader.h"

#include <array>
#include <vector>

namespace {

// A type recognised by its signature whose directory is not read here.
class SignatureOnlyReader final : public ArchiveReader {
  public:
    explicit SignatureOnlyReader(PackerType type) : type_(type) {}
    PackerType Type() const override { return type_; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override {
        const SignatureMatch &sig = probe.Signature();
        ArchiveBid bid;
        if (sig.type != type_)
            return bid;
        bid.confidence = sig.embedded ? BID_EMBEDDED : BID_SIGNATURE;
        bid.detection = sig.detection;
        bid.offset = sig.offset;
        return bid;
    }
    ListingResult Open(const std::string &, const ArchiveBid &, ArchiveEntry &,
                       ArchiveListingPtr &listing) const override {
        listing.reset();
        return LISTING_DAMAGED;
    }

  private:
    PackerType type_;
};

const std::array<SignatureOnlyReader, 7> &SignatureReaders() {
    static const std::array<SignatureOnlyReader, 7> readers{
        SignatureOnlyReader(PACKER_ARJ),  SignatureOnlyReader(PACKER_LZH),
        SignatureOnlyReader(PACKER_RAR),  SignatureOnlyReader(PACKER_UC2),
        SignatureOnlyReader(PACKER_GZIP), SignatureOnlyReader(PACKER_TAR),
        SignatureOnlyReader(PACKER_ACE)};
    return readers;
}

std::vector<const ArchiveReader *> &Added() {
    static std::vector<const ArchiveReader *> added;
    return added;
}

void Add(const ArchiveReader &reader) {
    if (RegisterArchiveReader(reader))
        Added().push_back(&reader);
}

} // namespace

void RegisterBuiltinArchiveReaders() {
    Add(TheZipReader());
    Add(TheGzipReader());
    Add(TheTarReader());
    for (const SignatureOnlyReader &r : SignatureReaders())
        Add(r);
}

void UnregisterBuiltinArchiveReaders() {
    for (const ArchiveReader *r : Added())
        UnregisterArchiveReader(*r);
    Added().clear();
}
