// The server-type dialog through its real box: the raw listing shown, a
// sample chosen from its menu tried at once on the selected line, the name
// asked at OK and the type stored (checked with crudini), and the refusals.
#include "remote/ui/servertypedlg.h"

#include "platform/core/drives.h"
#include "remote/ftpsessions.h"
#include "remote/ui/remotekeys.h"
#include "shared/settingfiles.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"
#include "testutil/sandbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class ServerTypeDialogTest : public FtpDialogTest {
  protected:
    void SetUp() override {
        FtpDialogTest::SetUp();
        qvtest::WriteFile(ini, "[Stored]\nTemplate1=nnnn\n");
        raw = TestDir() + "/raw-listing.txt";
        // Two lines that the built-in parsers know nothing of.
        qvtest::WriteFile(raw, "Volume listing\r\n\r\n"
                               "#  1234 2026 03 04 REPORT.TXT\n"
                               "#     7 2025 12 31 NOTES\n");
    }
    // Opens "Load existing type..." by its letter and clicks the item.
    static void ChooseFromMenu(Thostdefinedlg *d, const QString &item) {
        Key(d, Qt::Key_L, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->TypeMenu->isVisible(); }, 20000));
        QAction *chosen = nullptr;
        for (QAction *a : d->TypeMenu->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << item.toStdString();
        QTest::mouseClick(d->TypeMenu, Qt::LeftButton, {},
                          d->TypeMenu->actionGeometry(chosen).center());
    }
    std::string raw;
};

TEST_F(ServerTypeDialogTest, ASampleIsTriedOnTheSelectedLineAndStoredUnderAName) {
    QStringList lines, menu;
    int selected = -1;
    QString nameShown, sizeShown, dateShown, kindShown, t2Shown;
    std::string asked;
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        for (int i = 0; i < d->id_RawList->count(); ++i)
            lines << d->id_RawList->item(i)->text();
        // With three lines or more the third is selected first.
        selected = d->id_RawList->currentRow();
        d->id_RawList->setCurrentRow(1);
        // The menu: stored types, then import, then the samples.
        Key(d, Qt::Key_L, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->TypeMenu->isVisible(); }, 20000));
        for (QAction *a : d->TypeMenu->actions())
            menu << (a->isSeparator() ? QString("-") : a->text());
        d->TypeMenu->hide();
        ChooseFromMenu(d, "MVS (sample)");
        t2Shown = d->id_defstring2->text();
        // A template of its own, typed: tried at once.
        d->id_defstring1->setFocus();
        d->id_defstring1->selectAll();
        QTest::keyClicks(d->id_defstring1, "-$S*$YYYY MM DD n*");
        d->id_defstring2->clear();
        nameShown = d->id_filename->text();
        sizeShown = d->id_filesize->text();
        dateShown = d->id_datetime->text();
        kindShown = d->id_directory->text();
        // OK asks for the name.
        WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *input) {
            asked = input->windowTitle().toStdString();
            input->InputLine->setText("Hash list");
            Key(input, Qt::Key_Return);
        });
        Key(d, Qt::Key_Return);
    });
    std::string name = "$$def", t1, t2;
    ASSERT_TRUE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
    EXPECT_EQ(lines, (QStringList{"Volume listing", "#  1234 2026 03 04 REPORT.TXT",
                                  "#     7 2025 12 31 NOTES"}));
    ASSERT_GE(menu.size(), 9);
    EXPECT_EQ(menu.mid(0, 4), (QStringList{"Stored", "-", "Import from file...", "Unix (sample)"}));
    EXPECT_EQ(menu.last(), "Unisys Clearpath (sample)");
    EXPECT_EQ(t2Shown.toStdString(), std::string(8, 'n') + std::string(19, ' ') + "YYYY MM DD");
    EXPECT_EQ(nameShown, "REPORT.TXT");
    EXPECT_EQ(sizeShown, "1,234");
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(dateShown.contains("2026")) << dateShown.toStdString();
    EXPECT_EQ(kindShown, "-");
    EXPECT_EQ(asked, "Define server type");
    EXPECT_EQ(name, "Hash list");
    EXPECT_EQ(t1, "-$S*$YYYY MM DD n*");
    EXPECT_EQ(t2, "");
    EXPECT_EQ(Get("Hash list", "Template1"), "-$S*$YYYY MM DD n*");
    EXPECT_EQ(Get("Hash list", "Template2"), "");
}

TEST_F(ServerTypeDialogTest, RefusalsKeepTheDialogOpen) {
    // No first template: said, and the dialog stays.
    std::string said, overwriteAsked;
    bool stayed = false, stayedAfterNo = false;
    const auto pressIn = [](QMessageBox *box, const QString &text) {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
    };
    // No first template: said, and the dialog stays until Esc.
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        d->id_defstring1->clear();
        WhenShown<QMessageBox>([&, d](QMessageBox *box) {
            said = box->text().toStdString();
            Key(box, Qt::Key_Return);
            QTimer::singleShot(0, d, [&, d] {
                stayed = d->isVisible();
                Key(d, Qt::Key_Escape);
            });
        });
        Key(d, Qt::Key_Return);
    });
    std::string name = "$$def", t1 = "x", t2;
    EXPECT_FALSE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
    EXPECT_EQ(said, "You must specify at least the first definition string!");
    EXPECT_TRUE(stayed);

    // A name that is taken asks: No keeps the dialog and the stored type.
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        d->id_defstring1->setText(" n*");
        WhenShown<TSTDTREEDLG>([&, d](TSTDTREEDLG *input) {
            input->InputLine->setText("Stored");
            WhenShown<QMessageBox>([&, d](QMessageBox *box) {
                overwriteAsked = box->text().toStdString();
                pressIn(box, "&No");
                QTimer::singleShot(0, d, [&, d] {
                    stayedAfterNo = d->isVisible();
                    Key(d, Qt::Key_Escape);
                });
            });
            Key(input, Qt::Key_Return);
        });
        Key(d, Qt::Key_Return);
    });
    EXPECT_FALSE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
    EXPECT_EQ(overwriteAsked, "A server type with this name already exists! Overwrite definition?");
    EXPECT_TRUE(stayedAfterNo);
    EXPECT_EQ(Get("Stored", "Template1"), "nnnn");

    // Yes replaces it.
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        d->id_defstring1->setText(" n*");
        WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *input) {
            input->InputLine->setText("Stored");
            WhenShown<QMessageBox>([&](QMessageBox *box) { pressIn(box, "&Yes"); });
            Key(input, Qt::Key_Return);
        });
        Key(d, Qt::Key_Return);
    });
    name = "$$def";
    ASSERT_TRUE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
    // A first template beginning with a blank comes back with "-".
    EXPECT_EQ(t1, "-n*");
    EXPECT_EQ(Get("Stored", "Template1"), "-n*");

    // A stored type loaded into an unnamed dialog names it: OK then closes
    // without asking. Esc returns nothing.
    std::string title;
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) {
        ChooseFromMenu(d, "Stored");
        title = d->windowTitle().toStdString();
        Key(d, Qt::Key_Return);
    });
    name = "$$def";
    t1.clear();
    ASSERT_TRUE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
    EXPECT_EQ(title, "Define server type - Stored");
    EXPECT_EQ(name, "Stored");
    EXPECT_EQ(t1, "-n*");
    WhenShown<Thostdefinedlg>([&](Thostdefinedlg *d) { Key(d, Qt::Key_Escape); });
    EXPECT_FALSE(ShowServerTypeDialog(0, name, LinuxToProgram(raw), "/", t1, t2, false));
}

} // namespace
