// Version resources of PE images.
//
// Layout walked here (all numbers little-endian):
//   DOS header     "MZ"; offset 0x3C: u32 file offset of the PE signature
//   PE signature   "PE\0\0"
//   COFF header    20 bytes: +2 u16 number of sections, +16 u16 size of the optional header
//   optional hdr   +0 u16 magic (0x10B PE32, 0x20B PE32+); +92 / +108 u32 number of data
//                  directories; directories of 8 bytes (u32 RVA, u32 size) from +96 / +112;
//                  directory 2 is the resource table
//   section table  40 bytes each: +8 u32 virtual size, +12 u32 RVA, +16 u32 raw size,
//                  +20 u32 file offset of the raw data
//   resource dir   16 bytes: +12 u16 named entries, +14 u16 id entries; then 8-byte
//                  entries: u32 name or id, u32 offset (bit 31 set: a subdirectory);
//                  offsets count from the start of the resource table; three levels:
//                  type (16 = version), name, language
//   data entry     u32 RVA of the data, u32 size
//   version block  u16 length, u16 value length, u16 type, "VS_VERSION_INFO" in UTF-16
//                  with its NUL, padding to 4 bytes, then the fixed info:
//                  u32 signature 0xFEEF04BD, u32 structure version,
//                  u32 file version MS, u32 file version LS, ...
#include "fileops/peversion.h"

#include <QString>

#include <algorithm>

#include "shared/filesys.h"

#include <fcntl.h> // O_RDONLY

namespace {

constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kMaxImage = 256u << 20; // larger files are not read for a version

struct Reader {
    const std::string &b;
    bool ok(size_t off, size_t len) const { return off <= b.size() && len <= b.size() - off; }
    uint16_t u16(size_t off) const { return uint16_t(uint8_t(b[off]) | uint8_t(b[off + 1]) << 8); }
    uint32_t u32(size_t off) const { return uint32_t(u16(off)) | uint32_t(u16(off + 2)) << 16; }
};

struct Section {
    uint32_t va, vsize, raw, rawSize;
};

// File offset of an RVA through the section table; npos when none holds it.
size_t RvaToOffset(const Reader &r, size_t sectTable, int sections, uint32_t rva) {
    for (int i = 0; i < sections; ++i) {
        size_t s = sectTable + size_t(i) * 40;
        if (!r.ok(s, 40))
            return std::string::npos;
        uint32_t vsize = r.u32(s + 8), va = r.u32(s + 12), rawSize = r.u32(s + 16),
                 raw = r.u32(s + 20);
        uint32_t span = vsize ? vsize : rawSize;
        if (rva >= va && rva - va < span) {
            uint32_t delta = rva - va;
            if (delta >= rawSize)
                return std::string::npos;
            return size_t(raw) + delta;
        }
    }
    return std::string::npos;
}

// The first entry of a resource directory, preferring `id` when given.
// Returns the entry's offset field, or 0 when none.
bool FirstEntry(const Reader &r, size_t rsrc, size_t dirOff, int64_t id, uint32_t &target) {
    size_t d = rsrc + dirOff;
    if (!r.ok(d, 16))
        return false;
    int named = r.u16(d + 12), ids = r.u16(d + 14);
    for (int i = 0; i < named + ids; ++i) {
        size_t e = d + 16 + size_t(i) * 8;
        if (!r.ok(e, 8))
            return false;
        uint32_t name = r.u32(e);
        if (id >= 0 && (i < named || name != uint32_t(id)))
            continue;
        target = r.u32(e + 4);
        return true;
    }
    return false;
}

} // namespace

namespace {

// The file offset and size of the version resource of a PE image.
bool FindVersionData(const std::string &image, size_t &data, uint32_t &dataSize) {
    Reader r{image};
    if (!r.ok(0, 0x40) || image[0] != 'M' || image[1] != 'Z')
        return false;
    size_t pe = r.u32(0x3C);
    if (!r.ok(pe, 24) || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return false;
    size_t coff = pe + 4;
    int sections = r.u16(coff + 2);
    size_t optSize = r.u16(coff + 16);
    size_t opt = coff + 20;
    if (!r.ok(opt, optSize) || optSize < 2)
        return false;
    uint16_t magic = r.u16(opt);
    size_t countOff, dirs;
    if (magic == 0x10B) {
        countOff = 92;
        dirs = 96;
    } else if (magic == 0x20B) {
        countOff = 108;
        dirs = 112;
    } else {
        return false;
    }
    if (optSize < dirs + 3 * 8 || r.u32(opt + countOff) < 3)
        return false;
    uint32_t rsrcRva = r.u32(opt + dirs + 2 * 8);
    if (rsrcRva == 0)
        return false;
    size_t sectTable = opt + optSize;
    size_t rsrc = RvaToOffset(r, sectTable, sections, rsrcRva);
    if (rsrc == std::string::npos)
        return false;
    // type -> name -> language -> data entry
    uint32_t entry = 0;
    if (!FirstEntry(r, rsrc, 0, kResourceTypeVersion, entry) || !(entry & 0x80000000u))
        return false;
    if (!FirstEntry(r, rsrc, entry & 0x7FFFFFFFu, -1, entry) || !(entry & 0x80000000u))
        return false;
    if (!FirstEntry(r, rsrc, entry & 0x7FFFFFFFu, -1, entry) || (entry & 0x80000000u))
        return false;
    if (!r.ok(rsrc + entry, 8))
        return false;
    uint32_t dataRva = r.u32(rsrc + entry);
    dataSize = r.u32(rsrc + entry + 4);
    data = RvaToOffset(r, sectTable, sections, dataRva);
    return data != std::string::npos && r.ok(data, dataSize) && dataSize >= 40 + 16;
}

bool ReadImage(const std::string &linuxPath, std::string &image) {
    int err = 0;
    FsStat st;
    const FsFd fd = FsOpenRegular(linuxPath, O_RDONLY, err, &st);
    if (!fd || st.size > kMaxImage)
        return false;
    image.assign(size_t(st.size), '\0');
    const int64_t got = FsReadFull(fd.Get(), image.data(), image.size(), err);
    image.resize(got > 0 ? size_t(got) : 0);
    return true;
}

// One node of a version block: u16 length, u16 value length, u16 type
// (1 text, 0 binary), the key in UTF-16 with its NUL, padding to 4 bytes, the
// value (characters for text, bytes for binary), padding, the children.
struct VerNode {
    size_t off = 0, end = 0, value = 0, valueBytes = 0, children = 0;
    std::string key; // ASCII keys; other characters become '?'
};

size_t Align4(size_t v) {
    return (v + 3) & ~size_t(3);
}

bool ParseNode(const Reader &r, size_t off, size_t limit, VerNode &n) {
    if (off + 6 > limit || !r.ok(off, 6))
        return false;
    const size_t len = r.u16(off);
    if (len < 6 || off + len > limit)
        return false;
    n.off = off;
    n.end = off + len;
    const uint16_t valueLen = r.u16(off + 2), type = r.u16(off + 4);
    n.key.clear();
    size_t p = off + 6;
    for (; p + 2 <= n.end; p += 2) {
        const uint16_t c = r.u16(p);
        if (c == 0)
            break;
        n.key += c < 0x80 ? char(c) : '?';
    }
    n.value = Align4(p + 2);
    n.valueBytes = type == 1 ? size_t(valueLen) * 2 : valueLen;
    n.children = Align4(n.value + n.valueBytes);
    return true;
}

bool SameKey(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The node a path such as "\StringFileInfo\040904E4\CompanyName" names.
bool FindNode(const std::string &block, const std::string &path, VerNode &node) {
    Reader r{block};
    if (!ParseNode(r, 0, block.size(), node))
        return false;
    size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '\\') {
            ++at;
            continue;
        }
        const size_t next = path.find('\\', at);
        const std::string part =
            path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? path.size() : next;
        bool found = false;
        for (size_t c = node.children; c < node.end;) {
            VerNode child;
            if (!ParseNode(r, c, node.end, child))
                return false;
            if (SameKey(child.key, part)) {
                node = child;
                found = true;
                break;
            }
            c = Align4(child.end);
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

bool ParsePeVersionBlock(const std::string &image, std::string &block) {
    size_t data = 0;
    uint32_t size = 0;
    if (!FindVersionData(image, data, size))
        return false;
    block = image.substr(data, size);
    return true;
}

bool ReadPeVersionBlock(const std::string &linuxPath, std::string &block) {
    std::string image;
    return ReadImage(linuxPath, image) && ParsePeVersionBlock(image, block);
}

bool VerQueryText(const std::string &block, const std::string &path, std::string &text) {
    VerNode n;
    if (!FindNode(block, path, n))
        return false;
    Reader r{block};
    std::u16string s;
    for (size_t p = n.value; p + 2 <= std::min(n.value + n.valueBytes, n.end); p += 2) {
        const uint16_t c = r.u16(p);
        if (c == 0)
            break;
        s += char16_t(c);
    }
    // Qt's conversion takes care of surrogate pairs and lone halves.
    text = QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString();
    return true;
}

std::vector<std::pair<uint16_t, uint16_t>> VerTranslations(const std::string &block) {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    VerNode n;
    if (!FindNode(block, "\\VarFileInfo\\Translation", n))
        return out;
    Reader r{block};
    const size_t end = std::min(n.value + n.valueBytes, n.end);
    for (size_t p = n.value; p + 4 <= end; p += 4)
        out.emplace_back(r.u16(p), r.u16(p + 2));
    return out;
}

bool ParsePeFixedVersion(const std::string &image, PeFixedVersion &out) {
    out = PeFixedVersion{};
    Reader r{image};
    size_t data = 0;
    uint32_t dataSize = 0;
    if (!FindVersionData(image, data, dataSize))
        return false;
    // The key "VS_VERSION_INFO" and its NUL take 32 bytes from offset 6;
    // the fixed info follows at the next 4-byte boundary.
    static const char key[] = "VS_VERSION_INFO";
    for (size_t i = 0; i < sizeof key; ++i)
        if (r.u16(data + 6 + 2 * i) != uint16_t(key[i]))
            return false;
    size_t fixed = data + 40;
    if (r.u16(data + 2) < 16 || r.u32(fixed) != kFixedInfoSignature)
        return false;
    out.fileVersionMS = r.u32(fixed + 8);
    out.fileVersionLS = r.u32(fixed + 12);
    return true;
}

bool ReadPeFixedVersion(const std::string &linuxPath, PeFixedVersion &out) {
    out = PeFixedVersion{};
    std::string image;
    return ReadImage(linuxPath, image) && ParsePeFixedVersion(image, out);
}
