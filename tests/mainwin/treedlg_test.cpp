// The directory tree dialog through its keys: Alt+F10 over a drive that is a
// folder of the test (with links, a link loop and a name that is no UTF-8),
// the quick search, F2 after a folder appeared, Esc during the scan, and the
// cache file read back byte for byte.
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/treedlg.h"

#include "panel/treecache.h"
#include "shared/widgets/placement.h"
#include "windowfixture.h"

#include <QKeyEvent>
#include <QLabel>

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TreeDialog : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        drive_ = root_ / "drive-d";
        for (const char *d : {"alpha/beta", "bravo", "charlie", "caf\xe9"})
            fs::create_directories(drive_ / d);
        fs::create_directory_symlink("..", drive_ / "alpha" / "loop");
        fs::create_directory_symlink("bravo", drive_ / "link2bravo");
        std::ofstream(drive_ / "bravo" / "file.txt") << "x";
        WriteConfig("drives.ini", "[Drives]\nD=" + drive_.string() + "\n");
        RescanDrives();
        WriteConfig("QORVAN.INI", "[left]\r\npath=d:\\\r\n[right]\r\npath=" + rightProg_ + "\r\n");
    }
    void TearDown() override {
        window_.reset();
        fs::remove(root_ / "config" / "drives.ini");
        RescanDrives();
        MainWindowTest::TearDown();
    }
    std::string CacheFile() { return TreeCacheFile("d:\\"); }
    std::string Cache() { return ReadBytes(CacheFile()); }

    // Presses Alt+F10 and runs `act` once the dialog shows its tree; returns
    // when the dialog has closed.
    void WithDialog(const std::function<void(TCHANGETREEDLG &)> &act) {
        bool ran = false;
        EveryPass([&] {
            TCHANGETREEDLG *d = RunningTreeDialog();
            if (d == nullptr || d->EntryCount() == 0 || !d->isVisible())
                return false;
            ran = true;
            act(*d);
            return true;
        });
        Key(Qt::Key_F10, Qt::AltModifier);
        EXPECT_TRUE(ran);
        EXPECT_EQ(RunningTreeDialog(), nullptr);
    }
    static void Type(TCHANGETREEDLG &d, const QString &text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(d.TreeListbox, &press);
        }
    }
    static void Press(TCHANGETREEDLG &d, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(d.TreeListbox, Qt::Key(key), mods);
    }
    static std::vector<std::string> Rows(TCHANGETREEDLG &d) {
        std::vector<std::string> out;
        for (int i = 0; i < d.EntryCount(); ++i)
            out.push_back(d.EntryName(i));
        return out;
    }
    fs::path drive_;
};

TEST_F(TreeDialog, ScansOnceSkippingLinksAndEnterShowsTheChosenFolder) {
    ShowLeft();
    ASSERT_EQ(Panels[LeftSide].path.substr(0, 3), "d:\\");
    ASSERT_EQ(Cache(), "");
    std::vector<std::string> rows;
    WithDialog([&](TCHANGETREEDLG &d) {
        rows = Rows(d);
        Type(d, "CAF");
        EXPECT_EQ(d.CaretName(), "caf\xe9");
        EXPECT_EQ(d.TreeQuick->text().toStdString(), "caf");
        // The path line shows the folder's whole Linux path.
        EXPECT_EQ(d.treecurrent->text(),
                  QString::fromUtf8(("[" + drive_.string() + "/caf\xe9]").c_str()));
        Press(d, Qt::Key_Return);
    });
    // Links (the loop among them) are listed by no scan; every byte of the
    // name survives.
    EXPECT_EQ(rows, (std::vector<std::string>{"d:\\", "alpha", "alpha\\beta", "bravo", "caf\xe9",
                                              "charlie"}));
    EXPECT_EQ(Cache(), "[alpha]\r\n[alpha\\beta]\r\n[bravo]\r\n[caf\xe9]\r\n[charlie]\r\n");
    EXPECT_EQ(Panels[LeftSide].path, "d:\\caf\xe9");
    EXPECT_TRUE(dialogs_.asked.empty());

    // The next opening reads the cache: a folder made meanwhile is not there
    // until F2 scans again; the caret stays on the folder it was on.
    fs::create_directory(drive_ / "delta");
    WithDialog([&](TCHANGETREEDLG &d) {
        EXPECT_EQ(d.CaretName(), "caf\xe9"); // the panel's folder
        EXPECT_EQ(Rows(d).size(), 6u);
        Press(d, Qt::Key_F2);
        EXPECT_EQ(Rows(d).size(), 7u);
        EXPECT_EQ(d.CaretName(), "caf\xe9");
        Press(d, Qt::Key_Escape);
    });
    EXPECT_EQ(Cache(),
              "[alpha]\r\n[alpha\\beta]\r\n[bravo]\r\n[caf\xe9]\r\n[charlie]\r\n[delta]\r\n");
    EXPECT_EQ(Panels[LeftSide].path, "d:\\caf\xe9"); // Esc changed nothing
}

TEST_F(TreeDialog, QuickSearchStepsWrapsAndDropsWhatMatchesNothing) {
    ShowLeft();
    WithDialog([&](TCHANGETREEDLG &d) {
        EXPECT_EQ(d.CaretName(), ""); // the root
        Type(d, "c");
        EXPECT_EQ(d.CaretName(), "caf\xe9");
        // Ctrl+Enter: the next match, then around to the first.
        Press(d, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(d.CaretName(), "charlie");
        Press(d, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(d.CaretName(), "caf\xe9");
        // A letter no name goes on with is dropped.
        Type(d, "z");
        EXPECT_EQ(d.QuickText(), "c");
        EXPECT_EQ(d.CaretName(), "caf\xe9");
        // Folders below the top level match by their own name.
        Press(d, Qt::Key_Backspace);
        Type(d, "BE");
        EXPECT_EQ(d.CaretName(), "alpha\\beta");
        EXPECT_EQ(d.treecurrent->text().toStdString(), "[" + drive_.string() + "/alpha/beta]");
        // An arrow key ends the search; Esc with search text only clears it.
        Type(d, "t");
        Press(d, Qt::Key_Down);
        EXPECT_EQ(d.QuickText(), "");
        Type(d, "a");
        Press(d, Qt::Key_Escape);
        EXPECT_EQ(d.QuickText(), "");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.CaretName(), "alpha");
        Press(d, Qt::Key_Return);
    });
    EXPECT_EQ(Panels[LeftSide].path, "d:\\alpha");
}

// The Tree buttons of the input dialogs ask the same dialog: a bare drive
// starts at its root, a text that is no path at the target panel's folder,
// a folder that is gone at its nearest parent.
TEST_F(TreeDialog, TreeButtonsChooseThroughTheDialog) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=d:\\\r\n[right]\r\npath=d:\\bravo\r\n");
    ShowLeft();
    struct Case {
        std::string text, caretAtStart, typed, chosen;
    } cases[] = {
        {"d:", "", "br", "d:\\bravo\\"},
        {"not a path", "bravo", "ch", "d:\\charlie\\"},
        {"d:\\alpha\\beta\\gone", "alpha\\beta", "", "d:\\alpha\\beta\\"},
    };
    for (const Case &c : cases) {
        std::string caret = "<no dialog>";
        EveryPass([&] {
            TCHANGETREEDLG *d = RunningTreeDialog();
            if (d == nullptr || d->EntryCount() == 0 || !d->isVisible())
                return false;
            caret = d->CaretName();
            Type(*d, QString::fromStdString(c.typed));
            Press(*d, Qt::Key_Return);
            return true;
        });
        std::string chosen;
        EXPECT_TRUE(ChooseDirectoryByTree(window_.get(), c.text, chosen)) << c.text;
        EXPECT_EQ(caret, c.caretAtStart) << c.text;
        EXPECT_EQ(chosen, c.chosen) << c.text;
    }
}

// A cache file cut short, or with its last line end gone, is never trusted:
// the dialog scans the drive and writes it whole again.
// Where the user put the dialog and the size given it come back at the next
// opening, and are kept per screen layout under "TreeDlg".
TEST_F(TreeDialog, ThePlaceAndSizeComeBackAtTheNextOpening) {
    ShowLeft();
    QRect moved;
    WithDialog([&](TCHANGETREEDLG &d) {
        d.setGeometry(d.x() + 37, d.y() + 23, d.width() + 50, d.height() + 40);
        QApplication::processEvents();
        moved = d.geometry();
        Press(d, Qt::Key_Escape);
    });
    const std::string sec = ScreenSectionName();
    EXPECT_EQ(Crudini(sec, "TreeDlgX"), std::to_string(moved.x()));
    EXPECT_EQ(Crudini(sec, "TreeDlgY"), std::to_string(moved.y()));
    EXPECT_EQ(Crudini(sec, "TreeDlgDX"), std::to_string(moved.width()));
    EXPECT_EQ(Crudini(sec, "TreeDlgDY"), std::to_string(moved.height()));
    QRect again;
    WithDialog([&](TCHANGETREEDLG &d) {
        again = d.geometry();
        Press(d, Qt::Key_Return);
    });
    EXPECT_EQ(again, moved);
}

// A cache another program changed (still ending with a line end) is what
// the tree shows: the tree view of a panel (the right one, showing the left
// panel's drive) reads it again at its reread and takes the folder it
// names; one cut short leaves the tree shown until Ctrl+R scans the drive.
TEST_F(TreeDialog, AChangedCacheIsReadAgainByTheTreeView) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=d:\\\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Configuration]\r\nOldStyleTree=1\r\n");
    TQORVANMAIN &w = ShowLeft();
    w.ExecuteCommand(cm_RightTree, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Panels[RightSide].viewMode == ViewTree; }, 30000));
    auto names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < GetPanelItemCount(RightSide); ++i)
            out.push_back(Panels[RightSide].collection->At(i)->GetNameText());
        return out;
    };
    ASSERT_EQ(Cache(), "[alpha]\r\n[alpha\\beta]\r\n[bravo]\r\n[caf\xe9]\r\n[charlie]\r\n");
    const size_t before = names().size();
    // Another copy noted a folder it made: a whole line more.
    fs::create_directory(drive_ / "zulu");
    std::ofstream(CacheFile(), std::ios::binary | std::ios::app) << "[zulu]\r\n";
    w.RefreshPanels(2, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().size() == before + 1; }, 30000));
    EXPECT_EQ(names().back(), "zulu");
    // Cut short: a reread keeps the tree shown (it never shows a tree made
    // of the part that was left); Ctrl+R scans the drive again and writes
    // the cache whole.
    fs::create_directory(drive_ / "yankee");
    std::ofstream(CacheFile(), std::ios::binary | std::ios::app) << "[yank";
    const std::vector<std::string> shown = names();
    w.RefreshPanels(2, 0);
    QApplication::processEvents();
    EXPECT_EQ(names(), shown);
    w.P[RightSide].list->setFocus();
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().size() == before + 2; }, 30000));
    EXPECT_EQ(Cache(), "[alpha]\r\n[alpha\\beta]\r\n[bravo]\r\n[caf\xe9]\r\n[charlie]\r\n"
                       "[yankee]\r\n[zulu]\r\n");
}

TEST_F(TreeDialog, ACacheCutShortIsBuiltAgain) {
    const std::string whole = "[alpha]\r\n[alpha\\beta]\r\n[bravo]\r\n[caf\xe9]\r\n[charlie]\r\n";
    ShowLeft();
    WithDialog([](TCHANGETREEDLG &d) { Press(d, Qt::Key_Escape); });
    ASSERT_EQ(Cache(), whole);
    for (size_t cut : {whole.size() - 1, whole.size() - 12, size_t(3)}) {
        std::ofstream(CacheFile(), std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        std::vector<std::string> rows;
        WithDialog([&](TCHANGETREEDLG &d) {
            rows = Rows(d);
            Press(d, Qt::Key_Escape);
        });
        EXPECT_EQ(rows.size(), 6u) << cut;
        EXPECT_EQ(Cache(), whole) << cut;
    }
}

// Esc during the first scan stops it: the dialog stays with what was found,
// nothing of the cut scan is kept as the drive's cache, and the next Esc
// closes the dialog.
TEST_F(TreeDialog, EscStopsTheScanAndNoCacheIsKept) {
    for (int i = 0; i < 300; ++i)
        fs::create_directories(drive_ / "many" / ("d" + std::to_string(i)) / "x");
    ShowLeft();
    bool sent = false;
    EveryPass([&] {
        TCHANGETREEDLG *d = RunningTreeDialog();
        if (d == nullptr || !d->Scanning())
            return false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d->TreeListbox, &press);
        sent = true;
        return true;
    });
    int rows = 0;
    bool stopped = false;
    bool stillOpen = false;
    auto *watch = new QTimer(window_.get());
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, [&] {
        TCHANGETREEDLG *d = RunningTreeDialog();
        if (!sent || d == nullptr || d->EntryCount() == 0)
            return;
        watch->stop();
        rows = d->EntryCount();
        stopped = d->ScanStopped();
        stillOpen = d->isVisible();
        Press(*d, Qt::Key_Escape);
    });
    watch->start();
    Key(Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(stillOpen);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 606);
    EXPECT_FALSE(fs::exists(CacheFile()));
    EXPECT_EQ(RunningTreeDialog(), nullptr);
}

} // namespace
