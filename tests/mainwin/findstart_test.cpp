// Find Files from the main window: Alt+F7's command opens the window on the
// source panel's folder; the results fed to the panel become its result
// list, and "Go to file" puts the panel's caret on the file chosen.
#include "fileops/ui/findwin.h"
#include "mainwin/cmdnumbers.h"
#include "shared/texts.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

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
    EXPECT_EQ(searchIn, leftProg_ + "\\");
    const PanelState &p = Panels[LeftSide];
    EXPECT_EQ(p.resultListMark, 1);
    EXPECT_EQ(p.infoCaption, TextById(656));
    std::set<std::string> names;
    for (int i = 0; i < p.collection->Count(); ++i)
        names.insert(p.collection->At(i)->GetNameText());
    EXPECT_EQ(names,
              (std::set<std::string>{leftProg_ + "\\a.txt", leftProg_ + "\\sub\\inner.txt"}));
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

} // namespace
