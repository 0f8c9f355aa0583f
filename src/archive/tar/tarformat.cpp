// Walking the header chain of one TAR member.
#include "archive/tar/tarformat.h"

#include "archive/detect.h"
#include "archive/unpackoutput.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Decodes one TAR member from raw blocks into a TarMember. ReadTarMember goes from header to
// header, gathers long names and pax values in local variables and applies them at the header they
// precede, then works out where the data and the next member lie. Sparse maps from headers, pax
// records or the data end up in the same vector and must pass SparseMapFits. For a map kept in the
// data, ReadTarSparseMap has to run after ReadTarMember and before the data is used. No state is
// kept between calls; a caller goes on by passing m.next as the new start.
constexpr size_t kBlock = 512;
constexpr size_t kNameAt = 0, kModeAt = 100, kSizeAt = 124, kMtimeAt = 136, kTypeAt = 156,
                 kLinkAt = 157, kMagicAt = 257, kPrefixAt = 345;
// Long names and pax records are read up to this size; what lies beyond is
// stepped over, so a hostile size never makes the reader hold more.
constexpr uint64_t kExtendedMax = 1 << 20;
// Extension headers in front of one member, at most.
constexpr int kChainMax = 64;

// A field that fills its whole width has no terminating zero, hence the bounded length.
std::string Field(const char *b, size_t at, size_t width) {
    const char *p = b + at;
    return std::string(p, strnlen(p, width));
}

// Data is padded to whole blocks: 0 stays 0, 1 and 512 give 512, 513 gives 1024.
uint64_t RoundUp(uint64_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

// A decimal number of pax text, at most 2^58.
bool DecimalValue(std::string_view value, uint64_t &v) {
    v = 0;
    if (value.empty())
        return false;
    for (const char c : value) {
        // The limit is tested before a digit is added, so the result can reach 10 * 2^58 + 9,
        // which still fits a signed 64-bit number.
        if (c < '0' || c > '9' || v > (uint64_t(1) << 58))
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    return true;
}

// What GNU's sparse records say, in pax headers.
struct PaxSparse {
    bool any = false, damaged = false;
    int major = -1;
    std::string name;
    bool hasSize = false;
    uint64_t realSize = 0;
    std::vector<std::pair<uint64_t, uint64_t>> map;
    bool pendingOffset = false; // format 0.0: an offset waits for its length
};

void ApplySparseRecord(std::string_view key, std::string_view value, PaxSparse &sp) {
    uint64_t v = 0;
    sp.any = true;
    if (key == "GNU.sparse.name") {
        sp.name.assign(value);
    } else if (key == "GNU.sparse.major") {
        // An unreadable or huge version becomes 100, which ReadTarMember refuses because it is
        // above 1. The clamp also keeps the cast to int in range.
        sp.major = DecimalValue(value, v) ? int(std::min<uint64_t>(v, 100)) : 100;
    } else if (key == "GNU.sparse.size" || key == "GNU.sparse.realsize") {
        sp.hasSize = DecimalValue(value, sp.realSize);
        sp.damaged = sp.damaged || !sp.hasSize;
    } else if (key == "GNU.sparse.offset") {
        // Offsets and lengths arrive as separate records that must alternate. Offset 1024 adds the
        // pair (1024, 0), and a numbytes record of 512 then completes it to (1024, 512). Two
        // offsets in a row, or a length without an offset, mark the map as damaged.
        if (sp.pendingOffset || !DecimalValue(value, v) || sp.map.size() >= kTarSparseMax)
            sp.damaged = true;
        else
            sp.map.emplace_back(v, 0);
        sp.pendingOffset = true;
    } else if (key == "GNU.sparse.numbytes") {
        if (!sp.pendingOffset || !DecimalValue(value, v))
            sp.damaged = true;
        else
            sp.map.back().second = v;
        sp.pendingOffset = false;
    } else if (key == "GNU.sparse.map") {
        sp.map.clear();
        size_t at = 0;
        std::vector<uint64_t> numbers;
        // "0,512,4096,100" becomes (0, 512) and (4096, 100). The loop also runs when at equals the
        // size, so a trailing comma yields an empty number and counts as damage; an empty value
        // gives an empty map.
        while (at <= value.size() && !value.empty()) {
            size_t comma = value.find(',', at);
            if (comma == std::string_view::npos)
                comma = value.size();
            if (!DecimalValue(value.substr(at, comma - at), v) ||
                numbers.size() >= 2 * kTarSparseMax) {
                sp.damaged = true;
                return;
            }
            numbers.push_back(v);
            at = comma + 1;
        }
        if (numbers.size() % 2 != 0)
            sp.damaged = true;
        for (size_t i = 0; i + 1 < numbers.size(); i += 2)
            sp.map.emplace_back(numbers[i], numbers[i + 1]);
    }
}

// "len key=value\n" records; path, linkpath, size, mtime and GNU's sparse
// records are used.
void ApplyPax(std::string_view records, std::string &path, std::string &link, bool &hasSize,
              uint64_t &size, bool &hasTime, int64_t &mtime, PaxSparse &sparse) {
    size_t at = 0;
    while (at < records.size()) {
        // The length counts the entire record, its own digits, the space and the newline included.
        // In "12 path=a.c\n" the digits and space take 3 bytes, leaving 9 for the text with its
        // newline. A length that does not fit ends the parsing, but records already applied remain
        // in force.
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
        if (key.substr(0, 11) == "GNU.sparse.") {
            ApplySparseRecord(key, value, sparse);
        } else if (key == "path") {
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
            // A fraction is cut off, so an mtime of "-1.5" gives -1. A malformed number skips this
            // record and leaves any value set by an earlier one.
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
    // The caller steps over the full size, not this capped length, so a cut header still leads to
    // the right next block.
    out.assign(size_t(std::min(size, kExtendedMax)), '\0');
    return out.empty() || ReadFileAt(h, at, out.data(), out.size());
}

// The map of an old GNU sparse header ("S"): entries of offset and length
// (12 bytes each) from `at`, `count` of them, an empty one ending the map.
bool ReadGnuSparseEntries(const char *b, size_t at, int count, TarSparse &sparse, bool &ended) {
    // ended belongs to the caller and lasts across calls: once an empty entry is seen, later
    // extension blocks add nothing to the map.
    for (int i = 0; i < count && !ended; ++i, at += 24) {
        if (b[at] == '\0') {
            ended = true;
            break;
        }
        uint64_t offset = 0, length = 0;
        if (!ParseTarNumber(b + at, 12, offset) || !ParseTarNumber(b + at + 12, 12, length) ||
            sparse.map.size() >= kTarSparseMax)
            return false;
        sparse.map.emplace_back(offset, length);
    }
    return true;
}

// A map must lie in the real file, in order, and need no more data than
// the member holds.
bool SparseMapFits(const TarSparse &sparse, uint64_t stored) {
    uint64_t end = 0, need = 0;
    for (const auto &[offset, length] : sparse.map) {
        // length is compared with realSize first, so the subtraction cannot wrap. With a real size
        // of 1000, (0, 100) and (900, 100) pass and need 200 stored bytes; (950, 100) fails since
        // 950 is above 900.
        if (offset < end || length > sparse.realSize || offset > sparse.realSize - length)
            return false;
        end = offset + length;
        need += length;
        if (need > stored)
            return false;
    }
    return true;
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
        // Below 2^55 one more byte keeps the value under 2^63, so callers can cast it to int64_t.
        // A first byte of 0x80 and a field ending in 02 00, with zeros between, give 512.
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
    PaxSparse paxSparse;
    char b[kBlock];
    for (int chain = 0;; ++chain) {
        // Without a header at the start the archive simply ends here, but an extension header with
        // no member behind it is damage.
        if (at < 0 || at > length - int64_t(kBlock) || !ReadFileAt(h, at, b, kBlock) ||
            !IsTarHeader(std::string_view(b, kBlock)))
            return chain == 0 ? TarRead::End : TarRead::Damaged;
        if (chain >= kChainMax)
            return TarRead::Damaged;
        uint64_t size = 0;
        // Bounding size by the file length here keeps the rounding and the additions to int64_t
        // offsets below from overflowing.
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
                    ApplyPax(ext, paxPath, paxLink, paxSize, paxSizeValue, paxTime, paxMtime,
                             paxSparse);
                } else {
                    // The name is cut at its first zero byte, so the terminator and whatever
                    // follows it do not become part of the name.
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
        // The pax path wins over the GNU long name, and that over the header's own field. The
        // prefix counts for POSIX headers alone, because GNU headers use that area for other
        // things. Prefix "usr/share" and name "doc" give "usr/share/doc".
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
        m.data = data;
        if (type == 'S') {
            // Old GNU sparse: the map in the header and in extension blocks
            // behind it, the real size at 483.
            m.sparse.present = true;
            if (!ParseTarNumber(b + 483, 12, m.sparse.realSize))
                return TarRead::Damaged;
            bool ended = false;
            if (!ReadGnuSparseEntries(b, 386, 4, m.sparse, ended))
                return TarRead::Damaged;
            // Each extension block holds 21 entries of 24 bytes, which end at 504, where the byte
            // saying whether another block follows lies. m.data moves along, so at the end it
            // points behind the last map block.
            for (bool more = b[482] != '\0'; more;) {
                char x[kBlock];
                if (m.data > length - int64_t(kBlock) || !ReadFileAt(h, m.data, x, kBlock))
                    return TarRead::Damaged;
                m.data += int64_t(kBlock);
                if (!ReadGnuSparseEntries(x, 0, 21, m.sparse, ended))
                    return TarRead::Damaged;
                more = x[504] != '\0';
            }
        } else if (paxSparse.any && type == '0') {
            // A major of -1 means no version record was present, which is accepted along with 0
            // and 1. With 1 the map is still in the data, so its check is left to
            // ReadTarSparseMap.
            if (paxSparse.damaged || !paxSparse.hasSize || paxSparse.major > 1 ||
                paxSparse.pendingOffset)
                return TarRead::Damaged;
            m.sparse.present = true;
            m.sparse.realSize = paxSparse.realSize;
            m.sparse.map = std::move(paxSparse.map);
            m.sparse.mapInData = paxSparse.major == 1;
            if (!paxSparse.name.empty())
                m.name = paxSparse.name;
        }
        m.stored = hasData ? (paxSize ? paxSizeValue : size) : 0;
        if (m.stored > uint64_t(length))
            return TarRead::Damaged;
        if (m.sparse.present) {
            m.size = m.sparse.realSize;
            if (!m.sparse.mapInData && !SparseMapFits(m.sparse, m.stored))
                return TarRead::Damaged;
        } else if (m.size > uint64_t(length)) {
            return TarRead::Damaged;
        }
        // The step uses the stored size, since a sparse file's real size may be far larger than
        // what the archive holds. 700 stored bytes move next 1024 past the data.
        m.next = m.data + int64_t(RoundUp(m.stored));
        if (m.next > length)
            return TarRead::Damaged;
        switch (type) {
        case '0':
        case '1':
        case '2':
        case '5':
        case '6':
        case '7':
        case 'S':
            return TarRead::Member;
        default:
            // Devices, labels and pieces of other volumes: the next member.
            at = m.next;
            // Everything gathered for the skipped member must go, or its pax path or size would be
            // applied to the next one. chain becomes 0 again through the loop's increment, so the
            // header limit starts afresh and a missing header counts as the end.
            m = TarMember{};
            m.start = at;
            longName.clear();
            longLink.clear();
            paxPath.clear();
            paxLink.clear();
            paxSize = paxTime = false;
            paxSparse = PaxSparse{};
            chain = -1;
            continue;
        }
    }
}

// Does nothing when the map is already in memory, so a second call after success is harmless. If
// the final check fails, m has already been changed and must not be used further.
bool ReadTarSparseMap(FileHandle h, TarMember &m) {
    if (!m.sparse.mapInData)
        return true;
    // Decimal lines: the count, then offset and length of each stretch.
    std::string text;
    uint64_t used = 0;
    std::vector<uint64_t> numbers;
    uint64_t count = 0;
    bool haveCount = false;
    std::string current;
    char b[kBlock];
    while (!haveCount || numbers.size() < 2 * count) {
        // The map is part of the stored bytes and may not run past them, which also bounds the
        // loop whatever count says.
        if (used + kBlock > m.stored || !ReadFileAt(h, m.data + int64_t(used), b, kBlock))
            return false;
        used += kBlock;
        for (const char c : std::string_view(b, kBlock)) {
            if (haveCount && numbers.size() >= 2 * count)
                break;
            if (c != '\n') {
                if (c < '0' || c > '9' || current.size() > 20)
                    return false;
                current += c;
                continue;
            }
            uint64_t v = 0;
            if (!DecimalValue(current, v))
                return false;
            current.clear();
            if (!haveCount) {
                if (v > kTarSparseMax)
                    return false;
                count = v;
                haveCount = true;
            } else {
                numbers.push_back(v);
            }
        }
    }
    m.sparse.map.clear();
    for (size_t i = 0; i + 1 < numbers.size(); i += 2)
        m.sparse.map.emplace_back(numbers[i], numbers[i + 1]);
    m.data += int64_t(used);
    m.stored -= used;
    m.sparse.mapInData = false;
    return SparseMapFits(m.sparse, m.stored);
}
