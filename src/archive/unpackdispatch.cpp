// Single-entry unpacking and testing through the type's reader (see
// unpackdispatch.h).
#include "archive/unpackdispatch.h"

// Looks up the reader of an archive type and forwards the request to the function it supplies,
// passing the result back unchanged. A missing reader and a missing function both end in
// UNPACK_METHOD.
UnpackResult ArchiveUnpackEntry(int packerType, const std::string &archive,
                                const std::string &destination, uint8_t attributes,
                                uint64_t headerOffset, HWND dialog, unsigned controlId) {
    const ArchiveReader *reader = FindArchiveReader(packerType);
    const UnpackEntryFunc unpack = reader != nullptr ? reader->Unpacker() : nullptr;
    if (unpack == nullptr)
        return UNPACK_METHOD;
    return unpack(archive, destination, attributes, headerOffset, dialog, controlId);
}

UnpackResult ArchiveTestFile(int packerType, const std::string &archive, uint64_t headerOffset,
                             uint8_t attributes, HWND dialog, unsigned controlId) {
    const ArchiveReader *reader = FindArchiveReader(packerType);
    const TestEntryFunc test = reader != nullptr ? reader->Tester() : nullptr;
    if (test == nullptr)
        return UNPACK_METHOD;
    // A tester takes the offset before the attributes, an unpacker after them; both are integers,
    // so swapped arguments would still compile.
    return test(archive, headerOffset, attributes, dialog, controlId);
}
