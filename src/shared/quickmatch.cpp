/*
 * Decides whether an entry name fits the typed text, and walks a list in a circle, fetching one
 * name at a time through the caller's function, until one fits.
 */
#include "shared/quickmatch.h"

#include "shared/casefold.h"

namespace {

struct NameParts {
    std::string_view name;
    std::string_view ext;
    bool dot = false;
};

NameParts SplitAtLastDot(std::string_view s) {
    const size_t dot = s.rfind('.');
    if (dot == std::string_view::npos)
        return {s, {}, false};
    return {s.substr(0, dot), s.substr(dot + 1), true};
}

bool BeginsWith(std::string_view text, std::string_view prefix) {
    return FoldCase(text).starts_with(FoldCase(prefix));
}

} // namespace

bool QuickSearchMatches(std::string_view entryName, std::string_view typed) {
    const size_t slash = entryName.rfind('\\');
    if (slash != std::string_view::npos)
        entryName.remove_prefix(slash + 1);
    const NameParts want = SplitAtLastDot(typed);
    const NameParts have = SplitAtLastDot(entryName);
    if (!BeginsWith(have.name, want.name))
        return false;
    // "read." has a dot but an empty extension, which every extension begins with, so the name
    // part alone decides.
    return !want.dot || BeginsWith(have.ext, want.ext);
}

int FindQuickSearchIndex(int count, int start, std::string_view typed, bool forward,
                         const std::function<std::string_view(int)> &nameAt) {
    if (count <= 0)
        return -1;
    if (start < 0)
        start = count - 1;
    if (start >= count)
        start = 0;
    const int step = forward ? 1 : -1;
    // Adding count keeps a backward step from going negative: with 5 entries, index 0 leads to (0
    // - 1 + 5) % 5 = 4.
    for (int k = 0, i = start; k < count; ++k, i = (i + step + count) % count)
        if (QuickSearchMatches(nameAt(i), typed))
            return i;
    return -1;
}
