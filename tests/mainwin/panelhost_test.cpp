// What the panel engine asks of the main window while it reads (offscreen):
// the drive-not-found question answered in the real box, Esc stopping a long
// listing and a tree scan, and the status window of the scan.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "panel/panelread.h"
#include "panel/treecache.h"
#include "shared/texts.h"
#include "shared/widgets/drivedl.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/mypanel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

namespace {

class PanelHostTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        driveDir_ = root_ / "drive-d";
        std::filesystem::create_directories(driveDir_ / "sub");
        WriteConfig("drives.ini", "[Drives]\nD=" + driveDir_.string() + "\n");
        RescanDrives();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        std::filesystem::remove(root_ / "config" / "drives.ini");
        RescanDrives();
    }

    static TDLG2FILEACTIONMIN *OpenStatus() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = dynamic_cast<TDLG2FILEACTIONMIN *>(w); d && d->isVisible() && !d->Closed)
                return d;
        return nullptr;
    }

    std::filesystem::path driveDir_;
};

TEST_F(PanelHostTest, AVanishedDriveAsksForAnotherInTheRealBox) {
    struct Case {
        Qt::Key key; // in the box, after choosing "[-c-]"
        bool landsOnC;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const Case &c : cases) {
        std::filesystem::create_directories(driveDir_ / "sub");
        TQORVANMAIN &w = Show();
        ShowPanelPath(LeftSide, "d:\\sub", 0, false);
        ASSERT_EQ(Panels[LeftSide].path, "d:\\sub");
        // The medium goes away; the reread finds neither the folder nor the drive.
        std::filesystem::remove_all(driveDir_);
        int asked = 0;
        std::vector<std::string> offered;
        EveryPass([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<TDRIVEDLG *>(top); d && d->isVisible()) {
                    ++asked;
                    for (int i = 0; i < d->id_drivedlgchoose->count(); ++i)
                        offered.push_back(d->id_drivedlgchoose->itemText(i).toStdString());
                    // To "[-c-]" with the arrow keys.
                    QTest::keyClick(d->id_drivedlgchoose, Qt::Key_Home);
                    for (int k = 0; k < 26 && d->id_drivedlgchoose->currentText() != "[-c-]"; ++k)
                        QTest::keyClick(d->id_drivedlgchoose, Qt::Key_Down);
                    QTest::keyClick(d->id_drivedlgchoose, c.key);
                    // A box that comes again is answered the same way (and
                    // the count below fails) rather than left open.
                    return asked > 3;
                }
            return false;
        });
        w.ExecuteCommand(cm_RereadSource, 0);
        EXPECT_EQ(asked, 1) << c.key;
        EXPECT_NE(std::find(offered.begin(), offered.end(), "[-c-]"), offered.end());
        if (c.landsOnC) {
            EXPECT_EQ(Panels[LeftSide].path.substr(0, 3), "c:\\");
            EXPECT_GT(GetPanelItemCount(LeftSide), 0);
        } else {
            EXPECT_EQ(Panels[LeftSide].path, "");
            EXPECT_EQ(Panels[LeftSide].infoCaption, "Drive not found!");
            EXPECT_EQ(w.P[LeftSide].info->Caption().toStdString(), "Drive not found!");
        }
        EXPECT_FALSE(RereadGuard);
        window_.reset();
    }
}

// Keys typed while a long listing runs are not lost: they arrive, in order,
// once the listing is done (here letters typed into the list go to the
// command line).
TEST_F(PanelHostTest, KeysTypedDuringALongListingArriveAfterIt) {
    const std::filesystem::path big = root_ / "data" / "typed";
    std::filesystem::create_directories(big);
    constexpr int files = 6000;
    for (int i = 0; i < files; ++i)
        std::ofstream(big / ("f" + std::to_string(i)));
    TQORVANMAIN &w = Show();
    w.CmdLine->setEditText(QString());
    w.P[LeftSide].list->setFocus();
    QApplication::processEvents();
    int passes = 0;
    EveryPass([&] {
        if (++passes < 2)
            return false;
        for (const char *c : {"a", "b", "c"}) {
            QCoreApplication::postEvent(w.P[LeftSide].list,
                                        new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, c));
            QCoreApplication::postEvent(w.P[LeftSide].list,
                                        new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, c));
        }
        return true;
    });
    ShowPanelPath(LeftSide, LinuxToProgram(big.string()), 0, false);
    EXPECT_GE(passes, 2) << "the listing ended before the keys were typed";
    EXPECT_EQ(GetPanelItemCount(LeftSide), files + 1); // and ".."
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(w.CmdLine->currentText().toStdString(), "abc");
}

TEST_F(PanelHostTest, EscStopsALongListing) {
    const std::filesystem::path big = root_ / "data" / "big";
    std::filesystem::create_directories(big);
    constexpr int files = 12000;
    for (int i = 0; i < files; ++i)
        std::ofstream(big / ("f" + std::to_string(i)));
    const std::string bigProg = LinuxToProgram(big.string());
    for (bool esc : {false, true}) {
        TQORVANMAIN &w = Show();
        int passes = 0;
        EveryPass([&] {
            // A few passes into the listing, the user presses Esc.
            if (!esc || ++passes < 3)
                return false;
            QTest::keyClick(w.P[LeftSide].list, Qt::Key_Escape);
            return true;
        });
        ShowPanelPath(LeftSide, bigProg, 0, false);
        const int listed = GetPanelItemCount(LeftSide);
        if (esc) {
            EXPECT_GE(passes, 3);
            EXPECT_GT(listed, 1);
            EXPECT_LT(listed, files / 2);
        } else {
            EXPECT_EQ(listed, files + 1); // and ".."
        }
        EXPECT_EQ(Panels[LeftSide].path, bigProg);
        // The key went to the listing, not to the list.
        EXPECT_TRUE(w.isEnabled());
        window_.reset();
    }
}

TEST_F(PanelHostTest, TreeScanShowsItsCountAndStopsOnEsc) {
    for (int i = 0; i < 300; ++i)
        std::filesystem::create_directories(driveDir_ / ("dir" + std::to_string(i)) / "inner");
    for (bool esc : {false, true}) {
        TQORVANMAIN &w = Show();
        std::string statusText;
        bool ownerDisabled = false;
        EveryPass([&] {
            TDLG2FILEACTIONMIN *status = OpenStatus();
            if (status == nullptr)
                return false;
            if (statusText.empty()) {
                statusText = status->windowTitle().toStdString() + "|" +
                             status->TextField->text().toStdString();
                ownerDisabled = !w.isEnabled();
            }
            if (!esc)
                return false;
            QTest::keyClick(status, Qt::Key_Escape);
            return true;
        });
        std::unique_ptr<tfilecollection> tree;
        const bool complete = ScanDirectoryTree(0, "d:\\", tree, TextById(126));
        EXPECT_EQ(complete, !esc);
        ASSERT_TRUE(tree);
        if (esc)
            EXPECT_LT(tree->Count(), 600);
        else
            EXPECT_EQ(tree->Count(), 601 + 1); // every folder and the root
        EXPECT_EQ(statusText.substr(0, statusText.find('|')), "Quorvane");
        EXPECT_NE(statusText.find("Reading directories:"), std::string::npos) << statusText;
        EXPECT_TRUE(ownerDisabled);
        // The status window went with the scan, and the window works again.
        EXPECT_EQ(OpenStatus(), nullptr);
        EXPECT_TRUE(w.isEnabled());
        window_.reset();
        DeleteTreeCache("d:\\");
    }
}

} // namespace
