// Archives in the panels (offscreen): Enter lists an archive like a folder,
// ".." leaves it, an archive inside an archive opens through a temporary
// copy and ".." at its top returns to the outer archive; F5 unpacks the
// selection into the other panel's folder; a rewritten archive is listed
// again.
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "archive/ui/packdlg.h"
#include "archive/ui/packinfo.h"
#include "panel/panelread.h"
#include "shared/filesys.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/sandbox.h"
#include "viewer/viewersettings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class ArchivePanel : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterBuiltinArchiveReaders();
        namespace fs = std::filesystem;
        const fs::path src = root_ / "pack";
        fs::create_directories(src / "docs");
        std::ofstream(src / "docs" / "readme.txt") << "read me";
        std::ofstream(src / "top.txt") << "top of the archive";
        std::ofstream(src / "deep.txt") << "inside the inner archive";
        Run("cd '" + src.string() + "' && zip -q inner.zip deep.txt && zip -qr '" +
            (leftDir_ / "t.zip").string() + "' top.txt docs inner.zip");
    }
    void TearDown() override {
        ClearDialogAnswers();
        TempCopies().clear();
        MainWindowTest::TearDown();
        UnregisterBuiltinArchiveReaders();
    }
    static void Run(const std::string &cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
    void Caret(const std::string &name) {
        const int i = IndexOf(LeftSide, name);
        ASSERT_LT(i, GetPanelItemCount(LeftSide)) << name;
        SetPanelCaret(LeftSide, i);
    }
    std::string CaretName() { return Names(LeftSide)[size_t(GetPanelCaret(LeftSide))]; }
};

TEST_F(ArchivePanel, EnterListsArchivesAndDotDotLeavesThem) {
    ShowLeft();
    const std::string outer = leftProg_ + "\\t.zip";
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    EXPECT_EQ(PanelArchivePath(LeftSide).archive, outer);
    EXPECT_NE(IndexOf(LeftSide, "docs"), GetPanelItemCount(LeftSide));
    EXPECT_NE(IndexOf(LeftSide, "inner.zip"), GetPanelItemCount(LeftSide));

    // A folder of the archive, and back.
    Caret("docs");
    Key(Qt::Key_Return);
    EXPECT_EQ(PanelArchivePath(LeftSide).inner, "docs");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "readme.txt"}));
    Caret("..");
    Key(Qt::Key_Return);
    EXPECT_EQ(PanelArchivePath(LeftSide).inner, "");

    // The archive inside: listed from a copy in the work folder.
    Caret("inner.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    const std::string copy = PanelArchivePath(LeftSide).archive;
    EXPECT_EQ(copy.rfind(GetTempDirName(), 0), 0u) << copy;
    EXPECT_NE(IndexOf(LeftSide, "deep.txt"), GetPanelItemCount(LeftSide));
    ASSERT_EQ(TempCopies().size(), 1u);

    // ".." at its top: back in the outer archive, the caret on the inner
    // one, and the copy is gone.
    Caret("..");
    Key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IsArchivePanel(LeftSide) && PanelArchivePath(LeftSide).archive == outer; },
        30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CaretName() == "inner.zip"; }, 30000));
    EXPECT_TRUE(TempCopies().empty());
    EXPECT_FALSE(PathExists(copy));

    // ".." at the outer archive's top: its folder, the caret on the archive.
    Caret("..");
    Key(Qt::Key_Return);
    EXPECT_FALSE(IsArchivePanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, leftProg_);
    EXPECT_EQ(CaretName(), "t.zip");
}

// F5 in an archive panel asks for the target (the other panel's folder) and
// unpacks the selected file and folder there.
TEST_F(ArchivePanel, CopyKeyUnpacksTheSelectionIntoTheOtherPanel) {
    ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "docs"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "top.txt"));
    QueueDialogAnswer(IDOK);
    Key(Qt::Key_F5);
    std::ifstream top(rightDir_ / "top.txt"), readme(rightDir_ / "docs" / "readme.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(top), {}), "top of the archive");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}), "read me");
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "inner.zip"));
    // The other panel shows what came.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IndexOf(RightSide, "top.txt") < GetPanelItemCount(RightSide); }, 30000));
}

// An archive rewritten while the panel shows it is listed again, even with
// the same size and a time in the same second.
TEST_F(ArchivePanel, ARewrittenArchiveIsListedAgain) {
    ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    const std::filesystem::path zip = leftDir_ / "t.zip";
    struct stat before {};
    ASSERT_EQ(::stat(zip.c_str(), &before), 0);
    // Another archive of exactly the same size and time in a new inode (the
    // old one is kept, so its inode cannot come back).
    Run("cd '" + (root_ / "pack").string() + "' && mv top.txt tOp.txt && mv '" + zip.string() +
        "' '" + (root_ / "old.zip").string() + "' && zip -qr '" + zip.string() +
        "' tOp.txt docs inner.zip");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, zip.c_str(), times, 0), 0);
    ShowPanelPath(LeftSide, Panels[LeftSide].path, int(PanelArchivePath(LeftSide).archive.size()),
                  true);
    EXPECT_NE(IndexOf(LeftSide, "tOp.txt"), GetPanelItemCount(LeftSide));
    EXPECT_EQ(IndexOf(LeftSide, "top.txt"), GetPanelItemCount(LeftSide));
}

// F4 on a packed file: the editor gets a copy in the work folder; an
// unchanged copy goes once the editor has ended, a changed one is offered
// for packing back and, agreed, replaces its entry in the archive.
TEST_F(ArchivePanel, EditKeyHandsTheEditorACopy) {
    const std::string rec = (root_ / "edited").string();
    const std::string editor = (root_ / "editor.sh").string();
    struct Case {
        const char *what, *change;
        bool changed;
    } cases[] = {
        {"unchanged", "", false},
        {"changed", "echo more >> \"$1\"\n", true},
    };
    ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    for (const Case &c : cases) {
        std::filesystem::remove(rec);
        qvtest::WriteFile(editor, "#!/bin/sh\ncat \"$1\" > '" + rec + ".part'\n" + c.change +
                                      "mv '" + rec + ".part' '" + rec + "'\n");
        ::chmod(editor.c_str(), 0755);
        EditorProgram = editor;
        dialogs_.asked.clear();
        if (c.changed)
            QueueDialogAnswer(IDYES); // pack it back?
        Caret("top.txt");
        Key(Qt::Key_F4);
        ASSERT_EQ(TempCopies().size(), 1u) << c.what;
        const std::string copy = TempCopyPath(*TempCopies().front());
        EXPECT_EQ(copy.rfind(GetTempDirName(), 0), 0u) << copy;
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(rec); }, 30000));
        EXPECT_EQ(qvtest::ReadFile(rec), "top of the archive") << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return TempCopies().empty(); }, 30000)) << c.what;
        EXPECT_FALSE(PathExists(copy)) << c.what;
        const std::string zip = (leftDir_ / "t.zip").string();
        int status = 0;
        qvtest::Shell("unzip -tq '" + zip + "'", &status);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' top.txt"),
                  c.changed ? "top of the archivemore" : "top of the archive")
            << c.what;
        EXPECT_TRUE(dialogs_.asked.empty()) << c.what; // no error box
    }
}

// F5 from a folder onto the archive the other panel shows opens the pack
// dialog for that archive; Enter packs the file in.
TEST_F(ArchivePanel, CopyKeyFromAFolderPacksIntoTheArchive) {
    std::ofstream(rightDir_ / "new file.txt") << "a new file";
    TQORVANMAIN &w = ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    w.P[RightSide].list->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(SourceSide, RightSide);
    SetPanelCaret(RightSide, IndexOf(RightSide, "new file.txt"));
    std::string proposed;
    EveryPass([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TDLGZIP *>(top); f && f->isVisible()) {
                proposed = f->ZipText->text().toStdString();
                QTest::keyClick(f->ZipText, Qt::Key_Return);
                return true;
            }
        return false;
    });
    Key(Qt::Key_F5);
    const std::string zip = (leftDir_ / "t.zip").string();
    EXPECT_EQ(proposed, "zip:" + (leftDir_ / "t.zip").string());
    EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' 'new file.txt'"), "a new file");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IndexOf(LeftSide, "new file.txt") < GetPanelItemCount(LeftSide); }, 30000));
}

// F8 in the archive removes the caret entry after its question, answered
// in the real box: Esc keeps it, Enter removes it.
TEST_F(ArchivePanel, DeleteKeyRemovesTheEntryFromTheArchive) {
    TQORVANMAIN &w = ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    const std::string zip = (leftDir_ / "t.zip").string();
    auto listed = [&] { return qvtest::Shell("unzip -Z1 '" + zip + "' | grep -c '^top.txt$'"); };
    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_Escape);
    Caret("top.txt");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F8);
    QApplication::processEvents();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("top.txt"), std::string::npos) << texts[0];
    EXPECT_EQ(listed(), "1");
    AnswerRealBox(texts, Qt::Key_Return);
    Caret("top.txt");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F8);
    QApplication::processEvents();
    SetDialogProvider(&dialogs_);
    ASSERT_EQ(texts.size(), 2u);
    int status = 0;
    qvtest::Shell("unzip -tq '" + zip + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed(), "0");
    EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' docs/readme.txt"), "read me");
}

// Alt+Enter on a packed file shows its entry as the archive holds it now.
TEST_F(ArchivePanel, AltEnterShowsThePackedFile) {
    ShowLeft();
    Caret("t.zip");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    Caret("top.txt");
    std::string name, size;
    EveryPass([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TDLGPACKERINFO *>(top); f && f->isVisible()) {
                name = f->packed_file->text().toStdString();
                size = f->packed_orgsize->text().toStdString();
                QTest::keyClick(f, Qt::Key_Escape);
                return true;
            }
        return false;
    });
    Key(Qt::Key_Return, Qt::AltModifier);
    EXPECT_NE(name.find("top.txt"), std::string::npos) << name;
    EXPECT_NE(size.find("18"), std::string::npos) << size; // "top of the archive"
}

} // namespace
