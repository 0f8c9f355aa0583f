// The dialog interface answered by the program's own dialogs.
#include "shared/widgets/dialogprovider.h"

#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/stdtreed.h"
#include "testutil.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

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
