// Text search in blocks and in files; file offsets are checked against
// grep -b -o -F on the same files.
#include "shared/textsearch.h"

#include "platform/core/drives.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This is the block length of the file search. The tests place matches relative to its multiples,
// so that they end at, cross or follow the point where one block gives way to the next.
constexpr size_t kB = FindTextBlockSize;

// One temporary directory serves the whole suite: it is made before the first test and removed
// after the last. Files stay there between tests, so each test picks its own names.
class TextSearchFiles : public ::testing::Test {
  protected:
    static std::string dir_;
    static void SetUpTestSuite() {
        dir_ = qvtest::MakeTempDir("qvts");
        qvtest::UsePrivateFolders(dir_);
    }
    static void TearDownTestSuite() { qvtest::RemoveTree(dir_); }

    // Binary mode and the explicit length keep NUL bytes and line ends as they are. The stream is
    // a temporary, so the file is flushed and closed before the path is returned and searched.
    static std::string Write(const std::string &name, const std::string &data) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return path;
    }
    // First (or last) byte offset grep reports, -1 when none.
    static int64_t Grep(const std::string &flags, const std::string &pattern,
                        const std::string &path, bool last = false) {
        // The pattern reaches grep through a file, so blanks, quotes or bytes above 0x7F in it
        // need no shell quoting.
        std::string patFile = dir_ + "/pattern";
        std::ofstream(patFile, std::ios::binary) << pattern;
        // With -o, -b gives the offset of the match itself and not of its line. -a makes grep
        // treat binary data as text, and the UTF-8 locale makes -i and -w work on characters
        // instead of bytes.
        std::string cmd = "LC_ALL=C.UTF-8 grep -a -b -o -F " + flags + " -f '" + patFile + "' '" +
                          path + "'" + (last ? " | tail -n 1" : " | head -n 1");
        const std::string out = qvtest::Shell(cmd);
        // A line such as "70000:needle" gives 70000, because strtoll stops at the colon.
        return out.empty() ? -1 : std::strtoll(out.c_str(), nullptr, 10);
    }
    // Each call starts with a fresh abort flag that nothing sets, so the search is never cut short
    // here.
    static int64_t Find(const std::string &path, const FindTextOptions &opt) {
        bool abort = false;
        return FindTextInFile(LinuxToProgram(path), abort, opt);
    }
};
std::string TextSearchFiles::dir_;

// The same size and seed give the same text on every run. "needle", for one, cannot arise by
// chance because e, d and l lie outside m..t.
std::string Filler(size_t n, unsigned seed) {
    // Words of lower-case letters that never form the test patterns.
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        int len = 1 + int(rng() % 7);
        for (int i = 0; i < len; ++i)
            s += char('m' + rng() % 8); // m..t
        s += (rng() % 9 == 0) ? '\n' : ' ';
    }
    // The last word and its separator can overshoot by up to 7 bytes. The cut makes the length
    // exactly n, which the callers need to place text at block boundaries; the text may then end
    // in a letter.
    s.resize(n);
    return s;
}

// The standard string searches serve as the reference. Two letters and patterns of 1 to 4
// characters make matches frequent and often overlapping, and the fixed seed repeats the same 3000
// rounds.
TEST(TextSearchBlock, ForwardAndBackwardAgreeWithPlainSearch) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        std::string buf(rng() % 60, 'a');
        for (char &c : buf)
            c = "abAB"[rng() % 4];
        std::string pat(1 + rng() % 4, 'a');
        for (char &c : pat)
            c = "ab"[rng() % 2];
        // The start runs to 63 but the text has at most 59 characters, so empty blocks and starts
        // beyond the end both occur.
        int64_t start = int64_t(rng() % 64);
        size_t f = start <= int64_t(buf.size()) ? buf.find(pat, size_t(start)) : std::string::npos;
        EXPECT_EQ(SearchText(buf, pat, start), f == std::string::npos ? -1 : int64_t(f));
        // rfind takes the start as the highest offset at which a match may begin, and a value
        // beyond the end means the whole text. SearchTextBack has to follow the same rule.
        size_t b = buf.rfind(pat, size_t(start));
        EXPECT_EQ(SearchTextBack(buf, pat, start), b == std::string::npos ? -1 : int64_t(b));
        // The pattern is already in lower case, so lowering only the text gives the result
        // expected from the search that ignores case.
        std::string low = buf;
        std::transform(low.begin(), low.end(), low.begin(), ::tolower);
        f = start <= int64_t(buf.size()) ? low.find(pat, size_t(start)) : std::string::npos;
        EXPECT_EQ(SearchTextNoCase(buf, pat, start, CharsetAnsi),
                  f == std::string::npos ? -1 : int64_t(f));
        b = low.rfind(pat, size_t(start));
        EXPECT_EQ(SearchTextBackNoCase(buf, pat, start, CharsetAnsi),
                  b == std::string::npos ? -1 : int64_t(b));
    }
}

TEST(TextSearchBlock, EdgesAndWholeWords) {
    // The searches run while the table is filled; the loop only compares. Backward, the number is
    // the highest offset where a match may begin: from 0, "abcabc" gives 0, while "xabc" gives -1
    // because its match begins at 1. In "concat cat" the hit at 3 is rejected for the n before it,
    // and the search goes on to 7. An underscore belongs to the word going forward, but not going
    // backward.
    struct Case {
        const char *what;
        int64_t got, expect;
    } cases[] = {
        {"at the very end", SearchText("xxabc", "abc", 0), 2},
        {"start beyond n-m", SearchText("xxabc", "abc", 3), -1},
        {"pattern longer than block", SearchText("ab", "abc", 0), -1},
        {"empty pattern", SearchText("ab", "", 0), -1},
        {"back from beyond the end", SearchTextBack("abcxxabc", "abc", 100), 5},
        {"back from 0", SearchTextBack("abcabc", "abc", 0), 0},
        {"back below the match", SearchTextBack("xabc", "abc", 0), -1},
        {"word after concat", SearchWord("concat cat", "cat", 0), 7},
        {"word with underscore", SearchWord("cat_x", "cat", 0), -1},
        {"word back with underscore", SearchWordBack("cat_x", "cat", 100), 0},
        {"word back skips inner", SearchWordBack("cat concat", "cat", 100), 0},
        {"word back none", SearchWordBack("concat", "cat", 100), -1},
        {"word no case", SearchWordNoCase("Concat CAT.", "cat", 0, CharsetAnsi), 7},
        {"word at start", SearchWord("cat", "cat", 0), 0},
        {"word before letter", SearchWord("cats cat", "cat", 0), 5},
        {"ANSI letter is a word char", SearchWord("cat\xe9 cat", "cat", 0), 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expect) << c.what;
}

TEST_F(TextSearchFiles, CaseTablesOfBothCharacterSets) {
    // Windows-1252: A-umlaut 0xC4/0xE4, S-caron 0x8A/0x9A, y-diaeresis 0xFF/0x9F.
    LowerTable ansi;
    BuildLowerTable(ansi, CharsetAnsi);
    EXPECT_EQ(ansi[0xC4], 0xE4);
    EXPECT_EQ(ansi[0x8A], 0x9A);
    // This pair and the next show that adding 0x20 is not enough: 0x9F lowers to 0xFF, and 0xD7
    // lies among the capitals but must stay unchanged.
    EXPECT_EQ(ansi[0x9F], 0xFF);
    EXPECT_EQ(ansi[0xD7], 0xD7); // multiplication sign
    EXPECT_EQ(ansi['Q'], 'q');
    EXPECT_EQ(UpperCaseChar(0xE4, CharsetAnsi), 0xC4);
    // OEM code page 437 (the default): A-umlaut 0x8E/0x84, C-cedilla 0x80/0x87.
    ASSERT_EQ(OemCodePage(), 437);
    LowerTable oem;
    BuildLowerTable(oem, CharsetOem);
    EXPECT_EQ(oem[0x8E], 0x84);
    EXPECT_EQ(oem[0x80], 0x87);
    EXPECT_EQ(UpperCaseChar(0x84, CharsetOem), 0x8E);
    EXPECT_EQ(SearchTextNoCase("xx\x8E"
                               "RGER",
                               "\x84rger", 0, CharsetOem),
              2);
    // The same bytes must not match as ANSI text, where 0x8E is another letter and does not lower
    // to 0x84.
    EXPECT_EQ(SearchTextNoCase("xx\x8E"
                               "RGER",
                               "\x84rger", 0, CharsetAnsi),
              -1);
    EXPECT_EQ(SearchTextBackNoCase("\x8E"
                                   "RGER xx",
                                   "\x84rger", 5, CharsetOem),
              0);
}

TEST_F(TextSearchFiles, OffsetsMatchGrep) {
    std::string data = Filler(3 * kB, 1);
    struct Place {
        size_t at;
        std::string text;
    };
    // A first occurrence that crosses the first block boundary, one later.
    data.replace(kB - 4, 10, "needle-xyz");
    // This offset must lie within the 3 * kB bytes, so the block has to be at least 25000 bytes
    // long; otherwise replace throws std::out_of_range.
    data.replace(kB + 50000, 10, "needle-xyz");
    data.replace(2 * kB + 7, 6, "NeEdLe");
    std::string path = Write("plain.txt", data);
    // "EDLE-X" begins two bytes into the first needle-xyz, at kB - 2, so it crosses the boundary
    // as well. "NeEdLe" with case must pass over both lower-case places, while "needle" without
    // case stops at the first.
    struct Case {
        std::string pattern;
        bool caseSensitive;
    } cases[] = {{"needle-xyz", true}, {"NeEdLe", true}, {"needle", false},
                 {"EDLE-X", false},    {"absent", true}, {"absent", false}};
    for (const Case &c : cases) {
        FindTextOptions opt;
        opt.text = c.pattern;
        opt.caseSensitive = c.caseSensitive;
        EXPECT_EQ(Find(path, opt), Grep(c.caseSensitive ? "" : "-i", c.pattern, path)) << c.pattern;
        // Backward over the whole file gives grep's last offset.
        if (c.caseSensitive) {
            EXPECT_EQ(SearchTextBack(data, c.pattern, INT64_MAX), Grep("", c.pattern, path, true))
                << c.pattern;
        }
    }
}

TEST_F(TextSearchFiles, WholeWordsAcrossBlocks) {
    // A word that ends exactly at the first block's end is decided by the
    // next block's first byte; at the end of the file it counts as found.
    struct Case {
        const char *what;
        std::string data;
    };
    std::string base = Filler(kB - 7, 2) + " "; // "needle" then ends at kB
    ASSERT_EQ((base + "needle").size(), kB);
    // In the first row the hit at kB - 6 is rejected once the s at kB is seen, and the word at kB
    // + 2 is the answer. In the fifth the rejected hit is followed by more than a block of filler,
    // so the answer is 2 * kB + 102: the offset must keep counting across blocks.
    Case cases[] = {
        {"continued as a longer word", base + "needles needle tail"},
        {"followed by a blank", base + "needle tail"},
        {"word at the very end of a block-sized file", base + "needle"},
        {"block-sized file, then one more byte", base + "needle!"},
        {"not a word, then one more block", base + "needlex" + Filler(kB + 100, 5) + " needle"},
        {"inside a word across the boundary", Filler(kB - 4, 3) + "xneedle needle"},
        {"underscore after", base + "needle_x"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string path = Write("word" + std::to_string(n++), c.data);
        FindTextOptions opt;
        opt.text = "needle";
        opt.wholeWords = true;
        opt.caseSensitive = true;
        EXPECT_EQ(Find(path, opt), Grep("-w", "needle", path)) << c.what;
        // The second pass asks in capitals, so whole words are also checked with case folding. The
        // offset must stay the same.
        opt.caseSensitive = false;
        opt.text = "NEEDLE";
        EXPECT_EQ(Find(path, opt), Grep("-w -i", "needle", path)) << c.what;
    }
}

TEST_F(TextSearchFiles, Utf8FoldsPerCharacter) {
    std::string data = Filler(kB + 2000, 4);
    // 0xC3 becomes the last byte of the first block and 0x84 the first of the second, so the
    // letter can be folded only when both are seen together.
    data.replace(kB - 1, 6, "\xc3\x84RGER"); // "ÄRGER" across the block boundary
    std::string path = Write("utf8.txt", data);
    FindTextOptions opt;
    opt.text = "\xc3\xa4rger"; // "ärger"
    EXPECT_EQ(Find(path, opt), Grep("-i", opt.text, path));
    // The fixed offset rules out that the search and grep agree merely because both found nothing.
    EXPECT_EQ(Find(path, opt), int64_t(kB - 1));
    opt.caseSensitive = true;
    EXPECT_EQ(Find(path, opt), -1);
    size_t len = 0;
    // The length comes back in bytes: two for the umlaut and four for the other letters. With the
    // last argument true, the x directly before the word in the second call prevents a match.
    EXPECT_EQ(SearchTextFolded("x \xc3\xa4rger!", "\xc3\x84RGER", 0, len, true), 2);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(SearchTextFolded("x\xc3\xa4rger", "\xc3\x84RGER", 0, len, true), -1);
}

TEST_F(TextSearchFiles, Utf8WholeWordsNearTheBlockEnd) {
    // "öl" glued to the letter "é" near the first block's end is not a whole
    // word, also where the block boundary cuts "é" in half. The real word
    // comes later in the file.
    const std::string word = "\xc3\xb6l", e = "\xc3\xa9";
    // The glued text is 6 bytes long. With the letter after the word and back = 5, "é" occupies kB
    // - 1 and kB and is cut in half; with back = 4 it begins exactly at the second block.
    for (size_t back = 4; back <= 16; ++back) {
        for (bool letterAfter : {false, true}) {
            std::string data = Filler(kB + 5000, 7);
            std::string glued = letterAfter ? " " + word + e : e + word + " ";
            data.replace(kB - back, glued.size(), glued);
            // Filler may end in a letter on either side, so the word brings its own blanks and
            // begins at kB + 3001.
            data.replace(kB + 3000, word.size() + 2, " " + word + " ");
            std::string path = Write("utf8word" + std::to_string(back), data);
            FindTextOptions opt;
            opt.text = "\xc3\x96L"; // "ÖL"
            opt.wholeWords = true;
            EXPECT_EQ(Find(path, opt), Grep("-w -i", word, path)) << back << letterAfter;
            EXPECT_EQ(Find(path, opt), int64_t(kB + 3001)) << back << letterAfter;
        }
    }
}

// An ASCII word among the bytes of other characters: in UTF-8 text a whole
// character decides (quotes, dashes and spaces end a word, accented letters
// do not); bytes that form no UTF-8 character are Windows-1252 characters.
TEST_F(TextSearchFiles, WholeWordsAmongUtf8Punctuation) {
    const std::string lq = "\xe2\x80\x9c", rq = "\xe2\x80\x9d", dash = "\xe2\x80\x94",
                      nbsp = "\xc2\xa0", apos = "\xe2\x80\x99", e = "\xc3\xa9";
    // Offsets count bytes, not characters: "say " and a three-byte quote put the word at 7,
    // whereas the one-byte Windows-1252 quote puts it at 5.
    struct Case {
        const char *what;
        std::string data;
        int64_t at; // offset of the whole word "cat", -1 when there is none
    } cases[] = {
        {"curly double quotes", "say " + lq + "cat" + rq + " now", 7},
        {"em dashes", "dog" + dash + "cat" + dash + "bird", 6},
        {"no-break spaces", "a" + nbsp + "cat" + nbsp + "b", 3},
        {"curly apostrophe after", "the " + lq + "cat" + apos + "s" + rq, 7},
        {"accented letter before", "x " + e + "cat y", -1},
        {"accented letter after", "x cat" + e + " y", -1},
        {"accented word, then the word", "cat" + e + " (cat)", 7},
        {"plain ASCII", "concat cat.", 7},
        {"plain ASCII underscore", "cat_x", -1},
        {"Windows-1252 letter before",
         "x \xe9"
         "cat y",
         -1},
        {"Windows-1252 curly quotes",
         "say \x93"
         "cat\x94 now",
         5},
        {"Windows-1252 no-break space",
         "a\xa0"
         "cat\xa0"
         "b",
         2},
        {"a lone UTF-8 lead byte is a letter",
         "\xe2"
         "cat ",
         -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("punct" + std::to_string(n++), c.data);
        for (bool caseSensitive : {true, false}) {
            FindTextOptions opt;
            opt.text = caseSensitive ? "cat" : "CAT";
            opt.caseSensitive = caseSensitive;
            opt.wholeWords = true;
            EXPECT_EQ(Find(path, opt), c.at) << caseSensitive;
            // "not containing" lists exactly the files without the word
            opt.notContaining = true;
            // With notContaining the result is no offset: 0 means that the file qualifies, -1 that
            // it does not.
            EXPECT_EQ(Find(path, opt), c.at >= 0 ? -1 : 0) << caseSensitive;
        }
        EXPECT_EQ(SearchWord(c.data, "cat", 0), c.at);
        EXPECT_EQ(SearchWordNoCase(c.data, "cat", 0, CharsetAnsi), c.at);
        // No row holds the whole word twice, so searching from the end must give the same offset.
        // The underscore row is left out because SearchWordBack accepts "cat" in "cat_x".
        if (c.data.find('_') == std::string::npos) {
            EXPECT_EQ(SearchWordBack(c.data, "cat", INT64_MAX), c.at);
        }
    }
}

TEST_F(TextSearchFiles, HexNotContainingAndUnreadable) {
    // The length is given because the data begins with a NUL byte, at which a plain C string would
    // end. AB then lies at 4 and 0xFF at 6.
    std::string path = Write("hex.bin", std::string("\x00\x01zzAB\xff", 7));
    FindTextOptions opt;
    opt.hex = true;
    opt.caseSensitive = true;
    opt.text = "41 42";
    EXPECT_EQ(Find(path, opt), 4);
    opt.text = "ff";
    EXPECT_EQ(Find(path, opt), 6);

    FindTextOptions nc;
    nc.text = "zz";
    nc.notContaining = true;
    EXPECT_EQ(Find(path, nc), -1);
    nc.text = "qq";
    EXPECT_EQ(Find(path, nc), 0);
    // Neither a missing file, a directory nor a FIFO ever matches, not even
    // "not containing".
    EXPECT_EQ(Find(dir_ + "/missing", nc), -1);
    EXPECT_EQ(Find(dir_, nc), -1);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The search
    // has to turn it down without waiting, or the test would hang.
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Find(fifo, nc), -1);

    // An abort between blocks gives no match.
    std::string big = Write("big.txt", Filler(3 * kB, 6));
    // The flag is set before the call. A search that was stopped cannot know that the text is
    // absent, so it must return -1 and not the 0 of a file that qualifies.
    bool abort = true;
    EXPECT_EQ(FindTextInFile(LinuxToProgram(big), abort, nc), -1);
}

} // namespace
