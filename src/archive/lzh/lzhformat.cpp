// Parsing one LZH header.
#include "archive/lzh/lzhformat.h"

#include "archive/lefields.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kMethods[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                         "-lh5-", "-lzs-", "-lz5-", "-lz4-"};

// Walks the extended headers from `at`; false when one runs past `b`.
// Every extended header lies within the first `limit` bytes (some packers
// leave the final 0 size word just behind them). `crcAt` is where the
// header's CRC-16 lies (in the common header, type 0; 0 when there is none).
bool Extended(std::string_view b, size_t at, size_t limit, LzhHeader &h, std::string &dir,
              std::string &file, bool &hasFile, size_t &total, size_t &crcAt) {
    total = 0;
    crcAt = 0;
    for (int n = 0;; ++n) {
        if (at + 2 > b.size() || n > 4096)
            return false;
        const size_t size = Le16(b, at);
        if (size == 0)
            return true;
        if (size < 3 || at + size > std::min(b.size(), limit))
            return false;
        const uint8_t type = uint8_t(b[at + 2]);
        const std::string_view data = b.substr(at + 3, size - 3);
        if (type == 0 && size >= 5) {
            crcAt = at + 3;
        } else if (type == 1) {
            file.assign(data);
            hasFile = true;
        } else if (type == 2) {
            dir.assign(data);
        } else if (type == 0x40 && !data.empty()) {
            h.attributes = uint8_t(data[0]);
        }
        total += size;
        at += size;
    }
}

// The header's CRC-16 over its first `length` bytes, the two at `crcAt`
// (where the stored one lies) counted as zeros.
bool HeaderCrcRight(std::string_view b, size_t length, size_t crcAt) {
    if (crcAt == 0)
        return true; // no common header: nothing to check against
    if (length > b.size() || crcAt + 2 > length)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(b.data());
    const uint8_t zeros[2] = {0, 0};
    uint16_t crc = UpdateLzhCrc16(0, p, crcAt);
    crc = UpdateLzhCrc16(crc, zeros, 2);
    crc = UpdateLzhCrc16(crc, p + crcAt + 2, length - crcAt - 2);
    return crc == Le16(b, crcAt);
}

} // namespace

uint16_t UpdateLzhCrc16(uint16_t crc, const uint8_t *p, size_t n) {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i)
        crc = uint16_t(table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

int LzhMethodIndex(std::string_view text) {
    for (int i = 0; i < 9; ++i)
        if (text == kMethods[i])
            return i;
    return 31;
}

bool ParseLzhHeader(std::string_view b, LzhHeader &h) {
    h = LzhHeader{};
    if (b.size() < 22 || b[2] != '-' || b[3] != 'l' || b[6] != '-')
        return false;
    h.level = uint8_t(b[20]);
    if (h.level != 2 && uint8_t(b[0]) <= 21)
        return false;
    h.method = LzhMethodIndex(b.substr(2, 5));
    h.directory = b.substr(2, 5) == "-lhd-";
    h.packed = Le32(b, 7);
    h.original = Le32(b, 11);
    h.attributes = uint8_t(b[19]);
    std::string dir, file;
    bool hasFile = false;
    size_t ext = 0, crcAt = 0;
    if (h.level == 0 || h.level == 1) {
        const size_t size = uint8_t(b[0]);
        const size_t nameLen = uint8_t(b[21]);
        if (22 + nameLen > size + 2 || size + 2 > b.size())
            return false;
        // The checksum byte: the sum of the header's bytes from the method on.
        unsigned sum = 0;
        for (size_t i = 2; i < size + 2; ++i)
            sum += uint8_t(b[i]);
        if (uint8_t(sum) != uint8_t(b[1])) {
            h.crcWrong = true;
            return false;
        }
        h.stamp = Le32(b, 15);
        file.assign(b.substr(22, nameLen));
        if (size >= nameLen + 22) {
            h.hasCrc = true;
            h.crc = Le16(b, 22 + nameLen);
        }
        h.headerLength = size + 2;
        if (h.level == 1 && size + 2 >= nameLen + 24) {
            std::string extFile;
            bool extHasFile = false;
            if (!Extended(b, size, b.size(), h, dir, extFile, extHasFile, ext, crcAt))
                return false;
            // The common header's CRC-16 covers the base header and the
            // extended ones, up to the chain's final 0 word.
            if (!HeaderCrcRight(b, size + ext + 2, crcAt)) {
                h.crcWrong = true;
                return false;
            }
            if (extHasFile)
                file = extFile;
            if (ext > h.packed)
                return false;
            h.headerLength += ext;
            h.packed -= uint32_t(ext);
        }
    } else if (h.level == 2) {
        const size_t size = Le16(b, 0);
        if (size < 26 || size > b.size())
            return false;
        h.stamp = Le32(b, 15);
        h.unixTime = true;
        h.hasCrc = true;
        h.crc = Le16(b, 21);
        if (!Extended(b, 24, size, h, dir, file, hasFile, ext, crcAt))
            return false;
        // The data follows the header, or the chain's final 0 word where a
        // packer left it behind the header's length.
        h.headerLength = std::max<size_t>(size, 24 + ext + 2);
        if (!HeaderCrcRight(b, size_t(h.headerLength), crcAt)) {
            h.crcWrong = true;
            return false;
        }
    } else {
        return false;
    }
    for (char &c : dir)
        if (c == char(0xFF) || c == '/')
            c = '\\';
    for (char &c : file)
        if (c == char(0xFF) || c == '/')
            c = '\\';
    if (!dir.empty() && dir.back() != '\\' && !file.empty())
        dir += '\\';
    h.name = dir + file;
    // "-lhd-" stands for folders, and for symbolic links named "link|target".
    if (h.directory && !h.name.empty() && h.name.back() != '\\' &&
        h.name.find('|') == std::string::npos)
        h.name += '\\';
    return true;
}
