/*
 * Pins the exact text a printf-like formatter returns. Two tests feed tables of format, arguments
 * and expected text to FormatText; the rest make direct calls for UTF-8 counting, an oversized
 * width and the variadic FormatTextV. A bad specifier or argument is expected to show as <?>
 * inside the result, so failures are checked by comparing text too.
 */
#include "platform/core/formatter.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *fmt;
    std::vector<FmtArg> args;
    const char *expected;
};

// Without l, integers are shown as 32 bits: -1 gives 4294967295 for %u, while %lx keeps all of
// 0x123456789A. Sign and prefix count toward the width, so %05d of -42 gives -0042 and %#06x of 15
// gives 0x000f.
TEST(FormatText, SpecifiersWithFittingArguments) {
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"%d files", {42}, "42 files"},
        {"%i|%ld|%li", {-7, int64_t(5000000000), -1}, "-7|5000000000|-1"},
        {"%u|%lu", {3000000000u, 12}, "3000000000|12"},
        {"%u", {-1}, "4294967295"},
        {"%x|%X|%lx|%lX", {255, 255, 0xABCDEF, 0xABCDEF}, "ff|FF|abcdef|ABCDEF"},
        {"%x", {-1}, "ffffffff"},
        {"%lx", {int64_t(0x123456789A)}, "123456789a"},
        {"%#x|%#X|%#x", {31, 31, 0}, "0x1f|0X1F|0"},
        {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
        {"%05d|%-05d", {-42, -42}, "-0042|-42  "},
        {"%#06x", {15}, "0x000f"},
        {"%.3d|%6.3d", {7, 7}, "007|   007"},
        {"%08lX", {0xBEEF}, "0000BEEF"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"[%3c]", {'x'}, "[  x]"},
        {"%s and %s", {"left", std::string("right")}, "left and right"},
        {"[%8s][%-8s]", {"abc", "abc"}, "[     abc][abc     ]"},
        {"[%.2s]", {"abcdef"}, "[ab]"},
        {"[%5.2s]", {"abcdef"}, "[   ab]"},
        {"The given target path\r%s\ris invalid!",
         {"c:\\x"},
         "The given target path\rc:\\x\ris invalid!"},
        {"%s", {""}, ""},
        {"trailing %", {}, "trailing %"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed format tells which row
    // failed.
    for (const Case &c : cases)
        EXPECT_EQ(FormatText(c.fmt, c.args), c.expected) << c.fmt;
}

// Counting bytes would add no padding to the first case, since six already exceeds the width of
// five.
TEST(FormatText, WidthAndPrecisionCountUtf8Characters) {
    // "äöü" is three characters in six bytes.
    EXPECT_EQ(FormatText("[%5s]", {"\xC3\xA4\xC3\xB6\xC3\xBC"}), "[  \xC3\xA4\xC3\xB6\xC3\xBC]");
    // Precision never cuts inside a character.
    EXPECT_EQ(FormatText("[%.2s]", {"\xC3\xA4\xC3\xB6\xC3\xBC"}), "[\xC3\xA4\xC3\xB6]");
    // Bytes that are not UTF-8 pass unchanged.
    EXPECT_EQ(FormatText("%s", {"a\xFF\xFE"}), "a\xFF\xFE");
}

// Nothing is converted to fit: even the one-character string "x" is refused for %c.
TEST(FormatText, MismatchesAndMissingArgumentsShowTheMark) {
    const Case cases[] = {
        {"%s", {5}, "<?>"},
        {"%d", {"five"}, "<?>"},
        {"%c", {"x"}, "<?>"},
        {"%x", {"ff"}, "<?>"},
        {"%d and %d", {1}, "1 and <?>"},
        {"%s", {}, "<?>"},
        // A mismatch still uses up its argument, so the rest stays in step.
        {"%s=%d", {1, 2}, "<?>=2"},
        // Unknown or unsupported specifiers take no argument.
        {"%f|%d", {3}, "<?>|3"},
        {"%ls|%S|%hd|%*d|%n|%p", {1, 2}, "<?>|<?>|<?>|<?>|<?>|<?>"},
        {"%d", {}, "<?>"},
        // Text ending inside a specifier.
        {"value %-05", {1}, "value <?>"},
        {"value %l", {1}, "value <?>"},
        // Extra arguments are ignored.
        {"%d", {1, 2, 3}, "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatText(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(FormatText, HugeWidthIsBounded) {
    // This width does not fit in 32 bits, so reading its digits must not overflow.
    std::string r = FormatText("%99999999999d", {1});
    EXPECT_LE(r.size(), 4096u);
    // The limit may shorten the padding but must keep the value at the end.
    EXPECT_EQ(r.back(), '1');
}

TEST(FormatText, VariadicWrapper) {
    std::string name = "readme.txt";
    EXPECT_EQ(FormatTextV("%s: %lu bytes, %d%%", name, uint64_t(1234), 50),
              "readme.txt: 1234 bytes, 50%");
    EXPECT_EQ(FormatTextV("%d %s"), "<?> <?>");
}

} // namespace
