// Byte-pattern search in blocks and in whole files. The 8-bit case tables are
// built once per character set from the code page's own mapping (iconv) and
// Unicode's letter cases, so a letter lowers to the letter of the same set.
#include "shared/textsearch.h"

#include "platform/core/drives.h"
#include "platform/core/winmsg.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/strutil.h"

#include <QChar>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include <iconv.h>

namespace {

// ---- 8-bit character sets ----

struct CharsetTables {
    LowerTable lower;
    LowerTable upper;
    std::array<bool, 256> alnum;
};

// Builds the tables of one code page: each byte is decoded to Unicode, cased
// there, and encoded back; a form the code page cannot hold leaves the byte.
CharsetTables MakeTables(const std::string &codePage) {
    CharsetTables t;
    for (int b = 0; b < 256; ++b) {
        t.lower[size_t(b)] = uint8_t(b);
        t.upper[size_t(b)] = uint8_t(b);
        t.alnum[size_t(b)] =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    }
    iconv_t dec = iconv_open("UTF-32LE", codePage.c_str());
    iconv_t enc = iconv_open(codePage.c_str(), "UTF-32LE");
    if (dec == iconv_t(-1) || enc == iconv_t(-1)) {
        // Without the code page only ASCII letters have cases.
        for (int b = 'A'; b <= 'Z'; ++b) {
            t.lower[size_t(b)] = uint8_t(b + 32);
            t.upper[size_t(b + 32)] = uint8_t(b);
        }
        if (dec != iconv_t(-1))
            iconv_close(dec);
        if (enc != iconv_t(-1))
            iconv_close(enc);
        return t;
    }
    auto decode = [&](uint8_t b, char32_t &cp) {
        char in = char(b);
        char out[8];
        char *ip = &in, *op = out;
        size_t il = 1, ol = sizeof out;
        iconv(dec, nullptr, nullptr, nullptr, nullptr);
        if (iconv(dec, &ip, &il, &op, &ol) == size_t(-1) || ol != 4)
            return false;
        uint32_t v;
        std::memcpy(&v, out, 4);
        cp = char32_t(v); // the build host is little-endian like the encoding
        return true;
    };
    auto encode = [&](char32_t cp, uint8_t &b) {
        uint32_t v = uint32_t(cp);
        char in[4];
        std::memcpy(in, &v, 4);
        char out[8];
        char *ip = in, *op = out;
        size_t il = 4, ol = sizeof out;
        iconv(enc, nullptr, nullptr, nullptr, nullptr);
        if (iconv(enc, &ip, &il, &op, &ol) == size_t(-1) || sizeof out - ol != 1)
            return false;
        b = uint8_t(out[0]);
        return true;
    };
    for (int b = 0x80; b < 256; ++b) {
        char32_t cp;
        if (!decode(uint8_t(b), cp))
            continue;
        t.alnum[size_t(b)] = QChar::isLetterOrNumber(cp);
        uint8_t x;
        if (encode(QChar::toLower(cp), x))
            t.lower[size_t(b)] = x;
        if (encode(QChar::toUpper(cp), x))
            t.upper[size_t(b)] = x;
    }
    for (int b = 'A'; b <= 'Z'; ++b) {
        t.lower[size_t(b)] = uint8_t(b + 32);
        t.upper[size_t(b + 32)] = uint8_t(b);
    }
    iconv_close(dec);
    iconv_close(enc);
    return t;
}

const CharsetTables &Tables(TextCharset charset) {
    if (charset == CharsetOem) {
        static std::map<int, CharsetTables> oem;
        int cp = OemCodePage();
        auto it = oem.find(cp);
        if (it == oem.end())
            it = oem.emplace(cp, MakeTables("CP" + std::to_string(cp))).first;
        return it->second;
    }
    static const CharsetTables ansi = MakeTables("CP1252");
    return ansi;
}

// ASCII letters only: for patterns that are neither ASCII nor UTF-8.
const LowerTable &AsciiLower() {
    static const LowerTable t = [] {
        LowerTable l;
        for (int b = 0; b < 256; ++b)
            l[size_t(b)] = uint8_t(b >= 'A' && b <= 'Z' ? b + 32 : b);
        return l;
    }();
    return t;
}

inline uint8_t U8(char c) {
    return static_cast<uint8_t>(c);
}

// ---- Forward search (Boyer-Moore-Horspool) ----

// Without a table: exact bytes. With one, a block byte equals a pattern byte
// when it is that byte or lowers to it.
template <bool kFold>
int64_t HorspoolLoop(const uint8_t *b, int64_t n, const uint8_t *p, int64_t m, int64_t start,
                     const uint8_t *lower) {
    int32_t exact[256];
    for (int32_t &s : exact)
        s = int32_t(std::min<int64_t>(m, INT32_MAX));
    for (int64_t i = 0; i + 1 < m; ++i)
        exact[p[i]] = int32_t(std::min<int64_t>(m - 1 - i, INT32_MAX));
    int32_t skip[256];
    for (int c = 0; c < 256; ++c)
        skip[c] = kFold ? std::min(exact[c], exact[lower[c]]) : exact[c];
    const uint8_t last = p[m - 1];
    for (int64_t e = start + m; e <= n;) {
        const uint8_t x = b[e - 1];
        if (x == last || (kFold && lower[x] == last)) {
            const uint8_t *w = b + (e - m);
            int64_t j = m - 2;
            if (kFold) {
                while (j >= 0 && (w[j] == p[j] || lower[w[j]] == p[j]))
                    --j;
            } else {
                while (j >= 0 && w[j] == p[j])
                    --j;
            }
            if (j < 0)
                return e - m;
        }
        e += skip[x];
    }
    return -1;
}

// Exact search with the shift taken from the window's last two bytes (a
// hashed pair table): on text whose bytes mostly occur in the pattern a pair
// is far rarer than a byte, so the window moves much further per step.
inline unsigned PairHash(uint8_t x, uint8_t y) {
    return ((unsigned(x) << 4) ^ y) & 4095u;
}

int64_t HorspoolPairs(const uint8_t *b, int64_t n, const uint8_t *p, int64_t m, int64_t start) {
    int32_t shift[4096];
    const int32_t far = int32_t(std::min<int64_t>(m - 1, INT32_MAX));
    for (int32_t &v : shift)
        v = far;
    // Pairs ending at 1 .. m-2; a later position (a smaller shift) wins, also
    // over a pair that shares its hash.
    for (int64_t i = 1; i + 1 < m; ++i)
        shift[PairHash(p[i - 1], p[i])] = int32_t(std::min<int64_t>(m - 1 - i, INT32_MAX));
    const uint8_t last = p[m - 1], before = p[m - 2];
    // When the pattern's last byte is rare in the text (sampled from the
    // block's start), the window jumps straight to its next occurrence with
    // memchr, which scans many bytes per step.
    const int64_t sample = std::min<int64_t>(n - start, 4096);
    int64_t seen = 0;
    for (const uint8_t *q = b + start, *qe = q + sample; q < qe; ++q)
        seen += *q == last;
    if (sample >= 1024 && seen * 64 < sample) {
        const int32_t after = shift[PairHash(before, last)];
        for (int64_t e = start + m; e <= n;) {
            const void *q = std::memchr(b + e - 1, last, size_t(n - (e - 1)));
            if (q == nullptr)
                return -1;
            e = static_cast<const uint8_t *>(q) - b + 1;
            if (b[e - 2] == before && std::memcmp(b + (e - m), p, size_t(m - 2)) == 0)
                return e - m;
            e += std::max<int32_t>(1, std::min(after, shift[PairHash(b[e - 2], last)]));
        }
        return -1;
    }
    for (int64_t e = start + m; e <= n;) {
        const uint8_t y = b[e - 1], x = b[e - 2];
        if (y == last && x == before && std::memcmp(b + (e - m), p, size_t(m - 2)) == 0)
            return e - m;
        e += shift[PairHash(x, y)];
    }
    return -1;
}

int64_t Horspool(std::string_view buf, std::string_view pat, int64_t start, const uint8_t *lower) {
    const int64_t n = int64_t(buf.size()), m = int64_t(pat.size());
    if (m == 0 || n < m)
        return -1;
    if (start < 0)
        start = 0;
    if (start > n - m)
        return -1;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(buf.data());
    const uint8_t *p = reinterpret_cast<const uint8_t *>(pat.data());
    if (lower)
        return HorspoolLoop<true>(b, n, p, m, start, lower);
    if (m >= 3)
        return HorspoolPairs(b, n, p, m, start);
    return HorspoolLoop<false>(b, n, p, m, start, nullptr);
}

bool Matches(const uint8_t *w, std::string_view pat, const uint8_t *lower) {
    for (size_t j = 0; j < pat.size(); ++j) {
        uint8_t x = w[j], y = U8(pat[j]);
        if (x != y && (!lower || lower[x] != y))
            return false;
    }
    return true;
}

int64_t Backward(std::string_view buf, std::string_view pat, int64_t start, const uint8_t *lower) {
    const int64_t n = int64_t(buf.size()), m = int64_t(pat.size());
    if (m == 0 || n < m || start < 0)
        return -1;
    int64_t pos = std::min(start, n - m);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(buf.data());
    const uint8_t first = U8(pat[0]);
    for (; pos >= 0; --pos) {
        uint8_t x = b[pos];
        if ((x == first || (lower && lower[x] == first)) && Matches(b + pos, pat, lower))
            return pos;
    }
    return -1;
}

char32_t DecodeAt(std::string_view s, size_t i, size_t &len);
bool IsWordCodePoint(char32_t cp, bool underscore);

// A whole word ends where a character that is no letter, digit (or "_")
// stands. A byte that belongs to a whole UTF-8 character of two or more bytes
// is judged by that character, so that curly quotes, dashes and no-break
// spaces around a word are boundaries while accented letters are not; any
// other byte is judged as a Windows-1252 character.
bool WordByteIsLetter(uint8_t c, bool underscore) {
    return Tables(CharsetAnsi).alnum[c] || (underscore && c == '_');
}

// The character that ends right before byte i.
bool WordCharBefore(std::string_view buf, int64_t i, bool underscore) {
    if (i <= 0 || i > int64_t(buf.size()))
        return false;
    size_t k = size_t(i) - 1;
    for (int steps = 0; k > 0 && (U8(buf[k]) & 0xC0) == 0x80 && steps < 3; ++steps)
        --k;
    size_t len;
    const char32_t cp = DecodeAt(buf, k, len);
    if (len > 1 && k + len == size_t(i))
        return IsWordCodePoint(cp, underscore);
    return WordByteIsLetter(U8(buf[size_t(i) - 1]), underscore);
}

// The character that starts at byte i.
bool WordCharAt(std::string_view buf, int64_t i, bool underscore) {
    if (i < 0 || i >= int64_t(buf.size()))
        return false;
    size_t len;
    const char32_t cp = DecodeAt(buf, size_t(i), len);
    if (len > 1)
        return IsWordCodePoint(cp, underscore);
    return WordByteIsLetter(U8(buf[size_t(i)]), underscore);
}

int64_t WordForward(std::string_view buf, std::string_view pat, int64_t start,
                    const uint8_t *lower) {
    const int64_t m = int64_t(pat.size());
    for (;;) {
        int64_t pos = Horspool(buf, pat, start, lower);
        if (pos < 0)
            return -1;
        if (!WordCharBefore(buf, pos, true) && !WordCharAt(buf, pos + m, true))
            return pos;
        start = pos + 1;
    }
}

int64_t WordBackward(std::string_view buf, std::string_view pat, int64_t start,
                     const uint8_t *lower) {
    const int64_t m = int64_t(pat.size());
    int64_t pos = Backward(buf, pat, start, lower);
    while (pos >= 0) {
        if (!WordCharBefore(buf, pos, false) && !WordCharAt(buf, pos + m, false))
            return pos;
        if (pos == 0)
            return -1;
        pos = Backward(buf, pat, pos - 1, lower);
    }
    return -1;
}

const uint8_t *LowerOf(TextCharset charset) {
    return Tables(charset).lower.data();
}

// ---- UTF-8 folding ----

constexpr char32_t kRawByte = 0x110000; // an invalid byte: matches nothing

// Decodes one character at i; an invalid sequence gives one raw byte.
char32_t DecodeAt(std::string_view s, size_t i, size_t &len) {
    uint8_t c = U8(s[i]);
    len = 1;
    if (c < 0x80)
        return c;
    size_t need;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        need = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 4;
        cp = c & 0x07;
    } else {
        return kRawByte + c;
    }
    if (i + need > s.size())
        return kRawByte + c;
    for (size_t k = 1; k < need; ++k) {
        uint8_t cc = U8(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return kRawByte + c;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((need == 2 && cp < 0x80) || (need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return kRawByte + c;
    len = need;
    return cp;
}

bool IsWordCodePoint(char32_t cp, bool underscore) {
    return (underscore && cp == '_') || (cp < kRawByte && QChar::isLetterOrNumber(cp));
}

char32_t Fold(char32_t cp) {
    return cp >= kRawByte ? cp : QChar::toCaseFolded(cp);
}

// Every character whose folded form is f (f itself included).
const std::vector<char32_t> &FoldVariants(char32_t f) {
    static std::unordered_map<char32_t, std::vector<char32_t>> rev = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> r;
        for (char32_t c = 0; c < 0x20000; ++c) {
            char32_t x = QChar::toCaseFolded(c);
            if (x != c)
                r[x].push_back(c);
        }
        return r;
    }();
    static std::vector<char32_t> one(1);
    auto it = rev.find(f);
    if (it == rev.end()) {
        one[0] = f;
        return one;
    }
    if (std::find(it->second.begin(), it->second.end(), f) == it->second.end())
        it->second.push_back(f);
    return it->second;
}

uint8_t FirstUtf8Byte(char32_t cp) {
    if (cp < 0x80)
        return uint8_t(cp);
    if (cp < 0x800)
        return uint8_t(0xC0 | (cp >> 6));
    if (cp < 0x10000)
        return uint8_t(0xE0 | (cp >> 12));
    return uint8_t(0xF0 | (cp >> 18));
}

bool FoldedWordCharBefore(std::string_view s, size_t i) {
    if (i == 0)
        return false;
    size_t k = i - 1, steps = 0;
    while (k > 0 && (U8(s[k]) & 0xC0) == 0x80 && steps < 3) {
        --k;
        ++steps;
    }
    size_t len;
    char32_t cp = DecodeAt(s, k, len);
    if (k + len != i) // not one whole character: look at the last byte alone
        cp = U8(s[i - 1]) < 0x80 ? char32_t(U8(s[i - 1])) : kRawByte;
    return IsWordCodePoint(cp, true);
}

bool FoldedWordCharAt(std::string_view s, size_t i) {
    if (i >= s.size())
        return false;
    size_t len;
    char32_t cp = DecodeAt(s, i, len);
    return IsWordCodePoint(cp, true);
}

} // namespace

void BuildLowerTable(LowerTable &table, TextCharset charset) {
    table = Tables(charset).lower;
}

uint8_t UpperCaseChar(uint8_t ch, TextCharset charset) {
    return Tables(charset).upper[ch];
}

int64_t SearchText(std::string_view buf, std::string_view pat, int64_t start) {
    return Horspool(buf, pat, start, nullptr);
}

int64_t SearchTextNoCase(std::string_view buf, std::string_view pat, int64_t start,
                         TextCharset charset) {
    return Horspool(buf, pat, start, LowerOf(charset));
}

int64_t SearchWord(std::string_view buf, std::string_view pat, int64_t start) {
    return WordForward(buf, pat, start, nullptr);
}

int64_t SearchWordNoCase(std::string_view buf, std::string_view pat, int64_t start,
                         TextCharset charset) {
    return WordForward(buf, pat, start, LowerOf(charset));
}

int64_t SearchTextBack(std::string_view buf, std::string_view pat, int64_t start) {
    return Backward(buf, pat, start, nullptr);
}

int64_t SearchTextBackNoCase(std::string_view buf, std::string_view pat, int64_t start,
                             TextCharset charset) {
    return Backward(buf, pat, start, LowerOf(charset));
}

int64_t SearchWordBack(std::string_view buf, std::string_view pat, int64_t start) {
    return WordBackward(buf, pat, start, nullptr);
}

int64_t SearchWordBackNoCase(std::string_view buf, std::string_view pat, int64_t start,
                             TextCharset charset) {
    return WordBackward(buf, pat, start, LowerOf(charset));
}

int64_t SearchTextFolded(std::string_view buf, std::string_view pat, int64_t start,
                         size_t &matchLen, bool wholeWords) {
    std::vector<char32_t> p;
    for (size_t i = 0; i < pat.size();) {
        size_t len;
        p.push_back(Fold(DecodeAt(pat, i, len)));
        i += len;
    }
    if (p.empty())
        return -1;
    bool firstByte[256] = {};
    if (p[0] >= kRawByte)
        firstByte[p[0] - kRawByte] = true;
    else
        for (char32_t v : FoldVariants(p[0]))
            firstByte[FirstUtf8Byte(v)] = true;
    const size_t n = buf.size();
    for (size_t i = start < 0 ? 0 : size_t(start); i < n; ++i) {
        if (!firstByte[U8(buf[i])])
            continue;
        size_t j = i, k = 0;
        while (k < p.size() && j < n) {
            size_t len;
            if (Fold(DecodeAt(buf, j, len)) != p[k])
                break;
            j += len;
            ++k;
        }
        if (k < p.size())
            continue;
        if (wholeWords && (FoldedWordCharBefore(buf, i) || FoldedWordCharAt(buf, j)))
            continue;
        matchLen = j - i;
        return int64_t(i);
    }
    return -1;
}

// ---- Files ----

namespace {

constexpr size_t kBlock = FindTextBlockSize;

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (U8(c) >= 0x80)
            return false;
    return true;
}

} // namespace

int64_t FindTextInFile(const std::string &fileName, bool &abortFlag, const FindTextOptions &opt) {
    // The layer opens regular files only, so a FIFO or device never blocks here.
    FileHandle fd = OpenFileHandle(fileName, 0);
    if (fd == INVALID_FILE_HANDLE)
        return -1;
    OwnedFileHandle closer(fd);

    std::string pattern = opt.text;
    if (opt.hex) {
        std::string bytes;
        if (ParseHexString(opt.text, bytes))
            pattern = bytes;
    }
    if (pattern.empty())
        return -1;

    // Choose the matcher. Program texts are UTF-8: a non-ASCII pattern folds
    // per code point unless the DOS character set was asked for.
    enum { Exact, Table, Folded } kind = Exact;
    const uint8_t *lower = nullptr;
    size_t maxLen = pattern.size();
    if (!opt.caseSensitive) {
        kind = Table;
        if (opt.dosCharset) {
            lower = LowerOf(CharsetOem);
        } else if (IsAscii(pattern)) {
            lower = LowerOf(CharsetAnsi);
        } else if (IsValidUtf8(pattern)) {
            kind = Folded;
            maxLen = 0;
            for (size_t i = 0; i < pattern.size();) {
                size_t len;
                DecodeAt(pattern, i, len);
                i += len;
                maxLen += 4; // a folded variant may be up to 4 bytes long
            }
        } else {
            lower = AsciiLower().data();
        }
        if (lower != nullptr)
            for (char &c : pattern)
                c = char(lower[U8(c)]);
    }
    auto match = [&](std::string_view view, int64_t from) -> int64_t {
        size_t len;
        if (kind == Folded)
            return SearchTextFolded(view, pattern, from, len, opt.wholeWords);
        if (opt.wholeWords)
            return WordForward(view, pattern, from, lower);
        return Horspool(view, pattern, from, lower);
    };

    // A match is taken only where the block holds it whole together with a
    // whole character on either side (what a whole word is judged by). Starts
    // in the block's last `tail` bytes are therefore left to the next block,
    // which begins with the bytes from one character before them on.
    const size_t tail = maxLen + 3;
    const size_t keepMax = tail + 4;
    // One buffer per thread, kept between files: a search over many small
    // files would otherwise map and clear a fresh block for each. A search
    // started from a message served inside another gets a buffer of its own.
    thread_local std::vector<char> shared;
    thread_local bool sharedInUse = false;
    std::vector<char> own;
    std::vector<char> &buf = sharedInUse ? own : shared;
    struct Release {
        bool *flag;
        ~Release() {
            if (flag != nullptr)
                *flag = false;
        }
    } release{sharedInUse ? nullptr : &sharedInUse};
    sharedInUse = true;
    if (buf.size() < kBlock + keepMax)
        buf.resize(kBlock + keepMax);
    size_t kept = 0;
    int64_t base = 0, from = 0;
    for (;;) {
        int err = FS_OK;
        const int64_t r = ReadFileBlock(fd, buf.data() + kept, int64_t(kBlock), &err);
        if (err != FS_OK)

            return -1; // unreadable: no match, also for "not containing"
        if (opt.bytesRead != nullptr)
            *opt.bytesRead += r;
        const size_t len = kept + size_t(r);
        const bool lastBlock = size_t(r) < kBlock;
        const int64_t decided = lastBlock ? int64_t(len) : int64_t(len) - int64_t(tail);
        const int64_t pos = match(std::string_view(buf.data(), len), from);
        if (pos >= 0 && pos < decided)
            return opt.notContaining ? -1 : base + pos;
        ProcessMessages();
        if (abortFlag)
            return -1;
        if (lastBlock)
            return opt.notContaining ? 0 : -1;
        const size_t keep = keepMax; // a block that is not the last is longer
        std::memmove(buf.data(), buf.data() + (len - keep), keep);
        base += int64_t(len - keep);
        kept = keep;
        from = int64_t(keep - tail);
    }
}
