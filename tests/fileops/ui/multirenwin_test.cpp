// The multi-rename window on screen (offscreen platform), used the way a
// user does: a mask typed into the name box, the preview read back, Enter
// for Start, a click on Undo and on Result list. The files are checked on
// disk (contents with md5sum). Questions go through the dialog interface.
#include "fileops/ui/multirenwin.h"

#include "fileops/fileops_testutil.h"
#include "fileops/ui/copymovedlg.h"
#include "shared/texts.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

namespace {

class MultiRenameWindowTest : public ::testing::Test {
  protected:
    std::string dir;
    fotest::ScriptedDialogs dialogs;
    void SetUp() override {
        dir = StartWindowTest("qv-multiren");
        ASSERT_FALSE(dir.empty());
        ::mkdir((dir + "/d").c_str(), 0755);
        RenameUndoList().clear();
        SetDialogProvider(&dialogs);
        InstallFileOpsUiHooks();
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        FileOpsHooksRef() = FileOpsHooks{};
        qvtest::RemoveTree(dir);
    }
    std::string L(const std::string &n) const { return dir + "/d/" + n; }
    std::string Ls() { return qvtest::Shell("LC_ALL=C ls -A '" + dir + "/d' | tr '\\n' ' '"); }
    std::string Sums() { return qvtest::Shell("cd '" + dir + "/d' && md5sum * | sort"); }
    std::vector<RenameEntry> Entries(const std::vector<std::string> &names) {
        std::vector<RenameEntry> items;
        for (const std::string &n : names) {
            qvtest::WriteFile(L(n), "content of " + n);
            RenameEntry e;
            e.name = n;
            e.size = n.size() + 11;
            items.push_back(e);
        }
        return items;
    }
    std::string Base() const { return LinuxToProgram(dir + "/d") + "\\"; }
    static void TypeInto(QWidget *form, QLineEdit *edit, const QString &text) {
        QApplication::setActiveWindow(form);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static std::vector<std::string> NewNames(TMultiRename *w) {
        std::vector<std::string> names;
        for (int i = 0; i < w->ResultBox->topLevelItemCount(); ++i)
            names.push_back(w->ResultBox->topLevelItem(i)->text(2).toStdString());
        return names;
    }
};

TEST_F(MultiRenameWindowTest, TypedMaskPreviewStartUndo) {
    std::vector<std::string> first, broken, afterRun;
    bool undoEnabled = false;
    std::string afterUndo;
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        first = NewNames(w);
        TypeInto(w, w->RenameBox->lineEdit(), "[N]?");
        broken = NewNames(w);
        TypeInto(w, w->RenameBox->lineEdit(), "[C:2]_[U][N]");
        QTest::keyClick(w->RenameBox->lineEdit(), Qt::Key_Return);
        afterRun = NewNames(w);
        undoEnabled = w->UndoBtn->isEnabled();
        dialogs.Answer(IDYES);
        QTest::mouseClick(w->UndoBtn, Qt::LeftButton);
        afterUndo = Ls();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ShowMultiRename(0, Entries({"one.txt", "two.dat"}), Base(), nullptr);
    EXPECT_EQ(first, (std::vector<std::string>{"one.txt", "two.dat"}));
    EXPECT_EQ(broken, (std::vector<std::string>{TextById(1402), TextById(1402)}));
    EXPECT_TRUE(afterRun.empty());
    EXPECT_TRUE(undoEnabled);
    EXPECT_EQ(afterUndo, "one.txt two.dat ");
    EXPECT_TRUE(dialogs.AskedContaining(TextById(1407)));
    EXPECT_EQ(qvtest::ReadFile(L("one.txt")), "content of one.txt");
    // The mask went into the history.
    EXPECT_NE(qvtest::Shell("cat '" + dir + "/config/QORVAN.INI'").find("[C:2]_[U][N]"),
              std::string::npos);
}

// A swap typed with a letter counter: b.txt becomes a.txt and a.txt b.txt;
// the result list is written and handed to the viewer.
TEST_F(MultiRenameWindowTest, SwapWithLetterCounterAndResultList) {
    std::vector<RenameEntry> items = Entries({"b.txt", "a.txt"});
    const std::string before = Sums();
    std::vector<std::string> preview;
    std::string shown;
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        TypeInto(w, w->CounterStartAt, "a");
        TypeInto(w, w->RenameBox->lineEdit(), "[C]");
        preview = NewNames(w);
        QTest::mouseClick(w->StartBtn, Qt::LeftButton);
        QTest::mouseClick(w->ResultlistBtn, Qt::LeftButton);
        QTest::mouseClick(w->CloseBtn, Qt::LeftButton);
    });
    ShowMultiRename(0, items, Base(), [&](const std::string &log) {
        std::string linux;
        FsToLinux(log, linux);
        shown = qvtest::ReadFile(linux);
        return true;
    });
    EXPECT_EQ(preview, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(qvtest::ReadFile(L("a.txt")), "content of b.txt");
    EXPECT_EQ(qvtest::ReadFile(L("b.txt")), "content of a.txt");
    EXPECT_EQ(Ls(), "a.txt b.txt ");
    // The same two contents, now under each other's name.
    auto contents = [](std::string s) {
        std::vector<std::string> sums;
        for (size_t p = 0; p < s.size(); p = s.find('\n', p) + 1) {
            sums.push_back(s.substr(p, 32));
            if (s.find('\n', p) == std::string::npos)
                break;
        }
        std::sort(sums.begin(), sums.end());
        return sums;
    };
    EXPECT_EQ(contents(Sums()), contents(before));
    EXPECT_NE(shown.find("\"" + Base() + "b.txt\" -> \""), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n");
}

// Without a viewer the result list says so.
TEST_F(MultiRenameWindowTest, ResultListWithoutViewer) {
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        TypeInto(w, w->RenameBox->lineEdit(), "x[N]");
        QTest::mouseClick(w->StartBtn, Qt::LeftButton);
        QTest::mouseClick(w->ResultlistBtn, Qt::LeftButton);
        QTest::mouseClick(w->CloseBtn, Qt::LeftButton);
    });
    ShowMultiRename(0, Entries({"f"}), Base(), [](const std::string &) { return false; });
    EXPECT_EQ(Ls(), "xf ");
    EXPECT_TRUE(dialogs.AskedContaining(TextById(116)));
}

// Header clicks sort the rows (size and date biggest and newest first, a
// second click reverses; new name and location do not sort); Shift+Down
// and a drag with the mouse reorder them, and the counter follows the
// order the files are renamed in. The counter's arrows count the start.
TEST_F(MultiRenameWindowTest, SortingAndReorderingDecideTheCounter) {
    std::vector<RenameEntry> items = Entries({"b.txt", "a.dat", "c.txt"});
    items[0].size = 30;
    items[1].size = 10;
    items[2].size = 20;
    items[0].dateTime = 3;
    items[1].dateTime = 1;
    items[2].dateTime = 2;
    auto order = [](TMultiRename *w) {
        std::string o;
        for (int i = 0; i < w->ResultBox->topLevelItemCount(); ++i)
            o += w->ResultBox->topLevelItem(i)->text(0).toStdString().substr(0, 1);
        return o;
    };
    std::vector<std::pair<std::string, std::string>> seen;
    std::string startAfterSpin;
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        QHeaderView *header = w->ResultBox->header();
        auto clickHeader = [&](int column) {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(x, header->height() / 2));
        };
        const struct {
            const char *what;
            int column;
        } clicks[] = {{"name", 0},       {"name again", 0}, {"extension", 1}, {"size", 3},
                      {"size again", 3}, {"date", 4},       {"new name", 2},  {"location", 5}};
        for (const auto &c : clicks) {
            clickHeader(c.column);
            seen.emplace_back(c.what, order(w));
        }
        // Now by date: b c a. Shift+Down moves b below c.
        w->ResultBox->setFocus();
        w->ResultBox->setCurrentItem(w->ResultBox->topLevelItem(0));
        QTest::keyClick(w->ResultBox, Qt::Key_Down, Qt::ShiftModifier);
        seen.emplace_back("shift down", order(w));
        // Dragging the last row (a) to the top.
        QWidget *vp = w->ResultBox->viewport();
        const QPoint from = w->ResultBox->visualItemRect(w->ResultBox->topLevelItem(2)).center();
        const QPoint to = w->ResultBox->visualItemRect(w->ResultBox->topLevelItem(0)).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        seen.emplace_back("dragged", order(w));
        // Start at 7 by two clicks on the up arrow after typing 5.
        TypeInto(w, w->CounterStartAt, "5");
        w->StartSpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
        w->StartSpin->triggerAction(QAbstractSlider::SliderSingleStepSub);
        startAfterSpin = w->CounterStartAt->text().toStdString();
        TypeInto(w, w->RenameBox->lineEdit(), "[C]_[N]");
        QTest::keyClick(w->RenameBox->lineEdit(), Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ShowMultiRename(0, items, Base(), nullptr);
    const std::vector<std::pair<std::string, std::string>> want{
        {"name", "abc"},       {"name again", "cba"}, {"extension", "abc"}, {"size", "bca"},
        {"size again", "acb"}, {"date", "bca"},       {"new name", "bca"},  {"location", "bca"},
        {"shift down", "cba"}, {"dragged", "acb"}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(startAfterSpin, "7");
    EXPECT_EQ(Ls(), "7_a.dat 8_c.txt 9_b.txt ");
}

// The window comes back where it was closed, with its column edges.
TEST_F(MultiRenameWindowTest, PlacementAndColumnEdgesAreKept) {
    std::vector<int> edges;
    QRect placed;
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        w->SetColumnEdges({100, 140, 300, 360, 480});
        w->setGeometry(QRect(40, 50, 700, 420));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ShowMultiRename(0, Entries({"x.txt"}), Base(), nullptr);
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        edges = w->ColumnEdges();
        placed = w->geometry();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    ShowMultiRename(0, Entries({"x.txt"}), Base(), nullptr);
    EXPECT_EQ(edges, (std::vector<int>{100, 140, 300, 360, 480}));
    EXPECT_EQ(placed.size(), QSize(700, 420));
    const std::string ini = qvtest::Shell("cat '" + dir + "/config/QORVAN.INI'");
    EXPECT_NE(ini.find("RenameTabs=100,140,300,360,480"), std::string::npos) << ini;
}

} // namespace
