// Configuration -> Button bar and the bar's "Change" item: buttons edited
// in the real editors are what the bar file holds (read back with crudini),
// the bar is drawn anew, and a button added there runs its program.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "shared/widgets/testutil.h"

#include "../testutil/sandbox.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/editors/buttondlg.h"
#include "mainwin/editors/editors.h"
#include "shared/widgets/dialogprovider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

namespace fs = std::filesystem;

namespace {

class ButtonEditorTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::copy_file(QV_SOURCE_DIR "/data/qorvan.inc", root_ / "config" / "qorvan.inc");
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString((root_ / "config" / "red.png").string())));
        bar_ = (root_ / "config" / "default.bar").string();
        marker_ = root_ / "data" / "first";
        ASSERT_TRUE(WriteBarFile(
            bar_, {{"red.png", "/usr/bin/touch", marker_.string(), "", "Make a mark", ""},
                   {"red.png", "cm_SrcFull", "", "", "", ""}}));
        InstallEditorHooks();
    }
    void TearDown() override {
        RemoveEditorHooks(); // other tests expect the stand-ins
        MainWindowTest::TearDown();
    }
    std::string BarValue(const std::string &key) {
        return qvtest::Shell("crudini --get '" + bar_ + "' Buttonbar '" + key + "' 2>/dev/null");
    }
    fs::path marker_;
    std::string bar_;
};

TEST_F(ButtonEditorTest, AButtonAddedInTheEditorRunsFromTheRedrawnBar) {
    TQORVANMAIN &w = Show();
    ASSERT_NE(w.ButtonBar, nullptr);
    ASSERT_EQ(w.ButtonBar->ButtonCount(), 2);
    const fs::path second = root_ / "data" / "second";
    bool shown = false;
    WhenShown<TBUTTONCHANGEDLG>([&](TBUTTONCHANGEDLG *d) {
        shown = true;
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        ASSERT_EQ(d->id_btn_bar->count(), 2);
        EXPECT_EQ(d->fields->id_btn_command->currentText(), "/usr/bin/touch");
        EXPECT_EQ(d->fields->id_btn_ToolTip->text(), "Make a mark");
        // A new button after the second, filled in by typing.
        d->id_btn_bar->setCurrentRow(1);
        QTest::mouseClick(d->id_btn_add, Qt::LeftButton);
        ASSERT_EQ(d->id_btn_bar->count(), 3);
        EXPECT_EQ(d->id_btn_bar->currentRow(), 2);
        QTest::keyClicks(d->fields->id_btn_command->lineEdit(), "/usr/bin/touch");
        QTest::keyClicks(d->fields->id_btn_param, QString::fromStdString(second.string()));
        QTest::keyClicks(d->fields->id_btn_ToolTip, "Second mark");
        d->fields->id_btn_iconfilename->setFocus();
        QTest::keyClicks(d->fields->id_btn_iconfilename, "red.png");
        // Enter in the picture field shows its pictures; the editor stays.
        QTest::keyClick(d->fields->id_btn_iconfilename, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->fields->id_btn_icon->count(), 1);
        // Shift+Left moves it before the second button.
        d->id_btn_bar->setFocus();
        QTest::keyClick(d->id_btn_bar, Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(d->id_btn_bar->currentRow(), 1);
        EXPECT_EQ(d->Buttons()[1].tooltip, "Second mark");
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    w.ExecuteCommand(cm_ButtonConfig, 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(BarValue("Buttoncount"), "3");
    EXPECT_EQ(BarValue("cmd2"), "/usr/bin/touch");
    EXPECT_EQ(BarValue("param2"), second.string());
    EXPECT_EQ(BarValue("menu2"), "Second mark");
    EXPECT_EQ(BarValue("button2"), "red.png");
    EXPECT_EQ(BarValue("cmd3"), "cm_SrcFull");
    // The bar was drawn anew with three buttons; the new one runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ButtonBar != nullptr; }, 30000));
    TButtonBar &bar = *w.ButtonBar;
    ASSERT_EQ(bar.ButtonCount(), 3);
    EXPECT_EQ(bar.ButtonTipText(2, true), "Second mark");
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.ButtonRect(2).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(second); }, 20000))
        << "the new button did not run";
    EXPECT_FALSE(fs::exists(marker_));
}

// A "cd" button's folder and a start path read as Linux paths in the fields;
// the bar file keeps the program's form, for what is typed anew and for what
// is left alone (its stored bytes stay).
TEST_F(ButtonEditorTest, FoldersShowAsLinuxPathsAndAreStoredInTheProgramsForm) {
    ASSERT_TRUE(
        WriteBarFile(bar_, {{"red.png", "cd " + leftProg_ + "\\sub", "", "", "Left", ""},
                            {"red.png", "/usr/bin/touch", marker_.string(), rightProg_, "Mark", ""},
                            {"red.png", "CD \"" + rightProg_ + "\"", "", "", "Right", ""}}));
    TQORVANMAIN &w = Show();
    bool shown = false;
    WhenShown<TBUTTONCHANGEDLG>([&](TBUTTONCHANGEDLG *d) {
        shown = true;
        ButtonFields &f = *d->fields;
        d->id_btn_bar->setCurrentRow(0);
        EXPECT_EQ(f.id_btn_command->currentText().toStdString(),
                  "cd " + (leftDir_ / "sub").string());
        d->id_btn_bar->setCurrentRow(1);
        EXPECT_EQ(f.id_btn_startpath->text().toStdString(), rightDir_.string());
        d->id_btn_bar->setCurrentRow(2);
        EXPECT_EQ(f.id_btn_command->currentText().toStdString(),
                  "CD \"" + rightDir_.string() + "\"");
        // The user types a Linux folder over the first button's.
        d->id_btn_bar->setCurrentRow(0);
        f.id_btn_command->lineEdit()->selectAll();
        QTest::keyClicks(f.id_btn_command->lineEdit(),
                         QString::fromStdString("cd " + rightDir_.string() + "/sub"));
        for (int row = 0; row < 3; ++row) {
            d->id_btn_bar->setCurrentRow(row);
            const std::string fields = f.id_btn_command->currentText().toStdString() +
                                       f.id_btn_startpath->text().toStdString();
            EXPECT_EQ(fields.find(":\\"), std::string::npos) << fields;
        }
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    w.ExecuteCommand(cm_ButtonConfig, 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(BarValue("cmd1"), "cd " + rightProg_ + "\\sub");
    EXPECT_EQ(BarValue("path2"), rightProg_);
    EXPECT_EQ(BarValue("cmd3"), "CD \"" + rightProg_ + "\"");
}

// Buttons dragged with the mouse: the button under the press goes to the
// place under the cursor, the ones between shift by one; held beyond the
// list's right edge the list scrolls and the button travels to the end.
TEST_F(ButtonEditorTest, ButtonsMoveWhereTheMouseCarriesThem) {
    std::vector<BarItemValues> items;
    for (int i = 1; i <= 30; ++i)
        items.push_back({"red.png", "cm_SrcFull", "", "", "b" + std::to_string(i), ""});
    ASSERT_TRUE(WriteBarFile(bar_, items));
    ShowLeft();
    TBUTTONCHANGEDLG d(nullptr, bar_, false, {});
    d.resize(400, d.height());
    d.show();
    d.FormShow();
    const auto tips = [&d] {
        std::vector<std::string> out;
        for (const ButtonEntry &e : d.Buttons())
            out.push_back(e.tooltip);
        return out;
    };
    QListWidget *list = d.id_btn_bar;
    QWidget *view = list->viewport();
    const auto centre = [list](int i) { return list->visualItemRect(list->item(i)).center(); };
    // b1 onto the third place, passing over the second.
    DragWithLeftButton(view, centre(0), {centre(1), centre(2)});
    const std::vector<std::string> moved = tips();
    EXPECT_EQ(std::vector<std::string>(moved.begin(), moved.begin() + 4),
              (std::vector<std::string>{"b2", "b3", "b1", "b4"}));
    EXPECT_EQ(list->currentRow(), 2);
    // And back to the front.
    DragWithLeftButton(view, centre(2), {centre(1), centre(0)});
    EXPECT_EQ(tips()[0], "b1");
    EXPECT_EQ(tips()[2], "b3");
    // Not all 30 fit: held beyond the right edge, b1 travels to the end.
    ASSERT_GT(list->horizontalScrollBar()->maximum(), 0);
    const QPoint outside(view->width() + 20, centre(0).y());
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(outside), QPointF(view->mapToGlobal(outside)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tips().back() == "b1"; }, 20000));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_EQ(list->currentRow(), 29);
    // The list scrolled along: the carried button is in sight at the end.
    EXPECT_GT(list->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(view->rect().contains(list->visualItemRect(list->item(29)).center()));
    EXPECT_EQ(tips()[0], "b2");
    // A press and release without a move moves nothing.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre(29));
    EXPECT_EQ(tips().back(), "b1");
    QTest::mouseClick(d.Ok, Qt::LeftButton);
    EXPECT_EQ(BarValue("menu1"), "b2");
    EXPECT_EQ(BarValue("menu30"), "b1");
    EXPECT_EQ(BarValue("Buttoncount"), "30");
}

TEST(ButtonEditor, SizesAndChecksums) {
    const struct {
        const char *text;
        int height;
    } sizes[] = {{"abc", 29}, {"", 29},    {"2", 10},  {"5", 10},  {"24", 29},
                 {"64", 69},  {"100", 69}, {"-3", 29}, {"12x", 29}};
    for (const auto &c : sizes)
        EXPECT_EQ(ButtonHeightOfSize(c.text), c.height) << c.text;
    // TextChecksum: weight x position x code, summed.
    EXPECT_EQ(TextChecksum("AB", 3), 3u * 1 * 'A' + 3u * 2 * 'B');
    ButtonEntry a;
    a.command = "x";
    a.iconIndex = 2;
    a.runMode = -1;
    // Button 1: 1 x 1 x 'x', 1 x 2, 1 x 0 x 256.
    EXPECT_EQ(BarChecksum({a}), uint32_t('x') + 2u);
    ButtonEntry b = a;
    b.runMode = 1;
    EXPECT_EQ(BarChecksum({a, b}), uint32_t('x') + 2u + 2u * 'x' + 4u + 2u * 2u * 256u);
    EXPECT_NE(BarChecksum({b, a}), BarChecksum({a, b}));
    // The keys of a bar file and back.
    const BarItemValues v{"pic.ico,3", "cmd", "p", "c:\\x", "tip", "-1"};
    const ButtonEntry e = EntryOfBarItem(v);
    EXPECT_EQ(e.iconFile, "pic.ico");
    EXPECT_EQ(e.iconIndex, 3);
    EXPECT_EQ(e.runMode, -1);
    EXPECT_EQ(BarItemOfEntry(e), v);
    EXPECT_EQ(EntryOfBarItem({"a,b,2", "", "", "", "", "7"}).iconFile, "a,b");
    EXPECT_EQ(EntryOfBarItem({"a,b,2", "", "", "", "", "7"}).runMode, 1);
}

// The look goes to the main settings file; a quoted command keeps its
// quotes through the bar file; the 100th button is refused with a beep.
TEST_F(ButtonEditorTest, LookQuotesAndTheButtonLimit) {
    ShowLeft();
    for (const auto &[size, stored] : std::vector<std::pair<std::string, std::string>>{
             {"abc", "29"}, {"2", "10"}, {"100", "69"}}) {
        TBUTTONCHANGEDLG d(nullptr, bar_, false, {});
        d.show();
        d.FormShow();
        d.id_btn_size->setText(QString::fromStdString(size));
        d.id_btn_flat->setChecked(false);
        QTest::mouseClick(d.Ok, Qt::LeftButton);
        EXPECT_EQ(d.ModalResult(), mrOk);
        EXPECT_EQ(Crudini("Buttonbar", "Buttonheight"), stored) << size;
        // The bar is built at the height the editor stored.
        EXPECT_EQ(ReadBarLookSettings().height, std::stoi(stored)) << size;
        EXPECT_EQ(Crudini("Buttonbar", "FlatIcons"), "0");
    }
    const std::string quoted = "\"/opt/with blank/prog\"";
    {
        TBUTTONCHANGEDLG d(nullptr, bar_, false, {});
        d.show();
        d.FormShow();
        d.id_btn_bar->setCurrentRow(0);
        d.fields->id_btn_command->setEditText(QString::fromStdString(quoted));
        d.fields->id_btn_param->setText("\"a b\" c");
        emit d.fields->Edited();
        // Up to 99 buttons; the 100th only beeps.
        while (d.Buttons().size() < 99)
            QTest::mouseClick(d.id_btn_add, Qt::LeftButton);
        QTest::mouseClick(d.id_btn_add, Qt::LeftButton);
        EXPECT_EQ(d.Buttons().size(), 99u);
        QTest::mouseClick(d.Ok, Qt::LeftButton);
    }
    EXPECT_EQ(BarValue("Buttoncount"), "99");
    EXPECT_EQ(BarValue("cmd1"), "\"" + quoted + "\"");
    EXPECT_EQ(ReadBarItem(bar_, 1).cmd, quoted);
    EXPECT_EQ(ReadBarItem(bar_, 1).param, "\"a b\" c");
}

// A new sub-bar opens in a nested editor with one button back to its parent.
TEST_F(ButtonEditorTest, ANewSubBarStartsWithTheWayBack) {
    ShowLeft();
    const std::string sub = (root_ / "config" / "tools.bar").string();
    TBUTTONCHANGEDLG d(nullptr, bar_, false, {});
    d.show();
    d.FormShow();
    d.id_btn_bar->setCurrentRow(1);
    QueueDialogAnswer(IDOK, sub); // the name of the new bar file
    bool nested = false;
    auto *poll = new QTimer(&d);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *n = dynamic_cast<TBUTTONCHANGEDLG *>(top);
            if (n == nullptr || n == &d || !n->isVisible())
                continue;
            poll->stop();
            nested = true;
            EXPECT_FALSE(n->id_btn_findbar->isEnabled());
            EXPECT_FALSE(n->id_btn_size->isEnabled());
            ASSERT_EQ(n->Buttons().size(), 1u);
            EXPECT_EQ(n->Buttons()[0].command, bar_);
            EXPECT_EQ(n->Buttons()[0].iconFile, "go-up");
            QTest::mouseClick(n->Ok, Qt::LeftButton);
            return;
        }
    });
    poll->start();
    QTest::mouseClick(d.id_btn_findbar, Qt::LeftButton);
    ClearDialogAnswers();
    ASSERT_TRUE(nested);
    EXPECT_EQ(d.Buttons()[1].command, sub);
    EXPECT_EQ(d.Buttons()[1].iconFile, "red.png"); // it had a picture already
    EXPECT_EQ(ReadBarButtonCount(sub), 1);
    EXPECT_EQ(ReadBarItem(sub, 1).cmd, bar_);
    // The bar being edited cannot be its own sub-bar.
    d.fields->id_btn_command->setEditText(QString::fromStdString(bar_));
    emit d.fields->Edited();
    dialogs_.asked.clear();
    QTest::mouseClick(d.id_btn_findbar, Qt::LeftButton);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find("twice for editing"), std::string::npos);
}

// Choosing another bar file after a change asks first (in the real box);
// Cancel keeps the bar and the change.
TEST_F(ButtonEditorTest, SwitchingBarsAfterAChangeAsks) {
    ShowLeft();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    TBUTTONCHANGEDLG d(nullptr, bar_, false, {});
    d.show();
    d.FormShow();
    d.id_btn_bar->setCurrentRow(0);
    d.fields->id_btn_ToolTip->setFocus();
    QTest::keyClicks(d.fields->id_btn_ToolTip, " now");
    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_Escape);
    QTest::mouseClick(d.id_btn_barfilesearch, Qt::LeftButton);
    SetDialogProvider(&dialogs_);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Button bar " + bar_ + " was changed!\nSave?");
    EXPECT_EQ(d.BarFile(), bar_);
    EXPECT_EQ(d.Buttons()[0].tooltip, "Make a mark now");
    EXPECT_EQ(BarValue("menu1"), "Make a mark");
}

// The bar's own menu: Change edits that one button in place.
TEST_F(ButtonEditorTest, ChangeOnTheBarsMenuEditsOneButton) {
    TQORVANMAIN &w = Show();
    ASSERT_NE(w.ButtonBar, nullptr);
    const QPoint at = w.ButtonBar->ButtonRect(1).center();
    bool shown = false;
    WhenShown<TONEBUTTONCHANGEDLG>([&](TONEBUTTONCHANGEDLG *d) {
        shown = true;
        EXPECT_EQ(d->fields->id_btn_command->currentText(), "/usr/bin/touch");
        EXPECT_EQ(d->fields->id_btn_param->text().toStdString(), marker_.string());
        d->fields->id_btn_ToolTip->setFocus();
        d->fields->id_btn_ToolTip->selectAll();
        QTest::keyClicks(d->fields->id_btn_ToolTip, "Touched");
        QTest::mouseClick(d->fields->id_btn_maximized, Qt::LeftButton);
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    w.ButtonBar->ContextCommand(200, at);
    ASSERT_TRUE(shown);
    EXPECT_EQ(BarValue("menu1"), "Touched");
    EXPECT_EQ(BarValue("iconic1"), "-1");
    EXPECT_EQ(BarValue("Buttoncount"), "2");
    EXPECT_EQ(BarValue("cmd2"), "cm_SrcFull");
    ASSERT_NE(w.ButtonBar, nullptr);
    EXPECT_EQ(w.ButtonBar->ButtonTipText(1, true), "Touched");
}

} // namespace
