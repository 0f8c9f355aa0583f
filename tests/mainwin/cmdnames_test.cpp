// The command-name file, ResolveCommand, [Shortcuts] key descriptions and
// the shortcut table, and the shipped "qorvan.inc".
#include "mainwin/cmdnames.h"

#include "platform/core/locations.h"
#include "shared/startenv.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks how command names and key descriptions in text files become the numbers the program runs.
// The fixture's tests write small files into a temporary folder of their own, load them into a
// CommandNameTable and ask ResolveCommand for the result; the shortcut test then hands its table
// to LoadShortcuts and queries LookupShortcut. The shortcut table and MainIniPath outlive a single
// test, so the fixture empties the table before and after, and the test that redirects the path
// puts it back. The two tests outside the fixture need no temporary folder: one parses literal key
// texts, the other reads the shipped name file.
class CmdNamesTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-cmdnames");
        ASSERT_FALSE(dir.empty());
        ::setenv("QUORVANE_CONFIG_DIR", dir.c_str(), 1);
        ResetLocationsForTests();
        ClearShortcuts();
    }
    void TearDown() override {
        qvtest::RemoveTree(dir);
        ClearShortcuts();
    }
    // The temporary stream closes at the end of its statement, so the text is written out before
    // the path is returned. Binary mode keeps "\r\n" and other bytes as given. A second call with
    // the same name overwrites the file.
    std::string File(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
};

TEST_F(CmdNamesTest, FileLineRules) {
    std::string f = File("qorvan.inc", "; a comment line\n"
                                       "\n"
                                       "cm_Copy=905;comment\n"
                                       "cm_Bad=905 ;trailing blank makes it invalid\n"
                                       "  \tcm_Indented=906\r\n"
                                       "cm_View =903\n"
                                       "cm_Hex=$1F\n"
                                       "cm_Neg=-5\n"
                                       "cm_Copy=1\n"
                                       "cm_Letters=12a\n"
                                       "no equals sign\n");
    CommandNameTable t;
    // The six are Copy, Indented, "View ", Hex, Neg and the second cm_Copy, which is stored
    // although a lookup stops at the first. cm_Bad and cm_Letters drop out because a blank or
    // letter after the digits spoils the number.
    ASSERT_EQ(LoadCommandNames(f, t), 6);
    // Empty text gives 0, a number gives its value, and other text is looked up as a name, with -1
    // for no match. Blanks are accepted before a number but not after it; "$" marks hexadecimal,
    // so "$10" is 16.
    struct Case {
        const char *text;
        int command;
    } cases[] = {
        {"", 0},
        {"905", 905},
        {"  42", 42},
        {"-7", -7},
        {"$10", 16},
        {"42 ", -1},
        {"cm_copy", 905}, // any case; the first of two equal names
        {"CM_INDENTED", 906},
        {"cm_View", -1}, // stored with its blank
        {"cm_View ", 903},
        {"cm_Hex", 31},
        {"cm_Neg", -5},
        {"cm_Bad", -1},
        {"cm_Letters", -1},
        {"Copy", -1},
        {"cm_Nothing", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveCommand(c.text, t), c.command) << '"' << c.text << '"';
}

TEST_F(CmdNamesTest, MissingFileStillTakesNumbers) {
    CommandNameTable t;
    EXPECT_EQ(LoadCommandNames(dir + "/missing.inc", t), 0);
    EXPECT_EQ(ResolveCommand("905", t), 905);
    EXPECT_EQ(ResolveCommand("cm_Copy", t), -1);
    EXPECT_EQ(ResolveCommand("text", t), -1);
    EXPECT_EQ(ResolveCommand("", t), 0);
}

TEST_F(CmdNamesTest, AtMost200EntriesAndLongLinesCut) {
    std::string text;
    // Five lines more than the table takes, so that cm_N200 and cm_N201 lie on either side of the
    // limit.
    for (int i = 1; i <= 205; ++i)
        text += "cm_N" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    CommandNameTable t;
    ASSERT_EQ(LoadCommandNames(File("many.inc", text), t), 200);
    EXPECT_EQ(ResolveCommand("cm_N200", t), 200);
    EXPECT_EQ(ResolveCommand("cm_N201", t), -1);
    // A line cut at 511 characters loses its number part.
    std::string longName = "cm_" + std::string(507, 'x'); // "=" is the 511th character
    // Loading into the same table replaces its 200 entries, as the count of 2 shows. "cm_Mid" with
    // 502 letters is 508 characters long and "=" the 509th, which leaves room for just "12" before
    // the cut at 511.
    LoadCommandNames(File("long.inc", longName + "=12345\ncm_Mid" + std::string(502, 'y') +
                                          "=12345\ncm_Short=1\n"),
                     t);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.numbers[0], 12); // its number is cut to two digits
    EXPECT_EQ(t.numbers[1], 1);
}

TEST_F(CmdNamesTest, ListForTheEditors) {
    std::vector<std::string> out;
    // The list is more lenient than the loader: cm_B appears although "oops" is no number. An
    // empty comment adds no parentheses, and a line without "=" is left out.
    ListCommandNames(File("l.inc", ";x\ncm_A=1;first\ncm_B=oops\ncm_C=3;\nnone\n"), out);
    EXPECT_EQ(out, (std::vector<std::string>{"cm_A (first)", "cm_B", "cm_C"}));
}

TEST(ShortcutDescriptions, Table) {
    // Modifiers add up in any order and case: C is 1, A is 2, S is 4, so "cs" and "SC" both give
    // 5. Function keys count up from F1 = 112, which makes F12 112 + 11 = 123. An unknown letter
    // before the plus sign, as in "x+q", adds nothing, and the tail of "F5X" is ignored.
    struct Case {
        const char *text;
        bool ok;
        uint16_t key, mods;
    } cases[] = {
        {"CAS+F12", true, 123, 7}, {"A+1", true, '1', 2},   {"F13", true, 124, 0},
        {"f5", true, 116, 0},      {"cs+f5", true, 116, 5}, {"SC+F5", true, 116, 5},
        {"F19", true, 130, 0},     {"F10", true, 121, 0},   {"F5X", true, 116, 0},
        {"F0", false, 0, 0},       {"PGDOWN", false, 0, 0}, {"PGDN", true, 34, 0},
        {"C+-", true, 109, 1},     {"C++", true, 107, 1},   {"*", true, 106, 0},
        {"/", true, 111, 0},       {"x+q", true, 'Q', 0},   {"S+SPACE", true, 32, 4},
        {"C+", false, 0, 0},       {"", false, 0, 0},       {"ENTER", true, 13, 0},
        {"a+del", true, 46, 2},    {"F", true, 'F', 0},     {"?", false, 0, 0},
        {"\xE4", false, 0, 0},     {"C+\xC4", false, 0, 0}, // letters only in an 8-bit locale
    };
    for (const Case &c : cases) {
        // No case expects 9999, so a parse that reports success without setting both outputs
        // fails. After a refusal the outputs are not checked.
        uint16_t key = 9999, mods = 9999;
        EXPECT_EQ(ParseShortcut(c.text, key, mods), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(key, c.key) << c.text;
            EXPECT_EQ(mods, c.mods) << c.text;
        }
    }
}

TEST_F(CmdNamesTest, ShortcutsFromSettings) {
    File("names.inc", "cm_Copy=905\ncm_View=903\n");
    std::string ini = File("QORVAN.INI", "[Shortcuts]\n"
                                         "F5=cm_View\n"
                                         "C+F5=0\n"
                                         "A+F5=-1\n"
                                         "S+F5=cm_Unknown\n"
                                         ";C+1=905\n"
                                         "CS+F1=5\n"
                                         "SC+F1=cm_Copy\n"
                                         "A+Z=\n"
                                         "bogus=905\n");
    CommandNameTable t;
    LoadCommandNames(dir + "/names.inc", t);
    const std::string savedIni = MainIniPath;
    MainIniPath = ini;
    // The settings file is found through MainIniPath, so the path must point at the test's file
    // during this call. It is restored before the first check.
    LoadShortcuts(&t);
    MainIniPath = savedIni;
    // A command of 0, a negative one, an unknown name and an empty value all look up as 0, just
    // like a key with no line at all, such as 116 with modifiers 5.
    struct Case {
        uint16_t key;
        unsigned mods;
        int command;
    } cases[] = {
        {116, 0, 903}, {116, 1, 0}, {116, 2, 0},
        {116, 4, 0},   {'1', 1, 0}, {112, 5, 5}, // the first of two descriptions of one key wins
        {'Z', 2, 0},   {116, 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LookupShortcut(c.key, c.mods), c.command) << c.key << "/" << c.mods;
    // Three fits F5 and both spellings of the F1 combination: the repeated key keeps its entry,
    // and the lookup settles which one counts.
    EXPECT_EQ(ShortcutTable.size(), 3u);
    ClearShortcuts();
    EXPECT_EQ(LookupShortcut(116, 0), 0);
}

TEST(ShippedCommandNames, EveryEntryValidAndUnique) {
    // The copy the build puts beside the program, else the shipped source.
    std::string file = QV_BINARY_DIR;
    file.append("/bin/qorvan.inc");
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        file = QV_SOURCE_DIR;
        file.append("/data/qorvan.inc");
    }
    CommandNameTable t;
    int n = LoadCommandNames(file, t);
    // Fatal, because the loop below would pass without checking anything if the table were empty.
    ASSERT_GT(n, 100);
    ASSERT_LE(n, kMaxCommandNames);
    std::set<std::string> names;
    std::set<int> numbers;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(t.names[size_t(i)].rfind("cm_", 0), 0u) << t.names[size_t(i)];
        // insert() reports false in `second` for a value already in the set, which is how a
        // repeated name or number shows up.
        EXPECT_TRUE(names.insert(t.names[size_t(i)]).second) << t.names[size_t(i)];
        EXPECT_TRUE(numbers.insert(t.numbers[size_t(i)]).second) << t.numbers[size_t(i)];
    }
    std::vector<std::string> listed;
    ListCommandNames(file, listed);
    // The list also takes lines with an invalid number, which the loader drops, so equal counts
    // mean that no shipped line was lost that way.
    EXPECT_EQ(int(listed.size()), n);
    struct Case {
        const char *name;
        int command;
    } cases[] = {{"cm_Copy", 905},       {"cm_RenMov", 906},         {"cm_SrcBrief", 301},
                 {"cm_RightByExt", 222}, {"cm_Exit", 24340},         {"cm_MultiRename", 2400},
                 {"cm_SelectAll", 523},  {"cm_CreateShortcut", 1004}};
    for (const Case &c : cases)
        EXPECT_EQ(ResolveCommand(c.name, t), c.command) << c.name;
}

} // namespace
