// The question about an entry the archive already holds, shown by the
// program's own box and answered there the way a user answers it.
#include "archive/builtinreaders.h"
#include "archive/commands/internalzip.h"
#include "archive/zip/zippack.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/fileitem.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/extmsgdl.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs the real replace question of the ZIP writer in a live Qt application and answers it by
// keyboard. A test arms OnBox first and then calls AddNewA, which blocks while its box is open;
// the timer of OnBox fires inside that box's event loop, finds the box and presses a key. The
// fixture builds an archive that already holds a.txt and offers a second a.txt, so the question
// has to come up. The application is created once and never deleted, and its argc and argv are
// static because QApplication keeps referring to them.
QApplication *App() {
    static int argc = 1;
    static char name[] = "internalzip_ui_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

// Runs `act` on a box of type T once it shows and has the focus.
template <class T> void OnBox(std::function<void(T *)> act, bool *answered, int tries = 0) {
    // The lambda copies its captures because it runs after OnBox has returned; only the flag
    // behind `answered` has to outlive the wait.
    QTimer::singleShot(20, [=] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<T *>(w); box != nullptr && box->isVisible()) {
                box->activateWindow();
                if (box->isActiveWindow()) {
                    *answered = true;
                    act(box);
                    return;
                }
            }
        // Each try waits 20 ms, so 3000 tries give 60 seconds. After that polling stops and the
        // flag stays false.
        if (tries < 3000) // a minute
            OnBox<T>(act, answered, tries + 1);
    });
}

class InternalZipBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-izip-ui");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        App();
        InstallWidgetsDialogs();
        RegisterBuiltinArchiveReaders();
        // With no question function set, the run shows the TExtMsgForm that the test waits for.
        SetZipReplaceQuestion(nullptr);
        int status = 0;
        // Both folders hold an a.txt with different text, and only the old one is zipped, so
        // adding the new one collides by name.
        qvtest::Shell("cd '" + root_ +
                          "' && mkdir old new && echo old > old/a.txt && echo new > new/a.txt && "
                          "(cd old && zip -q ../a.zip a.txt)",
                      &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        UnregisterBuiltinArchiveReaders();
        qvtest::RemoveTree(root_);
    }
    int AddNewA() {
        tfilecollection list(4, 4, SortReadingOrder, false, false, 0);
        // The size 4 is "new" plus the newline that echo writes.
        list.Insert(new tfileitem("a.txt", "", 4, 0, 0x58B15000, 1, 0x20, 0, 0));
        return RunInternalZip(IZ_ADD, LinuxToProgram(root_ + "/new"),
                              LinuxToProgram(root_ + "/a.zip"), "", true, false, 0, &list, "", "",
                              false, 0, false, false, false, "");
    }
    std::string Content() { return qvtest::Shell("unzip -p '" + root_ + "/a.zip' a.txt"); }
    std::string root_;
};

TEST_F(InternalZipBoxTest, TheBoxAnswersWithItsLetterAndWithEsc) {
    // Esc: nothing is replaced, and the archive stays as it was.
    const std::string before = qvtest::ReadFile(root_ + "/a.zip");
    bool asked = false, reported = false;
    OnBox<TExtMsgForm>(
        [&](TExtMsgForm *) {
            // The second wait is armed from inside the first answer, before AddNewA goes on to
            // show its message box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // The cancelled run reports "Pack aborted!" in a message box.
            OnBox<QMessageBox>(
                [](QMessageBox *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
                &reported);
        },
        &asked);
    const int cancelled = AddNewA();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(reported);
    EXPECT_EQ(cancelled, ZW_ABORTED);
    // Comparing the raw bytes also catches an archive rewritten with the same content.
    EXPECT_EQ(qvtest::ReadFile(root_ + "/a.zip"), before);

    // "R" for "&Replace".
    asked = false;
    // The flag was cleared first, otherwise the true left from the Esc round would hide a box that
    // never came.
    OnBox<TExtMsgForm>(
        [](TExtMsgForm *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_R); }, &asked);
    EXPECT_EQ(AddNewA(), ZW_OK);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Content(), "new");
}

} // namespace
