// UNARJFILE: one ARJ entry from its header to a complete file.
#include "archive/arj/arjformat.h"
#include "archive/unixtime.h"
#include "libs/arjlzh/unpackcall.h"
#include "shared/crcutil.h"

namespace {

constexpr uint32_t kArjMethods = 0x1F;
bool gArjBusy = false;

} // namespace

UnpackResult UnarjEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    FormatBusy busy(gArjBusy);
    if (busy.Refused())
        return UNPACK_BUSY;
    FileHandle h = INVALID_FILE_HANDLE;
    int64_t length = 0;
    const UnpackResult opened = OpenEntryArchive(archive, headerOffset, h, length);
    FileCloser closer{h};
    if (opened != UNPACK_OK)
        return opened;
    std::string head(
        size_t(std::min<int64_t>(4 + kArjMaxBasic + 4, length - int64_t(headerOffset))), '\0');
    if (head.size() < 34 || !ReadFileAt(h, int64_t(headerOffset), head.data(), head.size()))
        return UNPACK_BAD_HEADER;
    auto sizeWord = [&](uint64_t off, uint16_t &size) {
        uint8_t w[2];
        if (!ReadFileAt(h, int64_t(headerOffset + off), w, 2))
            return false;
        size = uint16_t(w[0] | w[1] << 8);
        return true;
    };
    ArjHeader arj;
    if (!ParseArjHeader(head, sizeWord, arj))
        return UNPACK_BAD_HEADER;
    if (arj.method > 31 || ((kArjMethods >> arj.method) & 1) == 0)
        return UNPACK_METHOD;
    if ((arj.flags & ARJ_GARBLED) != 0)
        return UNPACK_ENCRYPTED;
    if (arj.fileType == 3)
        attributes |= 0x10;

    UnpackOutput out;
    UnpackResult r = out.Open(destination, attributes);
    if (r != UNPACK_OK || out.IsFolder())
        return r;
    UnpackCall call(h, dialog, controlId, 4096);
    call.Progress().Report(0);
    call.SetData(int64_t(headerOffset + arj.dataOffset), arj.packed);
    uint32_t crc = 0xFFFFFFFFu;
    auto sum = [&](const uint8_t *p, size_t n) { crc = UpdateCrc32(p, n, crc); };
    if (arj.method == 0)
        r = call.Copy(out, sum);
    else if (arj.method == 4)
        r = call.Decode(*MakeArjFastDecoder(arj.original), out, sum);
    else
        r = call.Decode(*MakeArjDecoder(arj.original), out, sum);
    return FinishEntry(call, r, ~crc == arj.crc, out,
                       arj.unixTime ? UnixTimeToDosTime(arj.stamp, true) : arj.stamp);
}
