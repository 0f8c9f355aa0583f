// Desktop entries (see deskentry.h).
#include "platform/core/deskentry.h"

#include "platform/core/fsposix.h"
#include "platform/core/fstrash.h"

namespace {

// Length of the valid UTF-8 sequence at `i`, 0 when there is none.
size_t Utf8Length(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. 0xC3 shifted
    // right by 5 is 6, hence two. A stray continuation byte or 0xF8 and above gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    if (n == 2 && c < 0xC2)
        return 0; // overlong
    if (n == 3) {
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
            return 0; // overlong or a surrogate
    }
    if (n == 4) {
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        // After 0xF0 a second byte below 0x90 is overlong; anything beyond F4 8F lies past
        // U+10FFFF, the last code point.
        if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90))
            return 0;
    }
    return n;
}

std::string LastComponent(const std::string &path) {
    // A path ending in a slash has an empty last component, so the whole path is returned instead.
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

} // namespace

std::string DesktopEntryValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        size_t n = Utf8Length(text, i);
        // Skips just one byte, so decoding picks up again at the next: C3 41 becomes U+FFFD
        // followed by "A".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Multi-byte sequences are copied here, so the branches below see single ASCII bytes only.
        if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == ' ' && i == 0) {
            // Readers ignore blanks after the "=", so an unescaped first blank would be lost;
            // later ones follow other text and can stay.
            out += "\\s";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += "\xEF\xBF\xBD"; // other control characters have no escape
        } else {
            out += c;
        }
        i += n;
    }
    return out;
}

std::string FileUrlOf(const std::string &linuxPath) {
    return "file://" + FsTrashEscape(linuxPath); // the same escaping as trash records
}

std::string LinkDesktopEntry(const std::string &targetLinux, const std::string &description) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Link\n";
    text += "Name=" + DesktopEntryValue(LastComponent(targetLinux)) + "\n";
    // The URL is built from the raw path and needs no DesktopEntryValue, since percent escaping
    // leaves no backslash or control character.
    text += "URL=" + FileUrlOf(targetLinux) + "\n";
    if (!description.empty())
        text += "Comment=" + DesktopEntryValue(description) + "\n";
    return text;
}

int WriteDesktopEntry(const std::string &linkLinux, const std::string &text, bool replace) {
    FsStagedFile f;
    int rc = replace ? FsReplaceBegin(linkLinux, false, f) : FsNewFileBegin(linkLinux, f);
    if (rc != 0)
        return rc;
    rc = FsWriteAll(f.fd, text.data(), text.size());
    // The staged file is given up, and the caller gets the error of the write.
    if (rc != 0) {
        FsStagedAbort(f);
        return rc;
    }
    return FsStagedCommit(f, true);
}
