// UNLZHFILE: one LZH entry from its header to a complete file.
#include "archive/lzh/lzhformat.h"
#include "libs/arjlzh/unpackcall.h"

#include <algorithm>

namespace {

// Bit n stands for method n: 0x1B3 is binary 1 1011 0011, so 0, 1, 4, 5, 7 and 8 pass, while 2, 3
// and 6 are refused.
constexpr uint32_t kLzhMethods = 0x1B3;

} // namespace

// Refusals are all settled before Create is called. The running check sum is then fed block by
// block from Copy or Decode, and its comparison is handed to Finish.
int32_t UnlzhEntry(const QvUnpackHost *host, uint64_t headerOffset, uint8_t attributes) {
    const int64_t length = host->archiveLength;
    if (headerOffset >= uint64_t(length))
        return QV_UNPACK_BAD_HEADER;
    UnpackCall call(*host, 8192);
    std::string head(size_t(std::min<int64_t>(65536 + 2, length - int64_t(headerOffset))), '\0');
    LzhHeader lzh;
    if (head.size() < 23 || !call.ReadAt(int64_t(headerOffset), head.data(), head.size()) ||
        !ParseLzhHeader(head, lzh))
        return QV_UNPACK_BAD_HEADER;
    if (lzh.directory && lzh.name.find('|') != std::string::npos)
        return QV_UNPACK_METHOD; // a symbolic link ("name|target"): nothing to unpack here
    if (lzh.method > 8 && !lzh.directory)
        return QV_UNPACK_BAD_HEADER; // no method text of the family
    // For entries that aren't directories the method is at most 8 by now, so the shift stays
    // within the mask's width.
    if (!lzh.directory && ((kLzhMethods >> lzh.method) & 1) == 0)
        return QV_UNPACK_METHOD;
    if (lzh.directory)
        attributes |= 0x10;

    bool folder = false;
    int32_t r = call.Create(attributes, folder);
    // A folder is complete once created, so it returns here without data, check sum or commit.
    if (r != QV_UNPACK_OK || folder)
        return r;
    call.Report(0);
    call.SetData(int64_t(headerOffset + lzh.headerLength), lzh.packed);
    uint16_t crc = 0;
    auto sum = [&](const uint8_t *p, size_t n) { crc = UpdateLzhCrc16(crc, p, n); };
    switch (lzh.method) {
    case 0: // "-lh0-"
    case 8: // "-lz4-"
        r = call.Copy(sum);
        break;
    case 1:
        r = call.Decode(*MakeLh1Decoder(lzh.original), sum);
        break;
    case 4:
        r = call.Decode(*MakeLh5Decoder(lzh.original, 4096), sum);
        break;
    case 5:
        r = call.Decode(*MakeLh5Decoder(lzh.original, 8192), sum);
        break;
    default: // 7, "-lz5-"
        r = call.Decode(*MakeLz5Decoder(lzh.original), sum);
        break;
    }
    // Without a stored CRC there is nothing to compare, so such an entry passes whatever sum was
    // computed.
    return call.Finish(r, !lzh.hasCrc || crc == lzh.crc, lzh.stamp, lzh.unixTime);
}
