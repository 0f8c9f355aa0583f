// Texts by string id: the built-in table, the language file (escapes, quotes,
// line ends, order, Windows-1252), the "Debug" box for unknown ids, the kept
// texts, and the table builder in tools/.
#include "shared/texts.h"

#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/locations.h"
#include "shared/startenv.h"
#include "shared/textids.h"

#include "testutil/dialogs.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One row of the included tables. The tests compile the same .inc rows into arrays of their own,
// so they can walk every id and compare what BuiltinText returns with the row it should have come
// from.
struct Entry {
    int id;
    const char *text;
};
constexpr Entry kTable[] = {
#include "shared/stringtable.inc"
};
constexpr Entry kFilledTable[] = {
#include "shared/filledtexts.inc"
};
constexpr Entry kOwnTable[] = {
#include "shared/owntexts.inc"
};

// mkdtemp writes the chosen name over the X's, so the template has to be a writable local array.
// The result is copied into a std::string before that array goes out of scope. On failure the
// check fails and an empty string is returned, because a std::string must not be built from null.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/qv-texts-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "";
}

// Binary mode keeps line ends and 8-bit bytes exactly as the test spells them. The stream closes
// when the function returns, so the file is complete before the caller has it read.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Records every question instead of showing it.
using qvtest::RecordingProvider;

// The loaded language text, the kept texts and the dialog provider are reached through free
// functions and outlive a single test. SetUp and TearDown therefore both clear them, and each test
// starts with the built-in texts alone.
class TextsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        // The variable is set before the locations are reset, so that a lookup after the reset
        // sees this test's directory. The config directory is only named here; a test that needs
        // files in it has to create it.
        setenv("QUORVANE_CONFIG_DIR", (dir_ + "/config").c_str(), 1);
        ResetLocationsForTests();
        ClearDialogAnswers();
        SetDialogProvider(&provider_);
        FreeLanguageFile();
        FreeUiStrings();
    }
    void TearDown() override {
        // The provider is a member of the fixture and dies with it, so the global pointer to it
        // has to be withdrawn first.
        SetDialogProvider(nullptr);
        FreeLanguageFile();
        FreeUiStrings();
        qvtest::Shell("rm -rf '" + dir_ + "'");
    }
    std::string dir_;
    RecordingProvider provider_;
};

TEST_F(TextsTest, BuiltinTableIsSortedAndEveryEntryIsFound) {
    // Guards the loop below: with an empty or cut-off include it would have little or nothing to
    // check and would still pass.
    ASSERT_GT(std::size(kTable), 300u);
    for (size_t i = 0; i < std::size(kTable); ++i) {
        if (i > 0) {
            // Strictly less, so a duplicate id fails here as well as one out of order.
            EXPECT_LT(kTable[i - 1].id, kTable[i].id) << "at " << kTable[i].id;
        }
        const char *text = BuiltinText(kTable[i].id);
        ASSERT_NE(text, nullptr) << kTable[i].id;
        EXPECT_STREQ(text, kTable[i].text);
    }
    // One id below the table and one not in it must give null, not the text of a neighbouring row.
    EXPECT_EQ(BuiltinText(-1), nullptr);
    EXPECT_EQ(BuiltinText(65000), nullptr);
}

// The hand-kept tables: the texts for ids the generated table leaves without
// words (below 9000) and the program's own texts (9000-9999). Each is sorted,
// inside its range, clear of the generated ids, and found like the others.
TEST_F(TextsTest, HandKeptTextsAreSortedAndFoundBesideTheGeneratedOnes) {
    // The spans let arrays of different lengths share one loop. The two ranges do not overlap, so
    // the range checks already rule out a clash between the two tables, and only the generated
    // table has to be compared id by id.
    const struct {
        const char *name;
        std::span<const Entry> table;
        int lo, hi;
    } tables[] = {
        {"filled", kFilledTable, 0, 8999},
        {"own", kOwnTable, 9000, 9999},
    };
    for (const auto &t : tables) {
        ASSERT_GT(t.table.size(), 0u) << t.name;
        for (size_t i = 0; i < t.table.size(); ++i) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(t.table[i].id));
            EXPECT_GE(t.table[i].id, t.lo);
            EXPECT_LE(t.table[i].id, t.hi);
            if (i > 0) {
                EXPECT_LT(t.table[i - 1].id, t.table[i].id);
            }
            for (const Entry &e : kTable)
                EXPECT_NE(e.id, t.table[i].id);
            const char *text = BuiltinText(t.table[i].id);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, t.table[i].text);
        }
    }
}

// The names the code uses for texts (shared/textids.h, generated from
// textnames.txt): each stands for a text the program has, no two for one id,
// and they say what the text says. The kept copies of the most used texts
// are the same ids under their older names.
TEST_F(TextsTest, NamedIdsStandForTheirTexts) {
    std::set<int> ids;
    for (const texts::TextNameEntry &e : texts::kTextNameList) {
        EXPECT_NE(BuiltinText(e.id), nullptr) << e.name;
        // insert reports false in its second member when the id is already in the set, so two
        // names for one id fail at the second name.
        EXPECT_TRUE(ids.insert(e.id).second) << e.name;
    }
    EXPECT_GT(ids.size(), 400u);
    // Two different ids may carry the same words, as the two "User abort!" rows show. Uniqueness
    // is therefore checked on the ids above, while the rows here tie a name to its wording.
    const struct {
        int id;
        const char *text;
    } cases[] = {
        {texts::kAccessDenied, "Access denied on file\n%s!"},
        {texts::kNoFilesSelected, "No files selected!"},
        {texts::kNoFilesFound, " [No files found]"},
        {texts::kInsertDisk, "Please insert disk number %i!"},
        {texts::kCannotCreateChangeName, "Cannot create file, change name:"},
        {texts::kCannotCreateOutput, "Unable to create output file!"},
        {texts::kSplitBytesPerFile, "&Bytes per file:"},
        {texts::kEncodeBytesPerFile, "Bytes per file:"},
        {texts::kUserAbort, "User abort!"},
        {texts::kPackerUserAbort, "User abort!"},
        {texts::kBarKeyCmd, "cmd%i"},
        {texts::kMenuSyntaxError, "Syntax error in line %i of menu file:"},
        {texts::kPathNotFound, "Search path not found!"},
        {texts::kConnecting, "Connecting to %s..."},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(BuiltinText(c.id), c.text) << c.id;
    // These compare the numbers and not the texts, since a different id with equal wording would
    // pass a text comparison.
    EXPECT_EQ(UI_SEARCH_RESULT, texts::kSearchResult);
    EXPECT_EQ(UI_K_FREE, texts::kKFree);
    EXPECT_EQ(UI_K_IN_FILE_SELECTED, texts::kKInFileSelected);
    EXPECT_EQ(UI_K_IN_FILES_SELECTED, texts::kKInFilesSelected);
    EXPECT_EQ(UI_COPY, texts::kCopyCaption);
    EXPECT_EQ(UI_RENAME_MOVE, texts::kRenameMoveCaption);
    EXPECT_EQ(UI_BINARY_AS_TEXT, texts::kBinaryAsText);
    EXPECT_EQ(UI_UNIT_K, texts::kUnitK);
}

TEST_F(TextsTest, BuiltinTextsKeepTheirControlCharactersAndQuotes) {
    struct Case {
        int id;
        const char *text;
    };
    // The expected strings hold real control characters: a tab inside 13, two carriage returns in
    // a row in 65, line feeds between the words of 1140. 663 also pins the blanks inside and at
    // the end of a text.
    const Case cases[] = {
        {1234, "Connection lost, reconnect?"},
        {106, "Copy \"%s\" to"},
        {13, "&Overwrite;Overwrite &all;&Skip\t&Cancel;Overwrite all ol&der;S&kip all"},
        {0, "Access denied on file\n%s!"},
        {65, "Error: Cannot write %s!\r\rPlease remove the write protection!"},
        {1140, "Name\nExt\nSize\nDate\nAttr"},
        {1232, "Automatic\nBinary (archives, doc etc.)\nText (plain text, html, etc.)"},
        {1073, "F4 Edit"},
        {663, "To   : "},
        {4001, "OK"},
        {4004, "&Background"},
        {30012, "Error executing program!"},
    };
    for (const Case &c : cases) {
        const char *text = BuiltinText(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

TEST_F(TextsTest, LanguageFileLinesAndQuotes) {
    // All the forms stand in one load, so a line that is read too far or not far enough also
    // spoils the result of its neighbour. The last line has no line end and must still count.
    LoadLanguageText("5=a\r\n"
                     "15=b\r\n"
                     "25=c\r\n"
                     "7=\"  inside quotes  \"   \r\n"
                     "8=ends with a quote\"\r\n"
                     "9=\"opened only\r\n"
                     "10=trailing blanks   \r\n"
                     "11=\r\n"
                     "12=first\r\n"
                     "12=second\r\n"
                     "13=has = inside\r\n"
                     " 14 = blanks around the id\r\n"
                     "; a comment line\r\n"
                     "x16=not an id\r\n"
                     "16a=not an id either\r\n"
                     "17=no line end at the end");
    struct Case {
        int id;
        bool present;
        const char *text;
    };
    // Quotes are dropped at each end on their own (8 and 9), and they protect the blanks inside
    // them (7), while unquoted trailing blanks go (10). Blanks around the id are ignored, but one
    // after the equals sign belongs to the text (14). Of two lines for 12 the first wins. Neither
    // x16 nor 16a counts as 16. Ids 1 and 50 are absent although 1 begins several listed ids and 5
    // begins 50.
    const Case cases[] = {
        {5, true, "a"},
        {15, true, "b"},
        {25, true, "c"},
        {7, true, "  inside quotes  "},
        {8, true, "ends with a quote"},
        {9, true, "opened only"},
        {10, true, "trailing blanks"},
        {11, true, ""},
        {12, true, "first"},
        {13, true, "has = inside"},
        {14, true, " blanks around the id"},
        {16, false, ""},
        {17, true, "no line end at the end"},
        {1, false, ""},
        {50, false, ""},
    };
    for (const Case &c : cases) {
        // The marker shows that a failed lookup leaves the caller's string alone. It also
        // separates id 11, which is present and empty, from id 16, which is missing;
        // LanguageStringOf gives an empty string for both.
        std::string text = "untouched";
        EXPECT_EQ(LookupLanguageString(c.id, text), c.present) << c.id;
        if (c.present) {
            EXPECT_EQ(text, c.text) << c.id;
        } else {
            EXPECT_EQ(text, "untouched") << c.id;
        }
        EXPECT_EQ(LanguageStringOf(c.id), c.text) << c.id;
    }
}

TEST_F(TextsTest, LanguageFileInAnyOrderWithLfOrCrLf) {
    // A shorter id after a longer one that ends with the same digits, the first
    // line holding id 1, and plain LF line ends.
    LoadLanguageText("1=x\n15=b\n5=a\r\n105=c\n");
    EXPECT_EQ(LanguageStringOf(1), "x");
    EXPECT_EQ(LanguageStringOf(5), "a");
    EXPECT_EQ(LanguageStringOf(15), "b");
    EXPECT_EQ(LanguageStringOf(105), "c");
    // A lone carriage return ends the text of its line.
    LoadLanguageText("3=before\rafter\n4=next\n");
    // The rest, "after", has no id and gives no text, and the line that follows it is still found.
    EXPECT_EQ(LanguageStringOf(3), "before");
    EXPECT_EQ(LanguageStringOf(4), "next");
}

TEST_F(TextsTest, Escapes) {
    struct Case {
        const char *written;
        std::string text;
    };
    // An octal escape takes exactly three digits and must fit a byte: \101 is 64 + 1 = 65, an "A",
    // and \377 is 255, but \400 would be 256 and stays as written, as do \12 and \18x. The letters
    // n, r and t work in either case. Pairs are taken from the left, so two backslashes and an n
    // give one backslash and an n. An unknown escape or a single backslash at the end stays, and
    // \000 ends the text.
    const Case cases[] = {
        {"a\\nb\\101", "a\nbA"},    {"\\N\\R\\T", "\n\r\t"},   {"\\r\\n", "\r\n"},
        {"one\\\\two", "one\\two"}, {"\\\\n", "\\n"},          {"\\q stays", "\\q stays"},
        {"c:\\dir\\", "c:\\dir\\"}, {"\\377\\040x", "\xFF x"}, {"\\18x", "\\18x"},
        {"\\400", "\\400"},         {"\\12", "\\12"},          {"cut\\000here", "cut"},
        {"end\\", "end\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnescapeLanguageText(c.written), c.text) << c.written;
    // Escapes apply inside the file's texts, after the quotes are dropped.
    LoadLanguageText("3=a\\nb\\101\r\n4=\"\\\"\\\"\"\r\n");
    EXPECT_EQ(LanguageStringOf(3), "a\nbA");
    // The line holds six characters after the equals sign. Dropping the outer quotes leaves
    // backslash, quote, backslash, quote, and since a backslash before a quote is no escape, both
    // backslashes stay.
    EXPECT_EQ(LanguageStringOf(4), "\\\"\\\"");
}

TEST_F(TextsTest, Utf8FilesStayAsTheyAre) {
    // Covers sequences of two, three and four bytes. The literal is split before the "e" because a
    // hex escape takes every hex digit that follows, and \x9Fe would be one oversized character.
    const std::string utf8 = "1=Gr\xC3\xB6\xC3\x9F"
                             "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n";
    EXPECT_EQ(LanguageBytesToUtf8(utf8), utf8);
    // The mark must be dropped, otherwise the first line would not begin with its id. The literal
    // is split here too, since the 1 would be read as part of the hex escape.
    LoadLanguageText("\xEF\xBB\xBF"
                     "1=with byte order mark\r\n");
    EXPECT_EQ(LanguageStringOf(1), "with byte order mark");
}

TEST_F(TextsTest, Windows1252BytesAreConverted) {
    // 0xE9 followed by a blank is not valid UTF-8, so the bytes are converted one by one. 0x80,
    // 0x93 and 0x94 are the euro sign and the curly quotes, which sit at U+20AC, U+201C and
    // U+201D, so here the byte value is not the code point as it is for 0xE9.
    LoadLanguageText("1=caf\xE9 \x80 \x93quoted\x94\r\n2=plain\r\n");
    EXPECT_EQ(LanguageStringOf(1), "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(LanguageStringOf(2), "plain");
    // One bad byte makes the whole file Windows-1252, also where it looked like UTF-8.
    EXPECT_EQ(LanguageBytesToUtf8("\xC3\xA9\xFF"), "\xC3\x83\xC2\xA9\xC3\xBF");
    // Overlong forms and surrogates are not UTF-8.
    EXPECT_EQ(LanguageBytesToUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
    // The three bytes would decode to the surrogate U+D800. Taken singly, ED becomes C3 AD, A0
    // becomes C2 A0 and 80 becomes the euro sign, E2 82 AC.
    EXPECT_EQ(LanguageBytesToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");
    // Unassigned bytes keep their number.
    EXPECT_EQ(LanguageBytesToUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");
}

TEST_F(TextsTest, Windows1252AgreesWithPython) {
    // Every assigned byte from 0x20 to 0xFF, checked against Python's codec.
    std::string bytes;
    // The five bytes without a character in Windows-1252 are left out because Python's decoder
    // raises an error on them. In the string built here 0x80 comes straight after 0x7E, a
    // continuation byte with no lead byte, so the whole cannot pass as UTF-8 and is converted.
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D && b != 0x7F)
            bytes += static_cast<char>(b);
    // The bytes go to Python through a file, so none of them has to survive shell quoting.
    const std::string in = dir_ + "/cp1252.bin";
    WriteFile(in, bytes);
    const std::string expected =
        qvtest::Shell("python3 -c \"import sys; sys.stdout.buffer.write(open('" + in +
                      "','rb').read().decode('cp1252').encode('utf-8'))\"");
    // Stops here when Python gave no output, so that a missing interpreter is not reported as a
    // wrong conversion.
    ASSERT_FALSE(expected.empty()) << "python3 is needed for this test";
    EXPECT_EQ(LanguageBytesToUtf8(bytes), expected);
}

TEST_F(TextsTest, RightToLeftNeedsTheExactWord) {
    // The word counts wherever it stands, in a comment line as here or inside a text as in the
    // third load, but its case has to match. Each load decides anew, so the second one turns the
    // setting off again.
    LoadLanguageText("; righttoleft\r\n1=x\r\n");
    EXPECT_TRUE(RightToLeftOn());
    LoadLanguageText("1=RightToLeft\r\n");
    EXPECT_FALSE(RightToLeftOn());
    LoadLanguageText("1=a\r\n2=b righttoleft\r\n");
    EXPECT_TRUE(RightToLeftOn());
    FreeLanguageFile();
    EXPECT_FALSE(RightToLeftOn());
    EXPECT_FALSE(LanguageFileLoaded());
}

TEST_F(TextsTest, TextByIdPrefersTheLanguageFile) {
    // No language file is loaded yet, so this is the built-in text that the empty entry below has
    // to hide.
    EXPECT_EQ(TextById(1234), "Connection lost, reconnect?");
    LoadLanguageText("51=Keine Dateien ausgew\xC3\xA4hlt!\r\n1234=\r\n");
    EXPECT_EQ(TextById(51), "Keine Dateien ausgew\xC3\xA4hlt!");
    // Present but empty in the language file: empty, no fallback, no box.
    EXPECT_EQ(TextById(1234), "");
    // Missing there: the built-in text.
    EXPECT_EQ(TextById(160), "This function cannot be used with packed files!");
    EXPECT_TRUE(provider_.asked.empty());
    // The result is a value of its own: later calls do not change it.
    const std::string first = TextById(51);
    TextById(160);
    TextById(1234);
    EXPECT_EQ(first, "Keine Dateien ausgew\xC3\xA4hlt!");
}

TEST_F(TextsTest, UnknownIdShowsTheDebugBoxAndGivesEmptyText) {
    // The box must come up both when there is no language file at all and when one is loaded that
    // lacks the id.
    for (bool withLanguage : {false, true}) {
        provider_.asked.clear();
        if (withLanguage)
            LoadLanguageText("1=x\r\n");
        EXPECT_EQ(TextById(31999), "");
        // An assertion and not an expectation, because the next line takes the first element.
        ASSERT_EQ(provider_.asked.size(), 1u);
        const DialogRequest &req = provider_.asked[0];
        EXPECT_EQ(req.kind, DialogKind::MessageBox);
        EXPECT_EQ(req.caption, "Debug");
        EXPECT_EQ(req.text, "Error: String with ID Nr 31999 not found, please contact author!");
        // The mask keeps the icon bits of the message box flags and leaves the button choice and
        // the other flags out of the comparison.
        EXPECT_EQ(req.flags & 0xF0, MB_ICONEXCLAMATION);
    }
    // Once per request.
    provider_.asked.clear();
    TextById(31998);
    TextById(31998);
    EXPECT_EQ(provider_.asked.size(), 2u);
}

TEST_F(TextsTest, LoadsTheFileNamedInTheSettings) {
    const std::string config = dir_ + "/config";
    const std::string ini = config + "/qorvan.ini";
    // mkdir makes one level at a time, so the parent comes first. SetUp only put this path into
    // the environment.
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/language").c_str(), 0700), 0);
    WriteFile(config + "/language/qvrn_de.lng", "51=Keine Dateien\r\n");
    WriteFile(dir_ + "/elsewhere.lng", "51=Elsewhere\r\n");

    struct Case {
        std::string ini;
        bool loads;
        std::string text51;
    };
    // A bare name is looked for in the language directory under the configuration directory, and a
    // full path is used as it is. Section and key match in any case, and quotes around the value
    // are dropped. A missing file, an empty value and a key in another section all count as not
    // loaded, and the built-in text shows.
    const Case cases[] = {
        {"[Configuration]\r\nLanguageIni=qvrn_de.lng\r\n", true, "Keine Dateien"},
        {"[configuration]\r\nlanguageini=\"qvrn_de.lng\"\r\n", true, "Keine Dateien"},
        {"[Configuration]\r\nLanguageIni=" + dir_ + "/elsewhere.lng\r\n", true, "Elsewhere"},
        {"[Configuration]\r\nLanguageIni=qvrn_xx.lng\r\n", false, "No files selected!"},
        {"[Configuration]\r\nLanguageIni=\r\n", false, "No files selected!"},
        {"[Other]\r\nLanguageIni=qvrn_de.lng\r\n", false, "No files selected!"},
    };
    // The path is a global that the fixture does not reset, so the test puts it back itself at the
    // end.
    const std::string savedIni = MainIniPath;
    MainIniPath = ini;
    for (const Case &c : cases) {
        WriteFile(ini, c.ini);
        // Old text is loaded before each case. A load that fails must drop it too: the failing
        // rows expect the built-in text and not "left over from before".
        LoadLanguageText("51=left over from before\r\n");
        EXPECT_EQ(LoadLanguageFile(), c.loads) << c.ini;
        EXPECT_EQ(LanguageFileLoaded(), c.loads) << c.ini;
        EXPECT_EQ(TextById(51), c.text51) << c.ini;
    }
    EXPECT_TRUE(provider_.asked.empty());

    // The unit reads the main settings file of the start-up environment.
    WriteFile(ini, "[Configuration]\r\nLanguageIni=qvrn_de.lng\r\n");
    // start reads the file that MainIniPath still names, and exit frees it, after which the
    // built-in text is back.
    const UnitInfo unit = LanguageUnit();
    EXPECT_EQ(unit.stage, UnitStage::Language);
    unit.start();
    EXPECT_EQ(TextById(51), "Keine Dateien");
    unit.exit();
    EXPECT_FALSE(LanguageFileLoaded());
    EXPECT_EQ(TextById(51), "No files selected!");
    MainIniPath = savedIni;
}

TEST_F(TextsTest, OnlyRegularFilesAreRead) {
    const std::string fifo = dir_ + "/pipe.lng";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block a plain read; it must be refused at once.
    EXPECT_FALSE(LoadLanguageFileAt(fifo));
    // A directory can be opened for reading on POSIX systems, so success in opening is not enough
    // to accept a path.
    EXPECT_FALSE(LoadLanguageFileAt(dir_));
    EXPECT_FALSE(LoadLanguageFileAt(dir_ + "/missing.lng"));
    EXPECT_FALSE(LanguageFileLoaded());
    const std::string big = dir_ + "/big.lng";
    std::string text;
    for (int id = 1; id <= 5000; ++id)
        text += std::to_string(id) + "=text number " + std::to_string(id) +
                " padded to grow the file\r\n";
    // Makes sure the file exceeds 64 KiB, so that a reader that stops after one block of that size
    // would lose the end. A line with a four-digit id takes 47 bytes and the whole about 230,000,
    // which puts id 4999, checked below, far behind that mark.
    ASSERT_GT(text.size(), 65536u);
    WriteFile(big, text);
    EXPECT_TRUE(LoadLanguageFileAt(big));
    EXPECT_EQ(LanguageStringOf(4999), "text number 4999 padded to grow the file");
}

TEST_F(TextsTest, KeptTextsFollowTheLanguage) {
    // Fills the kept texts from the built-in ones, as no language file is loaded. UiString answers
    // from these copies, which is why a later language load does not show until they are renewed.
    LoadUiStrings();
    EXPECT_EQ(UiString(UI_SEARCH_RESULT), "Search result:");
    EXPECT_EQ(UiString(UI_UNIT_K), "k");
    EXPECT_EQ(UiString(UI_BINARY_AS_TEXT), "WARNING! Binary file transferred in Text mode!");
    EXPECT_EQ(UiString(UI_ABOUT_FIRST), "Quorvane");
    // An id that is not among the kept texts gives an empty string without the "Debug" box; the
    // check on the provider further down covers this call.
    EXPECT_EQ(UiString(12345), "");

    // 656 is the search result text, and 672 and 673 are the first two About lines. " k free" is
    // not in the file, so after the reload it must still be the built-in text.
    LoadLanguageText("656=Suchergebnis:\r\n672=Eigener Titel\r\n673=Zeile zwei\r\n");
    EXPECT_EQ(UiString(UI_SEARCH_RESULT), "Search result:"); // not renewed yet
    ReloadUiStrings();
    EXPECT_EQ(UiString(UI_SEARCH_RESULT), "Suchergebnis:");
    EXPECT_EQ(UiString(UI_K_FREE), " k free");
    EXPECT_EQ(UiString(UI_ABOUT_FIRST), "Eigener Titel");
    EXPECT_EQ(UiString(UI_ABOUT_FIRST + 1), "Zeile zwei");
    EXPECT_EQ(UiString(UI_ABOUT_LAST), "");

    // An About text that begins with a line feed brings back the built-in ones.
    LoadLanguageText("672=\\nx\r\n");
    ReloadUiStrings();
    EXPECT_EQ(UiString(UI_ABOUT_FIRST), "Quorvane");
    EXPECT_TRUE(provider_.asked.empty());
    FreeUiStrings();
    EXPECT_EQ(UiString(UI_SEARCH_RESULT), "");
}

// The table builder: each way a text can be written gives its pair, and
// numbers that are not string ids give none.
TEST_F(TextsTest, TableBuilderRecognisesTheWrittenForms) {
    const std::string src = dir_ + "/texts.md";
    // Mixes the written forms with numbers that must give no row: the 0 of "the code 0", the 3 and
    // 4 of the method list, the result column holding 1, and 1322 and 1323, which have no text.
    // Captions must not be taken for the text of an id, and 51 appears twice with different words,
    // of which the first is kept.
    WriteFile(src, "# Some section\n"
                   "\n"
                   "- asks text 1234 \"Connection lost, reconnect?\" (caption \"ftp\").\n"
                   "- shows \"No files selected!\" (text 51, MB_ICONASTERISK) or \"Other\" (52).\n"
                   "- the prompt is text 106 \"Copy \\\"%s\\\" to\" and a path \"c:\\\".\n"
                   "- captions from the texts 1072-1074 (\"F3 View\", \"F4 Edit\", \"F5 Copy\").\n"
                   "- the combo box's lines from text 1232 split at \"\\n\" (\"A\", \"B\").\n"
                   "- the text of string id 185, \"Insert disk!\", caption \"Unzip\".\n"
                   "- Error texts (string table): 640 \"Syntax %i\", 641 \"Ident %i\".\n"
                   "- (shared texts, for example 4001 \"OK\", 4002 \"Cancel\")\n"
                   "- text 190 once: \"Line\\r\\nbreak\\ttab\"\n"
                   "- a popup with \"&20/80\" (31600) and the filter \"custom\" (51)\n"
                   "- the code 0 \"Not enough memory!\" (text 30008)\n"
                   "- the message 1322 or 1323 without a text\n"
                   "- asks text id 402 (\"Patch it?\\n\\nProceed?\", Yes/No, question icon).\n"
                   "- the first line \"Default command\" (text id 1356), then the names\n"
                   "- shows \"Patched!\" (id 403); on failure \"Patch failed!\" (id 404).\n"
                   "- Messages are ids (English texts: 608 \"Bad name!\", 609 \"Bad archive!\").\n"
                   "- index of the method text: 3 \"-lh3-\", 4 \"-lh4-\"\n"
                   "\n"
                   "| ids | built-in English text (string table) |\n"
                   "|---|---|\n"
                   "| 656-658 | \"Search result:\", \" k free\", \"_none_\" |\n"
                   "| 1251 | \"WARNING!\" |\n"
                   "\n"
                   "| result | case | message |\n"
                   "|---|---|---|\n"
                   "| 1 | cannot read | 1120 \"Error reading!\" |\n");
    // QV_SOURCE_DIR is a string literal that the compiler joins with its neighbours. Error output
    // is dropped, so only what the tool prints as its result is read.
    const std::string out = qvtest::Shell("python3 '" QV_SOURCE_DIR "/tools/extract-strings' '" +
                                          src + "' 2>/dev/null");
    std::istringstream lines(out);
    std::vector<std::string> got;
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == '{')
            got.push_back(line);
    // The rows come out sorted by id, whatever their order in the input. A range such as 656-658
    // is paired with its texts in turn, the two pieces of 1232 are joined by a line feed, and
    // control characters and quotes are written as C escapes, so that a row can be compiled.
    const std::vector<std::string> want = {
        "{51, \"No files selected!\"},",
        "{52, \"Other\"},",
        "{106, \"Copy \\\"%s\\\" to\"},",
        "{185, \"Insert disk!\"},",
        "{190, \"Line\\r\\nbreak\\ttab\"},",
        "{402, \"Patch it?\\n\\nProceed?\"},",
        "{403, \"Patched!\"},",
        "{404, \"Patch failed!\"},",
        "{608, \"Bad name!\"},",
        "{609, \"Bad archive!\"},",
        "{640, \"Syntax %i\"},",
        "{641, \"Ident %i\"},",
        "{656, \"Search result:\"},",
        "{657, \" k free\"},",
        "{658, \"_none_\"},",
        "{1072, \"F3 View\"},",
        "{1073, \"F4 Edit\"},",
        "{1074, \"F5 Copy\"},",
        "{1120, \"Error reading!\"},",
        "{1232, \"A\\nB\"},",
        "{1234, \"Connection lost, reconnect?\"},",
        "{1251, \"WARNING!\"},",
        "{1356, \"Default command\"},",
        "{4001, \"OK\"},",
        "{4002, \"Cancel\"},",
        "{30008, \"Not enough memory!\"},",
    };
    EXPECT_EQ(got, want) << out;
}

// Every id the program asks TextById for has a text. The ids are read from
// the sources, the generated names (texts::kName) read as their numbers: the
// numbers in the call's argument (a number a value is
// compared with is none), a loop's range for "N + i", and for a named
// argument the constant, the variable's assignments, the list it runs over or
// the column of the table it is taken from. A call whose id cannot be found
// this way fails the test, so that a new way of naming ids is taught here
// rather than passed over.
struct IdUse {
    int id;
    // Path and line number, or the path and a note for an exit code table. It serves the failure
    // messages and plays no part in the checks.
    std::string where;
};

std::string ReadWhole(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream out;
    out << f.rdbuf();
    return out.str();
}

// The file with each generated text name replaced by its id.
std::string NamedIdsAsNumbers(const std::string &file) {
    // The keys carry the full qualified spelling, so a match in the source can be looked up as it
    // stands.
    std::map<std::string, int> ids;
    for (const texts::TextNameEntry &e : texts::kTextNameList)
        ids[std::string("texts::k") + e.name] = e.id;
    std::string out;
    const std::regex name(R"(\btexts::k\w+)");
    auto from = file.cbegin();
    for (std::sregex_iterator it(file.begin(), file.end(), name), end; it != end; ++it) {
        // Copies the text between the previous name and this one, then the id. Names contain no
        // line ends, so the line numbers worked out later still fit the real file.
        out.append(from, (*it)[0].first);
        const auto found = ids.find(it->str());
        // A name not in the list is left as written. Passed to TextById, it is then reported as an
        // id that cannot be read.
        out += found == ids.end() ? it->str() : std::to_string(found->second);
        from = (*it)[0].second;
    }
    out.append(from, file.cend());
    return out;
}

std::vector<int> NumbersIn(std::string expr) {
    // A number compared with is a condition and not an id: "n == 1 ? 640 : 641" loses its "== 1"
    // and gives 640 and 641. The argument is taken by value because it is changed here.
    expr = std::regex_replace(expr, std::regex(R"((==|!=|<=|>=|<|>)\s*\d+)"), " ");
    std::vector<int> out;
    // The word boundaries keep digits inside names, such as the 2 in "part2", from counting as
    // numbers.
    const std::regex number(R"(\b\d+\b)");
    for (std::sregex_iterator it(expr.begin(), expr.end(), number), end; it != end; ++it)
        out.push_back(std::stoi(it->str()));
    return out;
}

// The ids a named argument stands for in `file`, empty when none is found.
std::vector<int> IdsOfName(const std::string &file, const std::string &name) {
    std::vector<int> out;
    std::smatch m;
    // Finds "constexpr int word = number;" and sets value only when it returns true. The word goes
    // into the pattern unescaped, so it may hold nothing but letters, digits and underscores,
    // which the callers' patterns ensure.
    auto constant = [&file](const std::string &word, int &value) {
        std::smatch c;
        const std::regex def("constexpr\\s+int\\s+" + word + "\\s*=\\s*(\\d+)\\s*;");
        if (!std::regex_search(file, c, def))
            return false;
        value = std::stoi(c[1]);
        return true;
    };
    // A constant has one value, so the search ends here. The forms below add up instead: the file
    // is searched as plain text without regard to scope, and the same variable name may be set in
    // several functions.
    if (int value; constant(name, value))
        return {value};
    // An assignment: its numbers and the named constants it chooses from.
    const std::regex assigned("\\bint\\s+" + name + "\\s*=\\s*([^;]*);");
    const std::regex word(R"(\b[A-Za-z_]\w*\b)");
    for (std::sregex_iterator it(file.begin(), file.end(), assigned), end; it != end; ++it) {
        const std::string expr = (*it)[1];
        for (int id : NumbersIn(expr))
            out.push_back(id);
        // Adds what the named constants in the expression stand for. With "int id = bad ? kA :
        // kB;" the word bad finds no constant and adds nothing, while kA and kB add their values.
        for (std::sregex_iterator w(expr.begin(), expr.end(), word); w != end; ++w)
            if (int value; constant(w->str(), value))
                out.push_back(value);
    }
    const std::regex rangeFor("for\\s*\\(\\s*int\\s+" + name + "\\s*:\\s*\\{([^}]*)\\}");
    for (std::sregex_iterator it(file.begin(), file.end(), rangeFor), end; it != end; ++it)
        for (int id : NumbersIn((*it)[1]))
            out.push_back(id);
    // A table column: "int name; } table[] = {{A, 1}, {B, 2}};"
    const std::regex column("\\bint\\s+" + name +
                            "\\s*;\\s*\\}\\s*\\w+\\[\\]\\s*=\\s*\\{([^;]*)\\};");
    // Takes the number right before each closing brace, so {A, 1} gives 1. This fits the pattern
    // above, which requires the named member to be the last of its struct.
    const std::regex last(R"((\d+)\s*\})");
    for (std::sregex_iterator it(file.begin(), file.end(), column), end; it != end; ++it) {
        const std::string rows = (*it)[1];
        for (std::sregex_iterator r(rows.begin(), rows.end(), last); r != end; ++r)
            out.push_back(std::stoi((*r)[1]));
    }
    return out;
}

// Every id a source file asks for; calls it cannot read go to `unread`.
void CollectIdUses(const std::string &path, const std::string &file, std::vector<IdUse> &uses,
                   std::vector<std::string> &unread) {
    const std::string call = "TextById(";
    // The search resumes one character further on and not behind the call, so a call nested in
    // another call's argument is found as well.
    for (size_t at = file.find(call); at != std::string::npos; at = file.find(call, at + 1)) {
        // Skips longer names that merely end in the same letters.
        if (at > 0 &&
            (IsAsciiLetter(file[at - 1]) || IsAsciiDigit(file[at - 1]) || file[at - 1] == '_'))
            continue;
        size_t end = at + call.size();
        // Starts behind the opening parenthesis at depth 1 and stops one past the one that closes
        // it, so parentheses inside the argument do not cut it short. This is why the argument
        // below ends at end - 1.
        for (int depth = 1; end < file.size() && depth > 0; ++end)
            depth += file[end] == '(' ? 1 : file[end] == ')' ? -1 : 0;
        const std::string arg = file.substr(at + call.size(), end - 1 - at - call.size());
        if (arg.rfind("int ", 0) == 0)
            continue; // the declaration
        const std::string where =
            path + ":" + std::to_string(1 + std::count(file.begin(), file.begin() + at, '\n'));
        std::vector<int> ids;
        std::smatch m;
        // With "1072 + i" and a loop running to i < 7 this gives 1072 to 1078.
        if (std::regex_match(arg, m, std::regex(R"(\s*(\d+)\s*\+\s*(\w+)\s*)"))) {
            // "N + i" inside "for (int i = 0; i < M; ++i)"
            const std::string before = file.substr(0, at);
            const std::regex loop("for\\s*\\(\\s*int\\s+" + m[2].str() +
                                  "\\s*=\\s*0\\s*;\\s*\\w+\\s*<\\s*(\\d+)\\s*;");
            std::smatch lm;
            int count = 0;
            // Each match overwrites the last, so the loop nearest before the call decides. With no
            // such loop the count stays 0, no id is added and the call ends up in unread.
            for (std::sregex_iterator it(before.begin(), before.end(), loop), e; it != e; ++it)
                count = std::stoi((*it)[1]);
            for (int k = 0; k < count; ++k)
                ids.push_back(std::stoi(m[1]) + k);
        } else {
            ids = NumbersIn(arg);
            // Names are followed only when the argument holds no number. Of a member access such
            // as "row.text" the last part is used, since that is the column name IdsOfName looks
            // for.
            if (ids.empty() && std::regex_match(arg, m, std::regex(R"(\s*(?:\w+\.)*(\w+)\s*)")))
                ids = IdsOfName(file, m[1]);
            // "test ? kA : kB": the ids each side names.
            const size_t choice = arg.find('?');
            // Only the part behind the question mark is searched, so names in the condition add no
            // ids.
            if (ids.empty() && choice != std::string::npos) {
                const std::string sides = arg.substr(choice + 1);
                const std::regex word(R"(\b[A-Za-z_]\w*\b)");
                for (std::sregex_iterator w(sides.begin(), sides.end(), word), e; w != e; ++w)
                    for (int id : IdsOfName(file, w->str()))
                        ids.push_back(id);
            }
        }
        if (ids.empty())
            unread.push_back(where + ": TextById(" + arg + ")");
        for (int id : ids)
            uses.push_back({id, where});
    }
}

// Reads each source file, collects the ids it asks for, strikes out the calls known to pass an id
// through, and then looks up each id. The list at the end makes sure that the collecting itself
// has worked.
TEST_F(TextsTest, EveryIdTheProgramAsksForHasAText) {
    std::vector<IdUse> uses;
    std::vector<std::string> unread;
    // The paths are relative to the source directory, so they begin with "src/" as the entries of
    // handedThrough do. Sorting gives the failure messages a steady order.
    const std::string files =
        qvtest::Shell("cd '" QV_SOURCE_DIR "' && find src -name '*.cpp' -o -name '*.h' | sort");
    std::istringstream list(files);
    std::string path;
    while (std::getline(list, path)) {
        // The names become numbers before either scan, so both a call and an exit code table may
        // use them.
        const std::string file =
            NamedIdsAsNumbers(ReadWhole(std::string(QV_SOURCE_DIR "/") + path));
        CollectIdUses(path, file, uses, unread);
        // The formats' exit code tables: "{from, to, text}" rows.
        const std::regex table(R"(ExitCodeText\s+\w+\[\]\s*=\s*\{([^;]*)\};)");
        // The first two numbers are the range of exit codes and may be negative; the third is the
        // text id. "{1, 3, 640}" gives 640.
        const std::regex row(R"(\{\s*-?\d+\s*,\s*-?\d+\s*,\s*(\d+)\s*\})");
        for (std::sregex_iterator t(file.begin(), file.end(), table), e; t != e; ++t) {
            const std::string rows = (*t)[1];
            for (std::sregex_iterator r(rows.begin(), rows.end(), row); r != e; ++r)
                uses.push_back({std::stoi((*r)[1]), path + ": exit code table"});
        }
    }
    // Ids handed through from elsewhere, whose sources are read where they
    // stand: the exit code tables (above), the formats' line functions and
    // the cable transport's and the viewer menu's callers, which pass named
    // texts only.
    const std::set<std::string> handedThrough = {
        "src/archive/commands/packerrun.cpp: TextById(text)",
        "src/archive/commands/packerlines.cpp: TextById(err)",
        "src/remote/cable/lpttrans.cpp: TextById(textId)",
        "src/viewer/ui/listercommands.cpp: TextById(id)"};

    // Takes the line number out before comparing: "a.cpp:12: TextById(id)" is looked up as "a.cpp:
    // TextById(id)". The entries thus stay valid when lines move, but a changed argument has to be
    // entered anew.
    std::erase_if(unread, [&](const std::string &u) {
        const size_t colon = u.find(':');
        const size_t call = u.find(": TextById(");
        return colon != std::string::npos && call != std::string::npos &&
               handedThrough.count(u.substr(0, colon) + u.substr(call)) != 0;
    });
    EXPECT_TRUE(unread.empty()) << "ids not found for:\n"
                                << [&] {
                                       // Streamed values are evaluated only when the expectation
                                       // fails, so the list is put together just for the message.
                                       std::string s;
                                       for (const std::string &u : unread)
                                           s += "  " + u + "\n";
                                       return s;
                                   }();

    std::set<int> found;
    for (const IdUse &u : uses) {
        found.insert(u.id);
        EXPECT_NE(BuiltinText(u.id), nullptr)
            << "no text for id " << u.id << " (" << u.where << ")";
    }
    // The reading itself: ids of every form above must have been seen.
    const struct {
        int id;
        const char *form;
    } expected[] = {
        {1072, "N + i, first"},
        {1078, "N + i, last"},
        {113, "a choice of numbers"},
        {195, "the last choice"},
        {106, "an assigned variable"},
        {55, "another variable"},
        {9000, "a named constant"},
        {9010, "a table column"},
        {9015, "a table's last row"},
        {1452, "a list run over"},
        {9019, "refused template name"},
        {9021, "too many colours"},
        {9023, "a constant chosen in an assignment"},
        {1139, "a choice of named constants"},
        {608, "an exit code table of a format"},
    };
    // Without this the test would pass if the patterns matched nothing, since an empty list of
    // uses has no id without a text. A new way of naming ids should get a row here with an id that
    // is reached through it.
    for (const auto &e : expected)
        EXPECT_TRUE(found.count(e.id)) << e.id << " (" << e.form << ")";
}

} // namespace
