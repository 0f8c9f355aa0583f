// Text and path helpers. Character scans step over whole UTF-8 sequences when
// DbcsEnabled is set; for the ASCII separators the program searches for this
// gives the same positions as a byte scan, and it keeps a search for a byte
// of 0x80 or above from matching inside a character.
#include "shared/strutil.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/casefold.h"
#include "shared/progpath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

// Scans, rewrites and compares text as byte strings, converts hexadecimal text and file names, and
// packs or tests 32-bit flag sets. Character scans advance by CharLenAt, whose result is at least
// 1, so their loops end even on malformed text. Functions that change text mostly build a new
// string and move it over the old one, so inserted text is not scanned again. Comparisons go
// through the folding helpers of casefold.h first. State that outlives a call is the DbcsEnabled
// switch and the scan shared by successive NextToken calls.
extern char **environ;

// Texts are UTF-8 from the first instruction on; InitStrUtil only confirms it.
bool DbcsEnabled = true;

void InitStrUtil() {
    DbcsEnabled = true;
}

size_t CharLenAt(std::string_view text, size_t pos) {
    // The answer at or past the end is 1 as well, so adding it to an index still moves forward.
    if (!DbcsEnabled || pos >= text.size())
        return 1;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t len;
    // 0xC0 and 0xC1 could only start overlong forms and bytes above 0xF4 would pass the Unicode
    // limit, so these count as single bytes, as do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    else
        return 1;
    // A sequence cut off by the end of the text counts byte by byte, so pos plus the result does
    // not run past the end.
    if (pos + len > text.size())
        return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80)
            return 1;
    return len;
}

// ---- Character scans and replacements ----

size_t ScanChar(std::string_view text, char ch) {
    // Treats the end of the text as the terminator, so an embedded NUL is not looked for.
    // ScanCharBack has no such case.
    if (ch == '\0')
        return text.size();
    for (size_t i = 0; i < text.size(); i += CharLenAt(text, i))
        if (text[i] == ch)
            return i;
    return std::string::npos;
}

// Runs forward over the whole text and keeps the latest hit, because character lengths are worked
// out from lead bytes.
size_t ScanCharBack(std::string_view text, char ch) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < text.size(); i += CharLenAt(text, i))
        if (text[i] == ch)
            found = i;
    return found;
}

// The result is at most text.size(), reached when `ch` is the last byte, so it is a valid start
// for substr.
size_t FindAfterLast(std::string_view text, char ch) {
    size_t p = ScanCharBack(text, ch);
    return p == std::string::npos ? 0 : p + 1;
}

bool ReplaceChar(std::string &text, char from, char to) {
    bool changed = false;
    for (size_t i = 0; i < text.size(); i += CharLenAt(text, i))
        if (text[i] == from) {
            text[i] = to;
            changed = true;
        }
    return changed;
}

void BackslashToSlash(std::string &text) {
    ReplaceChar(text, '\\', '/');
}

bool ReplaceCharByText(std::string &text, char ch, std::string_view insert) {
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < text.size();) {
        // The length is taken from the source text, so a character that does not match is copied
        // whole and `insert` may itself contain `ch`.
        size_t n = CharLenAt(text, i);
        if (text[i] == ch) {
            out.append(insert);
            changed = true;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    if (changed)
        text = std::move(out);
    return changed;
}

namespace {
// Holds its own copy of the text, so the caller's string may go away between calls. There is one
// scan: starting another discards the pieces still left of the first.
struct TokenScan {
    bool active = false;
    std::string text;
    size_t pos = 0;
};
TokenScan g_tokens;
} // namespace

std::optional<std::string> NextToken(std::string_view text, char separator) {
    if (!text.empty()) {
        g_tokens.active = true;
        g_tokens.text = std::string(text);
        g_tokens.pos = 0;
    }
    if (!g_tokens.active)
        return std::nullopt;
    std::string_view rest = std::string_view(g_tokens.text).substr(g_tokens.pos);
    size_t sep = ScanChar(rest, separator);
    // Clearing `active` here makes the next continuing call return nothing. With ',' the text "a,"
    // gives "a", then an empty piece, then nothing.
    if (sep == std::string::npos) {
        g_tokens.active = false;
        return std::string(rest);
    }
    // Moves past the separator; `sep` counts from the start of `rest`, not of the stored text. For
    // "ab,c" it is 2, so the next piece starts at 3.
    g_tokens.pos += sep + 1;
    return std::string(rest.substr(0, sep));
}

std::string ExpandEscapes(std::string_view src) {
    std::string out;
    for (size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) {
            char next = src[i + 1];
            if (next == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
            if (next == 't') {
                out += '\t';
                ++i;
                continue;
            }
            // The pair is consumed together, so its second backslash cannot start another escape:
            // two backslashes and an "n" give one backslash and "n", not a line break.
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += src[i];
    }
    return out;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

void DecodePercentEscapes(std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            // Tested before the digits, so "%%41" gives the text "%41", while "%41" gives "A". The
            // output is not decoded a second time.
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
                out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    text = std::move(out);
}

void TrimTrailingBlanks(std::string &text) {
    size_t n = text.size();
    // Stopping at 1 keeps a text of blanks only as a single blank; an empty text stays empty.
    while (n > 1 && text[n - 1] == ' ')
        --n;
    text.resize(n);
}

// ---- Quoting and bracketing ----

std::string QuoteText(std::string_view text, size_t max) {
    std::string out = "\"" + std::string(text) + "\"";
    // The limit counts both quotes: abc with a limit of 4 keeps the opening quote and loses the
    // closing one.
    if (out.size() > max)
        out.resize(max);
    return out;
}

void QuotePath(std::string &text) {
    text = QuoteText(text);
}

void UnquoteText(std::string &text) {
    if (text.empty() || text[0] != '"')
        return;
    text.erase(0, 1);
    // The partner is the next quote, wherever it stands, so text behind it is kept: "a b" c
    // becomes a b c. Without a partner just the first quote goes.
    size_t q = ScanChar(text, '"');
    if (q != std::string::npos)
        text.erase(q, 1);
}

void BracketText(std::string &text, size_t max) {
    if (text.size() >= max)
        return;
    std::string out = "[" + text + "]";
    if (out.size() > max)
        out.resize(max);
    text = std::move(out);
}

// ---- Paths ----

bool IsDosDeviceName(std::string_view name) {
    std::string low(name);
    for (char &c : low)
        c = LowerAsciiChar(c);
    if (low == "nul" || low == "prn")
        return true;
    // The length test comes first so that low[3] exists. It also means a name with an extension,
    // such as "com1.txt", does not match.
    return low.size() == 4 && (low.compare(0, 3, "lpt") == 0 || low.compare(0, 3, "com") == 0) &&
           low[3] >= '0' && low[3] <= '9';
}

bool IsDotEntry(std::string_view name) {
    return name == "." || name == "..";
}

bool IsSubdirEntry(std::string_view name, unsigned attr) {
    return (attr & 0x10) != 0 && !IsDotEntry(name);
}

bool HasExtension(std::string_view name, std::string_view ext) {
    // Just a backslash ends the folder part here, which keeps a dot in a folder name from
    // counting: "a.b\file" has no extension.
    std::string_view base = name.substr(FindAfterLast(name, '\\'));
    size_t dot = ScanCharBack(base, '.');
    if (dot == std::string::npos)
        return false;
    std::string_view have =
        (!ext.empty() && ext[0] == '.') ? base.substr(dot) : base.substr(dot + 1);
    return SameTextFolded(have, ext);
}

std::string GetProgramDir() {
    std::string dir = LinuxToProgram(ExecutableDir());
    AppendBackslash(dir);
    return dir;
}

namespace {
// Limit in bytes for head plus tail. The gap or the ".." is added on top, so a shortened result
// can reach 64 bytes.
constexpr size_t kShortPathLength = 60;

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// Cuts at most `n` bytes without splitting a character.
std::string_view CutChars(std::string_view s, size_t n) {
    size_t i = 0;
    while (i < s.size()) {
        size_t len = CharLenAt(s, i);
        // Stops before the character that would cross the limit, so the result may be up to three
        // bytes shorter than `n`.
        if (i + len > n)
            break;
        i += len;
    }
    return s.substr(0, i);
}
} // namespace

std::string ShortenPath(std::string_view programPath) {
    const std::string shown = ShownPath(programPath);
    const std::string_view path = shown;
    if (path.size() <= kShortPathLength)
        return shown;
    const char *gap = path.find('\\') == std::string_view::npos ? "/..." : "\\...";
    std::vector<size_t> seps;
    for (size_t i = 0; i < path.size(); i += CharLenAt(path, i))
        if (IsSep(path[i]))
            seps.push_back(i);
    if (!seps.empty()) {
        // The head runs up to the second separator and the tail starts at the last but one:
        // "/home/.../docs/file.txt" keeps "/home" and "/docs/file.txt".
        size_t headEnd = seps.size() >= 2 ? seps[1] : seps[0];
        size_t tailStart = seps.size() >= 2 ? seps[seps.size() - 2] : seps.back();
        size_t tailLen = path.size() - tailStart;
        // Too long with the first folder, so the head shrinks to what stands before the first
        // separator, which is nothing for a path starting with "/".
        if (headEnd + tailLen > kShortPathLength)
            headEnd = seps[0];
        // With one or two separators head and tail together cover at least the whole path, which
        // is over the limit, so this test fails and no part is shown twice.
        if (headEnd + tailLen <= kShortPathLength)
            return std::string(path.substr(0, headEnd)) + gap + std::string(path.substr(tailStart));
    }
    return std::string(CutChars(path, kShortPathLength)) + "..";
}

std::string FormatWithShortPath(std::string_view format, std::string_view path) {
    return FormatTextV(std::string(format), ShortenPath(path));
}

// ---- Environment ----

std::optional<std::string> GetEnvValue(std::string_view name) {
    // `environ` itself can be null, for instance after clearenv, hence the test before reading the
    // entry.
    for (char **e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // The "=" must stand right behind the name's length, so looking for "PATH" does not stop
        // at "PATHEXT=...". The size test keeps that index inside the entry.
        if (entry.size() > name.size() && entry[name.size()] == '=' &&
            SameTextFolded(entry.substr(0, name.size()), name))
            return std::string(entry.substr(name.size() + 1));
    }
    return std::nullopt;
}

std::string ExpandEnvVars(std::string_view text, size_t max) {
    std::string out(text);
    size_t from = 0;
    for (;;) {
        size_t open = out.find('%', from);
        if (open == std::string::npos)
            break;
        size_t close = out.find('%', open + 1);
        if (close == std::string::npos || close == open + 1)
            break;
        std::optional<std::string> value =
            GetEnvValue(std::string_view(out).substr(open + 1, close - open - 1));
        // Ends the whole expansion, not just this name: variables further right stay as written,
        // while those already replaced keep their values.
        if (!value || value->empty())
            break;
        out.replace(open, close - open + 1, *value);
        // Values are inserted as they are: a "%" inside one is not a new name,
        // which also keeps a value that names itself from looping.
        from = open + value->size();
    }
    // Applied once after all replacements, so `max` limits the final text and not the intermediate
    // ones.
    if (out.size() > max)
        out = std::string(CutChars(out, max));
    return out;
}

// ---- Comparisons ----

namespace {
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

std::string_view FirstChars(std::string_view s, size_t n) {
    size_t i = 0;
    // Counts characters, unlike CutChars, which counts bytes: for n = 2 a two-byte letter followed
    // by "x" gives three bytes.
    for (size_t k = 0; k < n && i < s.size(); ++k)
        i += CharLenAt(s, i);
    return s.substr(0, i);
}
} // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
    return Sign(FoldCase(a).compare(FoldCase(b)));
}

int CompareNoCaseN(std::string_view a, std::string_view b, size_t n) {
    // Both texts are cut before folding, so `n` counts characters as written even if folding
    // changes their length.
    return CompareNoCase(FirstChars(a, n), FirstChars(b, n));
}

bool FindNoCase(std::string_view a, std::string_view b) {
    return FoldCase(a).find(FoldCase(b)) != std::string::npos;
}

int CompareNamesFast(std::string_view a, std::string_view b) {
    auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : int(c); };
    // Looks at two bytes at most, with 0 standing for the end of a text. "apple" and "Azure" agree
    // on "A", then "P" is below "Z", so the answer is -1 without building upper-case copies.
    for (size_t k = 0; k < 2; ++k) {
        unsigned char ca = k < a.size() ? static_cast<unsigned char>(a[k]) : 0;
        unsigned char cb = k < b.size() ? static_cast<unsigned char>(b[k]) : 0;
        int ua = up(ca), ub = up(cb);
        if (ua != ub) {
            // The byte order is final only if both bytes are ASCII. Otherwise upper-casing may
            // change the order or make the characters equal, so the full comparison decides.
            if (ca < 0x80 && cb < 0x80)
                return ua < ub ? -1 : 1;
            break;
        }
        if (ca == 0)
            break;
    }
    return Sign(UpperCase(a).compare(UpperCase(b)));
}

int CompareSubPaths(std::string_view a, std::string_view b) {
    const char kSep = '\x1F';
    size_t ia = 0, ib = 0;
    for (;;) {
        size_t ea = a.find(kSep, ia), eb = b.find(kSep, ib);
        std::string_view pa = a.substr(ia, ea == std::string::npos ? std::string::npos : ea - ia);
        std::string_view pb = b.substr(ib, eb == std::string::npos ? std::string::npos : eb - ib);
        int r = CompareNoCase(pa, pb);
        if (r != 0)
            return r;
        bool endA = ea == std::string::npos, endB = eb == std::string::npos;
        // Reached only with equal parts so far. For "a", 0x1F, "b" against "A" the second text
        // ends first, so the result is 1.
        if (endA || endB)
            return endA == endB ? 0 : (endA ? -1 : 1);
        ia = ea + 1;
        ib = eb + 1;
    }
}

bool CompareBuffers(const void *a, const void *b, size_t n) {
    // A zero length counts as equal without calling memcmp, whose pointers must be valid even
    // then.
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// ---- Hexadecimal text ----

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

std::string ToHex(uint64_t value, int digits) {
    std::string out(digits, '0');
    // Fills from the right, four bits at a time: 0x1F with two digits writes "F", then "1". Bits
    // beyond `digits` are dropped.
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = kHexDigits[value & 15];
    return out;
}
} // namespace

std::string ByteToHex(uint8_t value) {
    return ToHex(value, 2);
}
std::string WordToHex(uint16_t value) {
    return ToHex(value, 4);
}
std::string LongToHex(uint32_t value) {
    return ToHex(value, 8);
}

uint8_t HexPairToByte(std::string_view text) {
    if (text.size() < 2 || HexValue(text[0]) < 0 || HexValue(text[1]) < 0)
        return 0;
    return uint8_t(HexValue(text[0]) * 16 + HexValue(text[1]));
}

bool IsHexDigit(char ch) {
    return HexValue(ch) >= 0;
}

int CountHexDigits64(uint64_t value) {
    uint32_t high = uint32_t(value >> 32);
    int digits = 0;
    while (high) {
        ++digits;
        high >>= 4;
    }
    // 0x100000000 has a high half of 1 and needs 9 digits; values below it need 8, and the largest
    // need 16.
    return 8 + digits;
}

bool ParseHexString(std::string_view text, std::string &out) {
    std::string src;
    // A lone digit at the very start has no blank before it, so the padding rule in the loop would
    // miss it. "1 2" becomes "01 2" here and "0102" after the loop, giving bytes 1 and 2.
    if (!text.empty() && IsHexDigit(text[0]) && (text.size() < 2 || !IsHexDigit(text[1])))
        src = "0";
    src.append(text);
    std::string digits;
    char quote = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        if (quote) {
            if (c == quote) {
                // A doubled quote inside quoted text stands for one quote character. The other
                // kind of quote is plain text there, and a missing closing quote lets the quoted
                // part run to the end.
                if (i + 1 < src.size() && src[i + 1] == quote) {
                    digits += ByteToHex(uint8_t(c));
                    ++i;
                } else {
                    quote = 0;
                }
            } else {
                digits += ByteToHex(uint8_t(c));
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (IsHexDigit(c)) {
            digits += c;
        } else if (c == ' ' && i + 1 < src.size() && IsHexDigit(src[i + 1]) &&
                   (i + 2 >= src.size() || !IsHexDigit(src[i + 2]))) {
            digits += '0'; // a lone digit is one byte
        }
    }
    // Leaves `out` untouched, as for "414". An input that yields no digits gets further: it clears
    // `out` and then returns false.
    if (digits.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        out += char(HexPairToByte(std::string_view(digits).substr(i, 2)));
    return !out.empty();
}

// ---- Other helpers ----

std::string FormatScreenKey(int screenWidth, int screenHeight, int baseUnitX, int baseUnitY) {
    return FormatTextV("%ix%i (%ix%i)", screenWidth, screenHeight, baseUnitX, baseUnitY);
}

int FindListBoxItemAt(int count, int topIndex, const std::function<bool(int, ItemRect &)> &itemRect,
                      uint32_t point) {
    // The int16_t casts restore the sign, so 0xFFFF0005 is x = 5, y = -1 and is rejected below.
    int x = int16_t(point & 0xFFFF), y = int16_t(point >> 16);
    if (x < 0 || y < 0 || count <= 0 || topIndex < 0)
        return -1;
    for (int i = topIndex; i < count; ++i) {
        ItemRect r;
        if (!itemRect(i, r))
            return -1;
        // Right and bottom are exclusive, so a point on the border of two adjoining items belongs
        // to the later one.
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return i;
    }
    return -1;
}

bool IsBinaryData(const void *buf, size_t n) {
    // Bytes below 7 never occur inside a multi-byte character, so a plain
    // byte scan gives the same answer as stepping by characters.
    const unsigned char *p = static_cast<const unsigned char *>(buf);
    for (size_t i = 0; i < n; ++i)
        if (p[i] < 7)
            return true;
    return false;
}

std::string OemNameToAnsi(int hostSystem, std::string_view src) {
    if (hostSystem == 11 && DbcsEnabled)
        return std::string(src);
    std::string codepage = "CP" + std::to_string(OemCodePage());
    iconv_t cd = iconv_open("UTF-8", codepage.c_str());
    if (cd == iconv_t(-1))
        return std::string(src);
    // iconv wants a writable input pointer, hence the copy. Four output bytes per input byte leave
    // room for the longest UTF-8 character.
    std::string in(src), out(src.size() * 4 + 4, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is checked, so the converter is released on both ways out.
    iconv_close(cd);
    // A failed conversion gives back the original bytes whole rather than the part converted so
    // far.
    if (r == size_t(-1))
        return std::string(src);
    // iconv lowers `ol` by what it wrote, so the difference is the length of the converted name.
    out.resize(out.size() - ol);
    return out;
}

void SetFlagBits32(uint32_t &set, uint16_t maskHigh, uint16_t maskLow, bool on) {
    // Widened before the shift, so the top bit of maskHigh does not land in the sign bit of an
    // int. The halves 0x0001 and 0x0002 give 0x00010002.
    uint32_t mask = (uint32_t(maskHigh) << 16) | maskLow;
    set = on ? (set | mask) : (set & ~mask);
}

bool TestFlagBits32(uint32_t set, uint16_t maskHigh, uint16_t maskLow) {
    // One shared bit is enough; a mask of several bits does not require all of them to be set.
    return (set & ((uint32_t(maskHigh) << 16) | maskLow)) != 0;
}

bool IsLongAbove(uint32_t value, uint16_t high, uint16_t low) {
    return value > ((uint32_t(high) << 16) | low);
}
