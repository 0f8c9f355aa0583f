// Registration of the program's archive readers.
#include "archive/builtinreaders.h"

#include "archive/ace/acereader.h"
#include "archive/archivereader.h"
#include "archive/arj/arjreader.h"
#include "archive/gzip/gzipreader.h"
#include "archive/headerwalk.h"
#include "archive/lzh/lzhreader.h"
#include "archive/rar/rarreader.h"
#include "archive/tar/tarreader.h"
#include "archive/uc2/uc2reader.h"
#include "archive/zip/zipreader.h"

#include <array>
#include <vector>

namespace {

// A type recognised by its signature whose directory is not read here.
class SignatureOnlyReader final : public ArchiveReader {
  public:
    explicit SignatureOnlyReader(PackerType type) : type_(type) {}
    PackerType Type() const override { return type_; }
    ArchiveBid Bid(const ArchiveProbe &probe) const override { return SignatureBid(probe, type_); }
    ListingResult Open(const std::string &, const ArchiveBid &, ArchiveEntry &,
                       ArchiveListingPtr &listing) const override {
        listing.reset();
        return LISTING_DAMAGED;
    }

  private:
    PackerType type_;
};

const std::array<SignatureOnlyReader, 6> &SignatureReaders() {
    static const std::array<SignatureOnlyReader, 6> readers{
        SignatureOnlyReader(PACKER_ARJ), SignatureOnlyReader(PACKER_LZH),
        SignatureOnlyReader(PACKER_RAR), SignatureOnlyReader(PACKER_GZIP),
        SignatureOnlyReader(PACKER_TAR), SignatureOnlyReader(PACKER_ACE)};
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
    Add(TheArjReader());
    Add(TheLzhReader());
    Add(TheRarReader());
    Add(TheAceReader());
    Add(TheUc2Reader());
    for (const SignatureOnlyReader &r : SignatureReaders())
        Add(r);
}

void UnregisterBuiltinArchiveReaders() {
    for (const ArchiveReader *r : Added())
        UnregisterArchiveReader(*r);
    Added().clear();
}
