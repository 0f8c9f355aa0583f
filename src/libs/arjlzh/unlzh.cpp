// UNLZHFILE: one LZH entry from its header to a complete file.
#include "archive/lzh/lzhformat.h"
#include "archive/unixtime.h"
#include "libs/arjlzh/unpackcall.h"

namespace {

constexpr uint32_t kLzhMethods = 0x1B3;
bool gLzhBusy = false;

} // namespace

UnpackResult UnlzhEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    FormatBusy busy(gLzhBusy);
    if (busy.Refused())
        return UNPACK_BUSY;
    FileHandle h = INVALID_FILE_HANDLE;
    int64_t length = 0;
    const UnpackResult opened = OpenEntryArchive(archive, headerOffset, h, length);
    FileCloser closer{h};
    if (opened != UNPACK_OK)
        return opened;
    std::string head(size_t(std::min<int64_t>(65536 + 2, length - int64_t(headerOffset))), '\0');
    LzhHeader lzh;
    if (head.size() < 23 || !ReadFileAt(h, int64_t(headerOffset), head.data(), head.size()) ||
        !ParseLzhHeader(head, lzh))
        return UNPACK_BAD_HEADER;
    if (lzh.directory && lzh.name.find('|') != std::string::npos)
        return UNPACK_METHOD; // a symbolic link ("name|target"): nothing to unpack here
    if (lzh.method > 8 && !lzh.directory)
        return UNPACK_BAD_HEADER; // no method text of the family
    if (!lzh.directory && ((kLzhMethods >> lzh.method) & 1) == 0)
        return UNPACK_METHOD;
    if (lzh.directory)
        attributes |= 0x10;

    UnpackOutput out;
    UnpackResult r = out.Open(destination, attributes);
    if (r != UNPACK_OK || out.IsFolder())
        return r;
    UnpackCall call(h, dialog, controlId, 8192);
    call.Progress().Report(0);
    call.SetData(int64_t(headerOffset + lzh.headerLength), lzh.packed);
    uint16_t crc = 0;
    auto sum = [&](const uint8_t *p, size_t n) { crc = UpdateLzhCrc16(crc, p, n); };
    switch (lzh.method) {
    case 0: // "-lh0-"
    case 8: // "-lz4-"
        r = call.Copy(out, sum);
        break;
    case 1:
        r = call.Decode(*MakeLh1Decoder(lzh.original), out, sum);
        break;
    case 4:
        r = call.Decode(*MakeLh5Decoder(lzh.original, 4096), out, sum);
        break;
    case 5:
        r = call.Decode(*MakeLh5Decoder(lzh.original, 8192), out, sum);
        break;
    default: // 7, "-lz5-"
        r = call.Decode(*MakeLz5Decoder(lzh.original), out, sum);
        break;
    }
    return FinishEntry(call, r, !lzh.hasCrc || crc == lzh.crc, out,
                       lzh.unixTime ? UnixTimeToDosTime(lzh.stamp, true) : lzh.stamp);
}
