// The copy/move dialog on screen (offscreen platform): the proposed target,
// OK and Cancel, and the engine's run behind it with the real progress window.
#include "fileops/ui/copymovedlg.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CopyMoveDialogTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = StartWindowTest("qv-copydlg");
        ASSERT_FALSE(dir.empty());
        ::mkdir((dir + "/src").c_str(), 0755);
        ::mkdir((dir + "/dst").c_str(), 0755);
        std::ofstream(dir + "/src/file.txt") << "content";
        ResetPanels();
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        list->Insert(new tfileitem("file.txt", "", 7, 0, 0, 1, 0x20, 0, 0));
        Panels[LeftSide].path = LinuxToProgram(dir + "/src");
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[RightSide].path = LinuxToProgram(dir + "/dst");
        SourceSide = LeftSide;
        InstallFileOpsUiHooks();
    }
    void TearDown() override {
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
    }
    // The dialog on screen: the modal one, else the visible top-level form.
    static QWidget *ShownDialog() {
        if (QWidget *w = QApplication::activeModalWidget())
            return w;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->findChildren<QLineEdit *>().isEmpty())
                return w;
        return nullptr;
    }
    // Answers the next dialog: the target text, then OK or Cancel.
    void AnswerDialog(const QString &target, bool ok, QString *proposed) {
        qvtest_waits::WhenFound<QWidget>(
            [this] { return ShownDialog(); },
            [=](QWidget *w) {
                QList<QLineEdit *> edits = w->findChildren<QLineEdit *>();
                QLineEdit *edit = edits.first();
                for (QLineEdit *e : edits)
                    if (e->text().contains(QStringLiteral("file.txt")))
                        edit = e;
                *proposed = edit->text();
                if (!target.isEmpty())
                    edit->setText(target);
                if (auto *d = qobject_cast<QDialog *>(w)) {
                    if (ok)
                        d->accept();
                    else
                        d->reject();
                    return;
                }
                for (QPushButton *b : w->findChildren<QPushButton *>())
                    if (b->text()
                            .remove(QLatin1Char('&'))
                            .compare(ok ? QStringLiteral("OK") : QStringLiteral("Cancel"),
                                     Qt::CaseInsensitive) == 0) {
                        b->click();
                        return;
                    }
            });
    }
    // Types into the dialog's target field as a user does: all of it
    // selected and replaced key by key, then Enter.
    void TypeTarget(const QString &text) {
        qvtest_waits::WhenFound<QWidget>(
            [this] {
                QWidget *w = ShownDialog();
                return w != nullptr && w->isActiveWindow() ? w : nullptr;
            },
            [=](QWidget *w) {
                QLineEdit *edit = nullptr;
                for (QLineEdit *e : w->findChildren<QLineEdit *>())
                    if (e->text().contains(QStringLiteral("file.txt")))
                        edit = e;
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, text);
                QTest::keyClick(edit, Qt::Key_Return);
            });
    }
    bool Exists(const std::string &name) {
        struct stat st;
        return ::stat((dir + "/" + name).c_str(), &st) == 0;
    }
};

TEST_F(CopyMoveDialogTest, ProposesOtherPanelAndCopiesOnOk) {
    QString proposed;
    std::string targetPath = LinuxToProgram(dir + "/dst") + "\\";
    AnswerDialog(QString(), true, &proposed);
    CopyMoveDialog(1, targetPath, 0, LeftSide, 0, 0, 20, false, false);
    EXPECT_EQ(proposed.toStdString(), dir + "/dst/file.txt"); // as the user reads it
    EXPECT_TRUE(Exists("dst/file.txt"));
    EXPECT_TRUE(Exists("src/file.txt"));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
}

// A Linux path typed into the dialog names that place, never one below the
// source folder: a new name, a folder, a folder with a trailing "/".
TEST_F(CopyMoveDialogTest, TypedLinuxPathsLandThere) {
    ::mkdir((dir + "/lin").c_str(), 0755);
    struct Case {
        int operation;
        std::string typed, result;
    } cases[] = {
        {1, dir + "/lin/typed.txt", "lin/typed.txt"},
        {1, dir + "/lin", "lin/file.txt"},
        {3, dir + "/lin/./../dst/", "dst/file.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TypeTarget(QString::fromStdString(c.typed));
        CopyMoveDialog(c.operation, LinuxToProgram(dir + "/dst") + "\\", 0, LeftSide, 0, 0, 20,
                       false, false);
        EXPECT_TRUE(Exists(c.result));
    }
    EXPECT_FALSE(Exists("src/file.txt")); // the last one moved it
    // Nothing was made below the source folder.
    EXPECT_EQ(qvtest::Shell("find '" + dir + "/src' | wc -l"), "1");
}

TEST_F(CopyMoveDialogTest, CancelLeavesEverything) {
    QString proposed;
    AnswerDialog(QString(), false, &proposed);
    CopyMoveDialog(3, LinuxToProgram(dir + "/dst") + "\\", 0, LeftSide, 0, 0, 20, false, false);
    EXPECT_FALSE(Exists("dst/file.txt"));
    EXPECT_TRUE(Exists("src/file.txt"));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    EXPECT_EQ(TemporaryCaretSelection, -1);
}

TEST_F(CopyMoveDialogTest, RenameInPlaceWithTypedName) {
    QString proposed;
    AnswerDialog(QStringLiteral("new-name.txt"), true, &proposed);
    CopyMoveDialog(3, LinuxToProgram(dir + "/dst") + "\\", 0, LeftSide, 0, 0, 20, false, true);
    EXPECT_EQ(proposed.toStdString(), "file.txt");
    EXPECT_TRUE(Exists("src/new-name.txt"));
    EXPECT_FALSE(Exists("src/file.txt"));
}

// Targets longer than the old limit of 259 characters, proposed by the
// dialog (the other panel's folder lies deep) or typed into it, reach the
// engine whole: the file lands under exactly that name.
TEST_F(CopyMoveDialogTest, LongTargetsArriveWhole) {
    std::string deep = dir + "/dst";
    for (int i = 0; i < 4; ++i)
        deep += "/" + std::string(90, char('a' + i)) + "\xc3\xa9";
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    const std::string deepProgram = LinuxToProgram(deep) + "\\";
    std::string typedName(200, 'n');
    typedName += ".txt";
    struct Case {
        const char *name;
        std::string targetPath; // the other panel's folder
        QString typed;          // empty: the proposal is accepted
        std::string proposed, result;
    } cases[] = {
        {"proposed", deepProgram, QString(), deep + "/file.txt", deep + "/file.txt"},
        {"typed", LinuxToProgram(dir + "/dst") + "\\",
         QString::fromStdString(deepProgram + typedName), dir + "/dst/file.txt",
         deep + "/" + typedName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.result.size(), 300u);
        QString proposed;
        AnswerDialog(c.typed, true, &proposed);
        CopyMoveDialog(1, c.targetPath, 0, LeftSide, 0, 0, 20, false, false);
        EXPECT_EQ(proposed.toStdString(), c.proposed);
        struct stat st;
        EXPECT_EQ(::stat(c.result.c_str(), &st), 0) << c.result;
        // Nothing else was made beside the deep folders.
        EXPECT_EQ(qvtest::Shell("find '" + dir + "/dst' -type f | wc -l"), "1");
        ::unlink(c.result.c_str());
    }
}

} // namespace
