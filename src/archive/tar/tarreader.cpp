// Listing the members of a TAR archive.
#include "archive/tar/tarreader.h"

#include "archive/tar/tarformat.h"
#include "archive/unixtime.h"
#include "archive/unpackoutput.h"

#include <algorithm>

namespace {

// Serves the members of a TAR file one after another as archive entries. Open passes an open file
// handle to TarListing, which owns it from then on and closes it when destroyed. Next reads the
// member at position_, moves behind it and fills the entry from it. Open fetches the first entry
// itself, so the caller's own Next calls begin with the second, and a listing is handed out just
// when that first entry exists.
class TarListing final : public ArchiveListing {
  public:
    TarListing(FileHandle h, int64_t length) : h_(h), length_(length) {}
    ~TarListing() override { CloseFileHandle(h_); }
    ListingResult Next(ArchiveEntry &entry) override {
        TarMember m;
        for (;;) {
            switch (ReadTarMember(h_, length_, position_, m)) {
            case TarRead::End:
                return LISTING_END;
            case TarRead::Damaged:
                return LISTING_DAMAGED;
            case TarRead::Member:
                break;
            }
            // The position moves on before the name is judged; otherwise a root entry would be
            // read again forever.
            position_ = m.next;
            // "./" and "/" name the archive's root, which is no entry.
            if (!TarEntryName(m.name).empty())
                break;
        }
        entry = ArchiveEntry{};
        entry.type = PACKER_TAR;
        entry.name = TarEntryName(m.name);
        entry.size = entry.packedSize = m.size;
        entry.headerOffset = uint64_t(m.start);
        entry.attributes = m.type == '5' ? 0x10 : 0x20;
        if (m.type == '2' || m.type == '6')
            entry.flags = ARCF_NOT_A_FILE;
        const uint32_t stamp = UnixTimeToDosTime(m.mtime, true);
        entry.dosTime = uint16_t(stamp);
        entry.dosDate = uint16_t(stamp >> 16);
        return LISTING_ENTRY;
    }

  private:
    FileHandle h_;
    int64_t length_;
    int64_t position_ = 0;
};

} // namespace

// Strips the front first, then converts what is left, so the colon test counts from the start of
// the cleaned name. "/./usr/a:b" becomes "usr/a:b" and then "usr\a_b". The result is empty for
// "/", "." and "./", which Next takes as the sign to pass the member over.
std::string TarEntryName(const std::string &stored) {
    std::string name = stored;
    // Leading "/" and "./" name nothing of their own.
    for (;;) {
        if (!name.empty() && name[0] == '/')
            name.erase(0, 1);
        else if (name == "." || name.rfind("./", 0) == 0)
            name.erase(0, std::min<size_t>(2, name.size()));
        else
            break;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '/')
            name[i] = '\\';
        else if (name[i] == ':' && i >= 2)
            name[i] = '_';
    }
    return name;
}

ArchiveBid TarReader::Bid(const ArchiveProbe &probe) const {
    const SignatureMatch &sig = probe.Signature();
    ArchiveBid bid;
    if (sig.type != PACKER_TAR)
        return bid;
    bid.confidence = BID_SIGNATURE;
    return bid;
}

ListingResult TarReader::Open(const std::string &archiveName, const ArchiveBid &,
                              ArchiveEntry &first, ArchiveListingPtr &listing) const {
    listing.reset();
    const FileHandle h = OpenFileHandle(archiveName, 0);
    if (h == INVALID_FILE_HANDLE)
        return LISTING_CANNOT_READ;
    const int64_t length = GetFileLength64(h);
    // Less than one header block cannot hold a member. No listing owns the handle yet, so it is
    // closed by hand here.
    if (length < 512) {
        CloseFileHandle(h);
        return LISTING_CANNOT_READ;
    }
    auto tar = std::make_unique<TarListing>(h, length);
    const ListingResult r = tar->Next(first);
    // For an empty or damaged archive tar is destroyed on return, which closes the file, and
    // listing stays null.
    if (r == LISTING_ENTRY)
        listing = std::move(tar);
    return r;
}

TestEntryFunc TarReader::Tester() const {
    return TestTarFile;
}

UnpackEntryFunc TarReader::Unpacker() const {
    return ExtractTarMember;
}

const TarReader &TheTarReader() {
    static const TarReader reader;
    return reader;
}
