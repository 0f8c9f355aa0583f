// The volume label dialog: which labels are refused with which warning, and
// the real dialog driven by keys: refused labels keep it open, a label the
// system does not let the program set is named in the failure box, Esc
// changes nothing.
#include "windowfixture.h"

#include "mainwin/bars/drivebars.h"
#include "mainwin/commands/vollabel.h"
#include "mainwin/dispatch.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/myspeed.h"

#include <QLineEdit>
#include <QMessageBox>

#include <deque>

namespace {

TEST(VolumeLabelRules, LeadingBlankAndForbiddenCharacters) {
    struct Case {
        std::string label;
        int problem;
    } cases[] = {{"", 0},      {"DATA", 0},   {"my disk", 0}, {"x-y_z!", 0},  {" x", 135},
                 {"a.b", 136}, {"a\"b", 136}, {"a\\b", 136},  {"a\xA6", 136}, {"a\xC2\xA6", 136}};
    for (const Case &c : cases)
        EXPECT_EQ(VolumeLabelProblem(c.label), c.problem) << c.label;
    for (char c : std::string("&()*+,./:;<=>?[]^|"))
        EXPECT_EQ(VolumeLabelProblem(std::string("ab") + c), 136) << c;
}

class VolumeLabel : public MainWindowTest {
  protected:
    // Runs the command; each time the dialog is current, the next text is
    // typed into it and Enter pressed (Esc when none is left); every box
    // is noted and answered with Enter.
    void Run(TQORVANMAIN &w, std::deque<std::string> texts) {
        EveryPass([this, texts]() mutable {
            QWidget *top = QApplication::activeModalWidget();
            if (top == nullptr || !top->isVisible())
                return false;
            if (auto *box = qobject_cast<QMessageBox *>(top)) {
                if (box != lastBox_) {
                    lastBox_ = box;
                    boxes_.push_back(box->text().toStdString());
                    QTest::keyClick(box, Qt::Key_Return);
                }
                return false;
            }
            if (top->objectName() != "TVOLLABELDLG")
                return false;
            auto *edit = top->findChild<QLineEdit *>("idLabelName");
            if (edit == nullptr)
                return false;
            title_ = top->windowTitle().toStdString();
            maxLength_ = edit->maxLength();
            if (edit->property("typed").toInt() == int(texts.size()) + 1)
                return false; // answered already, its box still to come
            edit->setProperty("typed", int(texts.size()) + 1);
            // The keys go in from a pass of their own: the poll must return
            // before a box of the dialog runs its loop.
            if (texts.empty()) {
                QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Escape); });
                return true;
            }
            const QString text = QString::fromStdString(texts.front());
            texts.pop_front();
            QTimer::singleShot(0, edit, [edit, text] {
                edit->selectAll();
                QTest::keyClicks(edit, text);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            return false;
        });
        w.ExecuteCommand(cm_VolumeId, 0);
        QApplication::processEvents();
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDialogProvider(&real_);
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        MainWindowTest::TearDown();
    }
    WidgetsDialogProvider real_;
    std::vector<std::string> boxes_;
    QPointer<QMessageBox> lastBox_;
    std::string title_;
    int maxLength_ = 0;
};

TEST_F(VolumeLabel, RefusedLabelsKeepTheDialogAndAFailedSetIsNamed) {
    TQORVANMAIN &w = ShowLeft();
    Run(w, {"a.b", " x", "NEWLABEL"});
    EXPECT_EQ(title_, "Set volume label");
    EXPECT_EQ(maxLength_, 11);
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0], "The volume label contains inadmissible characters like "
                         "*?/\xC2\xA6.,;:+=<>[ ]( )&^!");
    EXPECT_EQ(boxes_[1], "The volume label cannot start with a space!");
    // Labels of mounted Linux file systems are not changed by the program.
    EXPECT_EQ(boxes_[2], "Access denied on file\nNEWLABEL!");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(VolumeLabel, EscChangesNothingAndLongLabelsAreCut) {
    TQORVANMAIN &w = ShowLeft();
    Run(w, {});
    EXPECT_EQ(title_, "Set volume label");
    EXPECT_TRUE(boxes_.empty());
    boxes_.clear();
    Run(w, {"ABCDEFGHIJKLMNOP"});
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Access denied on file\nABCDEFGHIJK!");
}

// After the label dialog the drive buttons' hints are switched off and
// described afresh when the pointer comes to a button again.
class VolumeLabelWithDriveBar : public VolumeLabel {
  protected:
    void SetUp() override {
        extraIni_ = "[Layout]\r\nDriveBar1=1\r\n[DriveHints]\r\nC=System disk\r\n";
        VolumeLabel::SetUp();
    }
};

TEST_F(VolumeLabelWithDriveBar, TheDriveHintsAreDescribedAfresh) {
    TQORVANMAIN &w = ShowLeft();
    ASSERT_NE(w.DriveBar[0], nullptr);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w.DriveBar[0]->Button('C'), &enter);
    ASSERT_EQ(w.DriveBar[0]->Button('C')->toolTip(), "System disk");
    Run(w, {"DATA"});
    ASSERT_EQ(boxes_.size(), 1u); // the layer sets no labels of mounted file systems
    TDrivePanel &bar = *w.DriveBar[0];
    for (char c = 'A'; c <= 'Z'; ++c)
        if (bar.Button(c) != nullptr)
            EXPECT_EQ(bar.Button(c)->toolTip(), "") << c;
    QApplication::sendEvent(bar.Button('C'), &enter);
    EXPECT_EQ(bar.Button('C')->toolTip(), "System disk");
}

} // namespace
