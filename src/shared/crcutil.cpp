// CRC-32 and Adler-32 over zlib. zlib's crc32() complements the running value
// on entry and on exit; the program's interface works on the raw register, so
// the complements are undone around the call.
#include "shared/crcutil.h"

#include <zlib.h>

void InitCrcTable() {
    (void)get_crc_table();
}

uint32_t UpdateCrc32(const void *buffer, size_t count, uint32_t crc) {
    if (count == 0 || buffer == nullptr)
        return crc;
    uLong c = crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef *>(buffer), count);
    return ~static_cast<uint32_t>(c);
}

void UpdateAdler32(uint32_t &adler, size_t count, const void *buffer) {
    if (buffer == nullptr) {
        adler = 1;
        return;
    }
    if (count == 0)
        return;
    adler = static_cast<uint32_t>(adler32_z(adler, static_cast<const Bytef *>(buffer), count));
}
