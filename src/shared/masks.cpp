// Wildcard masks and mask lists. Matching works on sequences of characters:
// code points for valid UTF-8, bytes otherwise (kept apart from code points so
// that a stray byte never equals a letter).
#include "shared/masks.h"

#include "shared/casefold.h"
#include "shared/settingfiles.h"

#include <cstdint>
#include <vector>

SwitchSetting Small83Names{ConfigKey("Small83Names"), false};

namespace {

using Units = std::vector<uint32_t>;

// A byte of a text that is not UTF-8 becomes a value above the code point range.
constexpr uint32_t kRawByte = 0x110000;

Units ToUnits(std::string_view s) {
    Units out;
    out.reserve(s.size());
    if (!IsValidUtf8(s)) {
        for (unsigned char c : s)
            out.push_back(c < 0x80 ? c : kRawByte + c);
        return out;
    }
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Splits a text into its characters as byte ranges (code points of valid
// UTF-8, single bytes otherwise).
std::vector<std::string_view> Chars(std::string_view s) {
    std::vector<std::string_view> out;
    bool utf8 = IsValidUtf8(s);
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        if (utf8 && c >= 0x80)
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

size_t CountDotUnits(const Units &u, size_t end) {
    size_t n = 0;
    for (size_t i = 0; i < end; ++i)
        if (u[i] == '.')
            ++n;
    return n;
}

} // namespace

int CountDots(std::string_view text) {
    int n = 0;
    for (char c : text)
        if (c == '.')
            ++n;
    return n;
}

bool MatchMask(std::string_view mask, std::string_view name) {
    const Units m = ToUnits(FoldCase(mask));
    const Units n = ToUnits(FoldCase(name));
    size_t mi = 0, ni = 0;
    size_t restart = 0; // name position remembered at the most recent "*"
    for (;;) {
        if (mi == m.size() && ni == n.size())
            return true;
        if (mi < m.size() && m[mi] == '*') {
            restart = ni;
            ++mi;
            if (mi == m.size())
                return true;
            continue;
        }
        if (mi < m.size() && ni < n.size() && (m[mi] == '?' || m[mi] == n[ni])) {
            ++mi;
            ++ni;
            continue;
        }
        if (ni == n.size()) {
            size_t rest = m.size() - mi;
            // "abc.*" matches "abc"; "*." matches names without a dot.
            if (rest == 2 && m[mi] == '.' && m[mi + 1] == '*')
                return true;
            if (rest == 1 && m[mi] == '.')
                return CountDotUnits(m, mi) == CountDotUnits(n, n.size());
        }
        // Back to the nearest "*" at or before the mask cursor.
        size_t k = mi < m.size() ? mi + 1 : m.size();
        while (k > 0 && m[k - 1] != '*')
            --k;
        if (k == 0)
            return false;
        mi = k;
        ++restart;
        if (restart > n.size())
            return false;
        ni = restart;
    }
}

std::optional<std::string> NextMask(NextMaskState &state, std::string_view text) {
    if (!text.empty()) {
        state.text.assign(text);
        state.pos = 0;
        state.active = true;
    }
    if (!state.active)
        return std::nullopt;
    std::string_view rest = std::string_view(state.text).substr(state.pos);
    size_t quote = rest.find('"');
    size_t sep = rest.find_first_of(" ;");
    if (quote == std::string_view::npos || (sep != std::string_view::npos && sep < quote)) {
        if (sep == std::string_view::npos) {
            state.active = false;
            return std::string(rest);
        }
        state.pos += sep + 1;
        return std::string(rest.substr(0, sep));
    }
    size_t close = rest.find('"', quote + 1);
    if (close == std::string_view::npos) {
        state.active = false;
        return std::string(rest.substr(quote + 1));
    }
    std::string mask(rest.substr(quote + 1, close - quote - 1));
    size_t p = close + 1;
    while (p < rest.size() && rest[p] == ' ')
        ++p;
    state.pos += p;
    if (state.pos >= state.text.size())
        state.active = false;
    return mask;
}

bool MatchMaskList(std::string_view list, std::string_view name) {
    std::string_view included = list, excluded;
    bool hasExcluded = false;
    size_t bar = list.find('|');
    if (bar != std::string_view::npos) {
        included = list.substr(0, bar);
        excluded = list.substr(bar + 1);
        while (!excluded.empty() && excluded.front() == ' ')
            excluded.remove_prefix(1);
        hasExcluded = true;
    }
    bool isIncluded = false;
    if (bar == 0) {
        isIncluded = true;
    } else {
        NextMaskState st;
        for (auto m = NextMask(st, included); m; m = NextMask(st, {}))
            if (MatchMask(*m, name)) {
                isIncluded = true;
                break;
            }
    }
    if (isIncluded && hasExcluded && !excluded.empty()) {
        NextMaskState st;
        for (auto m = NextMask(st, excluded); m; m = NextMask(st, {}))
            if (MatchMask(*m, name))
                return false;
    }
    return isIncluded;
}

namespace {

// An 8.3 name in capitals: at most 8 characters before the first dot, at most
// 3 behind it, and nothing that upper-casing would change.
bool IsCapital83(std::string_view name) {
    if (name.empty() || UpperCase(name) != name)
        return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    return Chars(base).size() <= 8 && Chars(ext).size() <= 3;
}

void SplitAtLastDot(std::string_view s, std::string_view &base, std::string_view &ext) {
    size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        base = s;
        ext = {};
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

std::string BuildPart(std::string_view maskPart, std::string_view namePart) {
    std::vector<std::string_view> mc = Chars(maskPart), nc = Chars(namePart);
    std::string out;
    size_t j = 0;
    for (std::string_view c : mc) {
        if (c == "*") {
            for (size_t k = j; k < nc.size(); ++k)
                out += nc[k];
            break;
        }
        if (c == "?") {
            if (j < nc.size())
                out += nc[j];
        } else {
            out += c;
        }
        if (j < nc.size())
            ++j;
    }
    return out;
}

} // namespace

void ApplyRenameMask(std::string &mask, std::string_view name) {
    if (mask == "*.*") {
        // Every name as it is, also one that ends in a dot or a blank: on
        // Linux those are names of their own.
        mask.assign(name);
        return;
    }
    if (mask.find_first_of("*?") == std::string::npos)
        return; // a plain name is the new name, byte for byte
    std::string source(name);
    if (Small83Names && mask != "*.*" && mask.find_first_of("*?") != std::string::npos &&
        IsCapital83(name)) {
        std::vector<std::string_view> c = Chars(name);
        source.assign(c[0]);
        source += FoldCase(name.substr(c[0].size()));
    }
    std::string_view mBase, mExt, nBase, nExt;
    SplitAtLastDot(mask, mBase, mExt);
    SplitAtLastDot(source, nBase, nExt);
    std::string result = BuildPart(mBase, nBase);
    result += '.';
    result += BuildPart(mExt, nExt);
    if (!result.empty() && result.back() == '.')
        result.pop_back();
    mask = std::move(result);
}
