// UNARJFILE: one ARJ entry from its header to a complete file.
#include "archive/arj/arjformat.h"
#include "libs/arjlzh/unpackcall.h"

#include <algorithm>
#include <zlib.h>

namespace {

// Bit n stands for method n: 0x1F has bits 0 to 4 set, so methods 0 to 4 pass and 5 and up are
// refused.
constexpr uint32_t kArjMethods = 0x1F;

} // namespace

// Every check of the header comes before Create, so a refused entry never asks the host for an
// output. After that the data goes through Copy or Decode, and Finish decides whether the output
// is committed.
int32_t UnarjEntry(const QvUnpackHost *host, uint64_t headerOffset, uint8_t attributes) {
    const int64_t length = host->archiveLength;
    if (headerOffset >= uint64_t(length))
        return QV_UNPACK_BAD_HEADER;
    UnpackCall call(*host, 4096);
    std::string head(
        size_t(std::min<int64_t>(4 + kArjMaxBasic + 4, length - int64_t(headerOffset))), '\0');
    if (head.size() < 34 || !call.ReadAt(int64_t(headerOffset), head.data(), head.size()))
        return QV_UNPACK_BAD_HEADER;
    // Lets the header parser read a little-endian word at an offset from the header's start: bytes
    // 0x34 0x12 give 0x1234.
    auto sizeWord = [&](uint64_t off, uint16_t &size) {
        uint8_t w[2];
        if (!call.ReadAt(int64_t(headerOffset + off), w, 2))
            return false;
        size = uint16_t(w[0] | w[1] << 8);
        return true;
    };
    ArjHeader arj;
    if (!ParseArjHeader(head, sizeWord, arj))
        return QV_UNPACK_BAD_HEADER;
    // The comparison with 31 must come first, since shifting a 32-bit value by 32 or more is
    // undefined.
    if (arj.method > 31 || ((kArjMethods >> arj.method) & 1) == 0)
        return QV_UNPACK_METHOD;
    if ((arj.flags & ARJ_GARBLED) != 0)
        return QV_UNPACK_ENCRYPTED;
    if (arj.fileType == 3)
        attributes |= 0x10;

    bool folder = false;
    int32_t r = call.Create(attributes, folder);
    if (r != QV_UNPACK_OK || folder)
        return r;
    // The answer isn't tested here: an abort stays recorded in the call and ends Copy, Decode or
    // Finish.
    call.Report(0);
    call.SetData(int64_t(headerOffset + arj.dataOffset), arj.packed);
    uLong crc = crc32(0, nullptr, 0);
    auto sum = [&](const uint8_t *p, size_t n) { crc = crc32(crc, p, uInt(n)); };
    if (arj.method == 0)
        r = call.Copy(sum);
    else if (arj.method == 4)
        r = call.Decode(*MakeArjFastDecoder(arj.original), sum);
    else
        r = call.Decode(*MakeArjDecoder(arj.original), sum);
    return call.Finish(r, uint32_t(crc) == arj.crc, arj.stamp, arj.unixTime);
}
