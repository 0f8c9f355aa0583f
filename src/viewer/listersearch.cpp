// The viewer's search (see listersearch.h).
#include "viewer/listersearch.h"

#include "shared/strutil.h"
#include "viewer/listercharsets.h"

#include <algorithm>
#include <vector>

namespace {

// Bytes on either side of a hit that a whole-word test looks at: a hit this
// near to a block's cut edge is judged in the block that holds it whole.
constexpr int64_t kEdge = 8;

// Next code point of UTF-8 text; invalid bytes count as one unknown char.
char32_t NextCodePoint(std::string_view s, size_t &i) {
    const auto c = uint8_t(s[i]);
    int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0 || i + size_t(more) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; ++k)
        cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(more) + 1;
    return cp;
}

bool EncodeThroughTable(std::string_view utf8, const ListerCharTable &table, std::string &out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x80) {
            out += char(cp); // ASCII, control bytes included, stands for itself
            continue;
        }
        auto at = std::find(table.begin() + 128, table.end(), cp);
        if (at == table.end())
            return false;
        out += char(at - table.begin());
    }
    return true;
}

std::string EncodeUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    auto unit = [&](char16_t u) {
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            unit(char16_t(cp));
        }
    }
    return out;
}

// One search in a block, forward from `start`; `len` receives the match's length.
int64_t ForwardIn(std::string_view buf, const ListerNeedle &n, int64_t start, size_t &len) {
    len = n.bytes.size();
    if (n.folded)
        return SearchTextFolded(buf, n.bytes, start, len, n.wholeWords);
    if (n.caseSensitive)
        return n.wholeWords ? SearchWord(buf, n.bytes, start) : SearchText(buf, n.bytes, start);
    return n.wholeWords ? SearchWordNoCase(buf, n.bytes, start, n.charset)
                        : SearchTextNoCase(buf, n.bytes, start, n.charset);
}

// The last hit in a block that starts at `start` or before.
int64_t BackwardIn(std::string_view buf, const ListerNeedle &n, int64_t start, size_t &len) {
    len = n.bytes.size();
    if (n.folded) {
        // Folded matches vary in length: the last one found going forward.
        int64_t best = -1;
        size_t bestLen = 0;
        for (int64_t k = ForwardIn(buf, n, 0, len); k >= 0 && k <= start;
             k = ForwardIn(buf, n, k + 1, len)) {
            best = k;
            bestLen = len;
        }
        len = bestLen;
        return best;
    }
    if (n.caseSensitive)
        return n.wholeWords ? SearchWordBack(buf, n.bytes, start)
                            : SearchTextBack(buf, n.bytes, start);
    return n.wholeWords ? SearchWordBackNoCase(buf, n.bytes, start, n.charset)
                        : SearchTextBackNoCase(buf, n.bytes, start, n.charset);
}

} // namespace

bool MakeListerNeedle(std::string_view typed, bool hex, bool caseSensitive, bool wholeWords,
                      ListerMode mode, bool byteSwapped, ListerFontKind font, ListerNeedle &out) {
    out = ListerNeedle();
    out.wholeWords = wholeWords;
    out.charset = font == FontAscii ? CharsetOem : CharsetAnsi;
    if (hex) {
        // Bytes are bytes: no case, no character set.
        out.caseSensitive = true;
        out.wholeWords = false;
        return ParseHexString(typed, out.bytes) && !out.bytes.empty();
    }
    const std::string text = ExpandEscapes(typed);
    if (text.empty())
        return false;
    out.caseSensitive = caseSensitive;
    switch (mode) {
    case ModeUtf8:
    case ModeHtml:
        out.bytes = text;
        out.folded = !caseSensitive;
        return true;
    case ModeUnicode:
        // UTF-16 is matched as written (the window swaps pairs, the file does not).
        out.bytes = EncodeUtf16(text, byteSwapped);
        out.caseSensitive = true;
        out.wholeWords = false;
        return true;
    default:
        break;
    }
    if (!EncodeThroughTable(text, font == FontAscii ? OemCharTable() : AnsiCharTable(), out.bytes))
        return false;
    if (!caseSensitive) {
        LowerTable lower;
        BuildLowerTable(lower, out.charset);
        for (char &c : out.bytes)
            c = char(lower[uint8_t(c)]);
    }
    return true;
}

ListerHit FindInListerSource(ListerSource &source, int64_t fileSize, const ListerNeedle &needle,
                             int64_t from, bool backwards, const std::function<bool()> &stop,
                             uint64_t *bytesRead) {
    ListerHit hit;
    const auto m = int64_t(needle.bytes.size());
    if (m == 0 || fileSize < m)
        return hit;
    // The longest match: folded letters may take more bytes than typed.
    const int64_t longest = needle.folded ? 4 * m + 4 : m;
    const int64_t overlap = longest + 2 * kEdge;
    std::vector<uint8_t> block(size_t(std::max(kListerSearchBlock, 4 * overlap)));
    const auto blockSize = int64_t(block.size());
    from = std::clamp<int64_t>(from, 0, fileSize);
    int64_t start =
        backwards ? std::max<int64_t>(0, std::min(fileSize, from + longest + kEdge) - blockSize)
                  : std::max<int64_t>(0, from - kEdge);
    bool first = true;
    for (;;) {
        if (!first && stop && stop()) {
            hit.result = ListerFind::Stopped;
            return hit;
        }
        first = false;
        const int64_t want = std::min(blockSize, fileSize - start);
        const int64_t n = want > 0 ? source.ReadAt(start, block.data(), want) : 0;
        if (n < 0) {
            hit.result = ListerFind::ReadError;
            return hit;
        }
        if (bytesRead)
            *bytesRead += uint64_t(n);
        const std::string_view buf(reinterpret_cast<const char *>(block.data()), size_t(n));
        const int64_t end = start + n;
        const bool atStart = start == 0, atEnd = end >= fileSize || n < want;
        // A hit counts when its surroundings lie in this block (or the file ends there).
        auto whole = [&](int64_t k, size_t len) {
            return (atStart || k >= kEdge) && (atEnd || k + int64_t(len) <= n - kEdge);
        };
        size_t len = 0;
        if (!backwards) {
            for (int64_t k = ForwardIn(buf, needle, std::max<int64_t>(0, from - start), len);
                 k >= 0; k = ForwardIn(buf, needle, k + 1, len)) {
                if (whole(k, len)) {
                    hit = {ListerFind::Found, start + k, int64_t(len)};
                    return hit;
                }
                if (k + int64_t(len) > n - kEdge)
                    break; // the rest is judged in the next block
            }
            if (atEnd || n < overlap)
                return hit;
            start = end - overlap;
        } else {
            for (int64_t k = BackwardIn(buf, needle, std::min(from - start, n - 1), len); k >= 0;
                 k = k > 0 ? BackwardIn(buf, needle, k - 1, len) : -1) {
                if (whole(k, len)) {
                    hit = {ListerFind::Found, start + k, int64_t(len)};
                    return hit;
                }
                if (k < kEdge && !atStart)
                    break; // judged in the block before
            }
            if (atStart)
                return hit;
            start = std::max<int64_t>(0, start + overlap - blockSize);
        }
    }
}

ListerHit FindInLister(ListerCore &core, const ListerNeedle &needle, int64_t from, bool backwards,
                       const std::function<bool()> &stop) {
    if (core.Source() == nullptr)
        return {};
    uint64_t read = 0;
    ListerHit hit =
        FindInListerSource(*core.Source(), core.FileSize(), needle, from, backwards, stop, &read);
    core.CountBytesRead(read);
    return hit;
}
