// Unpacking one ZIP entry: stored, shrunk, reduced, imploded and deflated
// data, traditional PKWARE decryption, entries spread over the disks of a
// split set, the CRC check, progress and cancel. The output gets its final
// name only when it is complete and right; every other result leaves none.
#pragma once

#include "archive/archivereader.h"

#include <cstdint>
#include <string>

// The methods unpacked here as bits (bit n = method n): 0-6 and 8.
uint32_t ZipSupportedMethods();

// UnpackEntryFunc of ZIP archives. `headerOffset` as the ZIP listing gave it.
UnpackResult UnzipFile(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);

// Decodes the entry without writing anything and hands back the CRC of its
// data. A result of UNPACK_CANNOT_CREATE is never given.
UnpackResult TestZipFile(const std::string &archive, uint64_t headerOffset, HWND dialog,
                         unsigned controlId, uint32_t &crc);

// While on, entries of one archive unpacked in a row share the open archive
// and what was read ahead of it (a run over an archive's entries turns it
// on); turning it off closes the archive. Off, every entry opens and closes
// the archive itself.
void KeepZipArchivesOpen(bool keep);

// The password for encrypted entries; null clears it.
void SetZipPassword(const std::string *password);
