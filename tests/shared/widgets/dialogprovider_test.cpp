// The dialog interface answered by the program's own dialogs.
#include "shared/widgets/dialogprovider.h"

#include "platform/core/drives.h"
#include "shared/filesys.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/stdtreed.h"
#include "testutil.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

TEST(WidgetsDialogs, ButtonBoxAndInputGoThroughTheRealDialogs) {
    ClearDialogAnswers();
    InstallWidgetsDialogs();
    DialogRequest box;
    box.kind = DialogKind::ButtonBox;
    box.caption = "Copy";
    box.text = "Overwrite?";
    box.buttons = SplitButtonList("&Overwrite;&All\t&Skip");
    int rows = 0;
    WhenShown<TExtMsgForm>([&](TExtMsgForm *f) {
        rows = 1 + (f->r2 > 0) + (f->r3 > 0);
        f->B[2]->click();
    });
    EXPECT_EQ(AskDialog(box), 103);
    EXPECT_EQ(rows, 2);

    DialogRequest input;
    input.kind = DialogKind::Input;
    input.caption = "Name";
    input.text = "New name:";
    input.input = "a";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        d->InputLine->setText("b");
        d->OK->click();
    });
    EXPECT_EQ(AskDialog(input), 1);
    EXPECT_EQ(input.input, "b");

    // A new name for a long target comes back whole.
    std::string longName(2000, 'n');
    longName += ".txt";
    input.input = longName;
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) { d->OK->click(); });
    EXPECT_EQ(AskDialog(input), 1);
    EXPECT_EQ(input.input, longName);
    SetDialogProvider(nullptr);
}

namespace {
void WriteFile(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}
} // namespace

// Esc pressed in the program's window while two large files are compared:
// the comparison stops (-3) instead of reading both files to their end.
TEST(WidgetsDialogs, EscapeStopsALongComparison) {
    InstallWidgetsDialogs();
    const std::string a = TestDir() + "/cmp-a", b = TestDir() + "/cmp-b";
    const std::string same(40 * 32768, 'q');
    WriteFile(a, same);
    WriteFile(b, same);
    const std::string pa = LinuxToProgram(a), pb = LinuxToProgram(b);
    QLineEdit window, elsewhere;
    window.show();
    elsewhere.show();
    QApplication::setActiveWindow(&window);
    window.setFocus();
    // Activation changes left by earlier tests' windows settle first: one
    // arriving after the key press would count as the user leaving the
    // program and forget the key.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);

    // Pumping: the key press arrives while the comparison runs.
    QTimer::singleShot(0, &window, [&] { QTest::keyPress(&window, Qt::Key_Escape); });
    EXPECT_EQ(CompareFilesBinary(pa, pb, 0, true, false), -3);
    QTest::keyRelease(&window, Qt::Key_Escape);
    EXPECT_EQ(CompareFilesBinary(pa, pb, 0, true, false), 0);

    // Not pumping: the key state is read between blocks.
    QTest::keyPress(&window, Qt::Key_Escape);
    EXPECT_EQ(CompareFilesBinary(pa, pb, 0, false, false), -3);
    // Esc counts only over the comparison's own window.
    tMorvaForm owner;
    EXPECT_EQ(CompareFilesBinary(pa, pb, owner.Handle(), false, false), 0);
    QTest::keyRelease(&window, Qt::Key_Escape);
    EXPECT_EQ(CompareFilesBinary(pa, pb, 0, false, false), 0);
    SetEscapeTest(nullptr);
}
