// The allocation-free comparisons give the same order as folding both texts.
#include "shared/casefold.h"

#include <gtest/gtest.h>

namespace {

// Checks the direct comparisons against folding both strings first, over every ordered pair from a
// small set of texts. Sign brings string::compare down to -1, 0 or 1, since only the sign of its
// result is defined.
int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TEST(CaseFoldCompare, SameOrderAsFoldingBothTexts) {
    const char *texts[] = {"",      "a",        "A",         "ab",        "aB_",       "_a",
                           "Z",     "\xc3\x84", "\xc3\xa4x", "a\xc3\xa4", "A\xc3\x84", "a\xff",
                           "A\xff", "ab\xff",   "\xce\xa3",  "\xcf\x83",  "abc.txt"};
    for (const char *a : texts)
        for (const char *b : texts) {
            EXPECT_EQ(CompareFolded(a, b), Sign(FoldCase(a).compare(FoldCase(b)))) << a << "|" << b;
            EXPECT_EQ(CompareUpper(a, b), Sign(UpperCase(a).compare(UpperCase(b))))
                << a << "|" << b;
            int names = CompareNames(a, b);
            // Only texts with the same bytes may compare as 0, so "a" and "A" differ here although
            // they fold alike.
            EXPECT_EQ(names == 0, std::string(a) == b) << a << "|" << b;
            EXPECT_EQ(SameTextFolded(a, b), FoldCase(a) == FoldCase(b)) << a << "|" << b;
        }
}

} // namespace
