/*
 * Checks the string helpers with small tables of inputs and expected results: scanning, escapes,
 * quoting, paths, environment variables, comparison, hexadecimal and code page conversion. Many
 * helpers change their string in place, so the tests copy the input first and compare the copy
 * afterwards. Text is UTF-8, and several cases make sure that a helper treats a character of two
 * bytes as a unit. The fixture gives private folders, but variables set with setenv and the
 * position kept by NextToken live on in the process.
 */
#include "shared/strutil.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "strutil_sandbox.h"

namespace {

constexpr size_t npos = std::string::npos;

using StrUtilScan = SandboxTest;
using StrUtilQuote = SandboxTest;
using StrUtilPath = SandboxTest;
using StrUtilEnv = SandboxTest;
using StrUtilCompare = SandboxTest;
using StrUtilHex = SandboxTest;
using StrUtilOther = SandboxTest;

TEST_F(StrUtilScan, FindsCharactersForwardAndBackward) {
    InitStrUtil();
    EXPECT_EQ(ScanChar("c:\\dir\\x", '\\'), 2u);
    EXPECT_EQ(ScanChar("abc", 'z'), npos);
    // Searching for the zero character gives the length of the text, as if its end were part of
    // it.
    EXPECT_EQ(ScanChar("abc", '\0'), 3u);
    EXPECT_EQ(ScanCharBack("c:\\dir\\x", '\\'), 6u);
    EXPECT_EQ(ScanCharBack("", '\\'), npos);
    // The result is the index just behind the last match, here the start of "name.txt". Without a
    // match it is 0, so a substr from it gives the file name in both cases.
    EXPECT_EQ(FindAfterLast("c:\\dir\\name.txt", '\\'), 7u);
    EXPECT_EQ(FindAfterLast("name.txt", '\\'), 0u);
}

TEST_F(StrUtilScan, StepsOverWholeUtf8Characters) {
    InitStrUtil();
    // "é" is C3 A9; "É" C3 89; a search for the byte 0xA9 must not stop inside a character.
    std::string text = "\xC3\xA9x\xA9";
    // The A9 at index 1 is the second half of "é"; only the one at index 3 stands alone.
    EXPECT_EQ(ScanChar(text, '\xA9'), 3u);
    // Going backward, the last byte also matches but belongs to "é", so the search must go on to
    // index 0.
    EXPECT_EQ(ScanCharBack("\xA9\xC3\xA9", '\xA9'), 0u);
    std::string r = "\xC3\xA9\xA9";
    EXPECT_TRUE(ReplaceChar(r, '\xA9', '!'));
    EXPECT_EQ(r, "\xC3\xA9!");
    // Invalid sequences step byte by byte.
    EXPECT_EQ(ScanChar("\xC3"
                       "a\\",
                       '\\'),
              2u);
}

TEST_F(StrUtilScan, ReplacesCharactersAndTexts) {
    std::string s = "a\\b\\c";
    EXPECT_TRUE(ReplaceChar(s, '\\', '|'));
    EXPECT_EQ(s, "a|b|c");
    // The return value tells whether anything was replaced.
    EXPECT_FALSE(ReplaceChar(s, 'z', 'y'));
    s = "c:\\x\\y";
    BackslashToSlash(s);
    EXPECT_EQ(s, "c:/x/y");
    s = "a;b;c";
    // The text grows as it is replaced, and the inserted part must not be scanned again or
    // overwrite what follows.
    EXPECT_TRUE(ReplaceCharByText(s, ';', "\r\n"));
    EXPECT_EQ(s, "a\r\nb\r\nc");
    s = "abc";
    EXPECT_FALSE(ReplaceCharByText(s, ';', "xx"));
    EXPECT_EQ(s, "abc");
    // Long texts are not cut.
    s = std::string(2000, ';');
    EXPECT_TRUE(ReplaceCharByText(s, ';', "ab"));
    EXPECT_EQ(s.size(), 4000u);
}

TEST_F(StrUtilScan, TokenizerKeepsOnePosition) {
    EXPECT_EQ(NextToken("a;bb;;c", ';').value(), "a");
    // An empty text means "go on with the last one". The two separators in a row yield an empty
    // token, which differs from the missing value that marks the end.
    EXPECT_EQ(NextToken("", ';').value(), "bb");
    EXPECT_EQ(NextToken("", ';').value(), "");
    EXPECT_EQ(NextToken("", ';').value(), "c");
    EXPECT_FALSE(NextToken("", ';').has_value());
    EXPECT_FALSE(NextToken("", ';').has_value());
    // A new text restarts the scan.
    EXPECT_EQ(NextToken("x;y", ';').value(), "x");
    // The unread "y" of the text before is dropped.
    EXPECT_EQ(NextToken("p", ';').value(), "p");
    EXPECT_FALSE(NextToken("", ';').has_value());
}

TEST_F(StrUtilScan, EscapesAndTrimming) {
    // "\n" becomes a carriage return and a line feed. A doubled backslash gives one backslash and
    // uses up both, so the "n" behind it stays a letter. An unknown escape and a backslash at the
    // end are kept as they are.
    struct Case {
        const char *in, *out;
    } escapes[] = {
        {"a\\nb", "a\r\nb"}, {"a\\tb", "a\tb"},  {"a\\\\n", "a\\n"},
        {"a\\qb", "a\\qb"},  {"end\\", "end\\"},
    };
    for (const Case &c : escapes)
        EXPECT_EQ(ExpandEscapes(c.in), c.out) << c.in;

    // "%%" gives one percent sign; a percent sign without two hexadecimal digits behind it stays
    // as it is.
    struct Case2 {
        const char *in, *out;
    } percents[] = {
        {"a%20b", "a b"}, {"100%%", "100%"}, {"%zz", "%zz"},
        {"%4", "%4"},     {"%41%42", "AB"},  {"%", "%"},
    };
    for (const Case2 &c : percents) {
        std::string s = c.in;
        DecodePercentEscapes(s);
        EXPECT_EQ(s, c.out) << c.in;
    }

    // A text of blanks only keeps one of them: three blanks become one, not an empty text.
    struct Case3 {
        const char *in, *out;
    } trims[] = {{"   ", " "}, {"ab  ", "ab"}, {"", ""}, {" a", " a"}, {"a b ", "a b"}};
    for (const Case3 &c : trims) {
        std::string s = c.in;
        TrimTrailingBlanks(s);
        EXPECT_EQ(s, c.out) << '"' << c.in << '"';
    }
}

TEST_F(StrUtilQuote, QuotesAndBrackets) {
    EXPECT_EQ(QuoteText("a b"), "\"a b\"");
    // The limit counts the opening quote: 5 leaves room for it and "abcd", and the closing quote
    // is cut off.
    EXPECT_EQ(QuoteText("abcdef", 5), "\"abcd");
    std::string p = "c:\\my dir";
    QuotePath(p);
    EXPECT_EQ(p, "\"c:\\my dir\"");
    UnquoteText(p);
    EXPECT_EQ(p, "c:\\my dir");
    // The closing quote is removed even if text follows it, but quotes count only when the text
    // begins with one, as the next case shows.
    p = "\"a\" b";
    UnquoteText(p);
    EXPECT_EQ(p, "a b");
    p = "no \"quote\"";
    UnquoteText(p);
    EXPECT_EQ(p, "no \"quote\"");
    p = "\"open";
    UnquoteText(p);
    EXPECT_EQ(p, "open");

    std::string b = "dir";
    BracketText(b);
    EXPECT_EQ(b, "[dir]");
    b = "dir";
    // "[dir" fills the 4 characters, so the closing bracket is lost.
    BracketText(b, 4);
    EXPECT_EQ(b, "[dir");
    b = "dir";
    BracketText(b, 3); // not shorter than max: unchanged
    EXPECT_EQ(b, "dir");
}

TEST_F(StrUtilPath, NamesAndExtensions) {
    for (const char *n : {"nul", "PRN", "lpt1", "Com9"})
        EXPECT_TRUE(IsDosDeviceName(n)) << n;
    // The whole name must match: an ending, a missing digit, a second digit or a digit behind
    // "con" or "prn" makes it an ordinary name.
    for (const char *n : {"nul.txt", "lpt", "lptx", "com10", "con1", "prn1"})
        EXPECT_FALSE(IsDosDeviceName(n)) << n;
    EXPECT_TRUE(IsDotEntry("."));
    EXPECT_TRUE(IsDotEntry(".."));
    EXPECT_FALSE(IsDotEntry("..."));
    EXPECT_TRUE(IsSubdirEntry("sub", 0x10));
    // The attribute is the same as for "sub", but the entries "." and ".." do not count as
    // subfolders.
    EXPECT_FALSE(IsSubdirEntry("..", 0x10));
    EXPECT_FALSE(IsSubdirEntry("file", 0x20));

    // Only the last dot in the last path part counts, so "dir.x" gives README no extension. The
    // wanted extension may be written with or without its dot, and case is ignored for "É" too.
    // "name." has an empty extension, whereas README has none and does not match the empty text.
    struct Case {
        const char *name, *ext;
        bool has;
    } cases[] = {
        {"archive.tar.gz", "gz", true},
        {"archive.tar.gz", ".GZ", true},
        {"archive.tar.gz", "tar", false},
        {"README", "", false},
        {"c:\\dir.x\\README", "x", false},
        {"c:\\dir\\a.ZIP", "zip", true},
        {"name.", "", true},
        {"\xC3\x89t\xC3\xA9.\xC3\x89X", "\xC3\xA9x", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasExtension(c.name, c.ext), c.has) << c.name << " / " << c.ext;
}

TEST_F(StrUtilPath, ProgramDirIsTheExecutablesFolderInDriveForm) {
    std::string dir = GetProgramDir();
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_EQ(dir[1], ':');
    std::string linux;
    ASSERT_TRUE(ProgramToLinux(dir, linux));
    // The program form ends in a separator and ExecutableDir() does not. The size check keeps a
    // lone "/" from being emptied.
    while (linux.size() > 1 && linux.back() == '/')
        linux.pop_back();
    EXPECT_EQ(linux, ExecutableDir());
}

TEST_F(StrUtilPath, ShortensLongPaths) {
    // Twelve folder names make the middle part long enough to force shortening.
    std::string mid;
    for (int i = 0; i < 12; ++i)
        mid += "\\directory" + std::to_string(i);
    std::string longPath = "c:\\dir1" + mid + "\\dirN\\file.txt";
    ASSERT_GT(longPath.size(), 60u);

    // The middle is given up first: the head with the first folder and the last two parts stay,
    // joined by "...". A text of 60 characters is left whole, while one of 61 without separators
    // is cut to 60 and gets "..". A path beginning with "ftp/" keeps "ftp/dir1/" as its head.
    struct Case {
        std::string in, out;
    } cases[] = {
        // Shown as the user reads them: local paths in their Linux form.
        {"c:\\short\\path.txt", "/short/path.txt"},
        {std::string(60, 'x'), std::string(60, 'x')},
        {std::string(61, 'x'), std::string(60, 'x') + ".."},
        {longPath, "/dir1/.../dirN/file.txt"},
        // The tail alone is too long for the head: the head shrinks to the root.
        {"c:\\dir1\\" + std::string(30, 'a') + "\\" + std::string(30, 'b') + "\\f",
         "/dir1/.../" + std::string(30, 'b') + "/f"},
        {"c:\\dir1\\" + std::string(30, 'a') + "\\" + std::string(55, 'b') + "\\f",
         "/.../" + std::string(55, 'b') + "/f"},
        // Nothing fits: the first 60 characters and "..".
        {"c:\\" + std::string(70, 'a') + "\\f", "/" + std::string(59, 'a') + ".."},
        {"ftp/dir1/" + std::string(60, 'a') + "/x/y", "ftp/dir1/.../x/y"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortenPath(c.in), c.out) << c.in;

    // The cut never splits a UTF-8 character.
    std::string wide;
    // 40 characters of two bytes make 80 bytes, so the limit of 60 counts bytes and leaves 30
    // whole characters.
    for (int i = 0; i < 40; ++i)
        wide += "\xC3\xA9";
    std::string shortWide = ShortenPath(wide);
    EXPECT_EQ(shortWide, std::string(wide, 0, 60) + "..");

    EXPECT_EQ(FormatWithShortPath("Cannot read %s!", longPath),
              "Cannot read /dir1/.../dirN/file.txt!");
}

TEST_F(StrUtilEnv, ReadsAndExpandsVariables) {
    setenv("QV_TEST_ONE", "first", 1);
    setenv("QV_TEST_TWO", "second", 1);
    setenv("QV_TEST_EMPTY", "", 1);
    // The value contains its own name. It must be inserted once and not expanded again, or the
    // expansion would not end.
    setenv("QV_TEST_SELF", "%QV_TEST_SELF%", 1);
    unsetenv("QV_TEST_MISSING");

    EXPECT_EQ(GetEnvValue("qv_test_one").value(), "first");
    EXPECT_FALSE(GetEnvValue("QV_TEST_MISSING").has_value());
    EXPECT_FALSE(GetEnvValue("QV_TEST_ON").has_value()); // a prefix is not a name

    // A name that is missing or has an empty value ends the expansion: in the third row even the
    // known QV_TEST_TWO behind it stays as written. "%%" has the same effect, as an empty name.
    // The self-naming value does not stop it, so QV_TEST_ONE after it is still replaced.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a %QV_TEST_ONE% b", "a first b"},
        {"%QV_TEST_ONE%%QV_TEST_TWO%", "firstsecond"},
        {"%QV_TEST_ONE% %QV_TEST_MISSING% %QV_TEST_TWO%", "first %QV_TEST_MISSING% %QV_TEST_TWO%"},
        {"%QV_TEST_EMPTY% %QV_TEST_ONE%", "%QV_TEST_EMPTY% %QV_TEST_ONE%"},
        {"100%% %QV_TEST_ONE%", "100%% %QV_TEST_ONE%"},
        {"50% off", "50% off"},
        {"%QV_TEST_SELF% %QV_TEST_ONE%", "%QV_TEST_SELF% first"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandEnvVars(c.in), c.out) << c.in;
    // The limit is for the result, not the input: "first" takes 5 of the 7 characters, leaving two
    // for "xyz".
    EXPECT_EQ(ExpandEnvVars("%QV_TEST_ONE%xyz", 7), "firstxy");
}

TEST_F(StrUtilCompare, ComparesWithoutCase) {
    struct Case {
        const char *a, *b;
        // The two compares may order the same pair differently. "_" is 0x5F, below "a" (0x61) but
        // above "A" (0x41), so "_a" against "aa" gives -1 with lowered letters and 1 with raised
        // ones.
        int noCase, fast;
    } cases[] = {
        {"abc", "ABC", 0, 0},
        {"abc", "abd", -1, -1},
        {"b", "A", 1, 1},
        {"ab", "abc", -1, -1},
        {"_a", "aa", -1,
         1}, // folding lowers, the fast compare uppers: "_" lies between the two cases
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.noCase) << c.a << " " << c.b;
        EXPECT_EQ(CompareNamesFast(c.a, c.b), c.fast) << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, which a sort relies on.
        EXPECT_EQ(CompareNamesFast(c.b, c.a), -c.fast) << c.b << " " << c.a;
    }
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_NE(CompareNoCaseN("abcX", "ABCy", 4), 0);
    EXPECT_EQ(CompareNoCaseN("\xC3\xA9"
                             "a",
                             "\xC3\x89"
                             "b",
                             1),
              0);
    EXPECT_TRUE(FindNoCase("Hello World", "WORLD"));
    EXPECT_FALSE(FindNoCase("Hello", "xyz"));
    // An empty search text counts as found.
    EXPECT_TRUE(FindNoCase("abc", ""));
}

TEST_F(StrUtilCompare, ComparesSubPathsPartByPart) {
    // The byte 0x1F separates the parts of a sub path. A path that is the beginning of another
    // sorts before it, and case is ignored.
    const std::string s = "\x1F";
    struct Case {
        std::string a, b;
        int r;
    } cases[] = {
        {"a", "a" + s + "b", -1},
        {"a" + s + "b", "a", 1},
        {"A" + s + "B", "a" + s + "b", 0},
        {"a" + s + "c", "a" + s + "b", 1},
        // Parts decide before lengths: "ab" after "a" even though "a" + 0x1F...
        {"ab", "a" + s + "z", 1},
        {"", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareSubPaths(c.a, c.b), c.r);
    // True means equal, the opposite sense of memcmp. Only the given number of bytes is compared,
    // so 2 stops before the difference and 0 makes any two buffers equal.
    EXPECT_TRUE(CompareBuffers("abc", "abd", 2));
    EXPECT_FALSE(CompareBuffers("abc", "abd", 3));
    EXPECT_TRUE(CompareBuffers("x", "y", 0));
}

TEST_F(StrUtilHex, FormatsAndReadsHexadecimal) {
    // The widths are fixed at 2, 4 and 8 digits, with leading zeros and capital letters.
    EXPECT_EQ(ByteToHex(0x0A), "0A");
    EXPECT_EQ(WordToHex(0xBEEF), "BEEF");
    EXPECT_EQ(LongToHex(0x0012ABCD), "0012ABCD");
    EXPECT_EQ(HexPairToByte("7f"), 0x7F);
    // Only the first two characters are read. Bad or too few digits give 0, the same value as a
    // real "00".
    EXPECT_EQ(HexPairToByte("FFx"), 0xFF);
    EXPECT_EQ(HexPairToByte("G1"), 0);
    EXPECT_EQ(HexPairToByte("1"), 0);
    EXPECT_TRUE(IsHexDigit('a'));
    EXPECT_TRUE(IsHexDigit('F'));
    EXPECT_FALSE(IsHexDigit('g'));
    struct Case {
        uint64_t v;
        // The count does not fall below 8, so 0 still takes 8 digits; one more bit than 32 makes
        // it 9.
        int digits;
    } counts[] = {{0, 8},
                  {0xFFFFFFFFull, 8},
                  {0x100000000ull, 9},
                  {0xFFFFFFFFFFFFFFFFull, 16},
                  {0x1234567800000000ull, 16}};
    for (const Case &c : counts)
        EXPECT_EQ(CountHexDigits64(c.v), c.digits) << std::hex << c.v;
}

TEST_F(StrUtilHex, ParsesHexSearchTexts) {
    // Digits pair up into bytes, but a digit standing alone is a byte of its own: "1 2" gives 01
    // 02. The run "414" leaves a digit over and fails. Quoted text is taken literally, with a
    // doubled quote for one quote, and can be mixed with digits. The byte strings that may hold a
    // zero are built with their length, since a plain literal would end there.
    struct Case {
        const char *in;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"41 42", true, "AB"},
        {"4142", true, "AB"},
        {"'AB'", true, "AB"},
        {"\"AB\"", true, "AB"},
        {"1 2", true, std::string("\x01\x02", 2)},
        {"414", false, ""},
        {"'it''s'", true, "it's"},
        {"41 'x' 42", true, "AxB"},
        {"zz", false, ""},
        {"", false, ""},
        {"ff 0 ", true, std::string("\xFF\x00", 2)},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(ParseHexString(c.in, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.in;
        }
    }
}

TEST_F(StrUtilOther, SmallHelpers) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_EQ(MinOf(-3, 2), -3);
    EXPECT_EQ(MaxOf(-3, 2), 2);
    EXPECT_EQ(LowerAsciiChar('Q'), 'q');
    // Only ASCII letters are lowered, so bytes of UTF-8 characters are not damaged.
    EXPECT_EQ(LowerAsciiChar('\xC9'), '\xC9');

    uint32_t set = 0;
    // The bits come as a high and a low half: 0x0001 and 0x8000 together address 0x00018000.
    // Clearing the high half below leaves the low one alone.
    SetFlagBits32(set, 0x0001, 0x8000, true);
    EXPECT_EQ(set, 0x00018000u);
    EXPECT_TRUE(TestFlagBits32(set, 0, 0x8000));
    EXPECT_FALSE(TestFlagBits32(set, 0x0002, 0x0001));
    SetFlagBits32(set, 0x0001, 0, false);
    EXPECT_EQ(set, 0x00008000u);

    // The compare must be unsigned: 0x80000000 is above 0x7FFFFFFF, but would be negative as a
    // signed number. In the next line both values are 0x10000, and equal is not above.
    EXPECT_TRUE(IsLongAbove(0x80000000u, 0x7FFF, 0xFFFF));
    EXPECT_FALSE(IsLongAbove(0x10000u, 0x0001, 0x0000));
    // In C++ -1 % 2 is -1, so a test for a remainder of 1 would miss negative odd numbers.
    EXPECT_TRUE(IsOdd64(-1));
    EXPECT_FALSE(IsOdd64(0x100000000LL));

    EXPECT_EQ(FormatScreenKey(1920, 1080, 8, 16), "1920x1080 (8x16)");
    EXPECT_EQ(FormatTextArgs("%s=%i", std::string("a"), 5), "a=5");

    // The control character 6 marks the data as binary, while 7 and the bytes of "é" do not.
    EXPECT_TRUE(IsBinaryData("ab\x06", 3));
    EXPECT_FALSE(IsBinaryData("ab\x07\xC3\xA9", 5));
    EXPECT_FALSE(IsBinaryData("", 0));
}

TEST_F(StrUtilOther, FindsTheListItemUnderAPoint) {
    // Rows of 10 pixels, 100 wide, the list scrolled so that item 2 is on top.
    auto rows = [](int i, ItemRect &r) {
        // Item 2 covers y from 0 to 9 and item 3 from 10 to 19; items above the top one get
        // negative positions.
        r = {0, (i - 2) * 10, 100, (i - 1) * 10};
        return true;
    };
    // Packs x into the low and y into the high 16 bits. The cast to uint16_t keeps the sign bits
    // of a negative x out of y's half.
    auto point = [](int x, int y) { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); };
    EXPECT_EQ(FindListBoxItemAt(10, 2, rows, point(5, 0)), 2);
    EXPECT_EQ(FindListBoxItemAt(10, 2, rows, point(99, 19)), 3);
    // The right edge is outside: with a width of 100, x = 99 still hits and x = 100 does not.
    EXPECT_EQ(FindListBoxItemAt(10, 2, rows, point(100, 5)), -1);
    // The last of the 10 items ends at y = 80, so a point at 200 lies below the list.
    EXPECT_EQ(FindListBoxItemAt(10, 2, rows, point(5, 200)), -1);
    EXPECT_EQ(FindListBoxItemAt(10, 2, rows, point(-1, 5)), -1);
    EXPECT_EQ(FindListBoxItemAt(0, 0, rows, point(5, 5)), -1);
    // If the rectangle of an item cannot be had, the answer is "no item".
    auto broken = [](int, ItemRect &) { return false; };
    EXPECT_EQ(FindListBoxItemAt(10, 2, broken, point(5, 5)), -1);
}

TEST_F(StrUtilOther, ConvertsOemNames) {
    // Code page 437 by default: 0x82 is "é", 0x9A "Ü".
    EXPECT_EQ(OemNameToAnsi(0, "caf\x82"), "caf\xC3\xA9");
    EXPECT_EQ(OemNameToAnsi(0, "\x9A"
                               "ber.txt"),
              "\xC3\x9C"
              "ber.txt");
    // With 11 as the first argument the name comes back byte for byte, although 0x82 alone is not
    // valid UTF-8.
    EXPECT_EQ(OemNameToAnsi(11, "caf\x82"), "caf\x82");
    EXPECT_EQ(OemNameToAnsi(0, "plain.txt"), "plain.txt");
}

} // namespace
