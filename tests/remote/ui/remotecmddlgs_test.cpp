// The permissions dialog and the copy-to-server box through their real
// boxes: clicks, mnemonic letters, Space, Enter and Esc.
#include "remote/ui/btedtbox.h"
#include "remote/ui/chmoddlg.h"

#include "platform/core/dialogs.h"
#include "remote/ui/remotekeys.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/widgets/mycheck.h"
#include "shared/widgets/testutil.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class RemoteCommandDialogsTest : public FtpDialogTest {};

// One file of mode 0644: two-state boxes showing its bits; Alt+G reaches
// the group's first box, Tab the next, Space checks group write, Enter is OK.
TEST_F(RemoteCommandDialogsTest, ChmodStartsFromTheFileAndTheKeysChangeIt) {
    std::vector<int> shown;
    bool twoState = true;
    WhenShown<TChmodForm>([&](TChmodForm *d) {
        for (TMyCheckBox *b : d->Boxes) {
            shown.push_back(b->checkState() == Qt::Checked ? 1 : 0);
            twoState = twoState && !b->isTristate();
        }
        Key(d, Qt::Key_G, Qt::AltModifier);
        EXPECT_TRUE(d->Boxes[3]->hasFocus());
        Key(d, Qt::Key_Tab);
        EXPECT_TRUE(d->Boxes[4]->hasFocus());
        Key(d, Qt::Key_Space);
        Key(d, Qt::Key_Return);
    });
    int mask = 0644, gray = -1;
    EXPECT_EQ(ShowChmodDialog(0, mask, gray), 1);
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(twoState);
    EXPECT_EQ(mask, 0664);
    EXPECT_EQ(gray, 0);
}

// Several files: every box gray and three-state; a click goes gray ->
// unchecked, two more to checked; the boxes left gray come back as gray.
// Esc is Cancel.
TEST_F(RemoteCommandDialogsTest, ChmodForSeveralFilesKeepsGrayBoxesGray) {
    bool allGray = true;
    WhenShown<TChmodForm>([&](TChmodForm *d) {
        for (TMyCheckBox *b : d->Boxes)
            allGray = allGray && b->isTristate() && b->checkState() == Qt::PartiallyChecked;
        QTest::mouseClick(d->Boxes[0], Qt::LeftButton, {}, QPoint(5, 5)); // owner read
        QTest::mouseClick(d->Boxes[0], Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(d->Boxes[8], Qt::LeftButton, {}, QPoint(5, 5)); // other execute
        QTest::mouseClick(d->OkBtn, Qt::LeftButton);
    });
    int mask = -1, gray = 0;
    EXPECT_EQ(ShowChmodDialog(0, mask, gray), 1);
    EXPECT_TRUE(allGray);
    EXPECT_EQ(mask, 0400);
    EXPECT_EQ(gray, 0777 & ~0400 & ~0001);

    WhenShown<TChmodForm>([&](TChmodForm *d) { Key(d, Qt::Key_Escape); });
    mask = 0600;
    EXPECT_EQ(ShowChmodDialog(0, mask, gray), 2);
}

// The copy-to-server box: the prompt, the caption and the line as given,
// the session's name beside the button; Enter gives the edited line, Esc
// Cancel with the text.
TEST_F(RemoteCommandDialogsTest, CopyToServerBoxTakesTheLine) {
    QString label, caption;
    WhenShown<TButtonEditBox>([&](TButtonEditBox *d) {
        label = d->InfoText->text();
        caption = d->windowTitle();
        EXPECT_EQ(d->SessionName->text(), "mine");
        EXPECT_TRUE(d->Input1->hasFocus());
        QTest::keyClicks(d->Input1, "/pub/new.txt");
        Key(d, Qt::Key_Return);
    });
    std::string session = "mine", text = "/pub/old.txt";
    EXPECT_EQ(ShowCopyToServerBox(0, "Copy to dir/new name:", "Remote copy", session, text), IDOK);
    EXPECT_EQ(label, "Copy to dir/new name:");
    EXPECT_TRUE(caption.startsWith("Remote copy"));
    EXPECT_EQ(text, "/pub/new.txt");
    EXPECT_EQ(session, "mine");

    WhenShown<TButtonEditBox>([&](TButtonEditBox *d) { Key(d, Qt::Key_Escape); });
    EXPECT_EQ(ShowCopyToServerBox(0, "p", "c", session, text), IDCANCEL);
    EXPECT_EQ(text, "/pub/new.txt");
}

// Alt+C opens the session list: the session picked there names the server
// (its name beside the button, its folder in the line). Cancel afterwards
// still gives the picked session back.
TEST_F(RemoteCommandDialogsTest, CopyToServerButtonPicksAStoredSession) {
    qvtest::WriteFile(ini, "[connections]\n1=a\n2=b\n[a]\nhost=ha\n[b]\nhost=hb\ndirectory=/up\n");
    QString shownName, shownText;
    WhenShown<TButtonEditBox>([&](TButtonEditBox *d) {
        WhenShown<TCONNECT>([&](TCONNECT *list) {
            list->ConnectList->setCurrentRow(1);
            Key(list, Qt::Key_C, Qt::AltModifier);
        });
        Key(d, Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->SessionName->text() == "b"; }, 20000));
        shownText = d->Input1->text();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->Input1->hasFocus(); }, 20000));
        QTest::mouseClick(d->Cancel, Qt::LeftButton);
    });
    std::string session, text = "/pub/x";
    EXPECT_EQ(ShowCopyToServerBox(0, "Copy to dir/new name:", "Remote copy", session, text),
              IDCANCEL);
    EXPECT_EQ(session, "b");
    EXPECT_EQ(shownText, "/up");
}

} // namespace
