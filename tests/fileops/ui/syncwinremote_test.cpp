// The synchronise window with a folder of a connection on the right
// (offscreen, pyftpdlib on 127.0.0.1): the FTP time offset kept per host,
// the warning shown once, "by content" unavailable, the local date taken
// from the remote file through the pop-up menu, and a run confirmed in the
// "Synchronize" box with the transfer mode and the lower-case switch.
#include "fileops/opshelpers.h"
#include "fileops/syncremote.h"
#include "fileops/ui/copymovedlg.h"
#include "fileops/ui/syncwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Drives one synchronise window by keyboard and menu against a local FTP server, then checks what
// the window showed, what landed on disk and what the ini files hold. The fixture uses L as the
// local side and srv as the server's root; Start puts a logged-on client into slot 5, so that
// "5:/" names that root. The actions are queued with OnForm before ShowSyncDirs opens the window,
// and they store what they see in locals that are checked after the window has closed. Files and
// settings have to be in place before that call.
constexpr int kSlot = 5;

class SyncWindowRemoteTest : public ::testing::Test {
  protected:
    std::string dir;
    AnsweringBoxes boxes;
    qvtest::SavedEnv env;
    std::unique_ptr<qvtest::PyFtpServer> server;

    void SetUp() override {
        App();
        // TZ is handed to env before it is overwritten, so that TearDown can put the old value
        // back. With UTC in force, the dates set by File and the times read back need no zone
        // conversion.
        env.Clear(std::vector<const char *>{"TZ"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dir = qvtest::MakeTempDir("qv-syncwinr");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        MainIniPath = "QORVAN.INI";
        FtpIniPath = "qvx_ftp.ini";
        ResetPanels();
        // The hooks go in here, before a test replaces single ones such as viewFiles.
        InstallFileOpsUiHooks();
        SetDialogProvider(&boxes);
        qvtest::Shell("mkdir -p '" + dir + "/srv' '" + dir + "/L'");
    }
    // The connections close while their server still runs, and the server stops before its folder
    // is removed. The box provider is a member of the fixture and a test's hooks may refer to its
    // locals, so neither may stay registered.
    void TearDown() override {
        CloseAllConnections();
        server.reset();
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
        env.Restore();
        ::tzset();
    }
    void Start() {
        server = std::make_unique<qvtest::PyFtpServer>(dir + "/srv", dir);
        ASSERT_NE(server->Port(), 0);
        auto t = qvtest::LoggedOnClient(server->Host());
        ASSERT_TRUE(t);
        ASSERT_TRUE(InstallSlotTransport(kSlot, std::move(t)));
    }
    // `name` is relative to the sandbox and its folder must exist. Name and time are put between
    // single quotes in a shell command, so neither may contain one.
    void File(const std::string &name, const std::string &text, const std::string &when) {
        qvtest::WriteFile(dir + "/" + name, text);
        qvtest::Shell("touch -d '" + when + " UTC' '" + dir + "/" + name + "'");
    }
    // Gives 0 when the file cannot be examined.
    time_t MTime(const std::string &name) {
        struct stat st {};
        return ::stat((dir + "/" + name).c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    std::string Read(const std::string &name) { return qvtest::ReadFile(dir + "/" + name); }
    // One line per top-level row in display order, made of left name, direction and right name, so
    // a comparison checks the sorting too. A file missing on one side leaves that name empty, as
    // in "|<-|there.txt".
    static std::string Rows(TCmpForm *f) {
        std::string out;
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = f->ResultBox->topLevelItem(i);
            out += (item->text(0) + "|" + item->text(3) + "|" + item->text(6)).toStdString() + "\n";
        }
        return out;
    }
    // The old value is selected first so that typing replaces it; TypeText sends its keys to the
    // focused control, hence the focus.
    static void SetDeltaT(TCmpForm *f, const char *hours) {
        f->DeltaT->setFocus();
        f->DeltaT->selectAll();
        TypeText(f, hours);
    }
    // "none" is the default for a missing entry, which tells a removed offset from a stored one.
    std::string HostOffset() {
        return GetPrivateProfileString("TimeZone", server->Host(), "none", FtpIniPath);
    }
};

TEST_F(SyncWindowRemoteTest, ARemoteSideIsComparedDatedAndSynchronisedWithTheKeys) {
    File("L/Upload.TXT", "up", "2026-12-01 09:00:00");
    // Both copies have the same text, but the local one is four days newer, so the date alone
    // makes the first comparison point to the right.
    File("L/same.txt", "same", "2026-12-05 09:00:00");
    File("srv/same.txt", "same", "2026-12-01 09:00:00");
    File("srv/there.txt", "there", "2026-12-01 09:00:00");
    WritePrivateProfileString("default", "LowercaseUpload", "1", FtpIniPath);
    Start();
    std::string viewedText;
    bool viewedTemporary = false;
    // The text is read inside the hook, because a temporary copy need not outlast the call.
    FileOpsHooksRef().viewFiles = [&](HWND, const ListerFileList &files) {
        std::string linux;
        if (files.names.size() == 1 && ProgramToLinux(files.FullName(0), linux))
            viewedText = qvtest::ReadFile(linux);
        viewedTemporary = files.tempCopies;
        return true;
    };
    std::string rowsFirst, rowsDated, rowsAfter, offsetMoved, offsetBack;
    // The start values are the opposite of what is expected, so a step that never ran cannot pass.
    bool contentEnabled = true, zoneVisible = false, modeVisible = false, lowerChecked = false;
    int modeIndex = -1;
    bool ran = false;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        contentEnabled = f->contentbox->isEnabled();
        zoneVisible = f->TimezoneGrp->isVisible();
        SetDeltaT(f, "2");
        PressKey(f, Qt::Key_C, Qt::AltModifier); // &Compare
        offsetMoved = HostOffset();
        // Text that is not a number takes the host's entry out again, so the rows read below come
        // from a comparison without an offset.
        SetDeltaT(f, "x");
        PressKey(f, Qt::Key_C, Qt::AltModifier);
        offsetBack = HostOffset();
        rowsFirst = Rows(f);
        // same.txt takes the remote date through the pop-up menu.
        f->ResultBox->setFocus();
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i)
            if (f->ResultBox->topLevelItem(i)->text(0) == "same.txt") {
                f->ResultBox->clearSelection();
                f->ResultBox->setCurrentItem(f->ResultBox->topLevelItem(i));
                f->ResultBox->topLevelItem(i)->setSelected(true);
            }
        // The keys must be waiting before Shift+F10 opens the menu. The entry is picked by the
        // number of presses, so a change to the menu's entries has to be followed here.
        InMenu({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
        QTest::keyClick(f->ResultBox, Qt::Key_F10, Qt::ShiftModifier);
        rowsDated = Rows(f);
        // there.txt is fetched from the server into a work folder for the viewer.
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i)
            if (f->ResultBox->topLevelItem(i)->text(6) == "there.txt") {
                // This file has no left name, so its row is looked up by the right one in column
                // 6.
                f->ResultBox->clearSelection();
                f->ResultBox->setCurrentItem(f->ResultBox->topLevelItem(i));
                f->ResultBox->topLevelItem(i)->setSelected(true);
            }
        InMenu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                Qt::Key_Down, Qt::Key_Return}); // View right
        QTest::keyClick(f->ResultBox, Qt::Key_F10, Qt::ShiftModifier);
        OnForm<TForm2>([&](TForm2 *box) {
            modeVisible = box->FtpTransferModeBox->isVisible();
            modeIndex = box->FtpTransferModeBox->currentIndex();
            lowerChecked = box->LowerCase->isChecked();
            // A check box reacts to clicks on its indicator or text, not on the whole widget, so
            // the click aims at the left edge at half height.
            QTest::mouseClick(box->ConfirmCheck, Qt::LeftButton, {},
                              QPoint(4, box->ConfirmCheck->height() / 2));
            PressKey(box, Qt::Key_Return);
        });
        PressKey(f, Qt::Key_Y, Qt::AltModifier); // S&ynchronize...
        rowsAfter = Rows(f);
        ran = true;
        // Ends the window's modal loop and lets ShowSyncDirs return.
        f->CloseButton->click();
    });
    ShowSyncDirs(0, LinuxToProgram(dir + "/L"), std::to_string(kSlot) + ":/");
    ASSERT_TRUE(ran);
    EXPECT_FALSE(contentEnabled);
    EXPECT_TRUE(zoneVisible);
    EXPECT_EQ(offsetMoved, "2");
    EXPECT_EQ(offsetBack, "none");
    // The warning about changed local dates comes once.
    EXPECT_EQ(std::count_if(boxes.texts.begin(), boxes.texts.end(),
                            [](const std::string &t) { return t.find("WARNING") != t.npos; }),
              1);
    // The default of 1 makes a missing entry fail as well.
    EXPECT_EQ(GetPrivateProfileInt("Configuration", "FirstFTPSync", 1, MainIniPath), 0);
    EXPECT_EQ(rowsFirst, "same.txt|->|same.txt\n"
                         "|<-|there.txt\n"
                         "Upload.TXT|->|\n");
    EXPECT_EQ(rowsDated, "same.txt|=|same.txt\n"
                         "|<-|there.txt\n"
                         "Upload.TXT|->|\n");
    // Both are now 1 December 09:00, the date of the server's file.
    EXPECT_EQ(MTime("L/same.txt"), MTime("srv/same.txt"));
    EXPECT_EQ(viewedText, "there");
    EXPECT_TRUE(viewedTemporary);
    EXPECT_TRUE(modeVisible);
    EXPECT_EQ(modeIndex, 1); // binary, the program's transfer mode
    EXPECT_TRUE(lowerChecked);
    EXPECT_EQ(Read("srv/upload.txt"), "up");
    EXPECT_EQ(Read("L/there.txt"), "there");
    // The names compare as they are spelt: the lower-cased upload stands
    // beside its local file.
    EXPECT_EQ(rowsAfter, "same.txt|=|same.txt\n"
                         "there.txt|=|there.txt\n"
                         "Upload.TXT|->|\n"
                         "|<-|upload.txt\n");
}

} // namespace
