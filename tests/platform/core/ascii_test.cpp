// The ASCII helpers against every byte, in whatever locale the test runs:
// the engine tests run in C.UTF-8 and again in ISO-8859-1, where <cctype>
// takes many bytes above 0x7F for letters.
#include "platform/core/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace {

TEST(Ascii, OnlyAsciiLettersAndDigitsCountWhateverTheLocale) {
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(IsAsciiLetter(c), upper || lower) << b;
        EXPECT_EQ(IsAsciiDigit(c), b >= '0' && b <= '9') << b;
        EXPECT_EQ(UpperAsciiChar(c), lower ? char(b - 32) : c) << b;
        EXPECT_EQ(LowerAsciiChar(c), upper ? char(b + 32) : c) << b;
        const int drive = DriveNumberOfLetter(c);
        EXPECT_EQ(drive, upper ? b - 'A' : lower ? b - 'a' : -1) << b;
    }
}

TEST(Ascii, EqualNoCaseFoldsAsciiLettersOnly) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Drives", "DRIVES", true},
        {"cm_Copy", "CM_COPY", true},
        {"a_b", "A_B", true},
        {"\xE4", "\xC4", false},         // ISO-8859-1 "ä" and "Ä"
        {"\xC3\xA4", "\xC3\x84", false}, // UTF-8 "ä" and "Ä"
        {"ab", "abc", false},
        {"", "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EqualNoCaseAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// The run that asks for an 8-bit locale gets it: the bytes the helpers
// refuse are letters to <cctype> there.
TEST(Ascii, TheEightBitRunIsInAnEightBitLocale) {
    const char *asked = std::getenv("LC_ALL");
    if (asked == nullptr || std::strstr(asked, "8859") == nullptr)
        GTEST_SKIP() << "this run is not the 8-bit one";
    EXPECT_STREQ(nl_langinfo(CODESET), "ISO-8859-1");
    EXPECT_TRUE(std::isalpha(0xE4)); // the locale's answer, on purpose
}

} // namespace
