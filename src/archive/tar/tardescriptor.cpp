// The TAR format's descriptor (see archiveformat.h): listed, unpacked and
// tested inside the program; no external packer.
#include "archive/tar/tardescriptor.h"

#include "archive/tar/tarreader.h"

const ArchiveFormat &TarFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_TAR;
        f.name = "tar";
        f.extension = "tar";
        f.abilities = FORMAT_LIST | FORMAT_UNPACK | FORMAT_TEST;
        f.reader = &TheTarReader();
        return f;
    }();
    return format;
}
