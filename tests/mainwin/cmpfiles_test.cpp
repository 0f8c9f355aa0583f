// Comparing two files by content through the keys' command: which two files
// are taken (the caret file and its namesake in the other panel, two
// selected files, the other panel's selected file; the left panel's first),
// and the verdicts as the real box shows them, also for a file the user may
// not read (as the user nobody).
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "archive/tempdirs.h"
#include "mainwin/commands/cmpfiles.h"
#include "mainwin/dispatch.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/sandbox.h"

#include <QMessageBox>

#include <sys/stat.h>

namespace {

class CompareByContent : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::ofstream(rightDir_ / "a.txt") << "hello";
        std::ofstream(rightDir_ / "b.bin") << std::string(2999, 'x') << 'y';
        std::ofstream(leftDir_ / "secret.txt") << "same";
        std::ofstream(rightDir_ / "secret.txt") << "same";
        SetDialogProvider(&real_);
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        MainWindowTest::TearDown();
    }
    // Runs the command and answers the real box with Enter; its text and
    // caption, "" when no box came.
    std::string Verdict(TQORVANMAIN &w) {
        std::string shown;
        EveryPass([&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return false;
            shown = box->text().toStdString() + "|" + box->windowTitle().toStdString();
            QTest::keyClick(box, Qt::Key_Return);
            return true;
        });
        w.P[SourceSide].list->setFocus();
        QApplication::processEvents();
        w.MenuItem(cm_CompareFilesByContent)->trigger();
        QApplication::processEvents();
        return shown;
    }
    void Pick(int side, const std::string &caret, std::vector<std::string> selected = {}) {
        w().ActivatePanel(side);
        SelectPanelItem(LeftSide, false, -1);
        SelectPanelItem(RightSide, false, -1);
        SetPanelCaret(side, IndexOf(side, caret));
        for (const std::string &n : selected)
            SelectPanelItem(n.rfind("R:", 0) == 0 ? RightSide : side, true,
                            IndexOf(n.rfind("R:", 0) == 0 ? RightSide : side,
                                    n.rfind("R:", 0) == 0 ? n.substr(2) : n));
    }
    TQORVANMAIN &w() { return *window_; }

    WidgetsDialogProvider real_;
};

TEST_F(CompareByContent, PairsAndVerdictsInTheRealBox) {
    Show();
    struct Case {
        int side;
        const char *caret;
        std::vector<std::string> selected; // "R:" = in the right panel
        const char *verdict;
    } cases[] = {
        {LeftSide, "a.txt", {}, "The two files are identical!|Compare"},
        {LeftSide, "b.bin", {}, "The two files are DIFFERENT!|Compare"},
        // From the right panel: the same pair, the left file first.
        {RightSide, "b.bin", {}, "The two files are DIFFERENT!|Compare"},
        // No namesake on the other side: the missing one is named by its side.
        {LeftSide, "secret.txt", {"a.txt", "b.bin"}, "The two files are DIFFERENT!|Compare"},
        {RightSide, "c.doc", {}, "Left file not found!|Compare"},
        // The other panel's selected file, whatever its name.
        {LeftSide, "a.txt", {"R:secret.txt"}, "The two files are DIFFERENT!|Compare"},
    };
    for (const Case &c : cases) {
        Pick(c.side, c.caret, c.selected);
        EXPECT_EQ(Verdict(w()), c.verdict) << c.caret;
    }
}

TEST_F(CompareByContent, TheLeftFileComesFirst) {
    Show();
    std::string first, second;
    Pick(RightSide, "a.txt");
    ASSERT_TRUE(FilesToCompare(first, second));
    EXPECT_EQ(first, leftProg_ + "\\a.txt");
    EXPECT_EQ(second, rightProg_ + "\\a.txt");
    Pick(LeftSide, "c.doc");
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    SelectPanelItem(RightSide, true, IndexOf(RightSide, "c.doc"));
    ASSERT_TRUE(FilesToCompare(first, second));
    EXPECT_EQ(first, leftProg_ + "\\a.txt");
    EXPECT_EQ(second, rightProg_ + "\\c.doc");
}

// A side that shows an archive: its file is unpacked into the work folder
// for the comparison and gone again afterwards.
TEST_F(CompareByContent, FilesInsideAnArchiveAreComparedAsCopies) {
    namespace fs = std::filesystem;
    RegisterBuiltinArchiveReaders();
    const fs::path src = root_ / "pack";
    fs::create_directories(src / "docs");
    std::ofstream(src / "a.txt") << "hello";
    std::ofstream(src / "b.bin") << std::string(2999, 'x') << 'z';
    std::ofstream(src / "docs" / "c.doc") << "c";
    qvtest::Shell("cd '" + src.string() + "' && zip -qr '" + (rightDir_ / "p.zip").string() +
                  "' a.txt b.bin docs");
    Show();
    w().ActivatePanel(RightSide);
    SetPanelCaret(RightSide, IndexOf(RightSide, "p.zip"));
    QTest::keyClick(w().P[RightSide].list, Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(RightSide));
    struct Case {
        int side;
        const char *caret;
        std::vector<std::string> selected;
        const char *verdict;
    } cases[] = {
        {LeftSide, "a.txt", {}, "The two files are identical!|Compare"},
        {LeftSide, "b.bin", {}, "The two files are DIFFERENT!|Compare"},
        {RightSide, "a.txt", {}, "The two files are identical!|Compare"},
        // Two files of the archive against each other.
        {RightSide, "a.txt", {"a.txt", "b.bin"}, "The two files are DIFFERENT!|Compare"},
        {LeftSide, "secret.txt", {}, "Right file not found!|Compare"},
    };
    std::string workLinux;
    ASSERT_TRUE(ProgramToLinux(GetTempDirName(), workLinux));
    const fs::path work = workLinux;
    for (const Case &c : cases) {
        Pick(c.side, c.caret, c.selected);
        EXPECT_EQ(Verdict(w()), c.verdict) << c.caret;
        std::vector<std::string> left;
        if (fs::exists(work))
            for (const auto &e : fs::recursive_directory_iterator(work))
                if (!e.is_directory())
                    left.push_back(e.path().string());
        EXPECT_TRUE(left.empty()) << c.caret << ": " << left.front();
    }
    UnregisterBuiltinArchiveReaders();
}

TEST_F(CompareByContent, AFileTheUserMayNotReadIsNeverEqual) {
    namespace fs = std::filesystem;
    for (const fs::path &p : {root_, root_ / "data", leftDir_, rightDir_})
        ::chmod(p.c_str(), 0755);
    ::chmod((leftDir_ / "secret.txt").c_str(), 0644);
    ::chmod((rightDir_ / "secret.txt").c_str(), 0600); // root's, nobody may not read it
    Show();
    Pick(LeftSide, "secret.txt");
    const int code = qvtest::RunAsNobody([&] {
        // Named as unreadable, not as missing.
        const std::string verdict = Verdict(w());
        EXPECT_EQ(verdict.rfind("Error: Cannot read ", 0), 0u) << verdict;
        EXPECT_NE(verdict.find("secret.txt!|Compare"), std::string::npos) << verdict;
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    // Root reads it: the same contents.
    EXPECT_EQ(Verdict(w()), "The two files are identical!|Compare");
}

} // namespace
