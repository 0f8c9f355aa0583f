// LZH (LHA) headers, for the listing and the unpacker library alike.
//
// Levels 0 and 1 (offsets from the header's start):
//   0 header size (byte; the header is that + 2 bytes)  1 checksum
//   2 method "-lh5-"  7 packed size  11 original size  15 DOS date and time
//   19 attributes  20 level  21 name length  22 name
//   level 0: CRC-16 behind the name when the header has room for it
//   level 1: CRC-16, OS id, then at offset header size the size word of
//   the first extended header; the packed size counts the extended headers
// Level 2:
//   0 header size (word)  2 method  7 packed size  11 original size
//   15 Unix time  19 reserved  20 level (2)  21 CRC-16  23 OS id
//   24 size word of the first extended header
// Extended header at p: size word (the whole extended header), type byte,
// size - 3 bytes of data; the next one begins at p + size; a size of 0 ends
// the chain. Types: 0 common header (its first two bytes the CRC-16 of the
// whole header, counted as zeros: level 1 from the start to the chain's final
// 0 word, level 2 the header's length), 1 file name, 2 directory name (0xFF
// separates), 0x40 MS-DOS attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The CRC-16 of LZH headers and data (reflected polynomial 0xA001), from
// `crc` on over `n` bytes.
uint16_t UpdateLzhCrc16(uint16_t crc, const uint8_t *p, size_t n);

// Method indexes as the program numbers them; 31 for any other text.
int LzhMethodIndex(std::string_view text);

struct LzhHeader {
    int level = 0;
    int method = 31;
    bool directory = false;    // "-lhd-"
    uint64_t headerLength = 0; // from the header's start to the data
    uint32_t packed = 0, original = 0;
    uint32_t stamp = 0; // DOS date and time, or with `unixTime` (level 2) a Unix time
    bool unixTime = false;
    uint8_t attributes = 0;
    bool hasCrc = false;
    uint16_t crc = 0;
    std::string name;      // "\"-separated, directory part in front
    bool crcWrong = false; // set (and the parse false) when the header's checksum or CRC fails
};

// Parses the header at the start of `b` (which holds the whole header when
// it fits: at most 65536 bytes are needed). False when `b` holds no LZH
// header or the header cannot be right (sizes past `b`, an endless chain,
// a wrong checksum byte or CRC-16: `crcWrong`).
bool ParseLzhHeader(std::string_view b, LzhHeader &h);
