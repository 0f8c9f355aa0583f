// The program's two checksums: CRC-32 as ZIP and GZIP use it (also the key
// update of the traditional ZIP encryption) and Adler-32 of zlib streams and
// the panels' listing checksum. Both are computed by zlib.
#pragma once

#include <cstddef>
#include <cstdint>

// Prepares the CRC table at unit start (zlib keeps its own; this only makes
// sure it is ready before the first use).
void InitCrcTable();

// Advances a running CRC-32 over `count` bytes. The value is neither
// complemented on entry nor on return: callers start with 0xFFFFFFFF and
// complement the final value to get the standard CRC-32.
uint32_t UpdateCrc32(const void *buffer, size_t count, uint32_t crc);

// Advances a running Adler-32 (RFC 1950) over `count` bytes. A null buffer
// sets the value to the start value 1 and does nothing else.
void UpdateAdler32(uint32_t &adler, size_t count, const void *buffer);
