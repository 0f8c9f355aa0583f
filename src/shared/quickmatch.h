// Matching of the text typed into the quick-search box against entry names:
// the typed text and the name are both split at their last "."; the name
// part must begin with the typed name part and, when the text holds a dot,
// the extension with the typed extension (both without regard to case,
// counted in characters, so UTF-8 names match letter by letter).
#pragma once

#include <functional>
#include <string_view>

// True when the entry name (taken after its last "\") matches the text.
bool QuickSearchMatches(std::string_view entryName, std::string_view typed);

// The first matching index from `start` in the given direction, wrapping
// around the end (forward) or the start (backward) once; -1 when no entry
// matches or there are none. A start below 0 means the last entry, one at or
// above the count the first.
int FindQuickSearchIndex(int count, int start, std::string_view typed, bool forward,
                         const std::function<std::string_view(int)> &nameAt);
