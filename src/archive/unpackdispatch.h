// Single-entry unpacking and testing by archive type, with a progress
// window: ZIP, GZIP and TAR through their own unpackers, ARJ and LZH
// through the unpacker library (arjlzhbind.h). Types without an unpacker
// here (RAR, UC2, ACE, CAB) answer UNPACK_METHOD.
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
// Decodes the entry without writing it: ZIP and GZIP check their CRC, TAR
// has nothing to check (UNPACK_OK). ARJ and LZH entries are tested by the
// external packers: UNPACK_METHOD, as for every other type.
UnpackResult ArchiveTestFile(int packerType, const std::string &archive, uint64_t headerOffset,
                             uint8_t attributes, HWND dialog, unsigned controlId);
