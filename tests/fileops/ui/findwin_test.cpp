// The Find Files window on screen (offscreen platform), driven by keys: a
// mask typed and Enter to start, F3 on a result, Enter to go to it, the
// mnemonic of "Feed to listbox", Esc during the search of a 2 GB file, the
// duplicate finder, and a template saved and loaded again.
#include "fileops/ui/findwin.h"

#include "fileops/fileops_testutil.h"
#include "fileops/ui/copymovedlg.h"
#include "fileops/ui/drivesel.h"
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

namespace {

class FindWindowTest : public ::testing::Test {
  protected:
    std::string dir;
    fotest::ScriptedDialogs dialogs;
    void SetUp() override {
        dir = StartWindowTest("qv-findwin");
        ASSERT_FALSE(dir.empty());
        SetDialogProvider(&dialogs);
        InstallFileOpsUiHooks();
        Write("tree/a.txt", "alpha needle\n");
        Write("tree/sub/b.txt", "beta\n");
        Write("tree/c.doc", "gamma needle\n");
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
    }
    void Write(const std::string &name, const std::string &text) {
        qvtest::Shell("mkdir -p \"$(dirname '" + dir + "/" + name + "')\"");
        qvtest::WriteFile(dir + "/" + name, text);
    }
    std::string P(const std::string &name) const { return LinuxToProgram(dir + "/" + name); }
    static void Type(QWidget *form, QComboBox *box, const QString &text) {
        QApplication::setActiveWindow(form);
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    }
    // Searches with the duplicate finder comparing contents, not names.
    static void SearchDuplicatesByContents(TFindFile *w) {
        w->Pages->setCurrentIndex(1);
        w->DupeFinderBox->setChecked(true);
        w->SameNames->setChecked(false);
        w->SameContents->setChecked(true);
        QTest::mouseClick(w->StartBtn, Qt::LeftButton);
    }
    static std::vector<std::string> Rows(TFindFile *w) {
        std::vector<std::string> rows;
        for (int i = 0; i < w->ResultBox->count(); ++i)
            rows.push_back(w->ResultBox->item(i)->text().toStdString());
        return rows;
    }
    std::string Show(std::vector<FoundFile> &results, ViewFoundFileFunc view = nullptr) {
        return ShowFindFiles(0, P("tree"), P("tree"), {}, results, std::move(view));
    }
};

// Enter starts, the results show in order after the summary; F3 views the
// result under the caret; Enter on a result goes to it.
TEST_F(FindWindowTest, StartViewAndGoToFile) {
    std::vector<std::string> rows;
    std::string viewed;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.txt");
        QTest::keyClick(w->SearchName->lineEdit(), Qt::Key_Return);
        rows = Rows(w);
        w->ResultBox->setCurrentRow(2);
        QTest::keyClick(w->ResultBox, Qt::Key_F3);
        QTest::keyClick(w->ResultBox, Qt::Key_Return);
    });
    std::vector<FoundFile> results;
    const std::string chosen = Show(results, [&](const FoundFile &f) {
        viewed = f.path;
        return true;
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], FormatTextArgs(TextById(34), 2, 0));
    // Rows show the paths as the user reads them.
    EXPECT_EQ(rows[1], dir + "/tree/a.txt");
    EXPECT_EQ(rows[2], dir + "/tree/sub/b.txt");
    EXPECT_EQ(viewed, P("tree/sub/b.txt"));
    EXPECT_EQ(chosen, P("tree/sub/b.txt"));
    EXPECT_TRUE(results.empty());
    // The mask went into its history.
    EXPECT_EQ(GetPrivateProfileString("SearchName", "0", "", MainIniPath), "*.txt");
}

// A text search, then Alt+L hands the results over with "#".
TEST_F(FindWindowTest, FeedToListbox) {
    WhenShown<TFindFile>([&](TFindFile *w) {
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
        // A mnemonic clicks its box a moment later.
        QTest::qWaitFor([&] { return w->DoFindText->isChecked(); });
        Type(w, w->TextToFind, "needle");
        QTest::keyClick(w->TextToFind->lineEdit(), Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_L, Qt::AltModifier);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "#");
    std::set<std::string> paths;
    for (const FoundFile &f : results)
        paths.insert(f.path);
    EXPECT_EQ(paths, (std::set<std::string>{P("tree/a.txt"), P("tree/c.doc")}));
}

// Esc while a 2 GB file is searched stops in its middle; the window stays
// open with the search marked aborted, and Esc again closes it.
TEST_F(FindWindowTest, EscStopsTheSearchOfABigFile) {
    qvtest::Shell("truncate -s 2G '" + dir + "/tree/big.bin'");
    int64_t readAtEnd = -1;
    bool sawBytes = false;
    std::vector<std::string> rows;
    WhenShown<TFindFile>([&](TFindFile *w) {
        QTimer esc;
        QObject::connect(&esc, &QTimer::timeout, [&] {
            if (w->Engine() != nullptr && w->Engine()->bytesRead > 0) {
                sawBytes = true;
                readAtEnd = w->Engine()->bytesRead;
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w,
                                Qt::Key_Escape);
            }
        });
        esc.start(1);
        Type(w, w->SearchName, "*.bin");
        w->DoFindText->setChecked(true);
        Type(w, w->TextToFind, "needle");
        QTest::keyClick(w->TextToFind->lineEdit(), Qt::Key_Return);
        esc.stop();
        rows = Rows(w);
        QTest::keyClick(w->ResultBox, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "");
    EXPECT_TRUE(sawBytes);
    EXPECT_LT(readAtEnd, int64_t(64) << 20);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], TextById(33) + TextById(35));
}

// The duplicate finder by contents: one group, handed over with "##".
TEST_F(FindWindowTest, DuplicatesFedWithTwoHashes) {
    Write("tree/x/one", "same\n");
    Write("tree/y/two", "same\n");
    Write("tree/y/three", "other\n");
    std::vector<std::string> rows;
    WhenShown<TFindFile>([&](TFindFile *w) {
        SearchDuplicatesByContents(w);
        rows = Rows(w);
        QTest::keyClick(w, Qt::Key_L, Qt::AltModifier);
    });
    std::vector<FoundFile> results;
    EXPECT_EQ(Show(results), "##");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].groupEnd);
    EXPECT_TRUE(results[1].groupEnd);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 7), "one  - ");
}

// Each group of duplicates ends with a dotted line under its last row; the
// other rows have none.
TEST_F(FindWindowTest, ALineIsDrawnUnderTheLastRowOfEachGroup) {
    Write("tree/x/one", "same\n");
    Write("tree/y/two", "same\n");
    Write("tree/z/a", "twin!\n");
    Write("tree/z/b", "twin!\n");
    Write("tree/y/three", "other\n");
    std::vector<int> dots; // per row, the text-coloured pixels of its bottom line
    WhenShown<TFindFile>([&](TFindFile *w) {
        SearchDuplicatesByContents(w);
        w->ResultBox->setCurrentRow(0);
        const QColor text = w->ResultBox->palette().color(QPalette::Text);
        for (int i = 0; i < w->ResultBox->count(); ++i) {
            w->ResultBox->scrollToItem(w->ResultBox->item(i));
            QApplication::processEvents();
            const QImage img = w->ResultBox->viewport()->grab().toImage();
            const QRect r = w->ResultBox->visualItemRect(w->ResultBox->item(i));
            int n = 0;
            for (int x = r.left(); x <= r.right() && x < img.width(); ++x)
                if (QColor(img.pixel(x, r.bottom())) == text)
                    ++n;
            dots.push_back(n);
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    Show(results);
    ASSERT_EQ(dots.size(), 5u); // the summary and two groups of two
    EXPECT_LT(dots[1], 10);
    EXPECT_GT(dots[2], 40);
    EXPECT_LT(dots[3], 10);
    EXPECT_GT(dots[4], 40);
}

// A template saved under a name with brackets comes back by Load.
TEST_F(FindWindowTest, TemplateSavedAndLoaded) {
    std::string mask, text;
    bool words = false, size = false;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.doc");
        w->DoFindText->setChecked(true);
        Type(w, w->TextToFind, "needle");
        w->WholeWords->setChecked(true);
        w->SearchSize->setChecked(true);
        w->Pages->setCurrentIndex(2);
        dialogs.Answer(1, "a[1]");
        QTest::mouseClick(w->SaveBtn, Qt::LeftButton);
        // Start afresh and load it.
        w->SearchName->setCurrentText("");
        w->TextToFind->setCurrentText("");
        w->WholeWords->setChecked(false);
        w->SearchSize->setChecked(false);
        w->PreviousList->setCurrentRow(0);
        QTest::mouseClick(w->LoadBtn, Qt::LeftButton);
        mask = w->SearchName->currentText().toStdString();
        text = w->TextToFind->currentText().toStdString();
        words = w->WholeWords->isChecked();
        size = w->SearchSize->isChecked();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    Show(results);
    EXPECT_EQ(GetPrivateProfileString("searches", "a(1)_SearchFor", "", MainIniPath), "*.doc");
    EXPECT_EQ(mask, "*.doc");
    EXPECT_EQ(text, "needle");
    EXPECT_TRUE(words);
    EXPECT_TRUE(size);
}

// "Not older than" through its page: Ctrl+Tab goes to it, the mnemonic ticks
// the box, the spin buttons count, and only files touched within the age
// are found; the date range and the age exclude each other.
TEST_F(FindWindowTest, NotOlderThanFindsOnlyRecentFiles) {
    setenv("TZ", "UTC", 1);
    tzset();
    // a.txt two hours old, the others two days.
    const time_t now = time(nullptr);
    for (const auto &[name, age] : std::vector<std::pair<std::string, int>>{
             {"tree/a.txt", 2 * 3600}, {"tree/sub/b.txt", 2 * 86400}, {"tree/c.doc", 2 * 86400}}) {
        struct timespec t[2] = {{now - age, 0}, {now - age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), t, 0), 0);
    }
    struct Case {
        int unit; // index of the unit list
        int spin; // clicks on the spin buttons (+ up, - down)
        const char *typed;
        size_t found;       // files found
        const char *number; // the number after the spin clicks
    } cases[] = {
        {1, 0, "1", 0, "1"},   // 1 hour: nothing
        {1, +2, "1", 1, "3"},  // 3 hours: a.txt
        {2, 0, "1", 1, "1"},   // 1 day: a.txt
        {2, +2, "1", 3, "3"},  // 3 days: all three
        {2, -1, "x", 1, "1"},  // not a number becomes 1: a.txt
        {0, 0, "59", 0, "59"}, // 59 minutes
    };
    for (const Case &c : cases) {
        std::vector<std::string> rows;
        std::string number;
        int pageAfterTab = -1;
        bool dateOff = false;
        WhenShown<TFindFile>([&](TFindFile *w) {
            Type(w, w->SearchName, "*.*");
            // Ctrl+Tab from the search-for box to the second page.
            QTest::keyClick(w->SearchName->lineEdit(), Qt::Key_Tab, Qt::ControlModifier);
            pageAfterTab = w->Pages->currentIndex();
            w->SearchDate->setChecked(true);
            QTest::keyClick(w, Qt::Key_O, Qt::AltModifier);
            QTest::qWaitFor([&] { return w->SearchDelay->isChecked(); });
            dateOff = !w->SearchDate->isChecked() && !w->DateFrom->isEnabled();
            w->DelayEdit->setText(c.typed);
            w->DelayUnit->setCurrentIndex(c.unit);
            for (int i = 0; i < std::abs(c.spin); ++i)
                w->DelaySpin->triggerAction(c.spin > 0 ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
            number = w->DelayEdit->text().toStdString();
            QTest::mouseClick(w->StartBtn, Qt::LeftButton);
            rows = Rows(w);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        std::vector<FoundFile> results;
        Show(results);
        EXPECT_EQ(pageAfterTab, 1) << c.typed;
        EXPECT_TRUE(dateOff) << c.typed;
        EXPECT_EQ(number, c.number) << c.typed << " " << c.unit;
        size_t files = 0;
        for (const std::string &r : rows)
            if (r.rfind(dir, 0) == 0 && r.back() != ']')
                ++files;
        EXPECT_EQ(files, c.found) << c.number << " unit " << c.unit;
    }
}

// The attribute boxes: grey is either, ticked must be set, cleared must be
// clear; the directory box finds folders.
TEST_F(FindWindowTest, AttributeBoxesChooseFilesAndFolders) {
    ASSERT_EQ(::chmod((dir + "/tree/c.doc").c_str(), 0444), 0); // read-only
    struct Case {
        Qt::CheckState readOnly, directory;
        std::set<std::string> want; // names below tree
    } cases[] = {
        {Qt::Checked, Qt::PartiallyChecked, {"c.doc"}},
        {Qt::Unchecked, Qt::Unchecked, {"a.txt", "b.txt"}},
        {Qt::PartiallyChecked, Qt::Checked, {"[sub]"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> rows;
        bool enabledBefore = true;
        WhenShown<TFindFile>([&](TFindFile *w) {
            Type(w, w->SearchName, "*");
            QTest::keyClick(w, Qt::Key_PageDown, Qt::ControlModifier);
            enabledBefore = w->ReadOnlyAttr->isEnabled();
            QTest::keyClick(w, Qt::Key_T, Qt::AltModifier);
            QTest::qWaitFor([&] { return w->SearchAttribs->isChecked(); });
            w->ReadOnlyAttr->setCheckState(c.readOnly);
            w->DirectoryAttr->setCheckState(c.directory);
            QTest::mouseClick(w->StartBtn, Qt::LeftButton);
            rows = Rows(w);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        std::vector<FoundFile> results;
        Show(results);
        EXPECT_FALSE(enabledBefore);
        std::set<std::string> got;
        for (const std::string &r : rows) {
            const bool folder = r.size() > 2 && r.front() == '[';
            const std::string path = folder ? r.substr(1, r.size() - 2) : r;
            if (path.rfind(dir, 0) != 0)
                continue;
            const std::string leaf = path.substr(path.rfind('/') + 1);
            got.insert(folder ? "[" + leaf + "]" : leaf);
        }
        EXPECT_EQ(got, c.want);
    }
}

// Age and attributes survive a save and a load of the template.
TEST_F(FindWindowTest, AgeAndAttributesSavedWithTheTemplate) {
    std::string number;
    int unit = -1;
    bool delay = false, attribs = false;
    Qt::CheckState hidden = Qt::PartiallyChecked, system = Qt::PartiallyChecked;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.log");
        w->SearchDelay->setChecked(true);
        w->DelayEdit->setText("12");
        w->DelayUnit->setCurrentIndex(0); // minutes
        w->SearchAttribs->setChecked(true);
        w->HiddenAttr->setCheckState(Qt::Checked);
        w->SystemAttr->setCheckState(Qt::Unchecked);
        w->Pages->setCurrentIndex(2);
        dialogs.Answer(1, "recent");
        QTest::mouseClick(w->SaveBtn, Qt::LeftButton);
        w->SearchDelay->setChecked(false);
        w->DelayUnit->setCurrentIndex(3);
        w->SearchAttribs->setChecked(false);
        w->HiddenAttr->setCheckState(Qt::PartiallyChecked);
        w->PreviousList->setCurrentRow(0);
        QTest::mouseClick(w->LoadBtn, Qt::LeftButton);
        number = w->DelayEdit->text().toStdString();
        unit = w->DelayUnit->currentIndex();
        delay = w->SearchDelay->isChecked();
        attribs = w->SearchAttribs->isChecked();
        hidden = w->HiddenAttr->checkState();
        system = w->SystemAttr->checkState();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    Show(results);
    EXPECT_TRUE(delay);
    EXPECT_EQ(number, "12");
    EXPECT_EQ(unit, 0);
    EXPECT_TRUE(attribs);
    EXPECT_EQ(hidden, Qt::Checked);
    EXPECT_EQ(system, Qt::Unchecked);
    const std::string flags =
        GetPrivateProfileString("searches", "recent_SearchFlags", "", MainIniPath);
    EXPECT_NE(flags.find("|12|-1|"), std::string::npos) << flags;
    EXPECT_NE(flags.find("|22102|"), std::string::npos) << flags;
}

// "&Drives" opens the "Select drives" box: the drives the search-in text
// names start selected, "&local harddisks" picks the fixed disks, and Ok
// writes the chosen ones back; both drives are then searched.
TEST_F(FindWindowTest, SelectDrivesBoxWritesTheChosenDrives) {
    Write("d-drive/on-d.txt", "d");
    Write("e-drive/on-e.txt", "e");
    qvtest::WriteFile(dir + "/config/drives.ini",
                      "[Drives]\nD=" + dir + "/d-drive\nE=" + dir + "/e-drive\n");
    RescanDrives();
    std::vector<std::string> rows, firstSelected, fixedPicked, wantFixed;
    std::string written, cancelledText;
    std::vector<std::string> found;
    WhenShown<TFindFile>([&](TFindFile *w) {
        Type(w, w->SearchName, "*.txt");
        w->SearchIn->setCurrentText("d:\\");
        // Cancel changes nothing.
        WhenShown<TDriveSelBox>([](TDriveSelBox *b) { QTest::keyClick(b, Qt::Key_Escape); });
        QTest::keyClick(w, Qt::Key_D, Qt::AltModifier);
        QTest::qWaitFor([&] { return w->SearchIn->hasFocus(); });
        cancelledText = w->SearchIn->currentText().toStdString();
        WhenShown<TDriveSelBox>([&](TDriveSelBox *b) {
            for (int i = 0; i < b->DriveList->count(); ++i) {
                rows.push_back(b->DriveList->item(i)->text().toStdString());
                if (b->DriveList->item(i)->isSelected())
                    firstSelected.push_back(rows.back());
                if (DriveType(b->RowDrives[size_t(i)]) == DRIVE_FIXED)
                    wantFixed.push_back(rows.back());
            }
            b->DriveList->clearSelection();
            QApplication::setActiveWindow(b);
            QTest::keyClick(b, Qt::Key_L, Qt::AltModifier);
            QTest::qWaitFor(
                [&] { return !b->DriveList->selectedItems().isEmpty() || wantFixed.empty(); });
            for (QListWidgetItem *item : b->DriveList->selectedItems())
                fixedPicked.push_back(item->text().toStdString());
            // Only d: and e: by clicks on their rows.
            b->DriveList->clearSelection();
            for (const char *row : {"[-d-]", "[-e-]"}) {
                QListWidgetItem *item = b->DriveList->findItems(row, Qt::MatchExactly).front();
                QTest::mouseClick(b->DriveList->viewport(), Qt::LeftButton, {},
                                  b->DriveList->visualItemRect(item).center());
            }
            QTest::keyClick(b->OK, Qt::Key_Space);
        });
        QTest::mouseClick(w->DrivesBtn, Qt::LeftButton);
        written = w->SearchIn->currentText().toStdString();
        QTest::mouseClick(w->StartBtn, Qt::LeftButton);
        for (const std::string &r : Rows(w))
            if (r.rfind(dir, 0) == 0)
                found.push_back(r.substr(dir.size()));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    std::vector<FoundFile> results;
    Show(results);
    EXPECT_EQ(cancelledText, "d:\\");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "[-c-]"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "[-e-]"), rows.end());
    EXPECT_EQ(firstSelected, std::vector<std::string>{"[-d-]"});
    std::sort(fixedPicked.begin(), fixedPicked.end());
    EXPECT_EQ(fixedPicked, wantFixed);
    EXPECT_EQ(written, "d:\\;e:\\");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/d-drive/on-d.txt", "/e-drive/on-e.txt"}));
    std::filesystem::remove(dir + "/config/drives.ini");
    RescanDrives();
}

} // namespace
