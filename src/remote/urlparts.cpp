// Taking addresses apart (see urlparts.h).
#include "remote/urlparts.h"

#include "shared/strutil.h"

#include <algorithm>
#include <cstddef>

namespace {

bool HasScheme(const std::string &url, const char *scheme) {
    const std::string s(scheme);
    return url.size() >= s.size() && CompareNoCaseN(url, s, s.size()) == 0;
}

// Where the part after the scheme begins.
size_t AfterScheme(const std::string &url) {
    if (HasScheme(url, "http://"))
        return 7;
    if (HasScheme(url, "ftp://"))
        return 6;
    const size_t sep = url.find("://");
    return sep == std::string::npos ? 0 : sep + 3;
}

} // namespace

namespace {
// Where the user part and the authority of `rest` (the URL after its
// scheme) end: `at` is the "@" closing the user part (npos: none), `end`
// the start of the path. The user part ends at the last "@" before the path;
// a password may hold "/" when a ":" before the first "/" is followed by
// something other than a port number.
void FindAuthority(const std::string &rest, size_t &at, size_t &end) {
    const size_t slash = rest.find('/');
    at = rest.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (slash == std::string::npos || at != std::string::npos) {
        end = slash;
        return;
    }
    const size_t colon = rest.find(':');
    const size_t last = rest.rfind('@');
    const bool port = colon < slash && std::all_of(rest.begin() + static_cast<ptrdiff_t>(colon) + 1,
                                                   rest.begin() + static_cast<ptrdiff_t>(slash),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    if (colon < slash && !port && last != std::string::npos) {
        at = last;
        end = rest.find('/', last);
        return;
    }
    at = std::string::npos;
    end = slash;
}
} // namespace

bool UrlUserPartHasRawDelimiter(const std::string &url) {
    const std::string rest = url.substr(AfterScheme(url));
    const size_t lastAt = rest.rfind('@');
    const size_t delimiter = rest.find_first_of("/?#");
    if (lastAt == std::string::npos || delimiter == std::string::npos || delimiter > lastAt)
        return false;
    // A user part that ends before the delimiter leaves the rest to the path.
    const std::string before = rest.substr(0, delimiter);
    if (before.find('@') != std::string::npos)
        return false;
    // "host:port/path@..." has its "@" in the path; anything else after a
    // ":" is a password cut by the delimiter.
    const size_t colon = before.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string port = before.substr(colon + 1);
    return port.empty() ||
           !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

UrlParts SplitUrl(const std::string &url) {
    UrlParts parts;
    const std::string rest = url.substr(AfterScheme(url));
    size_t at = 0, end = 0;
    FindAuthority(rest, at, end);
    if (end != std::string::npos)
        parts.path = rest.substr(end);
    const std::string authority = rest.substr(0, end);
    if (at == std::string::npos) {
        parts.host = authority;
        return parts;
    }
    const std::string userPart = authority.substr(0, at);
    parts.host = authority.substr(at + 1);
    const size_t colon = userPart.find(':');
    parts.user = DecodePercentEscapes(userPart.substr(0, colon));
    if (colon != std::string::npos)
        parts.password = DecodePercentEscapes(userPart.substr(colon + 1));
    return parts;
}

std::string UrlWithoutPassword(const std::string &url) {
    const size_t start = AfterScheme(url);
    const std::string rest = url.substr(start);
    size_t at = 0, end = 0;
    FindAuthority(rest, at, end);
    const size_t colon = rest.find(':');
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, start + colon) + url.substr(start + at);
}

std::string DecodePercentEscapes(const std::string &text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
