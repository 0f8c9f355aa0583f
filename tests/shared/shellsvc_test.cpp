/*
 * Runs the shell services for shortcuts, file properties and file dialogs against a fresh
 * temporary folder that also holds the configuration folder and the home. The fixture swaps in a
 * recording dialog provider, so a test can queue an answer, make its call and then read in
 * dialogs_.asked what the user would have been shown. The environment, the dialog provider and
 * Call32Enabled belong to the whole process, so what a test changes there has to be put back.
 * Prog() turns a name in the temporary folder into the drive form that the tested functions take.
 */
#include "shared/shellsvc.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/call32.h"
#include "shared/filesys.h"
#include "testutil/dialogs.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::RecordingProvider;

class ShellServices : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-shellsvc");
        ASSERT_FALSE(dir_.empty());
        saved_.Clear(kVars);
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir_, "config");
        qvtest::UsePrivateHome(dir_);
        // Comes after the variables are changed, so that folders looked up from here on follow the
        // temporary ones.
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        InitCall32();
        ResetShellShortcutsForTests();
        previous_ = GetDialogProvider();
        SetDialogProvider(&dialogs_);
    }
    void TearDown() override {
        // dialogs_ dies with the fixture, so the old provider goes back before anything else can
        // ask.
        SetDialogProvider(previous_);
        ResetShellShortcutsForTests();
        saved_.Restore();
        ResetLocationsForTests();
        qvtest::RemoveTree(dir_);
    }
    std::string Prog(const std::string &name) const { return LinuxToProgram(dir_ + "/" + name); }

    static constexpr const char *kVars[] = {"QUORVANE_CONFIG_DIR", "HOME", "XDG_DATA_HOME",
                                            "XDG_CONFIG_HOME"};
    qvtest::SavedEnv saved_;
    RecordingProvider dialogs_;
    DialogProvider *previous_ = nullptr;
    std::string dir_;
};

TEST_F(ShellServices, LinkNamesFollowTheCaseRule) {
    qvtest::WriteFile(dir_ + "/Prog", "x");
    struct Case {
        std::string link, written;
    } cases[] = {{"Prog.LNK", "Prog.lnk"},
                 {"PROG.LNK", "PROG.LNK"},
                 {"Prog.LNK.old", "Prog.lnk"},
                 {"prog.desktop", "prog.desktop"}};
    // A mixed-case name gets ".lnk", while a name all in capitals keeps ".LNK". The cases share
    // one folder, so Prog.lnk already exists when "Prog.LNK.old" runs; the check after the loop
    // shows that no file got the longer name.
    for (const Case &c : cases) {
        EXPECT_EQ(CreateShellShortcut(0, Prog("Prog"), Prog(c.link)), 0) << c.link;
        EXPECT_EQ(access((dir_ + "/" + c.written).c_str(), F_OK), 0) << c.link;
    }
    EXPECT_EQ(access((dir_ + "/Prog.LNK.old").c_str(), F_OK), -1);
}

TEST_F(ShellServices, WithoutALinkNameTheShortcutGoesToTheDesktop) {
    mkdir((dir_ + "/home/Desktop").c_str(), 0755);
    qvtest::WriteFile(dir_ + "/with blank.txt", "x");
    ASSERT_EQ(CreateShellShortcut(0, Prog("with blank.txt"), ""), 0);
    std::string entry = qvtest::ReadFile(dir_ + "/home/Desktop/with blank.txt.desktop");
    // The entry is named after the whole file name plus ".desktop", and the blank in the path must
    // appear as %20 in the URL.
    EXPECT_NE(entry.find("URL=file://" + dir_ + "/with%20blank.txt\n"), std::string::npos) << entry;
    std::string desktop;
    ASSERT_TRUE(GetSpecialFolder(0, desktop));
    EXPECT_EQ(desktop, LinuxToProgram(dir_ + "/home/Desktop"));
}

TEST_F(ShellServices, FailuresGiveTheirNumbers) {
    // A folder that is not there: the write fails.
    EXPECT_EQ(CreateShellShortcut(0, Prog("x"), Prog("missing\\x.desktop")), -1);
    // Without the call bridge the library is unavailable.
    Call32Enabled = false;
    // The reset follows the change of the flag, so nothing kept from the call above can decide
    // this one.
    ResetShellShortcutsForTests();
    EXPECT_EQ(CreateShellShortcut(0, Prog("x"), Prog("y.desktop")), -2);
    Call32Enabled = true;
    EXPECT_EQ(access((dir_ + "/y.desktop").c_str(), F_OK), -1);
}

TEST_F(ShellServices, PropertiesRequestsSplitAtTheLastBackslash) {
    struct Case {
        const char *path, *folder, *item;
        // A root keeps its backslash ("c:\"), a deeper folder loses it ("c:\dir\sub"), and a path
        // ending in a backslash gives an empty item. When ok is false the two outputs are not
        // looked at.
        bool ok;
    } cases[] = {{"c:\\readme.txt", "c:\\", "readme.txt", true},
                 {"d:\\", "d:\\", "", true},
                 {"c:\\dir\\sub\\a b.txt", "c:\\dir\\sub", "a b.txt", true},
                 {"noslash", "", "", false}};
    for (const Case &c : cases) {
        std::string folder, item;
        EXPECT_EQ(PropertiesRequestBlock(c.path, folder, item), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(item, c.item);
        }
    }
}

TEST_F(ShellServices, AMissingPropertiesHelperIsNamed) {
    SetPropertiesHelperForTests(dir_ + "/qvprop32");
    EXPECT_FALSE(ShowFileProperties(0, "c:\\readme.txt"));
    // Replaced before ASSERT_EQ, which leaves the test on failure and would keep the missing
    // helper set for later tests.
    SetPropertiesHelperForTests("");
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "Program QVPROP32.EXE not found!");
    EXPECT_EQ(dialogs_.asked[0].caption, dir_ + "/qvprop32");
    QuitPropertiesHelper(0); // nobody to tell: nothing happens
    EXPECT_EQ(dialogs_.asked.size(), 1u);
}

TEST_F(ShellServices, FileDialogsSpeakTheProgramsPathForm) {
    // Save As starts from the proposal as a Linux path; the answer comes back
    // in the program's form.
    std::string path = Prog("out file.txt");
    // No answer is queued, so the proposal itself is accepted and has to survive the way to the
    // Linux form and back.
    ASSERT_TRUE(ShowSaveDialog(path, "*.txt", "Save"));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].kind, DialogKind::SaveFile);
    EXPECT_EQ(dialogs_.asked[0].input, dir_ + "/out file.txt");
    EXPECT_EQ(dialogs_.asked[0].text, "*.txt");
    EXPECT_EQ(dialogs_.asked[0].caption, "Save");
    EXPECT_EQ(path, Prog("out file.txt"));
    // Open starts in the current folder; a chosen Linux path is converted.
    SetCurDir(Prog(""));
    QueueDialogAnswer(IDOK, dir_ + "/chosen.txt");
    std::string out;
    ASSERT_TRUE(ShowOpenDialog(out, "*.*", "Open"));
    EXPECT_EQ(out, Prog("chosen.txt"));
    QueueDialogAnswer(IDCANCEL);
    out.clear();
    EXPECT_FALSE(ShowOpenDialog(out, "*.*", "Open"));
    EXPECT_TRUE(out.empty());
    ClearDialogAnswers();
}

} // namespace
