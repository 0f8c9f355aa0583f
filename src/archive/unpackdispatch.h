// Single-entry unpacking and testing by archive type, with a progress
// window, through the registered reader of the type (its Unpacker and
// Tester): ZIP, GZIP and TAR through their own code, ARJ and LZH through
// the unpacker library (arjlzhbind.h). Types without them here (RAR, UC2,
// ACE, CAB, no reader) answer UNPACK_METHOD.
#pragma once

#include "archive/archivereader.h"

#include <cstdint>
#include <string>

// Unpacks the entry whose header is at `headerOffset` to `destination`;
// percentages go to `dialog` as WM_COMMAND `controlId`, or without a window
// `controlId` is the key that aborts.
UnpackResult ArchiveUnpackEntry(int packerType, const std::string &archive,
                                const std::string &destination, uint8_t attributes,
                                uint64_t headerOffset, HWND dialog, unsigned controlId);
// Decodes the entry without writing it and checks it: ZIP, GZIP, ARJ and
// LZH their CRC, TAR its headers and that all of its data is there.
UnpackResult ArchiveTestFile(int packerType, const std::string &archive, uint64_t headerOffset,
                             uint8_t attributes, HWND dialog, unsigned controlId);
