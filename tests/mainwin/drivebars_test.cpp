// Drive bars in the main window: a button per drive with its kind and hint
// (a real tmpfs and the root file system), clicks that change the panel's
// drive, rebuilding only when drives come or go, rows for narrow windows,
// and the drive tip beside a dropped-down drive box.
#include "windowfixture.h"

#include "../testutil/sandbox.h"
#include "mainwin/bars/drivebars.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/mainsettings.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/myspeed.h"

#include <QAbstractItemView>

#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

class DriveBarTest : public MainWindowTest {
  protected:
    void SetUp() override {
        extraIni_ = "[Layout]\r\nDriveBar1=1\r\n[DriveHints]\r\nC=System disk\r\n";
        MainWindowTest::SetUp();
        ram_ = root_ / "ram";
        fs::create_directories(ram_);
        if (::mount("tmpfs", ram_.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        mounted_ = true;
        std::ofstream(ram_ / "on-ram") << "r";
        WriteConfig("drives.ini", "[Drives]\nR=" + ram_.string() + "\n");
        RescanDrives();
    }
    void TearDown() override {
        window_.reset();
        if (mounted_)
            ::umount2(ram_.c_str(), MNT_DETACH);
        fs::remove(root_ / "config" / "drives.ini");
        RescanDrives();
        MainWindowTest::TearDown();
    }
    fs::path ram_;
    bool mounted_ = false;
};

TEST_F(DriveBarTest, ButtonsForTheRootAndATmpfsWithTheirKindsAndHints) {
    TQORVANMAIN &w = Show();
    ASSERT_NE(w.DriveBar[0], nullptr);
    EXPECT_EQ(w.DriveBar[1], nullptr);
    TDrivePanel &bar = *w.DriveBar[0];
    ASSERT_NE(bar.Button('C'), nullptr);
    ASSERT_NE(bar.Button('R'), nullptr);
    EXPECT_EQ(bar.Button('C')->text(), "c");
    EXPECT_EQ(bar.Kind('R'), int(DRIVE_RAMDISK));
    EXPECT_EQ(bar.Button('R')->property("tag").toInt(), int(DRIVE_RAMDISK));
    EXPECT_EQ(bar.Kind('C'), DriveType(2));
    EXPECT_EQ(bar.Button('Q'), nullptr);
    // The user's hint for C:, and nothing to say about an unlabelled tmpfs.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(bar.Button('C'), &enter);
    QApplication::sendEvent(bar.Button('R'), &enter);
    EXPECT_EQ(bar.Button('C')->toolTip(), "System disk");
    EXPECT_EQ(bar.Button('R')->toolTip(), "");
    EXPECT_EQ(DriveDescription('r'), " ");
    EXPECT_EQ(DriveDescription('C'), "System disk");
    // The bar lies above the panels and shows the source panel's drive.
    EXPECT_GE(w.P[LeftSide].frame->y(), bar.y() + bar.height());
    EXPECT_EQ(bar.ActiveDrive(), 'C');
    // Without drive tips in Tips, no hints.
    WritePrivateProfileString("Configuration", "Tips", "1", Ini());
    LoadOptions();
    QApplication::sendEvent(bar.Button('C'), &enter);
    EXPECT_EQ(bar.Button('C')->toolTip(), "");
}

TEST_F(DriveBarTest, AClickOpensTheDriveInTheSourcePanel) {
    TQORVANMAIN &w = ShowLeft();
    TDrivePanel &bar = *w.DriveBar[0];
    QTest::mouseClick(bar.Button('R'), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[LeftSide].path.rfind("r:", 0) == 0; }, 30000))
        << Panels[LeftSide].path;
    EXPECT_EQ(bar.ActiveDrive(), 'R');
    EXPECT_TRUE(bar.Button('R')->isChecked());
    EXPECT_FALSE(bar.Button('C')->isChecked());
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            for (int i = 0; i < GetPanelItemCount(LeftSide); ++i)
                if (Panels[LeftSide].collection->At(i)->GetNameText() == "on-ram")
                    return true;
            return false;
        },
        30000));
}

TEST_F(DriveBarTest, OneBarFollowsTheSourcePanel) {
    TQORVANMAIN &w = ShowLeft();
    TDrivePanel &bar = *w.DriveBar[0];
    w.ChangeDrive(RightSide, 'r');
    ASSERT_TRUE(QTest::qWaitFor([] { return Panels[RightSide].path.rfind("r:", 0) == 0; }, 30000));
    w.P[RightSide].list->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.ActiveDrive() == 'R'; }, 30000));
    w.P[LeftSide].list->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.ActiveDrive() == 'C'; }, 30000));
}

TEST_F(DriveBarTest, RebuiltOnlyWhenADriveCameOrWent) {
    TQORVANMAIN &w = ShowLeft();
    TDrivePanel &bar = *w.DriveBar[0];
    TMySpeedButton *c = bar.Button('C');
    QTest::mouseClick(bar.Button('R'), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Panels[LeftSide].path.rfind("r:", 0) == 0; }, 30000));
    w.RefreshPanels(4, 0);
    EXPECT_EQ(bar.Button('C'), c) << "rebuilt without a change";
    EXPECT_EQ(bar.ActiveDrive(), 'R');
    // A new drive: the buttons are built again, the down state kept.
    fs::create_directories(root_ / "s-drive");
    WriteConfig("drives.ini",
                "[Drives]\nR=" + ram_.string() + "\nS=" + (root_ / "s-drive").string() + "\n");
    RescanDrives();
    w.RefreshPanels(4, 0);
    ASSERT_NE(bar.Button('S'), nullptr);
    EXPECT_EQ(bar.Kind('S'), DriveType(2));
    EXPECT_TRUE(bar.Button('R')->isChecked());
}

TEST_F(DriveBarTest, NarrowBarsWrapAndTheInfoFieldMovesToItsOwnRow) {
    TQORVANMAIN &w = Show();
    TDrivePanel &bar = *w.DriveBar[0];
    ASSERT_TRUE(bar.BuildDriveButtons(true, true));
    const int bw = bar.Button('C')->width();
    const int oneRow = bar.ArrangeDriveButtons(2000);
    EXPECT_EQ(bar.Button('C')->y(), bar.Button('R')->y());
    EXPECT_EQ(bar.RootButton()->y(), bar.Button('C')->y());
    // Room for one button a row: each drive gets a row of its own.
    const int narrow = bar.ArrangeDriveButtons(bw + 3);
    EXPECT_GT(narrow, oneRow);
    EXPECT_GT(bar.Button('R')->y(), bar.Button('C')->y());
    // Less than six button widths and 12 pixels right of "..": the info
    // field goes below.
    const int right = [&] {
        bar.ArrangeDriveButtons(2000);
        return bar.ParentButton()->x() + bar.ParentButton()->width();
    }();
    bar.ArrangeDriveButtons(right + 6 * bw + 11);
    QWidget *info = bar.findChild<QWidget *>("DriveBarInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->y(), bar.ParentButton()->y());
    bar.ArrangeDriveButtons(right + 6 * bw + 12);
    EXPECT_EQ(info->y(), bar.ParentButton()->y());
}

TEST_F(DriveBarTest, LayoutSwitchesMakeFreeAndShapeTheBars) {
    TQORVANMAIN &w = Show();
    ASSERT_NE(w.DriveBar[0], nullptr);
    EXPECT_EQ(w.DriveBar[0]->RootButton(), nullptr) << "the drive boxes have their own";
    EXPECT_TRUE(w.DriveBar[0]->FlatButtons());
    // Two bars side by side, raised, with root and parent buttons while the
    // drive boxes are hidden; each shows its own panel's drive.
    w.Layout.driveBar2 = true;
    w.Layout.driveBarFlat = false;
    w.Layout.driveCombo = false;
    w.ArrangeMainWindow();
    w.FormResize();
    ASSERT_NE(w.DriveBar[0], nullptr);
    ASSERT_NE(w.DriveBar[1], nullptr);
    EXPECT_FALSE(w.DriveBar[0]->FlatButtons());
    EXPECT_NE(w.DriveBar[0]->RootButton(), nullptr);
    EXPECT_EQ(w.DriveBar[1]->x(), w.DriveBar[0]->width());
    EXPECT_EQ(w.DriveBar[1]->y(), w.DriveBar[0]->y());
    // The second bar serves the right panel.
    QTest::mouseClick(w.DriveBar[1]->Button('R'), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[RightSide].path.rfind("r:", 0) == 0; }, 30000));
    EXPECT_EQ(Panels[LeftSide].path.rfind("r:", 0), std::string::npos);
    w.Layout.driveBar1 = w.Layout.driveBar2 = false;
    w.ArrangeMainWindow();
    w.FormResize();
    EXPECT_EQ(w.DriveBar[0], nullptr);
    EXPECT_EQ(w.DriveBar[1], nullptr);
    EXPECT_EQ(w.P[LeftSide].frame->y(), 0);
}

// With the panels one above the other, drive bar 2 goes with the lower
// panel: directly below the divider, the whole width, and it follows the
// divider; side by side again, it stands beside bar 1.
TEST_F(DriveBarTest, VerticalPanelsPutBarTwoBelowTheDivider) {
    const bool vertical = PanelsVertical;
    TQORVANMAIN &w = ShowLeft();
    w.Layout.driveBar2 = true;
    w.ArrangeMainWindow();
    w.FormResize();
    ASSERT_NE(w.DriveBar[1], nullptr);
    TDrivePanel &bar1 = *w.DriveBar[0], &bar2 = *w.DriveBar[1];
    if (PanelsVertical)
        w.ExecuteCommand(cm_VerticalArrangement, 0);
    ASSERT_FALSE(PanelsVertical);
    EXPECT_EQ(bar2.y(), bar1.y());

    w.ExecuteCommand(cm_VerticalArrangement, 0);
    ASSERT_TRUE(PanelsVertical);
    const int cw = w.BottomPanel->width();
    auto checkPlaces = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(bar1.width(), cw);
        EXPECT_EQ(bar2.x(), 0);
        EXPECT_EQ(bar2.width(), cw);
        EXPECT_EQ(bar2.y(), w.SplitPanel->y() + w.SplitPanel->height() + 1);
        EXPECT_LT(w.P[LeftSide].frame->geometry().bottom(), w.SplitPanel->y());
        EXPECT_EQ(w.P[LeftSide].frame->y(), bar1.y() + bar1.height());
        EXPECT_EQ(w.P[RightSide].frame->y(), bar2.y() + bar2.height());
        EXPECT_EQ(w.P[RightSide].frame->y() + w.P[RightSide].frame->height(), w.BottomPanel->y());
        EXPECT_TRUE(bar2.isVisible());
    };
    checkPlaces("half and half");
    w.SetDividerRatio(250);
    checkPlaces("a quarter above");
    // Bar 2 still serves the lower (right) panel.
    QTest::mouseClick(bar2.Button('R'), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return Panels[RightSide].path.rfind("r:", 0) == 0; }, 30000));
    EXPECT_EQ(Panels[LeftSide].path.rfind("r:", 0), std::string::npos);

    w.ExecuteCommand(cm_VerticalArrangement, 0);
    EXPECT_FALSE(PanelsVertical);
    EXPECT_EQ(bar2.y(), bar1.y());
    EXPECT_EQ(bar2.x(), bar1.width());
    EXPECT_EQ(w.P[RightSide].frame->y(), w.P[LeftSide].frame->y());
    PanelsVertical = vertical;
}

TEST_F(DriveBarTest, DescriptionsByKindOfDrive) {
    // A stand-in mount table: a CD, a network share and a plain disk.
    const fs::path cd = root_ / "media" / "cd", net = root_ / "net", disk = root_ / "disk";
    for (const fs::path &p : {cd, net, disk})
        fs::create_directories(p);
    qvtest::WriteFile((root_ / "mountinfo").string(), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                      "2 1 0:40 / " +
                                                          cd.string() +
                                                          " ro - iso9660 /dev/sr0 ro\n"
                                                          "3 1 0:41 / " +
                                                          net.string() +
                                                          " rw - nfs4 fileserver:/export rw\n");
    setenv("QUORVANE_MOUNTINFO", (root_ / "mountinfo").c_str(), 1);
    WriteConfig("drives.ini", "[Drives]\nK=" + cd.string() + "\nN=" + net.string() +
                                  "\nL=" + disk.string() + "\n");
    RescanDrives();
    EXPECT_EQ(DriveButtonKind('K'), int(DRIVE_CDROM));
    EXPECT_EQ(DriveDescription('K'), "CD-ROM");
    EXPECT_EQ(DriveButtonKind('N'), int(DRIVE_REMOTE));
    EXPECT_EQ(DriveDescription('n'), "fileserver:/export");
    EXPECT_EQ(DriveButtonKind('L'), int(DRIVE_FIXED));
    EXPECT_EQ(DriveDescription('L'), " ");
    // No connection is open: no button for a digit.
    EXPECT_EQ(DriveButtonKind('3'), 0);
    // The user's hint wins.
    WritePrivateProfileString("DriveHints", "N", "Shared files", Ini());
    EXPECT_EQ(DriveDescription('N'), "Shared files");
    unsetenv("QUORVANE_MOUNTINFO");
}

TEST_F(DriveBarTest, TheDriveTipDescribesTheEntriesOfADroppedDownBox) {
    WritePrivateProfileString("Configuration", "DrivetipDelay", "10", Ini());
    WritePrivateProfileString("DriveHints", "R", "Scratch", Ini());
    TQORVANMAIN &w = ShowLeft();
    TMyComboBox *combo = w.P[LeftSide].drives;
    combo->showPopup();
    QWidget *tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tip = w.findChild<QWidget *>("DriveTip");
            return tip != nullptr && tip->isVisible();
        },
        30000));
    auto *driveTip = static_cast<TDriveTip *>(tip);
    ASSERT_EQ(int(driveTip->Texts().size()), combo->count());
    for (int i = 0; i < combo->count(); ++i) {
        const QString entry = combo->itemText(i);
        if (entry == "[-c-]")
            EXPECT_EQ(driveTip->Texts()[size_t(i)], "System disk");
        if (entry == "[-r-]")
            EXPECT_EQ(driveTip->Texts()[size_t(i)], "Scratch");
    }
    EXPECT_GE(tip->geometry().left(), combo->mapToGlobal(QPoint(combo->width(), 0)).x());
    // Beside the list, never over it, and never taking the input.
    EXPECT_FALSE(tip->geometry().intersects(combo->view()->window()->geometry()));
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowTransparentForInput);
    combo->hidePopup();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.findChild<QWidget *>("DriveTip") == nullptr; }, 30000));
}

} // namespace
