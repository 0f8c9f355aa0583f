// Routing single-entry unpacking and testing by type (see unpackdispatch.h).
#include "archive/unpackdispatch.h"

#include "archive/arjlzhbind.h"
#include "archive/gzip/gzipreader.h"
#include "archive/tar/tarreader.h"
#include "archive/zip/zipunpack.h"

UnpackResult ArchiveUnpackEntry(int packerType, const std::string &archive,
                                const std::string &destination, uint8_t attributes,
                                uint64_t headerOffset, HWND dialog, unsigned controlId) {
    UnpackEntryFunc unpack = nullptr;
    switch (packerType) {
    case PACKER_ZIP:
        unpack = UnzipFile;
        break;
    case PACKER_ARJ:
        unpack = UnarjEntry;
        break;
    case PACKER_LZH:
        unpack = UnlzhEntry;
        break;
    case PACKER_GZIP:
        unpack = UngzipFile;
        break;
    case PACKER_TAR:
        unpack = ExtractTarMember;
        break;
    default:
        return UNPACK_METHOD;
    }
    return unpack(archive, destination, attributes, headerOffset, dialog, controlId);
}

UnpackResult ArchiveTestFile(int packerType, const std::string &archive, uint64_t headerOffset,
                             uint8_t attributes, HWND dialog, unsigned controlId) {
    switch (packerType) {
    case PACKER_ZIP: {
        uint32_t crc = 0;
        return TestZipFile(archive, headerOffset, dialog, controlId, crc);
    }
    case PACKER_GZIP:
        return TestGzipFile(archive, attributes, headerOffset, dialog, controlId);
    case PACKER_TAR:
        return TestTarFile(archive, attributes, headerOffset, dialog, controlId);
    default:
        return UNPACK_METHOD;
    }
}
