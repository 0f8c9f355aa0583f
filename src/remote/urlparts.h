// The parts of an address such as "ftp://user:password@host:port/path", as
// connecting, the session dialogs and the HTTP client take them apart.
#pragma once

#include <string>

// The parts of "scheme://user:password@host:port/path": the user part ends
// at the last "@" before the path, the password after the first ":" in it
// (user and password percent-decoded). The path begins at the first "/"
// after the user part (empty without one); a password may hold "/" when the
// text after its ":" up to that "/" is no port number. A text without "://"
// is taken whole.
struct UrlParts {
    std::string user, password, host, path;
};
UrlParts SplitUrl(const std::string &url);
// True when the user name or password of an address holds a "/", "?" or
// "#" as it was typed: where its user part ends can then only be guessed,
// so the address is refused (such characters are written %2F, %3F, %23).
bool UrlUserPartHasRawDelimiter(const std::string &url);
// The URL with its password (and the ":" before it) left out.
std::string UrlWithoutPassword(const std::string &url);
// "%2F"-style escapes decoded; a "%" without two hexadecimal digits stays.
std::string DecodePercentEscapes(const std::string &text);
