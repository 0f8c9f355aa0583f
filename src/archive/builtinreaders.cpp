// The list of the program's archive formats and the registration of their
// readers. A new format adds one line to the list.
#include "archive/builtinreaders.h"

#include "archive/ace/acedescriptor.h"
#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/arj/arjdescriptor.h"
#include "archive/gzip/gzipdescriptor.h"
#include "archive/lzh/lzhdescriptor.h"
#include "archive/rar/rardescriptor.h"
#include "archive/tar/tardescriptor.h"
#include "archive/uc2/uc2descriptor.h"
#include "archive/zip/zipdescriptor.h"

#include <vector>

namespace {

// Keeps the fixed table of archive formats, answers questions about a format by its packer type,
// and registers the formats' readers. Registration notes in this shared list just the readers it
// really added, and withdrawal works from that list, so a reader registered by someone else is
// left alone.
std::vector<const ArchiveReader *> &Added() {
    static std::vector<const ArchiveReader *> added;
    return added;
}

} // namespace

std::span<const ArchiveFormat *const> ArchiveFormats() {
    // In the order the readers bid, which settles equal bids.
    static const ArchiveFormat *const formats[] = {
        &ZipFormat(), &GzipFormat(), &TarFormat(), &ArjFormat(),
        &LzhFormat(), &RarFormat(),  &AceFormat(), &Uc2Format(),
    };
    // The span stays valid for the whole run, since the array is static.
    return formats;
}

const ArchiveFormat *FindArchiveFormat(int packerType) {
    for (const ArchiveFormat *f : ArchiveFormats())
        if (f->type == packerType)
            return f;
    return nullptr;
}

bool FormatCan(int packerType, unsigned ability) {
    const ArchiveFormat *f = FindArchiveFormat(packerType);
    return f != nullptr && f->Can(ability);
}

bool FormatUnpacksInside(int packerType) {
    const ArchiveFormat *f = FindArchiveFormat(packerType);
    // A null unpackInside means the format has no switch and counts as on; a switch is read anew
    // at each call.
    return f != nullptr && f->Can(FORMAT_UNPACK) &&
           (f->unpackInside == nullptr || *f->unpackInside);
}

void RegisterBuiltinArchiveReaders() {
    for (const ArchiveFormat *f : ArchiveFormats())
        if (f->reader != nullptr && RegisterArchiveReader(*f->reader))
            Added().push_back(f->reader);
}

void UnregisterBuiltinArchiveReaders() {
    for (const ArchiveReader *r : Added())
        UnregisterArchiveReader(*r);
    // Emptied so that a second withdrawal does nothing and a new registration starts afresh.
    Added().clear();
}
