/*
 * Checks how desktop entry files are made: values are escaped, paths become file URLs, and the
 * finished text is written with or without leave to replace. Awkward file names go through
 * LinkDesktopEntry and WriteDesktopEntry, and the result is judged by desktop-file-validate and by
 * counting lines.
 */
#include "platform/core/deskentry.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace {

TEST(DesktopEntries, ValuesAreEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a\nb", "a\\nb"},
        {"a\r\tb", "a\\r\\tb"},
        {"back\\slash", "back\\\\slash"},
        {" lead", "\\slead"},
        {"mid dle", "mid dle"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"semi;colon=eq[b]", "semi;colon=eq[b]"},
    };
    // A blank is escaped at the start of a value but not inside it. Bytes that are not UTF-8, and
    // control characters such as \x07, become U+FFFD, the bytes EF BF BD.
    for (const Case &c : cases)
        EXPECT_EQ(DesktopEntryValue(c.in), c.out) << c.in;
    EXPECT_EQ(FileUrlOf("/a b/%x\xFF\n"), "file:///a%20b/%25x%FF%0A");
}

TEST(DesktopEntries, EveryNameGivesAnEntryTheValidatorAccepts) {
    std::string dir = qvtest::MakeTempDir("qv-deskentry");
    const std::string names[] = {"a.txt",           "odd\nname",   "tab\tname", " lead",
                                 "back\\slash",     "bad\xFFname", "[Group]",   "x=y;z",
                                 "$(touch canary)", "-rf"};
    // Numbers the link files, so the odd names end up in the entry's contents and not in the name
    // of the file being validated.
    int n = 0;
    for (const std::string &name : names) {
        std::string link = dir + "/link" + std::to_string(n++) + ".desktop";
        ASSERT_EQ(
            WriteDesktopEntry(link, LinkDesktopEntry(dir + "/" + name, dir + "/" + name), false),
            0);
        int status = 0;
        std::string out = qvtest::Shell("desktop-file-validate '" + link + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << name << ": " << out;
        // One line per key: no name can add a key or a group.
        EXPECT_EQ(qvtest::Shell("grep -c '' '" + link + "'"), "5") << name;
        EXPECT_EQ(qvtest::Shell("grep -c '^\\[' '" + link + "'"), "1") << name;
    }
    EXPECT_NE(access((dir + "/canary").c_str(), F_OK), 0);
    qvtest::RemoveTree(dir);
}

TEST(DesktopEntries, WritesAreStagedAndNeverReplaceUnasked) {
    std::string dir = qvtest::MakeTempDir("qv-deskentry");
    std::string link = dir + "/l.desktop";
    qvtest::WriteFile(link, "mine");
    // Without leave to replace, an existing file gives 80 and keeps its text; a missing folder,
    // further down, gives 3.
    EXPECT_EQ(WriteDesktopEntry(link, "[Desktop Entry]\n", false), 80);
    EXPECT_EQ(qvtest::ReadFile(link), "mine");
    EXPECT_EQ(WriteDesktopEntry(link, "[Desktop Entry]\n", true), 0);
    EXPECT_EQ(qvtest::ReadFile(link), "[Desktop Entry]\n");
    EXPECT_EQ(WriteDesktopEntry(dir + "/missing/l.desktop", "x", false), 3);
    // The -A option lists dot files too, so a staging file left behind by one of the three writes
    // would show here.
    EXPECT_EQ(qvtest::Shell("ls -A '" + dir + "'"), "l.desktop");
    qvtest::RemoveTree(dir);
}

} // namespace
