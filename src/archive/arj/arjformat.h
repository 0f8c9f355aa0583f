// ARJ headers, for the listing and the unpacker library alike.
//
// Basic header (offsets from the header id):
//   0 id 60 EA   2 basic header size (word; from offset 4, at most 2600)
//   4 first-header size (byte)  5 archiver version  6 minimum version
//   7 host system  8 flags  9 method  10 file type  11 reserved
//   12 date and time (DOS; a Unix time from hosts 2 and 8)  16 compressed size  20 original size 24
//   CRC-32 28 entry name position  30 access mode  32 host data 4 + first-header size: name\0 (and,
//   in archives with dual names, a second name\0), comment\0
// Behind the basic header: its CRC-32 (4 bytes), then extended headers, each
// a size word, that many bytes and a CRC-32, ended by a size word of 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr size_t kArjMaxBasic = 2600;

// ArjHeader::flags
constexpr uint8_t ARJ_GARBLED = 0x01, ARJ_VOLUME = 0x04, ARJ_EXTFILE = 0x08, ARJ_DUALNAME = 0x80;

struct ArjHeader {
    size_t basicSize = 0;
    uint8_t host = 0, flags = 0, method = 0, fileType = 0;
    uint32_t stamp = 0; // the DOS date and time, or with `unixTime` a Unix time
    bool unixTime = false;
    uint32_t packed = 0, original = 0, crc = 0;
    uint16_t mode = 0;
    std::string name, secondName;
    uint64_t dataOffset = 0; // from the header's start, behind the extended headers
    bool crcWrong = false;   // set (and the parse false) when the basic header's CRC fails
};

// Parses the header at the start of `b`; `sizeWordAt` reads the size word
// of an extended header at an offset from the header's start (false when
// it cannot be read). False when `b` holds no complete ARJ header, or one
// whose CRC-32 is wrong (`crcWrong`).
bool ParseArjHeader(std::string_view b, const std::function<bool(uint64_t, uint16_t &)> &sizeWordAt,
                    ArjHeader &h);
