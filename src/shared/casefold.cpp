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

int CompareNames(std::string_view a, std::string_view b) {
    std::string fa = FoldCase(a), fb = FoldCase(b);
    int c = fa.compare(fb);
    if (c != 0)
        return c < 0 ? -1 : 1;
    c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameTextFolded(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b)
        return true;
    return FoldCase(a) == FoldCase(b);
}
