// Case folding over Qt's Unicode tables; ASCII-only for byte strings that are
// not UTF-8 (a name on disk need not be).
#include "shared/casefold.h"

#include <QString>

namespace {

bool AllAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

std::string AsciiMap(std::string_view s, bool upper) {
    std::string out(s);
    for (char &c : out) {
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

} // namespace

bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

std::string FoldCase(std::string_view s) {
    if (AllAscii(s) || !IsValidUtf8(s))
        return AsciiMap(s, false);
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    QByteArray b = q.toCaseFolded().toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

std::string UpperCase(std::string_view s) {
    if (AllAscii(s) || !IsValidUtf8(s))
        return AsciiMap(s, true);
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    QByteArray b = q.toUpper().toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

namespace {

inline int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Walks both texts while they are ASCII; the first non-ASCII byte hands the
// rest (which starts on a character boundary, since all before it was ASCII)
// to the full folding. Whether a text is valid UTF-8 does not change by
// dropping an ASCII prefix, so the result equals folding the whole texts.
int CompareMapped(std::string_view a, std::string_view b, bool upper) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80) {
            std::string_view ra = a.substr(i), rb = b.substr(i);
            std::string fa = upper ? UpperCase(ra) : FoldCase(ra);
            std::string fb = upper ? UpperCase(rb) : FoldCase(rb);
            return Sign(fa.compare(fb));
        }
        if (upper) {
            if (x >= 'a' && x <= 'z')
                x = static_cast<unsigned char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z')
                y = static_cast<unsigned char>(y - 'a' + 'A');
        } else {
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One is a prefix of the other (after folding). The longer rest may still
    // fold to nothing only in theory; fold it to be exact when non-ASCII.
    if (a.size() == b.size())
        return 0;
    std::string_view ra = a.substr(n), rb = b.substr(n);
    if (AllAscii(ra) && AllAscii(rb))
        return a.size() < b.size() ? -1 : 1;
    std::string fa = upper ? UpperCase(ra) : FoldCase(ra);
    std::string fb = upper ? UpperCase(rb) : FoldCase(rb);
    return Sign(fa.compare(fb));
}

} // namespace

int CompareFolded(std::string_view a, std::string_view b) {
    return CompareMapped(a, b, false);
}

int CompareUpper(std::string_view a, std::string_view b) {
    return CompareMapped(a, b, true);
}

int CompareNames(std::string_view a, std::string_view b) {
    int c = CompareFolded(a, b);
    if (c != 0)
        return c;
    return Sign(a.compare(b));
}

bool SameTextFolded(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    return CompareFolded(a, b) == 0;
}
