// Wildcard masks, mask lists and rename masks as tables of cases.
#include "shared/masks.h"

#include <gtest/gtest.h>

namespace {

// One row for both matchers: mask holds a single mask for MatchMask and a whole list for
// MatchMaskList.
struct MaskCase {
    const char *mask;
    const char *name;
    bool match;
};

// A dot at the end of a mask asks for no further extension, so "*." takes "readme" but not
// "read.me", and "abc.*" also takes a bare "abc". A star must be able to try again: in "*ab*ab"
// against "abxabab" the second star has to swallow "xab", because stopping at the first later "ab"
// would leave two characters over.
TEST(Masks, MatchMask) {
    const MaskCase cases[] = {
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"*.TXT", "notes.txt", true},
        {"a?c", "ac", false},
        {"a?c", "abc", true},
        {"a?c", "abcd", false},
        {"*a*b", "xaxxb", true},
        {"*a*b", "xaxxbc", false},
        {"*.", "readme", true},
        {"*.", "read.me", false},
        {"a.b.", "a.b", true},
        {"a.b.", "a.c", false},
        {"abc.*", "abc", true},
        {"abc.*", "abcd", false},
        {"*.*", "noext", true},
        {"*.*", "x.y.z", true},
        {"*", "anything.at.all", true},
        {"", "", true},
        {"", "x", false},
        {"?", "", false},
        {"*x", "x", true},
        {"**", "", true},
        {"*ab*ab", "abxabab", true},
        {"*.c", ".c", true},
        // Case folds per character; "?" is one character, not one byte.
        {"straße.*", "STRASSE.txt", false},
        {"ÄRGER.TXT", "ärger.txt", true},
        {"?rger.txt", "ärger.txt", true},
        {"??rger.txt", "ärger.txt", false},
        {"é*", "\xc3\x89t\xc3\xa9", true},
        // A name that is not UTF-8 folds ASCII only and its bytes match by value.
        {"a?c",
         "a\xff"
         "c",
         true},
        {"A\xff*",
         "a\xff"
         "x",
         true},
        {"\xc3\xa9", "\xe9", false},
    };
    for (const MaskCase &c : cases)
        EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// Masks after "|" exclude. With nothing before the bar every name is a candidate, while a wholly
// empty list matches nothing. For "*.txt|a*;b*", "b.txt" passes the first part and is then thrown
// out by the second exclusion.
TEST(Masks, MatchMaskList) {
    const MaskCase cases[] = {
        {"|*.bak", "x.bak", false},
        {"|*.bak", "x.txt", true},
        {"| *.bak", "x.bak", false},
        {"*.c;*.h", "a.h", true},
        {"*.c *.h", "a.h", true},
        {"*.c;*.h", "a.o", false},
        {"\"my file.*\"", "MY FILE.DOC", true},
        {"\"my file.*\"", "my", false},
        {"*.c *.h \"my file.*\" | x*.c", "xy.c", false},
        {"*.c *.h \"my file.*\" | x*.c", "y.c", true},
        {"*.c *.h \"my file.*\" | x*.c", "my file.txt", true},
        {"*.c *.h \"my file.*\" | x*.c", "file.txt", false},
        {"*.c|", "a.c", true},
        {"", "x", false},
        {"\"a;b\"", "a;b", true},
        {"*.c;;*.h", "a.h", true},
        {"\"unclosed *", "unclosed x", true},
        {"*.txt|a*;b*", "b.txt", false},
        {"*.txt|a*;b*", "c.txt", true},
    };
    for (const MaskCase &c : cases)
        EXPECT_EQ(MatchMaskList(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// Each separator ends a mask, so two blanks or a final ";" yield an empty one. After a closing
// quote the blanks are skipped instead, and text in front of an opening quote is dropped.
TEST(Masks, NextMaskSplitsParts) {
    struct Case {
        const char *text;
        std::vector<std::string> masks;
    } cases[] = {
        {"*.c;*.h", {"*.c", "*.h"}},
        {"*.c  *.h", {"*.c", "", "*.h"}},
        {"\"my file.*\"  *.c", {"my file.*", "*.c"}},
        {"x\"a b\"", {"a b"}},
        {"*.c;", {"*.c", ""}},
    };
    for (const Case &c : cases) {
        NextMaskState st;
        std::vector<std::string> got;
        // The first call passes the text and later calls pass nothing, continuing from st. An
        // empty mask is still a value, so only a missing result ends the loop.
        for (auto m = NextMask(st, c.text); m; m = NextMask(st, {}))
            got.push_back(*m);
        EXPECT_EQ(got, c.masks) << c.text;
    }
    // A state that was never given a text has nothing to continue with.
    NextMaskState idle;
    EXPECT_FALSE(NextMask(idle, {}));
}

// Name and extension are filled separately, split at the last dot: "*.old" turns "archive.tar.gz"
// into "archive.tar.old". A "?" copies one character and "*" the rest from that position, so "?a*"
// on "file.txt" gives "f", "a", "le". Without a dot in the mask the extension is lost.
TEST(Masks, ApplyRenameMask) {
    struct Case {
        const char *mask;
        const char *name;
        const char *result;
        bool small83;
    } cases[] = {
        {"*.bak", "report.txt", "report.bak", true},
        {"?a*", "file.txt", "fale", true},
        {"*", "file.txt", "file", true},
        {"*.*", "file", "file", true},
        {"new_*.*", "a.b", "new_.b", true},
        {"*.old", "archive.tar.gz", "archive.tar.old", true},
        {"*.*", "README.TXT", "README.TXT", true},
        {"*.bak", "README.TXT", "Readme.bak", true},
        {"*.bak", "README.TXT", "README.bak", false},
        {"*.bak", "LONGNAMEX.TXT", "LONGNAMEX.bak", true},
        {"*.*", "Readme.txt", "Readme.txt", true},
        {"x.y", "a.b", "x.y", true},
        {"??.*", "ärger.txt", "är.txt", true},
        {"???.*", "a.b", "a.b", true},
        // "*.*" passes every name through byte for byte.
        {"*.*", "d.", "d.", true},
        {"*.*", "x ", "x ", true},
        {"*.*", "two..dots..", "two..dots..", true},
        {"*.*", ".bashrc", ".bashrc", true},
        // A name without wildcards is taken as it is.
        {"dot.", "a.txt", "dot.", true},
        {"blank ", "a.txt", "blank ", true},
    };
    for (const Case &c : cases) {
        // This global makes an all-capitals 8.3 name come out as "Readme". "LONGNAMEX" has nine
        // characters and therefore keeps its capitals.
        Small83Names = c.small83;
        std::string m = c.mask;
        // The mask is rewritten in place into the new name, hence the copy.
        ApplyRenameMask(m, c.name);
        EXPECT_EQ(m, c.result) << c.mask << " / " << c.name;
    }
    // Puts the global back so that later tests don't inherit the last case's setting.
    Small83Names = false;
}

TEST(Masks, CountDots) {
    EXPECT_EQ(CountDots(""), 0);
    EXPECT_EQ(CountDots("a.b.c."), 3);
}

} // namespace
