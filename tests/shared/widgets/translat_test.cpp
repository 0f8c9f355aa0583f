// Form translation: texts by tag, lists of pieces, right-to-left mirroring and
// the dialog font, on real widgets under the offscreen platform.
#include "shared/widgets/translat.h"

#include "shared/texts.h"
#include "shared/widgets/stdtreed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QWidget>

namespace {

// Widgets can't exist without a QApplication, so the first fixture to run makes one and later
// calls find it through instance(). It is never deleted and serves all the tests in the process.
// The platform variable has to be set before the constructor, which reads it; a value already in
// the environment wins.
void EnsureApp() {
    if (!QApplication::instance()) {
        // Windows are never shown on a screen here.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and outlast this call.
        static int argc = 1;
        static char name[] = "translat_test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// The position is relative to the parent, which also owns the widget. Tests pass tag 0 for a
// control that has no text of its own in the language file.
template <class W> W *Make(QWidget *parent, int tag, int x = 0, int y = 0, int w = 50, int h = 20) {
    auto *widget = new W(parent);
    widget->setProperty("tag", tag);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The alignment a label is drawn with, after its layout direction.
Qt::Alignment Shown(const QLabel *label) {
    // visualAlignment swaps left and right for a right-to-left widget and marks the result
    // AlignAbsolute. That mark is masked off so results compare equal to plain flags.
    return QStyle::visualAlignment(label->layoutDirection(), label->alignment()) &
           ~Qt::AlignAbsolute;
}

// The language text and the dialog font settings are global, so both are reset before and after
// each test and no test sees what another one loaded.
class TranslateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This must come before the first QWidget, since Qt aborts when a widget is made without
        // an application.
        EnsureApp();
        FreeLanguageFile();
        SetDialogFontSettings({});
        form_ = new QWidget;
        form_->resize(300, 200);
    }
    void TearDown() override {
        // Deletes the controls too, as they are children of the form. The TTranslate objects are
        // locals of the test bodies and are already gone by now.
        delete form_;
        FreeLanguageFile();
        SetDialogFontSettings({});
    }
    QWidget *form_ = nullptr;
};

TEST_F(TranslateTest, TextsByTagRelativeAndAbsolute) {
    LoadLanguageText("4002=Abbrechen\r\n"
                     "5041=Kopieren\r\n"
                     "5053=&Unterverzeichnisse\r\n"
                     "5055=\r\n"
                     "5056=Gruppe\r\n"
                     "5057=&Datei\r\n"
                     "5058=Men\xC3\xBC\r\n");
    form_->setWindowTitle("Copy");
    form_->setProperty("tag", 1);
    auto *check = Make<QCheckBox>(form_, 13);
    check->setText("&Subdirectories");
    auto *cancel = Make<QPushButton>(form_, 4002);
    cancel->setText("Cancel");
    auto *ok = Make<QPushButton>(form_, 4001); // the language file lacks 4001
    ok->setText("OK");
    auto *untagged = Make<QLabel>(form_, 0);
    untagged->setText("stays");
    // Tag 15 leads to 5055, which is in the file but empty; an empty text must not blank the
    // label.
    auto *emptyText = Make<QLabel>(form_, 15);
    emptyText->setText("keeps its text");
    auto *group = Make<QGroupBox>(form_, 16);
    group->setTitle("Group");
    auto *inGroup = Make<QPushButton>(group, 17); // nested controls are found too
    inGroup->setText("&File");
    // An action is not a widget, yet as a tagged child of the form it gets its text as well.
    auto *action = new QAction("Menu", form_);
    action->setProperty("tag", 18);

    // Small tags count from the base 5040: the form's tag 1 gives 5041 and the check box's 13
    // gives 5053. Cancel's tag 4002 is looked up as it stands; adding the base would give 9042,
    // which the file lacks.
    TTranslate tr(form_, 5040);
    tr.Loaded();
    EXPECT_EQ(form_->windowTitle(), "Kopieren");
    EXPECT_EQ(check->text(), "&Unterverzeichnisse");
    EXPECT_EQ(cancel->text(), "Abbrechen");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(untagged->text(), "stays");
    EXPECT_EQ(emptyText->text(), "keeps its text");
    EXPECT_EQ(group->title(), "Gruppe");
    EXPECT_EQ(inGroup->text(), "&Datei");
    EXPECT_EQ(action->text(), QString::fromUtf8("Men\xC3\xBC"));
}

// The form carries no tag here. Text 100 equals the base plus zero, so a missing tag treated as 0
// would wrongly replace the caption.
TEST_F(TranslateTest, FormCaptionNeedsAFormTag) {
    LoadLanguageText("100=Base text\r\n");
    form_->setWindowTitle("Original");
    TTranslate tr(form_, 100);
    tr.Loaded();
    EXPECT_EQ(form_->windowTitle(), "Original");
}

TEST_F(TranslateTest, PiecesNameItemsPagesAndRadioGroups) {
    // The doubled backslash puts a backslash and an n into the text, which separate the pieces; a
    // real line break would end the entry.
    LoadLanguageText("201=Eins\\nZwei\r\n"
                     "202=Erste\\nZweite\\nDritte\\nVierte\r\n"
                     "203=Auswahl\\nLinks\\nRechts\r\n");
    auto *combo = Make<QComboBox>(form_, 1);
    combo->addItems({"One", "Two", "Three"});
    auto *tabs = Make<QTabWidget>(form_, 2, 0, 0, 200, 100);
    tabs->addTab(new QWidget, "First");
    tabs->addTab(new QWidget, "Second");
    auto *radio = Make<QGroupBox>(form_, 3, 0, 0, 200, 100);
    // This property makes the box take the first piece as its title and hand the rest to its radio
    // buttons in order, though the buttons have no tags.
    radio->setProperty("radiogroup", true);
    auto *left = new QRadioButton("Left", radio);
    auto *right = new QRadioButton("Right", radio);
    auto *both = new QRadioButton("Both", radio);

    TTranslate tr(form_, 200);
    tr.Loaded();
    EXPECT_EQ(combo->itemText(0), "Eins");
    EXPECT_EQ(combo->itemText(1), "Zwei");
    // Two pieces for three items: the item without a piece keeps its text.
    EXPECT_EQ(combo->itemText(2), "Three");
    // Four pieces for two pages: the surplus ones are dropped and no page is added.
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Erste");
    EXPECT_EQ(tabs->tabText(1), "Zweite");
    EXPECT_EQ(radio->title(), "Auswahl");
    EXPECT_EQ(left->text(), "Links");
    EXPECT_EQ(right->text(), "Rechts");
    EXPECT_EQ(both->text(), "Both");
}

TEST_F(TranslateTest, RightToLeftMirrorsOnceAndBack) {
    // The directive looks like a remark line, but it is what switches right-to-left on.
    LoadLanguageText("; righttoleft\r\n");
    ASSERT_TRUE(RightToLeftOn());
    auto *label = Make<QLabel>(form_, 0, 10, 5, 50, 20);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *rightLabel = Make<QLabel>(form_, 0, 0, 30, 40, 20);
    rightLabel->setAlignment(Qt::AlignRight);
    auto *centred = Make<QLabel>(form_, 0, 100, 60, 40, 20);
    centred->setAlignment(Qt::AlignHCenter);
    auto *panel = Make<QWidget>(form_, 0, 20, 100, 120, 60);
    auto *inPanel = Make<QCheckBox>(panel, 0, 5, 5, 30, 20);
    // With a parent width of 0, mirroring would give 0 - 7 - 25 = -32 and push the button out of
    // its parent.
    auto *zeroParent = Make<QWidget>(form_, 0, 200, 150, 0, 0);
    auto *inZero = Make<QPushButton>(zeroParent, 0, 7, 3, 25, 10);
    auto *more = Make<QPushButton>(form_, 0, 250, 170, 30, 20);
    more->setText(">>");

    TTranslate tr(form_);
    tr.Loaded();
    EXPECT_TRUE(tr.Mirrored());
    // The mirrored place is parent width - x - own width: 300 - 10 - 50 = 240.
    EXPECT_EQ(label->x(), 240);
    EXPECT_EQ(Shown(label), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(rightLabel->x(), 260);
    EXPECT_EQ(Shown(rightLabel) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(Shown(centred) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(panel->x(), 160);
    // The child is mirrored inside its own parent, not the form: 120 - 5 - 30 = 85.
    EXPECT_EQ(inPanel->x(), 85); // within the panel's width
    EXPECT_EQ(inPanel->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(inZero->x(), 7); // a parent without width keeps the place
    EXPECT_EQ(more->text(), "<<");
    EXPECT_EQ(label->y(), 5);

    // Translating again (after a language change) does not mirror twice.
    tr.TranslateForm();
    // A second mirroring would bring the label back to 300 - 240 - 50 = 10.
    EXPECT_EQ(label->x(), 240);
    EXPECT_EQ(panel->x(), 160);

    // A left-to-right language mirrors the form back.
    LoadLanguageText("1=x\r\n");
    // The same object has to be used, since it knows that the form is mirrored now and must be
    // turned back.
    tr.TranslateForm();
    EXPECT_FALSE(tr.Mirrored());
    EXPECT_EQ(label->x(), 10);
    EXPECT_EQ(Shown(label), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(more->text(), ">>");
    EXPECT_EQ(panel->x(), 20);
    EXPECT_EQ(inPanel->x(), 5);
    EXPECT_EQ(inPanel->layoutDirection(), Qt::LeftToRight);
}

TEST_F(TranslateTest, LeftToRightLeavesTheLayout) {
    LoadLanguageText("1=x\r\n");
    auto *label = Make<QLabel>(form_, 0, 10, 5, 50, 20);
    TTranslate tr(form_);
    tr.Loaded();
    EXPECT_FALSE(tr.Mirrored());
    EXPECT_EQ(label->x(), 10);
}

TEST_F(TranslateTest, DialogFontSwitchAndApplication) {
    struct Case {
        DialogFontSettings settings;
        bool on;
    };
    // A size alone does not switch the dialog font on; a name, a weight other than 400 or the
    // charset 238 does so by itself.
    const Case cases[] = {
        {{"", 0, 400, 0}, false}, {{"", 12, 400, 0}, false}, {{"DejaVu Sans", 0, 400, 0}, true},
        {{"", 0, 700, 0}, true},  {{"", 0, 400, 238}, true},
    };
    for (const Case &c : cases) {
        SetDialogFontSettings(c.settings);
        EXPECT_EQ(DialogFontOn(), c.on) << c.settings.name << " " << c.settings.size << " "
                                        << c.settings.weight << " " << c.settings.charset;
    }

    SetDialogFontSettings({"DejaVu Sans", 14, 700, 0});
    QFont f("Courier", 9);
    f.setFixedPitch(true);
    ApplyLanguageFont(f);
    EXPECT_EQ(f.family(), "DejaVu Sans");
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.fixedPitch());

    SetDialogFontSettings({"", 0, 400, 1});
    QFont g("Courier", 9);
    g.setBold(true);
    ApplyLanguageFont(g);
    // Size 0 leaves the font's own size, while weight 400 still takes the bold away.
    EXPECT_EQ(g.pointSize(), 9);
    EXPECT_FALSE(g.bold());

    SetDialogFontSettings({"DejaVu Sans", 11, 700, 0});
    auto *label = Make<QLabel>(form_, 0);
    auto *button = Make<QPushButton>(form_, 0);
    TTranslate tr(form_);
    tr.Loaded();
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pointSize(), 11);
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(form_->font().bold());
}

// Forms laid out by Qt layouts stay mirrored once they are shown and resized:
// a control at the left edge in a left-to-right language sits at the right
// edge, and the input dialog's line and ">>" button swap sides.
TEST_F(TranslateTest, LaidOutFormsStayMirroredWhenShownAndResized) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        LoadLanguageText(rtl ? "; righttoleft\r\n" : "1=x\r\n");
        QWidget form;
        auto *row = new QHBoxLayout(&form);
        auto *first = new QPushButton("First", &form);
        auto *box = new QCheckBox("Option", &form);
        row->addWidget(first);
        row->addWidget(box);
        // The stretch takes the spare width, so the two controls stay together at the leading
        // edge.
        row->addStretch(1);
        TTranslate tr(&form);
        tr.Loaded();
        form.resize(400, 60);
        form.show();
        QApplication::processEvents();
        const int margin = row->contentsMargins().left();
        // The second width makes the layout place everything again, which would undo a mirroring
        // that had only moved the controls once.
        for (const int width : {400, 520}) {
            form.resize(width, 60);
            QApplication::processEvents();
            if (rtl) {
                // QRect::right() is x + width - 1, hence the extra 1: with a margin of 9 and a
                // width of 400 the edge is at 390.
                EXPECT_EQ(first->geometry().right(), width - 1 - margin) << width;
                EXPECT_LT(box->x(), first->x()) << width;
            } else {
                EXPECT_EQ(first->x(), margin) << width;
                EXPECT_GT(box->x(), first->x()) << width;
            }
            EXPECT_EQ(box->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        }

        // No TTranslate is made for this dialog here, so its mirroring has to come from the dialog
        // itself, under the language loaded above.
        TSTDTREEDLG dlg;
        dlg.resize(357, 120);
        dlg.show();
        QApplication::processEvents();
        for (const int width : {357, 480}) {
            dlg.resize(width, 120);
            QApplication::processEvents();
            const bool lineLeft = dlg.InputLine->x() < dlg.BrowseButton->x();
            EXPECT_EQ(lineLeft, !rtl) << width;
            EXPECT_EQ(dlg.OK->x() < dlg.Cancel->x(), !rtl) << width;
            // The gap between the input line and the edge it starts from: the right edge when
            // mirrored, otherwise the left.
            const int lineEdge =
                rtl ? width - 1 - dlg.InputLine->geometry().right() : dlg.InputLine->x();
            EXPECT_LT(lineEdge, 20) << width;
        }
        EXPECT_EQ(dlg.BrowseButton->text(), rtl ? "<<" : ">>");
        dlg.hide();
    }
}

} // namespace
