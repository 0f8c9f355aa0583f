// Find Files from the main window: Alt+F7's command opens the window on the
// source panel's folder; the results fed to the panel become its result
// list, and "Go to file" puts the panel's caret on the file chosen.
#include "fileops/ui/findwin.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

namespace {

class FindFilesCommand : public MainWindowTest {
  protected:
    // Runs `act` on the Find Files window once it shows.
    static void OnFindWindow(std::function<void(TFindFile *)> act) {
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = dynamic_cast<TFindFile *>(w); f && f->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    QApplication::setActiveWindow(f);
                    act(f);
                    return;
                }
        });
        timer->start();
    }
    static void SearchFor(TFindFile *f, const QString &mask) {
        f->SearchName->setFocus();
        f->SearchName->lineEdit()->selectAll();
        QTest::keyClicks(f->SearchName->lineEdit(), mask);
        QTest::keyClick(f->SearchName->lineEdit(), Qt::Key_Return);
    }
    // Searches the left panel's folder for `mask` and feeds the results to
    // the panel ("Feed to listbox", Alt+L).
    void FeedResults(TQORVANMAIN &w, const QString &mask) {
        OnFindWindow([mask](TFindFile *f) {
            SearchFor(f, mask);
            QTest::keyClick(f, Qt::Key_L, Qt::AltModifier);
        });
        w.ExecuteCommand(cm_SearchFor, 0);
        ASSERT_EQ(Panels[LeftSide].resultListMark, 1);
        FocusLeftList(w);
    }
    // The main window active again (after a dialog or a progress window)
    // with the focus in the left panel's list.
    static void FocusLeftList(TQORVANMAIN &w) {
        QApplication::setActiveWindow(&w);
        w.P[LeftSide].list->setFocus();
        QApplication::processEvents();
    }
    static std::vector<TLister *> Viewers() {
        std::vector<TLister *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TLister *>(w); l != nullptr && l->isVisible())
                out.push_back(l);
        return out;
    }
    // Answers the next copy dialog with Enter once it shows, keeping the
    // target it proposed; `typed` replaces that target first.
    void EnterInCopyDialog(const QString &typed = {}) {
        EveryPass([this, typed] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) {
                    for (QLineEdit *e : d->findChildren<QLineEdit *>())
                        if (e->text().contains(QLatin1Char('/'))) {
                            proposed_ = e->text().toStdString();
                            if (!typed.isEmpty()) {
                                e->setFocus();
                                e->selectAll();
                                QTest::keyClicks(e, typed);
                            }
                        }
                    QTest::keyClick(d, Qt::Key_Return);
                    return true;
                }
            return false;
        });
    }
    static std::string ReadText(const std::filesystem::path &p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string proposed_;
};

TEST_F(FindFilesCommand, ResultsFedToThePanel) {
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    TQORVANMAIN &w = Show();
    std::string searchIn;
    OnFindWindow([&](TFindFile *f) {
        searchIn = f->SearchIn->currentText().toStdString();
        SearchFor(f, "*.txt");
        QTest::keyClick(f, Qt::Key_L, Qt::AltModifier);
    });
    w.ExecuteCommand(cm_SearchFor, 0);
    EXPECT_EQ(searchIn, leftDir_.string() + "/"); // as the user reads it
    const PanelState &p = Panels[LeftSide];
    EXPECT_EQ(p.resultListMark, 1);
    EXPECT_EQ(p.infoCaption, TextById(656));
    std::set<std::string> names;
    for (int i = 0; i < p.collection->Count(); ++i)
        names.insert(p.collection->At(i)->GetNameText());
    EXPECT_EQ(names,
              (std::set<std::string>{leftProg_ + "\\a.txt", leftProg_ + "\\sub\\inner.txt"}));
}

// The duplicates fed to the panel: the last row of each group has a dotted
// line along its bottom while the list keeps the order the finder gave it;
// sorted by the date column the groups break up, and the lines go.
TEST_F(FindFilesCommand, DuplicateGroupsEndWithALineInThePanel) {
    std::ofstream(leftDir_ / "sub" / "a.txt") << "hello";
    std::ofstream(leftDir_ / "sub" / "b.bin") << std::string(3000, 'x');
    TQORVANMAIN &w = Show();
    OnFindWindow([](TFindFile *f) {
        f->Pages->setCurrentIndex(1);
        f->DupeFinderBox->setChecked(true);
        f->Pages->setCurrentIndex(0);
        SearchFor(f, "*");
        QTest::keyClick(f, Qt::Key_L, Qt::AltModifier);
    });
    w.ExecuteCommand(cm_SearchFor, 0);
    FocusLeftList(w);
    const PanelState &p = Panels[LeftSide];
    ASSERT_EQ(p.resultListMark, 2);
    ASSERT_EQ(p.collection->Count(), 4);
    // Dotted pixels in the fore colour along the bottom of each row.
    auto bottomDots = [&] {
        std::vector<int> out;
        for (int i = 0; i < p.collection->Count(); ++i) {
            QImage img(400, 20, QImage::Format_RGB32);
            QPainter painter(&img);
            painter.setFont(MainFonts.panelFont);
            DrawFileItem(painter, LeftSide, i, QRect(0, 0, 400, 20), DrawRowOptions{});
            painter.end();
            int n = 0;
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, 19)) == PanelColors.fore)
                    ++n;
            out.push_back(n);
        }
        return out;
    };
    const std::vector<int> dots = bottomDots();
    // A dotted line takes every third pixel; a letter reaching the row's
    // bottom only a few.
    EXPECT_LT(dots[0], 40);
    EXPECT_GT(dots[1], 100);
    EXPECT_LT(dots[2], 40);
    EXPECT_GT(dots[3], 100);
    SetSortColumn(LeftSide, 3);
    for (int n : bottomDots())
        EXPECT_LT(n, 40);
}

TEST_F(FindFilesCommand, GoToFileShowsItsFolder) {
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    TQORVANMAIN &w = Show();
    OnFindWindow([&](TFindFile *f) {
        SearchFor(f, "inner.txt");
        QTest::keyClick(f->ResultBox, Qt::Key_Return);
    });
    w.ExecuteCommand(cm_SearchFor, 0);
    const PanelState &p = Panels[LeftSide];
    EXPECT_EQ(p.path, leftProg_ + "\\sub");
    ASSERT_GE(p.caret, 0);
    EXPECT_EQ(p.collection->At(p.caret)->GetNameText(), "inner.txt");
    EXPECT_EQ(p.resultListMark, 0);
}

// F3 in a result list shows the file the row names, in a subfolder too:
// the names are whole paths, nothing of the panel's folder goes in front.
TEST_F(FindFilesCommand, F3InTheResultListViewsTheFoundFile) {
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    TQORVANMAIN &w = Show();
    FeedResults(w, "*.txt");
    SetPanelCaret(LeftSide, IndexOf(LeftSide, leftProg_ + "\\sub\\inner.txt"));
    dialogs_.asked.clear();
    Key(Qt::Key_F3);
    EXPECT_TRUE(dialogs_.asked.empty());
    auto shown = Viewers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->windowTitle().toStdString(),
              "Lister - [" + (leftDir_ / "sub" / "inner.txt").string() + "]");
    EXPECT_EQ(shown[0]->VisibleRows().value(0), "inner");
    delete shown[0];
}

// F5 in a result list copies the found files themselves into the other
// panel's folder, each under its own name, and proposes that name.
TEST_F(FindFilesCommand, F5InTheResultListCopiesTheFoundFiles) {
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    TQORVANMAIN &w = Show();
    FeedResults(w, "*.txt");
    SetPanelCaret(LeftSide, IndexOf(LeftSide, leftProg_ + "\\sub\\inner.txt"));
    dialogs_.asked.clear();
    EnterInCopyDialog();
    Key(Qt::Key_F5);
    EXPECT_EQ(proposed_, (rightDir_ / "inner.txt").string());
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    EXPECT_EQ(ReadText(rightDir_ / "inner.txt"), "inner");

    // Both results at once.
    std::filesystem::remove(rightDir_ / "inner.txt");
    FocusLeftList(w);
    for (const std::string name : {leftProg_ + "\\a.txt", leftProg_ + "\\sub\\inner.txt"})
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, name));
    EnterInCopyDialog();
    Key(Qt::Key_F5);
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    EXPECT_EQ(ReadText(rightDir_ / "a.txt"), "hello");
    EXPECT_EQ(ReadText(rightDir_ / "inner.txt"), "inner");
    // The sources are where they were.
    EXPECT_EQ(ReadText(leftDir_ / "sub" / "inner.txt"), "inner");
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "sub" / "sub"));

    // A bare name typed for one result puts the copy beside that result.
    for (int i = 0; i < GetPanelItemCount(LeftSide); ++i)
        SelectPanelItem(LeftSide, false, i);
    SetPanelCaret(LeftSide, IndexOf(LeftSide, leftProg_ + "\\sub\\inner.txt"));
    FocusLeftList(w);
    EnterInCopyDialog("again.txt");
    Key(Qt::Key_F5);
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    EXPECT_EQ(ReadText(leftDir_ / "sub" / "again.txt"), "inner");
}

} // namespace
