// Names of ZIP entries: UTF-8 where the archive says so, else the OEM code
// page converted through iconv.
#include "archive/zip/zipreader.h"
#include "archive/zip/zipvolumes.h"

#include "platform/core/settings.h"
#include "shared/crcutil.h"
#include "shared/settingfiles.h"

#include <cerrno>
#include <iconv.h>

namespace {

IntSetting ZipCodePage{MainKey("Packer", "ZipCodePage"), 437, 1, 65535};

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        const size_t n = c < 0x80             ? 0
                         : (c & 0xE0) == 0xC0 ? 1
                         : (c & 0xF0) == 0xE0 ? 2
                         : (c & 0xF8) == 0xF0 ? 3
                                              : 4;
        if (n == 4 || i + n >= s.size() + (n == 0))
            return false;
        for (size_t k = 1; k <= n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

bool PlainAscii(std::string_view s) {
    for (char c : s)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

std::string FromCodePage(std::string_view raw, int codePage) {
    const std::string from = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1))
        cd = iconv_open("UTF-8", "CP437");
    if (cd == iconv_t(-1))
        return std::string(raw);
    std::string out;
    out.reserve(raw.size() * 2);
    char buf[256];
    char *in = const_cast<char *>(raw.data());
    size_t inLeft = raw.size();
    while (inLeft > 0) {
        char *o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, size_t(o - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            out += '_'; // a byte the code page has no character for
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// The UTF-8 name of a Unicode Path extra field that belongs to `raw`.
bool UnicodePath(std::string_view raw, std::string_view extra, std::string &name) {
    const std::string_view field = FindZipExtra(extra, 0x7075);
    if (field.size() < 5 || field[0] != 1)
        return false;
    const uint32_t crc = ~UpdateCrc32(raw.data(), raw.size(), 0xFFFFFFFFu);
    if (ZipDword(reinterpret_cast<const uint8_t *>(field.data()) + 1) != crc)
        return false;
    name.assign(field.substr(5));
    return ValidUtf8(name);
}

} // namespace

bool ZipHostUsesCodePage(unsigned host) {
    // MS-DOS (FAT), OS/2 (HPFS), Windows NTFS (10 in the published list, 11
    // in Info-ZIP's) and VFAT.
    return host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
}

std::string ZipEntryName(std::string_view raw, unsigned flags, std::string_view extra,
                         unsigned host) {
    std::string name;
    if (!UnicodePath(raw, extra, name)) {
        // Packers on Unix-like systems store the bytes of the name as they
        // are, today UTF-8, mostly without saying so in flag bit 11.
        const bool utf8 = (flags & 0x800) != 0 || !ZipHostUsesCodePage(host);
        if (PlainAscii(raw) || (utf8 && ValidUtf8(raw)))
            name.assign(raw);
        else
            name = FromCodePage(raw, ZipCodePage);
    }
    for (char &c : name) {
        if (c == '/')
            c = '\\';
        else if (c == '?' || c == '*')
            c = '_';
    }
    return name;
}
