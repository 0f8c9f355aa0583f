// The GZIP format's descriptor (see archiveformat.h): listed, unpacked and
// tested inside the program; no external packer.
#include "archive/gzip/gzipdescriptor.h"

#include "archive/gzip/gzipreader.h"

const ArchiveFormat &GzipFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_GZIP;
        f.name = "gz";
        f.extension = "gz";
        f.abilities = FORMAT_LIST | FORMAT_UNPACK | FORMAT_TEST;
        f.reader = &TheGzipReader();
        return f;
    }();
    return format;
}
