// The program's own controls: in-place edit, clickable header, list box,
// percent bar, three-state check box, resolution fix.
#include "shared/widgets/cpercent.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/mycheck.h"
#include "shared/widgets/resfix.h"

#include "testutil.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Puts an in-place edit into a shown parent and records every reason it reports for leaving. The
// handler answers through its bool reference, so a test sets allow to let the edit go or to keep
// it; a refused attempt is recorded too. The parent owns the edit.
struct EditHost {
    QWidget parent;
    TInEdit *edit;
    std::vector<int> reasons;
    bool allow = true;
    EditHost() {
        parent.setFocusPolicy(Qt::StrongFocus);
        parent.resize(300, 100);
        edit = new TInEdit(&parent);
        edit->OnGoingOff = [this](TInEdit *, TGoingOffReason r, const QString &, bool &a) {
            reasons.push_back(r);
            a = allow;
        };
        // Qt gives the keyboard focus only within the active window, so the parent is shown and
        // activated before the edit asks for it. Without the focus there would be no loss of it to
        // report.
        parent.show();
        QApplication::setActiveWindow(&parent);
        edit->setText("name.txt");
        edit->show();
        edit->setFocus();
    }
    // The parent outlives `reasons`: closing it takes the focus from the
    // edit, which must not report into a vector already gone.
    ~EditHost() { edit->OnGoingOff = nullptr; }
};

} // namespace

TEST(InEdit, LeaveReasons) {
    // The text "name.txt" has 8 characters, so 0 and 8 are its two ends. Left and Right leave the
    // edit only from there; at 3, Left merely moves the cursor, and with Shift it does not leave
    // even at the start.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        int cursor; // -1: leave as is
        int reason; // -1: stays
    } cases[] = {
        {"Left at start", Qt::Key_Left, Qt::NoModifier, 0, 1},
        {"Left inside", Qt::Key_Left, Qt::NoModifier, 3, -1},
        {"Right at end", Qt::Key_Right, Qt::NoModifier, 8, 2},
        {"Shift+Left at start", Qt::Key_Left, Qt::ShiftModifier, 0, -1},
        {"Up", Qt::Key_Up, Qt::NoModifier, -1, 3},
        {"Down", Qt::Key_Down, Qt::NoModifier, -1, 4},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, -1, 5},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, -1, 6},
        {"Enter", Qt::Key_Return, Qt::NoModifier, -1, 7},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, -1, 8},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier, -1, 9},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier, -1, 10},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, -1, 11},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, -1, 12},
        {"Home", Qt::Key_Home, Qt::NoModifier, -1, -1},
    };
    for (const Case &c : cases) {
        // A new host for each key is needed because a successful exit hides the edit.
        EditHost h;
        if (c.cursor >= 0) {
            h.edit->deselect();
            h.edit->setCursorPosition(c.cursor);
        }
        QTest::keyClick(h.edit, static_cast<Qt::Key>(c.key), c.mods);
        if (c.reason < 0) {
            EXPECT_TRUE(h.reasons.empty()) << c.name;
            EXPECT_TRUE(h.edit->isVisible()) << c.name;
        } else {
            // The whole vector is compared, so exactly one report is allowed. Hiding the edit also
            // takes its focus away, and that must not add a 0 after the key's own reason.
            EXPECT_EQ(h.reasons, std::vector<int>{c.reason}) << c.name;
            EXPECT_FALSE(h.edit->isVisible()) << c.name;
        }
    }
}

TEST(InEdit, RefusedExitKeepsTheEditAndFocusLossReportsZero) {
    EditHost h;
    h.allow = false;
    QTest::keyClick(h.edit, Qt::Key_Return);
    // The refused Enter is still reported, but the edit stays open and can be left later.
    EXPECT_EQ(h.reasons, std::vector<int>{7});
    EXPECT_TRUE(h.edit->isVisible());

    h.allow = true;
    // Without this the 7 of the refused attempt would still stand before the 0 of the focus loss.
    h.reasons.clear();
    h.parent.setFocus();
    Pump(10);
    EXPECT_EQ(h.reasons, std::vector<int>{0});
    EXPECT_FALSE(h.edit->isVisible());
}

namespace {
// The sections end at 100, 150 and 230 while the header is 300 wide, so there are three borders to
// drag and an empty stretch at the right. Every section click is recorded by its index, counted
// from 0.
struct HeaderHost {
    THeaderClick header;
    std::vector<int> clicks;
    HeaderHost() {
        header.SetSections({{"Name", 100}, {"Ext", 50}, {"Size", 80}});
        header.resize(300, 20);
        header.OnSectionClick = [this](THeaderClick *, int s) { clicks.push_back(s); };
        header.show();
    }
};
// What a repaint of a result list leaves of a marker the rows do not cover:
// the owner here draws nothing, so every pixel the list clears shows its base
// colour and every pixel it leaves keeps the marker.
struct BkGndCase {
    int count;
    bool eraseBelow;
    int clearedFromY; // -1: nothing cleared
};

TEST(BkGndListBox, ClearsOnlyBelowTheRows) {
    // Rows are 16 pixels high in a list of 200, so five rows end at 80 and clearing starts there.
    // Without erase below, clearing starts at 0 and includes the area of the rows. 99 rows need
    // 1584 pixels, which leaves nothing below them to clear.
    const BkGndCase cases[] = {
        {5, true, 5 * 16}, {5, false, 0}, {0, true, 0}, {120, true, -1}, {99, true, -1},
    };
    for (const BkGndCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " rows, erase below " << c.eraseBelow);
        TBkGndListBox list;
        list.SetItemHeight(16);
        list.SetCount(c.count);
        list.setFrameShape(QFrame::NoFrame);
        list.resize(200, 200);
        list.OnDrawItem = [](QPainter *, int, const QRect &, bool, bool) {};
        list.show();
        EXPECT_FALSE(list.EraseBelowItems());
        list.SetEraseBelowItems(c.eraseBelow);
        // Pending show and layout events are handled first, so that the viewport has its final
        // size when the image is made from it.
        QApplication::processEvents();
        QWidget *view = list.viewport();
        QImage image(view->size(), QImage::Format_RGB32);
        const QColor marker(255, 0, 255);
        image.fill(marker);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor base = view->palette().color(QPalette::Base);
        // The lines at 79 and 80 are the last of the fifth row and the first below it, so a
        // boundary wrong by one pixel shows up. The other two are the top and bottom edges.
        for (int y : {0, 5 * 16 - 1, 5 * 16, view->height() - 1}) {
            const bool cleared = c.clearedFromY >= 0 && y >= c.clearedFromY;
            EXPECT_EQ(image.pixelColor(10, y), cleared ? base : marker) << "y " << y;
        }
    }
}

TEST(ResolutionFix, LaidOutEditsKeepTheHeightTheirTextNeeds) {
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    auto *tall = new QLineEdit(&form);
    auto *plain = new QLineEdit(&form);
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    column->addWidget(tall);
    column->addWidget(plain);
    column->addWidget(combo);
    tall->setMinimumHeight(60);
    form.show();
    QApplication::processEvents();
    // Taken before Apply, since it is the value that must survive it.
    const int comboEdit = combo->lineEdit()->height();
    TResolutionFix fix;
    fix.Apply(&form, 120);
    // The layout assigns the new heights while events are processed, so they can be read only
    // after this.
    QApplication::processEvents();
    // 48 is four fifths of the minimum height of 60, the same ratio that turns 25 into 20 for an
    // edit without a layout.
    EXPECT_EQ(tall->height(), 48);
    // Scaling must not push an edit below the height its text needs, and the edit inside the combo
    // box must not be scaled at all.
    EXPECT_GE(plain->height(), plain->minimumSizeHint().height());
    EXPECT_EQ(combo->lineEdit()->height(), comboEdit);
}

} // namespace

TEST(HeaderClick, ClicksReportTheSectionAwayFromBorders) {
    // Both ends of the click matter. Pressing at 50 and releasing at 97 stays in section 0 but
    // ends too near the border at 100, and a release at y = 40 is below the 20 pixel header;
    // neither counts as a click.
    struct Case {
        int pressX, releaseX, releaseY;
        std::vector<int> clicks;
    } cases[] = {
        {50, 50, 10, {0}},   {120, 120, 10, {1}},
        {200, 200, 10, {2}}, {50, 97, 10, {}}, // 3 pixels from a border
        {50, 50, 40, {}},                      // released outside
        {250, 250, 10, {}},                    // no section there (the last one ends at 230)
    };
    for (const Case &c : cases) {
        HeaderHost h;
        QTest::mousePress(&h.header, Qt::LeftButton, {}, QPoint(c.pressX, 10));
        QTest::mouseRelease(&h.header, Qt::LeftButton, {}, QPoint(c.releaseX, c.releaseY));
        EXPECT_EQ(h.clicks, c.clicks) << c.pressX << "->" << c.releaseX;
    }
}

TEST(HeaderClick, DragWidensAndEscRestores) {
    HeaderHost h;
    std::vector<std::pair<int, int>> sized;
    h.header.OnSized = [&](THeaderClick *, int s, int w) { sized.emplace_back(s, w); };
    QTest::mousePress(&h.header, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(&h.header, QPoint(130, 10));
    // This event states that the left button is held during the move, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 10), QPointF(130, 10), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.header, &move);
    // The press was on the border at 100 and the pointer went 30 to the right, so section 0 is
    // already wider during the drag, before the button is released.
    EXPECT_EQ(h.header.SectionWidth(0), 130);
    QTest::keyClick(&h.header, Qt::Key_Escape);
    EXPECT_EQ(h.header.SectionWidth(0), 100);
    QTest::mouseRelease(&h.header, Qt::LeftButton, {}, QPoint(130, 10));
    // The release after Esc must not count as a click or as a finished resize.
    EXPECT_TRUE(h.clicks.empty());
    EXPECT_TRUE(sized.empty());

    // Without Esc the new width stays, is reported once, and no click follows.
    QTest::mousePress(&h.header, Qt::LeftButton, {}, QPoint(150, 10));
    QMouseEvent move2(QEvent::MouseMove, QPointF(170, 10), QPointF(170, 10), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.header, &move2);
    QTest::mouseRelease(&h.header, Qt::LeftButton, {}, QPoint(170, 10));
    // Esc brought section 0 back to 100, so the border of section 1 is at 150 again. Dragging it
    // to 170 makes that section 50 + 20 = 70 wide.
    EXPECT_EQ(h.header.SectionWidth(1), 70);
    EXPECT_EQ(sized, (std::vector<std::pair<int, int>>{{1, 70}}));
    EXPECT_TRUE(h.clicks.empty());
}

TEST(MyListBox, TypedCharactersGoToTheOwnerOnly) {
    TMyListBox list;
    list.SetCount(20);
    list.resize(200, 200);
    list.show();
    list.SetItemIndex(0);
    QString typed;
    int changes = 0;
    list.OnKeyPress1 = [&](TMyListBox *, QString k) { typed += k; };
    list.OnChange = [&](TMyListBox *) { ++changes; };
    changes = 0;
    // Each letter is passed to the owner and must not move the selection; Down does move it, and
    // causes exactly one change.
    QTest::keyClicks(&list, "ab");
    EXPECT_EQ(typed, "ab");
    EXPECT_EQ(list.ItemIndex(), 0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

TEST(MyListBox, LeftButtonHandlerCanCancelTheSelection) {
    TMyListBox list;
    list.SetCount(20);
    list.SetItemHeight(16);
    list.resize(200, 200);
    list.show();
    list.SetItemIndex(0);
    int clicks = 0, changes = 0;
    list.OnClick = [&](TMyListBox *) { ++clicks; };
    list.OnChange = [&](TMyListBox *) { ++changes; };
    // The handler gets the message by reference, and setting Msg to 0 tells the list not to select
    // the row.
    list.OnLButtonDown = [](QObject *, TWMMouse &m) { m.Msg = 0; };
    // y = 53 lies in the row from 48 to 63, which is index 3. This relies on the item height of 16
    // and on the list not being scrolled.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 16 * 3 + 5));
    EXPECT_EQ(list.ItemIndex(), 0);
    list.OnLButtonDown = nullptr;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 16 * 3 + 5));
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 16 * 3 + 5));
    // All three mouse clicks are counted, also the first, whose selection was cancelled.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(changes, 1); // same caret: a click but no change
}

TEST(MyListBox, ColumnWidthOnlyWithColumns) {
    TMyListBox list;
    list.resize(300, 200);
    list.SetTrueColumnWidth(120);
    EXPECT_EQ(list.TrueColumnWidth(), 0); // ignored, not remembered
    // Columns have to be set first, because a width given without them is dropped. The width of
    // 5000 is then kept as given, and only the effective width is limited to the viewport.
    list.SetColumns(1);
    list.SetTrueColumnWidth(5000);
    EXPECT_EQ(list.TrueColumnWidth(), 5000);
    EXPECT_EQ(list.EffectiveColumnWidth(), list.viewport()->width());
}

TEST(SmallControls, PercentBarClamps) {
    TPercentPanel bar;
    // Values outside 0 to 100 are moved to the nearer end.
    for (auto [in, out] : {std::pair{150, 100}, {-3, 0}, {42, 42}}) {
        bar.SetPercent(in);
        EXPECT_EQ(bar.Percent(), out) << in;
    }
}

TEST(SmallControls, ThreeStateCheckBoxOrder) {
    TMyCheckBox box("x");
    box.setTristate(true);
    std::vector<Qt::CheckState> seen;
    for (int i = 0; i < 3; ++i) {
        box.click();
        seen.push_back(box.checkState());
    }
    // A plain Qt check box would go from unchecked to partially checked first; here checked comes
    // first.
    EXPECT_EQ(seen,
              (std::vector<Qt::CheckState>{Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked}));
    TMyCheckBox two("y");
    two.click();
    two.click();
    EXPECT_EQ(two.checkState(), Qt::Unchecked);
}

TEST(SmallControls, ResolutionFixScalesEditsWithTheParentsFont) {
    QWidget form;
    auto *plain = new QLineEdit(&form);
    auto *ownFont = new QLineEdit(&form);
    // Giving the edit a font unlike the form's is what exempts it from scaling: it stays at 25,
    // while the edit with the inherited font shrinks to 20.
    QFont f = ownFont->font();
    f.setPointSize(f.pointSize() + 1);
    ownFont->setFont(f);
    plain->resize(100, 25);
    ownFont->resize(100, 25);
    TResolutionFix fix;
    fix.Apply(&form, 120);
    EXPECT_EQ(plain->height(), 20);
    EXPECT_EQ(ownFont->height(), 25);
}
