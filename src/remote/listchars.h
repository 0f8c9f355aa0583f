// Character tests the listing readers share. Upper-casing also folds the
// Latin-1 "ä" of the German month name, and nothing else beyond ASCII.
#pragma once

#include <string>
#include <string_view>

inline char ListUp(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : (c == '\xE4' ? '\xC4' : c);
}
inline bool ListIsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool ListIsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool ListIsBlank(char c) {
    return c == ' ' || c == '\t';
}
inline std::string ListUpper(std::string_view s) {
    std::string u(s);
    for (char &c : u)
        c = ListUp(c);
    return u;
}
