// The checked text formatter: walks the format once, and for each specifier
// takes the next argument only when it is of the kind the specifier needs.
#include "platform/core/formatter.h"

#include <climits>

namespace {

// Widths beyond this only come from a broken or hostile text; they are cut so a
// language file cannot make one message take gigabytes.
constexpr int kMaxWidth = 4096;

struct Conversion {
    bool left = false;
    bool zero = false;
    bool alt = false;
    int width = 0;
    int precision = -1; // -1: none given
    char type = 0;
};

// Number of characters (UTF-8 lead bytes and single bytes) in a text.
size_t CharCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Byte length of the first `chars` characters of a text.
size_t PrefixBytes(std::string_view s, size_t chars) {
    size_t i = 0;
    size_t seen = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == chars)
                break;
            ++seen;
        }
        ++i;
    }
    return i;
}

void Pad(std::string &out, std::string_view body, const Conversion &sp) {
    size_t len = CharCount(body);
    size_t width = static_cast<size_t>(sp.width);
    if (len >= width) {
        out += body;
    } else if (sp.left) {
        out += body;
        out.append(width - len, ' ');
    } else {
        out.append(width - len, ' ');
        out += body;
    }
}

std::string Digits(uint64_t v, unsigned base, bool upper) {
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string d;
    do {
        d.insert(d.begin(), set[v % base]);
        v /= base;
    } while (v != 0);
    return d;
}

void FormatNumber(std::string &out, int64_t value, const Conversion &sp) {
    std::string sign;
    std::string prefix;
    std::string digits;
    switch (sp.type) {
    case 'd':
    case 'i':
        if (value < 0) {
            sign = "-";
            digits = Digits(uint64_t(0) - static_cast<uint64_t>(value), 10, false);
        } else {
            digits = Digits(static_cast<uint64_t>(value), 10, false);
        }
        break;
    default: {
        // Unsigned forms show a negative 32-bit value the way a 32-bit
        // program did (-1 is 4294967295, ffffffff); wider values keep 64 bits.
        uint64_t u = static_cast<uint64_t>(value);
        if (value < 0 && value >= INT32_MIN)
            u &= 0xFFFFFFFFu;
        if (sp.type == 'u') {
            digits = Digits(u, 10, false);
        } else {
            bool upper = sp.type == 'X';
            digits = Digits(u, 16, upper);
            if (sp.alt && u != 0)
                prefix = upper ? "0X" : "0x";
        }
        break;
    }
    }
    if (sp.precision >= 0) {
        if (sp.precision == 0 && digits == "0")
            digits.clear();
        else if (digits.size() < static_cast<size_t>(sp.precision))
            digits.insert(0, static_cast<size_t>(sp.precision) - digits.size(), '0');
    }
    std::string body = sign + prefix;
    size_t len = body.size() + digits.size();
    if (sp.zero && !sp.left && sp.precision < 0 && len < static_cast<size_t>(sp.width))
        body.append(static_cast<size_t>(sp.width) - len, '0');
    body += digits;
    Pad(out, body, sp);
}

// Reads a decimal count, saturating instead of overflowing.
int ReadCount(const std::string &fmt, size_t &i) {
    long v = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        v = v * 10 + (fmt[i] - '0');
        if (v > kMaxWidth)
            v = kMaxWidth;
        ++i;
    }
    return static_cast<int>(v);
}

} // namespace

std::string FormatText(const std::string &fmt, const std::vector<FmtArg> &args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    size_t next = 0; // index of the next unused argument
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= fmt.size()) { // a lone "%" at the end
            out += '%';
            break;
        }
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion sp;
        for (; i < fmt.size(); ++i) {
            if (fmt[i] == '-')
                sp.left = true;
            else if (fmt[i] == '0')
                sp.zero = true;
            else if (fmt[i] == '#')
                sp.alt = true;
            else
                break;
        }
        // "*" widths and the short "h" size are not part of what the program's
        // texts use; they are read as part of the specifier and marked.
        bool unsupported = false;
        if (i < fmt.size() && fmt[i] == '*') {
            unsupported = true;
            ++i;
        }
        sp.width = ReadCount(fmt, i);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            sp.precision = ReadCount(fmt, i);
        }
        bool isLong = false;
        if (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h')) {
            isLong = fmt[i] == 'l';
            unsupported = unsupported || fmt[i] == 'h';
            ++i;
        }
        if (i >= fmt.size()) {
            // The text ends inside a specifier: show what was there, marked.
            out += kFmtMismatchMark;
            break;
        }
        sp.type = fmt[i++];
        bool wantsNumber = false;
        bool wantsText = false;
        switch (sp.type) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            wantsNumber = true;
            break;
        case 'c':
            wantsNumber = !isLong;
            break;
        case 's':
            wantsText = !isLong;
            break;
        default:
            break;
        }
        if (unsupported || (!wantsNumber && !wantsText)) {
            // Not a specifier this formatter knows: no argument is taken.
            out += kFmtMismatchMark;
            continue;
        }
        if (next >= args.size()) {
            out += kFmtMismatchMark;
            continue;
        }
        const FmtArg &a = args[next++];
        if (a.isText() != wantsText) {
            out += kFmtMismatchMark;
            continue;
        }
        if (sp.type == 's') {
            std::string_view t = a.text();
            if (sp.precision >= 0)
                t = t.substr(0, PrefixBytes(t, static_cast<size_t>(sp.precision)));
            Pad(out, t, sp);
        } else if (sp.type == 'c') {
            char ch = static_cast<char>(a.number() & 0xFF);
            Pad(out, ch ? std::string_view(&ch, 1) : std::string_view(), sp);
        } else {
            FormatNumber(out, a.number(), sp);
        }
    }
    return out;
}
