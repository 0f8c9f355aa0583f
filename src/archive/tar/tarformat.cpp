// Walking the header chain of one TAR member.
#include "archive/tar/tarformat.h"

#include "archive/detect.h"
#include "archive/unpackoutput.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameAt = 0, kModeAt = 100, kSizeAt = 124, kMtimeAt = 136, kTypeAt = 156,
                 kLinkAt = 157, kMagicAt = 257, kPrefixAt = 345;
// Long names and pax records are read up to this size; what lies beyond is
// stepped over, so a hostile size never makes the reader hold more.
constexpr uint64_t kExtendedMax = 1 << 20;
// Extension headers in front of one member, at most.
constexpr int kChainMax = 64;

std::string Field(const char *b, size_t at, size_t width) {
    const char *p = b + at;
    return std::string(p, strnlen(p, width));
}

uint64_t RoundUp(uint64_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

// "len key=value\n" records; path, linkpath, size and mtime are used.
void ApplyPax(std::string_view records, std::string &path, std::string &link, bool &hasSize,
              uint64_t &size, bool &hasTime, int64_t &mtime) {
    size_t at = 0;
    while (at < records.size()) {
        size_t sp = at, len = 0;
        while (sp < records.size() && records[sp] >= '0' && records[sp] <= '9' && len < 1000000)
            len = len * 10 + size_t(records[sp++] - '0');
        if (sp >= records.size() || records[sp] != ' ' || len <= sp - at + 1 ||
            len > records.size() - at)
            return;
        std::string_view rec = records.substr(sp + 1, at + len - sp - 1);
        at += len;
        if (!rec.empty() && rec.back() == '\n')
            rec.remove_suffix(1);
        const size_t eq = rec.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
        if (key == "path") {
            path.assign(value);
        } else if (key == "linkpath") {
            link.assign(value);
        } else if (key == "size" || key == "mtime") {
            bool negative = false;
            size_t i = 0;
            if (key == "mtime" && !value.empty() && value[0] == '-') {
                negative = true;
                ++i;
            }
            uint64_t v = 0;
            bool ok = i < value.size();
            for (; i < value.size() && value[i] != '.'; ++i) {
                if (value[i] < '0' || value[i] > '9' || v > (uint64_t(1) << 58)) {
                    ok = false;
                    break;
                }
                v = v * 10 + uint64_t(value[i] - '0');
            }
            if (!ok)
                continue;
            if (key == "size") {
                hasSize = true;
                size = v;
            } else {
                hasTime = true;
                mtime = negative ? -int64_t(v) : int64_t(v);
            }
        }
    }
}

// Reads up to kExtendedMax bytes of an extension header's data.
bool ReadExtended(FileHandle h, int64_t at, uint64_t size, std::string &out) {
    out.assign(size_t(std::min(size, kExtendedMax)), '\0');
    return out.empty() || ReadFileAt(h, at, out.data(), out.size());
}

} // namespace

bool ParseTarNumber(const char *field, size_t width, uint64_t &value) {
    const auto *u = reinterpret_cast<const uint8_t *>(field);
    if ((u[0] & 0x80) == 0) {
        value = ParseTarOctal(std::string_view(field, width));
        return true;
    }
    if ((u[0] & 0x40) != 0)
        return false; // negative
    uint64_t v = u[0] & 0x3F;
    for (size_t i = 1; i < width; ++i) {
        if (v >> 55 != 0)
            return false;
        v = v << 8 | u[i];
    }
    value = v;
    return true;
}

TarRead ReadTarMember(FileHandle h, int64_t length, int64_t at, TarMember &m) {
    m = TarMember{};
    m.start = at;
    std::string longName, longLink, paxPath, paxLink, ext;
    bool paxSize = false, paxTime = false;
    uint64_t paxSizeValue = 0;
    int64_t paxMtime = 0;
    char b[kBlock];
    for (int chain = 0;; ++chain) {
        if (at < 0 || at > length - int64_t(kBlock) || !ReadFileAt(h, at, b, kBlock) ||
            !IsTarHeader(std::string_view(b, kBlock)))
            return chain == 0 ? TarRead::End : TarRead::Damaged;
        if (chain >= kChainMax)
            return TarRead::Damaged;
        uint64_t size = 0;
        if (!ParseTarNumber(b + kSizeAt, 12, size) || size > uint64_t(length))
            return TarRead::Damaged;
        const char type = b[kTypeAt] == '\0' ? '0' : b[kTypeAt];
        const int64_t data = at + int64_t(kBlock);
        switch (type) {
        case 'L':
        case 'K':
        case 'x':
        case 'g': {
            const int64_t next = data + int64_t(RoundUp(size));
            if (next > length)
                return TarRead::Damaged;
            if (type != 'g') {
                if (!ReadExtended(h, data, size, ext))
                    return TarRead::Damaged;
                if (type == 'x') {
                    ApplyPax(ext, paxPath, paxLink, paxSize, paxSizeValue, paxTime, paxMtime);
                } else {
                    ext.resize(strnlen(ext.data(), ext.size()));
                    (type == 'L' ? longName : longLink) = ext;
                }
            }
            at = next;
            continue;
        }
        default:
            break;
        }
        m.header = at;
        m.type = type;
        m.size = paxSize ? paxSizeValue : size;
        uint64_t mtime = 0;
        if (paxTime)
            m.mtime = paxMtime;
        else if (ParseTarNumber(b + kMtimeAt, 12, mtime))
            m.mtime = int64_t(std::min<uint64_t>(mtime, uint64_t(1) << 62));
        const char mode0 = b[kModeAt];
        m.modeValid = mode0 == ' ' || (mode0 >= '0' && mode0 <= '7') || (mode0 & 0x80) != 0;
        const bool posix = std::memcmp(b + kMagicAt, "ustar\0", 6) == 0;
        if (!paxPath.empty()) {
            m.name = paxPath;
        } else if (!longName.empty()) {
            m.name = longName;
        } else {
            m.name = Field(b, kNameAt, 100);
            const std::string prefix = posix ? Field(b, kPrefixAt, 155) : std::string();
            if (!prefix.empty())
                m.name = prefix + "/" + m.name;
        }
        m.link = !paxLink.empty() ? paxLink : !longLink.empty() ? longLink : Field(b, kLinkAt, 100);
        // Links, devices, folders and FIFOs carry no data whatever their size says.
        const bool hasData = !(type >= '1' && type <= '6');
        if (!hasData)
            m.size = 0;
        if (m.size > uint64_t(length))
            return TarRead::Damaged;
        m.data = data;
        m.next = data + int64_t(RoundUp(hasData ? (paxSize ? paxSizeValue : size) : 0));
        if (m.next > length)
            return TarRead::Damaged;
        switch (type) {
        case '0':
        case '1':
        case '2':
        case '5':
        case '6':
        case '7':
            return TarRead::Member;
        default:
            // Devices, labels and pieces of other volumes: the next member.
            at = m.next;
            m = TarMember{};
            m.start = at;
            longName.clear();
            longLink.clear();
            paxPath.clear();
            paxLink.clear();
            paxSize = paxTime = false;
            chain = -1;
            continue;
        }
    }
}
