// Letters, digits and case of the program's own syntax: drive letters,
// keywords, settings keys and sections, key names, hexadecimal digits. These
// are ASCII whatever the user's locale. <cctype> and strcasecmp answer by the
// C library's locale instead: in an 8-bit locale a byte such as 0xE4 ("ä" in
// ISO-8859-1) is a letter whose upper case 0xC4 lies far past 'Z', so a table
// indexed by "letter - 'A'" is overrun.
#pragma once

#include <string_view>

constexpr bool IsAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool IsAsciiLetter(char c) {
    return IsAsciiUpper(c) || IsAsciiLower(c);
}
constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr char UpperAsciiChar(char c) {
    return IsAsciiLower(c) ? char(c - 'a' + 'A') : c;
}
constexpr char LowerAsciiChar(char c) {
    return IsAsciiUpper(c) ? char(c - 'A' + 'a') : c;
}

// Equal when ASCII letters are taken without regard to case; every other
// byte must match exactly.
constexpr bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    return true;
}

// The drive number of a drive letter: 0 for "A" or "a" up to 25 for "Z" or
// "z"; -1 for any other character.
constexpr int DriveNumberOfLetter(char c) {
    return IsAsciiLetter(c) ? UpperAsciiChar(c) - 'A' : -1;
}
