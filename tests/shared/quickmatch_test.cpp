#include "shared/quickmatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
    const char *name;
    const char *typed;
    bool matches;
};

TEST(QuickSearchMatch, NamePartAndExtensionPartBeginWithTheTypedParts) {
    const MatchCase cases[] = {
        {"readme.txt", "r", true},
        {"readme.txt", "REA", true},
        {"readme.txt", "readme", true},
        {"readme.txt", "readmex", false},
        {"readme.txt", "readme.txt", true},
        // a dot splits the typed text: name part, then extension part
        {"readme.txt", "r.t", true},
        {"readme.txt", "r.", true},
        {"readme.txt", "r.x", false},
        {"readme.txt", ".t", true},
        {"readme", "r.", true},
        {"readme", "r.t", false},
        // the last dot counts, in the name and in the text
        {"a.b.txt", "a.b.t", true},
        {"a.b.txt", "a.t", true},
        {"a.b.txt", "b.t", false},
        {"a.b.txt", "a.b", false},
        {".profile", ".p", true},
        {".profile", "p", false},
        // digits and characters that are wildcards elsewhere are plain here
        {"2024.log", "20", true},
        {"2024.log", "21", false},
        {"a*b", "a*", true},
        {"abc", "a*", false},
        {"a?c", "a?", true},
        {"abc", "a?", false},
        // UTF-8 names match letter by letter without regard to case
        {"Ärger.doc", "ä", true},
        {"ärger.doc", "ÄR", true},
        {"Ärger.doc", "a", false},
        {"straße.txt", "STRASSE", false},
        {"Привет.txt", "пр.T", true},
        {"日本.txt", "日", true},
        // names of flat views and archives match by their last component
        {"sub\\dir\\readme.txt", "rea", true},
        {"sub\\dir\\readme.txt", "sub", false},
        {"readme.txt", "", true},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(QuickSearchMatches(c.name, c.typed), c.matches) << c.name << " / " << c.typed;
}

struct FindCase {
    int start;
    const char *typed;
    bool forward;
    int found;
};

TEST(QuickSearchMatch, FindsTheNextMatchAndWrapsAroundOnce) {
    const std::vector<std::string> names = {"..", "alpha", "beta", "alpine.txt", "Beta.c", "gamma"};
    const FindCase cases[] = {
        {0, "a", true, 1},     {2, "a", true, 3},  {4, "a", true, 1}, // wraps past the end
        {4, "a", false, 3},                                           // backward
        {0, "a", false, 3},                       // backward wraps past the start
        {-1, "b", true, 2},                       // below 0: the last entry, then around
        {-1, "g", false, 5},   {6, "b", true, 2}, // past the end: the first entry
        {99, "al.t", true, 3}, {0, "x", true, -1}, {3, "gamma", true, 5},
    };
    auto at = [&](int i) { return std::string_view(names[size_t(i)]); };
    for (const FindCase &c : cases)
        EXPECT_EQ(FindQuickSearchIndex(int(names.size()), c.start, c.typed, c.forward, at), c.found)
            << c.start << " " << c.typed << " " << c.forward;
    EXPECT_EQ(FindQuickSearchIndex(0, 0, "a", true, at), -1);
}

} // namespace
