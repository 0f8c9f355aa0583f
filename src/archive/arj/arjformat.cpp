// Parsing one ARJ header.
#include "archive/arj/arjformat.h"

#include "archive/lefields.h"

#include <cstring>
#include <zlib.h>

bool ParseArjHeader(std::string_view b, const std::function<bool(uint64_t, uint16_t &)> &sizeWordAt,
                    ArjHeader &h) {
    h = ArjHeader{};
    if (b.size() < 34 || uint8_t(b[0]) != 0x60 || uint8_t(b[1]) != 0xEA)
        return false;
    h.basicSize = Le16(b, 2);
    const size_t first = uint8_t(b[4]);
    if (h.basicSize < 30 || h.basicSize > kArjMaxBasic || first < 30 || first > h.basicSize ||
        b.size() < 4 + h.basicSize + 4)
        return false;
    // The basic header's CRC-32 follows it: a header damaged anywhere (its
    // sizes, its name) is refused here rather than read as it stands.
    const std::string_view basic = b.substr(4, h.basicSize);
    if (uint32_t(crc32(0, reinterpret_cast<const Bytef *>(basic.data()), uInt(basic.size()))) !=
        Le32(b, 4 + h.basicSize)) {
        h.crcWrong = true;
        return false;
    }
    h.host = uint8_t(b[7]);
    h.flags = uint8_t(b[8]);
    h.method = uint8_t(b[9]);
    h.fileType = uint8_t(b[10]);
    // Archives made on Unix hosts (2, and NeXT, 8) keep the Unix time there.
    h.stamp = Le32(b, 12);
    h.unixTime = h.host == 2 || h.host == 8;
    h.packed = Le32(b, 16);
    h.original = Le32(b, 20);
    h.crc = Le32(b, 24);
    h.mode = Le16(b, 30);
    const std::string_view names = b.substr(4 + first, h.basicSize - first);
    const size_t zero = names.find('\0');
    h.name.assign(names.substr(0, zero));
    if (zero != std::string_view::npos) {
        const std::string_view rest = names.substr(zero + 1);
        h.secondName.assign(rest.substr(0, rest.find('\0')));
    }
    // The chain of extended headers: size word, data, CRC-32; a 0 ends it.
    uint64_t at = 4 + h.basicSize + 4;
    for (int n = 0;; ++n) {
        uint16_t size = 0;
        if (n > 1000 || !sizeWordAt(at, size))
            return false;
        at += 2;
        if (size == 0)
            break;
        at += uint64_t(size) + 4;
    }
    h.dataOffset = at;
    return true;
}
