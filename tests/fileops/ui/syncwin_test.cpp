// The synchronise window on screen (offscreen platform): comparing two real
// trees with the keys a user presses, filtering the rows, changing actions
// with a click in the middle column and the space bar, and confirming a run
// in the "Synchronize" box with Enter or Esc.
#include "fileops/ui/syncwin.h"

#include "archive/builtinreaders.h"
#include "archive/commands/syncarchive.h"

#include "fileops/opshelpers.h"
#include "fileops/ui/copymovedlg.h"
#include "fileops/ui/syncrows.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "shared/widgets/placement.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

// Builds two small trees in a temporary folder, L and R or an archive, and opens the window on
// them. ShowSyncDirs comes back after the window is closed, so a test does its work in a handler
// set beforehand and copies what it needs into locals, because the form is not used afterwards.
class SyncWindowTest : public ::testing::Test {
  protected:
    std::string dir;
    AnsweringBoxes boxes;
    qvtest::SavedEnv env;

    void SetUp() override {
        App();
        // TZ is given to env before it is overwritten, so that TearDown can put it back. The C
        // library notices a changed TZ for certain only after tzset, hence the call after both
        // changes.
        env.Clear(std::vector<const char *>{"TZ"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dir = qvtest::MakeTempDir("qv-syncwin");
        ASSERT_FALSE(dir.empty());
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        MainIniPath = "QORVAN.INI";
        ResetPanels();
        InstallFileOpsUiHooks();
        SetDialogProvider(&boxes);
    }
    void TearDown() override {
        // The provider points at a member of the fixture and the hooks may hold references to a
        // test's locals, so both are cleared here.
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
        env.Restore();
        ::tzset();
    }
    std::string P(const std::string &name) { return LinuxToProgram(dir + "/" + name); }
    // Makes the folders, writes the text and sets the time last, since writing would change it.
    // The seconds are added to a fixed base, so a file with 300 is 200 seconds newer than one with
    // 100.
    void File(const std::string &name, const std::string &text, int seconds) {
        qvtest::Shell("mkdir -p \"$(dirname '" + dir + "/" + name + "')\"");
        qvtest::WriteFile(dir + "/" + name, text);
        qvtest::Shell("touch -d @" + std::to_string(1577836800 + seconds) + " '" + dir + "/" +
                      name + "'");
    }
    std::string Read(const std::string &name) { return qvtest::ReadFile(dir + "/" + name); }
    // Uses lstat, so a link counts as present even when its target is missing.
    bool Exists(const std::string &name) {
        struct stat st;
        return ::lstat((dir + "/" + name).c_str(), &st) == 0;
    }
    static void Key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        PressKey(w, key, mods);
    }
    // One line per row, in screen order: left name, action, right name. A file that is missing on
    // one side leaves that name empty, and a folder heading has just the first field, as in
    // "sub\||".
    static std::string Rows(TCmpForm *f) {
        std::string out;
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = f->ResultBox->topLevelItem(i);
            out += (item->text(0) + "|" + item->text(3) + "|" + item->text(6)).toStdString() + "\n";
        }
        return out;
    }
    // A key of the screen-named section of the settings file, read by crudini.
    std::string Ini(const std::string &key) {
        // Reads the file with a separate tool, so the check does not depend on the program's own
        // profile code. Error output is dropped, and a missing key simply does not match the
        // expected value.
        return qvtest::Shell("crudini --get '" + dir + "/config/QORVAN.INI' '" +
                             ScreenSectionName() + "' '" + key + "' 2>/dev/null");
    }
    static void ClickMiddle(TCmpForm *f, int row) {
        QTreeWidgetItem *item = f->ResultBox->topLevelItem(row);
        QRect r = f->ResultBox->visualItemRect(item);
        // The position comes from the header, so the click hits the action column at whatever
        // width and scroll position it has.
        const int x = f->ResultBox->header()->sectionViewportPosition(3) +
                      f->ResultBox->header()->sectionSize(3) / 2;
        QTest::mouseClick(f->ResultBox->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    }
};

// Covers one file of each kind: newer on the left, equal, on one side only, and in a subfolder.
// Both directions get work in a single run.
TEST_F(SyncWindowTest, CompareEditAndSynchroniseWithTheKeys) {
    File("L/newer.txt", "left newer", 300);
    File("R/newer.txt", "right", 100);
    File("L/same.txt", "same", 100);
    File("R/same.txt", "same", 100);
    File("L/sub/deep.txt", "deep", 100);
    File("R/rightonly.txt", "right only", 100);
    File("L/skipped.txt", "not copied", 100);
    std::string rowsFirst, rowsEqualHidden, status, boxCaption;
    bool ran = false;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        Key(f, Qt::Key_S, Qt::AltModifier); // &Subdirs
        EXPECT_TRUE(f->SubdirBox->isChecked());
        Key(f, Qt::Key_C, Qt::AltModifier); // &Compare
        rowsFirst = Rows(f);
        status = f->StatusBar1->text().toStdString();
        // The second click shows the equal rows again, so the list is complete when the rows are
        // changed below.
        f->EQShown->click();
        rowsEqualHidden = Rows(f);
        f->EQShown->click();
        // skipped.txt: a click in the middle column takes its action away.
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i)
            if (f->ResultBox->topLevelItem(i)->text(0) == "skipped.txt")
                ClickMiddle(f, i);
        // rightonly.txt: the space bar takes its action away, and gives it back.
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i)
            if (f->ResultBox->topLevelItem(i)->text(6) == "rightonly.txt") {
                f->ResultBox->setCurrentItem(f->ResultBox->topLevelItem(i));
                QTest::keyClick(f->ResultBox, Qt::Key_Space);
                // The action is read between the two key presses. After the second one it is back,
                // and the copied L/rightonly.txt confirms that at the end.
                EXPECT_EQ(f->ResultBox->topLevelItem(i)->text(3).toStdString(), "[ ]");
                QTest::keyClick(f->ResultBox, Qt::Key_Space);
            }
        // Set before Alt+Y, which opens the box and goes on only after it is closed. The click is
        // placed 4 pixels from the left edge, on the check mark, because the middle of a wide
        // check box can lie beyond its text.
        OnForm<TForm2>([&](TForm2 *box) {
            boxCaption = box->LeftCheck->text().toStdString();
            // Overwrite without asking.
            QTest::mouseClick(box->ConfirmCheck, Qt::LeftButton, {},
                              QPoint(4, box->ConfirmCheck->height() / 2));
            EXPECT_FALSE(box->ConfirmCheck->isChecked());
            Key(box, Qt::Key_Return);
        });
        Key(f, Qt::Key_Y, Qt::AltModifier); // S&ynchronize...
        ran = true;
        f->CloseButton->click();
    });
    ShowSyncDirs(0, P("L"), P("R"));
    // If the handler did not get to its end, the strings below would be empty and the failures
    // misleading, so the test stops here.
    ASSERT_TRUE(ran);
    // Files of the top folder come first, sorted by name whichever side they are on. Then comes
    // the heading of the subfolder and the files in it.
    EXPECT_EQ(rowsFirst, "newer.txt|->|newer.txt\n"
                         "|<-|rightonly.txt\n"
                         "same.txt|=|same.txt\n"
                         "skipped.txt|->|\n"
                         "sub\\||\n"
                         "deep.txt|->|\n");
    // The heading is not counted: six rows, five files.
    EXPECT_EQ(status, "Files found: 5");
    EXPECT_EQ(rowsEqualHidden.find("same.txt"), std::string::npos);
    // "left newer" has 10 bytes and "deep" 4, which makes 14. The 10 bytes of skipped.txt are
    // missing from the sum because its action was taken away.
    EXPECT_EQ(boxCaption, "Left to right: Copy 2 files, total size: 14 bytes");
    EXPECT_EQ(Read("R/newer.txt"), "left newer");
    EXPECT_EQ(Read("R/sub/deep.txt"), "deep");
    EXPECT_EQ(Read("L/rightonly.txt"), "right only");
    EXPECT_FALSE(Exists("R/skipped.txt"));
    // The options are kept.
    EXPECT_EQ(GetPrivateProfileInt("Configuration", "SyncFlags", 0, MainIniPath), 1);
}

TEST_F(SyncWindowTest, EscapeInTheSynchronizeBoxCopiesNothing) {
    File("L/a.txt", "a", 100);
    bool ran = false;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        Key(f, Qt::Key_C, Qt::AltModifier);
        OnForm<TForm2>([&](TForm2 *box) { Key(box, Qt::Key_Escape); });
        Key(f, Qt::Key_Y, Qt::AltModifier);
        ran = true;
        // Reached only after the Synchronize box is gone; this second Escape closes the window
        // itself.
        Key(f, Qt::Key_Escape);
    });
    // There is no file for the right side, so its folder is made by hand before the window opens.
    qvtest::Shell("mkdir -p '" + dir + "/R'");
    ShowSyncDirs(0, P("L"), P("R"));
    ASSERT_TRUE(ran);
    EXPECT_FALSE(Exists("R/a.txt"));
}

TEST_F(SyncWindowTest, TheRowsOnScreenShowTheirPictures) {
    File("L/newer.txt", "left newer", 300);
    File("R/newer.txt", "right", 100);
    File("L/same.txt", "same", 100);
    File("R/same.txt", "same", 100);
    File("R/rightonly.txt", "right only", 100);
    File("L/sub/deep.txt", "deep", 100);
    // name -> (green, blue, text-coloured pixels in its picture's cell)
    std::map<std::string, std::array<int, 3>> seen;
    QRgb headingBackground = 0, buttonFace = 0;
    bool ran = false;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        f->SubdirBox->setChecked(true);
        Key(f, Qt::Key_C, Qt::AltModifier); // &Compare
        // Selected rows are drawn in lighter colours, so without this the counts of plain green
        // and blue could miss a row's picture.
        f->ResultBox->clearSelection();
        f->ResultBox->setCurrentItem(nullptr);
        // The picture is taken of the viewport, so the rectangles from visualItemRect and the
        // header positions fit it without conversion.
        const QImage shot = f->ResultBox->viewport()->grab().toImage();
        const QHeaderView *header = f->ResultBox->header();
        const int middle = header->sectionViewportPosition(3) + header->sectionSize(3) / 2;
        const QRgb text = f->ResultBox->palette().color(QPalette::Text).rgb();
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = f->ResultBox->topLevelItem(i);
            const QRect r = f->ResultBox->visualItemRect(item);
            // The rectangle has to lie where the window draws the picture: it starts 9 pixels left
            // of the column's middle and is centred in the height of the row.
            const QRect cell(middle - 9, r.top() + (r.height() - kSyncIconHeight) / 2,
                             kSyncIconWidth, kSyncIconHeight);
            // Cut to the picture's own area, because copy would fill pixels outside it with zeros
            // and these could be counted.
            const QImage icon = shot.copy(cell.translated(0, 0).intersected(shot.rect()));
            const QRect all(0, 0, icon.width(), icon.height());
            // A file that exists on the right only has an empty left name and is entered under its
            // right one.
            const std::string name =
                (item->text(0).isEmpty() ? item->text(6) : item->text(0)).toStdString();
            seen[name] = {CountPixels(icon, all, qRgb(0, 128, 0)),
                          CountPixels(icon, all, qRgb(0, 0, 255)), CountPixels(icon, all, text)};
            if (name == "sub\\") {
                // One pixel inside the left edge, at half height, to read the background and not
                // the text of the heading.
                headingBackground = shot.pixel(r.left() + 1, r.center().y());
                buttonFace = f->ResultBox->palette().color(QPalette::Button).rgb();
            }
        }
        ran = true;
        f->CloseButton->click();
    });
    ShowSyncDirs(0, P("L"), P("R"));
    ASSERT_TRUE(ran);
    // Four files and the heading. Checked before the lookups below, because operator[] adds a
    // missing name with zeros instead of failing.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_GT(seen["newer.txt"][0], 20) << "a green arrow";
    EXPECT_EQ(seen["newer.txt"][1], 0);
    EXPECT_GT(seen["deep.txt"][0], 20);
    EXPECT_GT(seen["rightonly.txt"][1], 20) << "a blue arrow";
    EXPECT_EQ(seen["rightonly.txt"][0], 0);
    // The equal sign has four lines of 12 pixels, so at least 48 pixels are in the text colour.
    EXPECT_GE(seen["same.txt"][2], 4 * 12) << "the equal sign's lines";
    EXPECT_EQ(seen["same.txt"][0] + seen["same.txt"][1], 0);
    EXPECT_EQ(headingBackground, buttonFace);
}

TEST_F(SyncWindowTest, PlacementAndColumnsAreSavedAndRestored) {
    qvtest::Shell("mkdir -p '" + dir + "/L' '" + dir + "/R'");
    // Boundaries stored without a placement are not read.
    WritePrivateProfileString(ScreenSectionName().c_str(), "SyncTabs", "10,20,30,40,50,60",
                              MainIniPath);
    std::array<int, 6> first{};
    int width = 0;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        first = f->ColumnBoundaries();
        // Kept above the window's minimum width, which depends on the font; a smaller width would
        // be enlarged and the saved value would not match.
        width = std::max(f->minimumSizeHint().width(), 700) + 10;
        f->setGeometry(40, 50, width, 400);
        f->SetColumnBoundaries({100, 150, 240, 270, 360, 410});
        f->CloseButton->click();
    });
    ShowSyncDirs(0, P("L"), P("R"));
    // These are the window's own defaults. The stored 10,20,30,40,50,60 is ignored, as no
    // placement goes with it yet.
    EXPECT_EQ(first, (std::array<int, 6>{92, 132, 227, 250, 342, 382}));
    EXPECT_EQ(Ini("SyncDX"), std::to_string(width));
    EXPECT_EQ(Ini("SyncDY"), "400");
    EXPECT_EQ(Ini("SyncMax"), "0");
    EXPECT_EQ(Ini("SyncTabs"), "100,150,240,270,360,410");

    // Values that are no numbers keep what the window had.
    qvtest::Shell("crudini --set '" + dir + "/config/QORVAN.INI' '" + ScreenSectionName() +
                  "' SyncTabs '110,x,,280,370'");
    std::array<int, 6> second{};
    QSize size;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        second = f->ColumnBoundaries();
        size = f->size();
        f->CloseButton->click();
    });
    ShowSyncDirs(0, P("L"), P("R"));
    // Fields are taken by position: 110, 280 and 370 are used, while x, the empty field and the
    // missing sixth leave 132, 227 and 382. These are the defaults, not the values saved by the
    // first window.
    EXPECT_EQ(second, (std::array<int, 6>{110, 132, 227, 280, 370, 382}));
    EXPECT_EQ(size, QSize(width, 400));
}

} // namespace

namespace {

TEST_F(SyncWindowTest, AZipSideIsComparedViewedAndUnpackedFromTheWindow) {
    // Reader and hooks are needed before the window opens, since the right side is a zip file.
    // Only this test registers the readers, so it also unregisters them at the end.
    RegisterBuiltinArchiveReaders();
    InstallSyncArchiveHooks();
    File("Z/b.txt", "beta", 100);
    File("Z/e.txt", "only in the archive", 100);
    // Same size and same time as the file in the archive, but other contents. The normal
    // comparison therefore plans no copy, and only the comparison from the menu finds the
    // difference.
    File("L/b.txt", "BETA", 100);
    int status = 0;
    // Run inside Z, so the stored names carry no folder in front, and written one level up, so the
    // archive does not pack itself.
    qvtest::Shell("cd '" + dir + "/Z' && zip -X -r ../t.zip . >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    ListerFileList viewed;
    std::string viewedText;
    // Replaces the viewer hook set up by SetUp. The text is read inside the call, because the file
    // is a temporary copy that may be gone once the window is closed.
    FileOpsHooksRef().viewFiles = [&](HWND, const ListerFileList &files) {
        viewed = files;
        std::string linux;
        if (ProgramToLinux(files.FullName(0), linux))
            viewedText = qvtest::ReadFile(linux);
        return true;
    };
    std::string rightTarget;
    bool ran = false;
    OnForm<TCmpForm>([&](TCmpForm *f) {
        Key(f, Qt::Key_C, Qt::AltModifier); // &Compare
        f->ResultBox->setFocus();
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = f->ResultBox->topLevelItem(i);
            if (item->text(6) == "b.txt") {
                f->ResultBox->setCurrentItem(item);
                // The menu keys are arranged before Shift+F10 opens the menu, as the menu keeps
                // control until it is answered.
                InMenu({Qt::Key_C}); // &Compare left && right
                QTest::keyClick(f->ResultBox, Qt::Key_F10, Qt::ShiftModifier);
            }
        }
        for (int i = 0; i < f->ResultBox->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = f->ResultBox->topLevelItem(i);
            if (item->text(6) == "e.txt") {
                // The row of b.txt is still selected from the step before, and the view command
                // should get e.txt alone.
                f->ResultBox->clearSelection();
                f->ResultBox->setCurrentItem(item);
                item->setSelected(true);
                // View right: the seventh item.
                InMenu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                        Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
                QTest::keyClick(f->ResultBox, Qt::Key_F10, Qt::ShiftModifier);
            }
        }
        OnForm<TForm2>([&](TForm2 *box) {
            rightTarget = box->LeftEdit->text().toStdString();
            Key(box, Qt::Key_Return);
        });
        // Without a window manager nothing hands the activation back after
        // the menu and the box; PressKey activates the window as one does.
        PressKey(f, Qt::Key_Y, Qt::AltModifier); // S&ynchronize...
        ran = true;
        f->CloseButton->click();
    });
    ShowSyncDirs(0, P("L"), P("t.zip"));
    ASSERT_TRUE(ran);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(std::find(boxes.texts.begin(), boxes.texts.end(), "The two files are DIFFERENT!"),
              boxes.texts.end());
    EXPECT_EQ(rightTarget, "zip:" + P("t.zip"));
    EXPECT_TRUE(viewed.tempCopies);
    EXPECT_EQ(viewedText, "only in the archive");
    EXPECT_EQ(Read("L/e.txt"), "only in the archive");
    // Comparing the contents only reported a result; the run after it left the file on the left as
    // it was.
    EXPECT_EQ(Read("L/b.txt"), "BETA");
    UnregisterBuiltinArchiveReaders();
}

} // namespace
