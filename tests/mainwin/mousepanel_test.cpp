// The mouse on the panels (offscreen): the divider's snaps and tip, the drag
// threshold, selecting with the left button, the second click that renames
// in place, the header dragged wider, and the panel a click activates.
#include "windowfixture.h"

#include "mainwin/panels/fonts.h"
#include "mainwin/panels/mousepanel.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/mypanel.h"

#include <QMouseEvent>

namespace {

// Checks the panels' mouse handling on two levels. The first tests pass plain numbers to the
// divider and drag-threshold functions; the others send events to a shown window and read back
// selection, widths, paths and source side. PanelMouse puts extra files in the left folder, finds
// a row by its entry's name and delivers clicks or single press, move and release events; a
// derived fixture repeats this with another configuration. Both event helpers process pending
// events before they return, so an expectation can follow directly.
TEST(DividerMath, SnapsToQuartersWithTheirOwnBoundaries) {
    // Ratios are thousandths of the window. The first three boundaries lie midway between quarters
    // (125, 375, 625), but the last is 825 and not 875, so 850 already snaps to 1000.
    const std::pair<int, int> cases[] = {
        {0, 0},     {124, 0},   {125, 250}, {300, 250},  {374, 250},  {375, 500},   {624, 500},
        {625, 750}, {800, 750}, {824, 750}, {825, 1000}, {850, 1000}, {1000, 1000},
    };
    for (auto [ratio, snapped] : cases)
        EXPECT_EQ(SnapDividerRatio(ratio), snapped) << ratio;
}

TEST(DividerMath, RatioFromThePointerClampedToTheWindow) {
    // Side by side: the divider's left edge plus the pointer, 2 pixels added.
    EXPECT_EQ(DividerRatioSideBySide(0, 398, 800), 500);
    // The lower limit is 2, not 0: the position is held at 0 before the 2 pixels are added, and 2
    // * 1000 / 800 is 2 in whole numbers.
    EXPECT_EQ(DividerRatioSideBySide(-1000, 398, 800), 2);
    EXPECT_EQ(DividerRatioSideBySide(5000, 398, 800), 1000);
    // One above the other: the share of the height the panels share.
    EXPECT_EQ(DividerRatioVertical(0, 250, 0, 500), 500);
    // No pixels are added in this direction, so the ratio does reach 0.
    EXPECT_EQ(DividerRatioVertical(-900, 250, 0, 500), 0);
    EXPECT_EQ(DividerRatioVertical(900, 250, 0, 500), 1000);
    EXPECT_EQ(DividerTipText(500), "50.0 %");
    EXPECT_EQ(DividerTipText(1000), "100.0 %");
    EXPECT_EQ(DividerTipText(5), "0.5 %");
}

// With an item height of 17, a move of 9 on either axis is enough, while 8 on both is not: the
// axes are not summed. Time and distance must both pass, so 20 pixels after 0 ms is no drag, and
// 124 ms is still too early.
TEST(DragThreshold, HalfAnItemHeightAndMoreThan124Milliseconds) {
    struct Case {
        int dx, dy;
        int64_t ms;
        bool passed;
    } cases[] = {
        {9, 0, 200, true},  {0, -9, 200, true}, {8, 8, 200, false},
        {9, 0, 124, false}, {9, 0, 125, true},  {-20, 20, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DragThresholdPassed(c.dx, c.dy, c.ms, 17), c.passed)
            << c.dx << "," << c.dy << " after " << c.ms;
}

class PanelMouse : public MainWindowTest {
  protected:
    // The files exist before a test shows the window, so the first listing already holds them.
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char *n : {"c1.txt", "c2.txt", "c3.txt"})
            std::ofstream(leftDir_ / n) << n;
    }
    // The fixed size keeps pixel positions predictable. The wait uses EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    TQORVANMAIN &ShowActive() {
        TQORVANMAIN &w = ShowLeft();
        w.resize(800, 600);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QApplication::processEvents();
        return w;
    }
    // Gives -1 for a name that is not listed. RowPoint passes the index on unchecked, so a test
    // may only name entries the panel shows.
    int IndexOf(int side, const std::string &name) {
        const std::vector<std::string> names = Names(side);
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int(it - names.begin());
    }
    // The point is in viewport coordinates, so events that use it must go to the list's viewport
    // and not to the list itself.
    QPoint RowPoint(int side, const std::string &name) {
        TMyListBox *list = window_->P[side].list;
        return list->visualRect(list->model()->index(IndexOf(side, name), 0)).center();
    }
    void Click(int side, const std::string &name, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(window_->P[side].list->viewport(), Qt::LeftButton, mods,
                          RowPoint(side, name));
        QApplication::processEvents();
    }
    // The result follows the listing's order, not the order of the clicks, and expected vectors
    // must be written that way.
    std::vector<std::string> Selected(int side) {
        std::vector<std::string> out;
        const std::vector<std::string> names = Names(side);
        for (int i = 0; i < int(names.size()); ++i)
            if (IsPanelItemSelected(side, i))
                out.push_back(names[size_t(i)]);
        return out;
    }
    void Mouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers mods) {
        // A release reports no button as still held; a press and a move report theirs, which makes
        // the move part of a drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent e(type, at, target->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(target, &e);
        QApplication::processEvents();
    }
};

TEST_F(PanelMouse, DividerDraggedWithShiftSnapsAndWithoutFollowsThePointer) {
    TQORVANMAIN &w = ShowActive();
    const int cw = w.centralWidget()->width();
    struct Case {
        int percent;
        Qt::KeyboardModifiers mods;
        int ratio;
    } cases[] = {
        {85, Qt::ShiftModifier, 1000},
        {80, Qt::ShiftModifier, 750},
        {30, Qt::ControlModifier, 250},
        {60, Qt::NoModifier, 600},
    };
    // Each case starts from wherever the previous one left the divider. Ctrl snaps just as Shift
    // does: 30 percent is 300 and goes to 250.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        QWidget *split = w.SplitPanel;
        const QPoint in(1, split->height() / 2);
        Mouse(split, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::NoModifier);
        // To the pointer's place in the window: the divider's own coordinates.
        const int targetX = cw * c.percent / 100 - 2;
        // The 2 pixels taken off the target cancel those the ratio adds: in a width of 800, 60
        // percent aims at 478, and 480 * 1000 / 800 is 600.
        const QPoint to(targetX - split->x(), in.y());
        Mouse(split, QEvent::MouseMove, to, Qt::LeftButton, c.mods);
        Mouse(split, QEvent::MouseButtonRelease, to, Qt::LeftButton, c.mods);
        // A snapped ratio must match exactly; a free one may be off by 2 because the pointer moves
        // in whole pixels.
        EXPECT_NEAR(w.DividerRatio(), c.ratio, c.mods == Qt::NoModifier ? 2 : 0);
        // The panels follow the divider.
        EXPECT_NEAR(w.P[LeftSide].frame->width(), cw * w.DividerRatio() / 1000 - 3, 1);
    }
}

TEST_F(PanelMouse, LeftButtonSelectsWithCtrlAndShift) {
    TQORVANMAIN &w = ShowActive();
    Click(LeftSide, "c1.txt");
    EXPECT_TRUE(Selected(LeftSide).empty()); // the right button selects; a click moves the caret
    // The range runs from the caret, left on c1.txt by the click before, to the clicked entry.
    Click(LeftSide, "c3.txt", Qt::ShiftModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c1.txt", "c2.txt", "c3.txt"}));
    // Index -1 clears the whole panel. The caret stays on c3.txt, which is why the next Ctrl click
    // selects that entry too.
    SelectPanelItem(LeftSide, false, -1);
    w.SyncPanel(LeftSide);
    // The first Ctrl click takes the caret's entry with it.
    Click(LeftSide, "a.txt", Qt::ControlModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"a.txt", "c3.txt"}));
    Click(LeftSide, "c1.txt", Qt::ControlModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"a.txt", "c1.txt", "c3.txt"}));
}

class PanelMouseLeftSelects : public PanelMouse {
  protected:
    // The setting has to be in extraIni_ before the base setup runs. With it a plain left click
    // selects its entry instead of only moving the caret.
    void SetUp() override {
        extraIni_ = "[Configuration]\r\nUseRightButton=0\r\n";
        PanelMouse::SetUp();
    }
};

TEST_F(PanelMouseLeftSelects, AClickOnASelectedEntryDeselectsTheOthersOnlyAtTheRelease) {
    TQORVANMAIN &w = ShowActive();
    Click(LeftSide, "c1.txt");
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c1.txt"}));
    Click(LeftSide, "c3.txt", Qt::ShiftModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c1.txt", "c2.txt", "c3.txt"}));
    QWidget *vp = w.P[LeftSide].list->viewport();
    const QPoint at = RowPoint(LeftSide, "c2.txt");
    // Press and release are sent separately so that the selection can be checked between them.
    Mouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(Selected(LeftSide).size(), 3u); // still all three: it may be dragged
    Mouse(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c2.txt"}));
    // A drag past the threshold ends the click: the selection stays.
    Click(LeftSide, "c3.txt", Qt::ShiftModifier);
    const QPoint from = RowPoint(LeftSide, "c3.txt");
    Mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::NoModifier);
    // Longer than the 124 ms of the drag threshold; the move of three item heights then meets the
    // distance as well.
    QTest::qWait(150);
    Mouse(vp, QEvent::MouseMove, from + QPoint(0, 3 * w.P[LeftSide].list->ItemHeight()),
          Qt::LeftButton, Qt::NoModifier);
    // The release is back at the starting point, so only the move in between tells this from a
    // click, which would have left c3.txt alone.
    Mouse(vp, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c2.txt", "c3.txt"}));
}

TEST_F(PanelMouse, SecondClickOnTheCaretRenamesButADoubleClickDoesNot) {
    TQORVANMAIN &w = ShowActive();
    Click(LeftSide, "c2.txt");
    EXPECT_TRUE(w.InPlaceEdit == nullptr || !w.InPlaceEdit->isVisible());
    QTest::qWait(600); // no double click
    Click(LeftSide, "c2.txt");
    // The editor appears some time after the click, so its showing is polled for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.InPlaceEdit && w.InPlaceEdit->isVisible(); }, 30000));
    EXPECT_EQ(w.InPlaceEdit->text(), "c2.txt");
    QTest::keyClick(w.InPlaceEdit, Qt::Key_Escape);
    ASSERT_FALSE(w.InPlaceEdit->isVisible());

    // A double click opens the folder and starts no rename: the first
    // click of it would have started one.
    Click(LeftSide, "sub");
    // Keeps the next click from pairing with this one; it then lands on an entry that already has
    // the caret, the case that starts a rename.
    QTest::qWait(600);
    QWidget *vp = w.P[LeftSide].list->viewport();
    const QPoint at = RowPoint(LeftSide, "sub");
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Panels[LeftSide].path.find("\\sub") != std::string::npos; }, 30000));
    // Gives a rename that was still pending time to show; checked at once, the expectation could
    // pass too early.
    QTest::qWait(700);
    EXPECT_FALSE(w.InPlaceEdit->isVisible());
}

TEST_F(PanelMouse, RightButtonTogglesAndPaintsWhatItPasses) {
    TQORVANMAIN &w = ShowActive();
    QWidget *vp = w.P[LeftSide].list->viewport();
    const auto right = [&](QEvent::Type type, const std::string &name) {
        Mouse(vp, type, RowPoint(LeftSide, name), Qt::RightButton, Qt::NoModifier);
    };
    right(QEvent::MouseButtonPress, "c1.txt");
    right(QEvent::MouseButtonRelease, "c1.txt");
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"c1.txt"}));
    right(QEvent::MouseButtonPress, "c1.txt");
    right(QEvent::MouseButtonRelease, "c1.txt");
    EXPECT_TRUE(Selected(LeftSide).empty());
    // Held down from a.txt to c2.txt: all of them; back up over c2.txt
    // while deselecting (it started on a selected entry) takes them off again.
    right(QEvent::MouseButtonPress, "a.txt");
    // The pointer jumps straight from a.txt to c2.txt with no event over the rows between, yet
    // b.bin and c1.txt must be selected too.
    right(QEvent::MouseMove, "c2.txt");
    right(QEvent::MouseButtonRelease, "c2.txt");
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"a.txt", "b.bin", "c1.txt", "c2.txt"}));
    right(QEvent::MouseButtonPress, "c2.txt");
    right(QEvent::MouseMove, "b.bin");
    right(QEvent::MouseButtonRelease, "b.bin");
    EXPECT_EQ(Selected(LeftSide), (std::vector<std::string>{"a.txt"}));
    // In the other panel the right button makes it the source as well.
    Mouse(w.P[RightSide].list->viewport(), QEvent::MouseButtonPress, RowPoint(RightSide, "c.doc"),
          Qt::RightButton, Qt::NoModifier);
    // The press alone has done both; no release was sent.
    EXPECT_EQ(SourceSide, RightSide);
    EXPECT_EQ(Selected(RightSide), (std::vector<std::string>{"c.doc"}));
}

TEST_F(PanelMouse, HeaderDraggedWiderMovesTheStopsOfBothPanels) {
    TQORVANMAIN &w = ShowActive();
    THeaderClick *h = w.P[LeftSide].header;
    ASSERT_GE(h->SectionCount(), 4);
    const int w0 = h->SectionWidth(0), w1 = h->SectionWidth(1);
    // A copy, since the drag changes the global stops.
    const TabStopSet before = TabStops;
    // The right edge of section 1, counted from the header's left.
    const QPoint border(w0 + w1, h->height() / 2);
    QTest::mousePress(h, Qt::LeftButton, {}, border);
    Mouse(h, QEvent::MouseMove, border + QPoint(30, 0), Qt::LeftButton, Qt::NoModifier);
    QTest::mouseRelease(h, Qt::LeftButton, {}, border + QPoint(30, 0));
    QApplication::processEvents();
    EXPECT_EQ(h->SectionWidth(1), w1 + 30);
    // The stops shift by the same 30 pixels as the border, and the right header follows although
    // only the left one was dragged.
    EXPECT_EQ(TabStops.b0, before.b0 + 30);
    EXPECT_EQ(TabStops.b2, before.b2 + 30);
    EXPECT_EQ(w.P[RightSide].header->SectionWidth(1), w1 + 30);
}

TEST_F(PanelMouse, AClickInTheOtherListMakesItTheSourcePanel) {
    ShowActive();
    // The first click must cause a change to prove anything, and the clicks below alternate sides
    // for the same reason.
    ASSERT_EQ(SourceSide, LeftSide);
    Click(RightSide, "c.doc");
    EXPECT_EQ(SourceSide, RightSide);
    Click(LeftSide, "a.txt");
    EXPECT_EQ(SourceSide, LeftSide);
    // So does a click on its path line or its size line.
    TQORVANMAIN &w = *window_;
    // Without a position the click lands in the middle of the widget.
    QTest::mouseClick(w.P[RightSide].path, Qt::LeftButton);
    EXPECT_EQ(SourceSide, RightSide);
    QTest::mouseClick(w.P[LeftSide].size, Qt::LeftButton);
    EXPECT_EQ(SourceSide, LeftSide);
}

} // namespace
