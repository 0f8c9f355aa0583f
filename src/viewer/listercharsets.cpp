// The viewer's character tables (see listercharsets.h).
#include "viewer/listercharsets.h"

#include "platform/core/drives.h"

#include <iconv.h>

namespace {

// What a fixed DOS screen font draws for the bytes 0 to 31 and 127.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHouse = 0x2302;

// Fills the upper half through iconv from `codepage`; bytes the code page
// does not define keep their Latin-1 value.
void FillUpperHalf(ListerCharTable &t, const char *codepage) {
    // Presetting the whole half means that the table is complete even when iconv_open fails for an
    // unsupported code page and the function leaves early.
    for (int b = 128; b < 256; ++b)
        t[size_t(b)] = char32_t(b);
    iconv_t cd = iconv_open("UTF-32LE", codepage);
    if (cd == iconv_t(-1))
        return;
    for (int b = 128; b < 256; ++b) {
        char in = char(b);
        unsigned char out[8] = {};
        char *ip = &in, *op = reinterpret_cast<char *>(out);
        size_t il = 1, ol = sizeof out;
        // This call returns the converter to its initial state, so a byte that failed to convert
        // cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly four bytes written means one UTF-32 character; no output or several characters
        // leave the preset value. The bytes come lowest first, so CP1252's 0x80 arrives as AC 20
        // 00 00 and becomes 0x20AC.
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == sizeof out - 4)
            t[size_t(b)] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(cd);
}

ListerCharTable MakeTable(const std::string &codepage) {
    ListerCharTable t{};
    for (int b = 0; b < 32; ++b)
        t[size_t(b)] = kControlGlyphs[b];
    for (int b = 32; b < 127; ++b)
        t[size_t(b)] = char32_t(b);
    t[127] = kHouse;
    FillUpperHalf(t, codepage.c_str());
    return t;
}

} // namespace

// The ranges pick one to four bytes, the lead byte holding the top bits and each later byte six
// more. U+2022 takes the third branch and gives E2 80 A2. The value must not exceed 0x10FFFF.
void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const ListerCharTable &AnsiCharTable() {
    static const ListerCharTable table = MakeTable("CP1252");
    return table;
}

const ListerCharTable &OemCharTable() {
    static const ListerCharTable table = MakeTable("CP" + std::to_string(OemCodePage()));
    return table;
}

std::string BytesToUtf8(std::string_view bytes, const ListerCharTable &table, bool keepTabs) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // The cast matters where char is signed: byte 0x80 would otherwise index the table with
        // -128. Without `keepTabs` a TAB comes out as its glyph, U+25CB.
        const auto b = uint8_t(ch);
        if (keepTabs && b == '\t')
            out += '\t';
        else
            AppendUtf8(out, table[b]);
    }
    return out;
}
