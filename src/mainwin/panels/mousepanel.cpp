/*
 * Turns mouse input on the file lists, path and size lines, headers and divider into selections,
 * in-place renames, file drags, context menus and new panel proportions. InstallPanelMouse
 * connects a panel's widgets; list buttons then arrive through callbacks, while moves and the
 * other widgets' clicks pass through PanelMouseEvent. The steps of one gesture share mouse_: a
 * press records position, time and what is still undecided, a move may turn it into a drag or
 * paint a selection, and the release settles the rest. Divider drags keep their ratio there too,
 * in thousandths, and hand it to SetDividerRatio only at the release.
 */
#include "mainwin/panels/mousepanel.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainwin.h"
#include "mainwin/menus/pathpopup.h"
#include "mainwin/menus/popupmenus.h"
#include "mainwin/panels/dragdrop.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quickview.h"
#include "mainwin/panels/treeview.h"
#include "panel/panel.h"
#include "platform/core/formatter.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/mypanel.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

// Ratios are thousandths. A limit itself belongs to the step above it: 374 gives 250, 375 gives
// 500.
int SnapDividerRatio(int ratio) {
    if (ratio < 125)
        return 0;
    if (ratio < 375)
        return 250;
    if (ratio < 625)
        return 500;
    if (ratio < 825)
        return 750;
    return 1000;
}

// `x` is relative to the divider, so its left edge is added to get a client position. The 2 added
// here is taken off again when DragDivider places the divider: position 500 in a width of 1000
// gives 502, which puts it back at 500. Widths up to 2 return early because the clamp needs an
// upper bound of at least 0 and the division a width above 0.
int DividerRatioSideBySide(int x, int dividerLeft, int clientWidth) {
    if (clientWidth <= 2)
        return 500;
    const int position = std::clamp(x + dividerLeft, 0, clientWidth - 2);
    return 1000 * (position + 2) / clientWidth;
}

// Measured from the top of the upper panel, without the 2 pixels of the side-by-side form: y 5,
// divider top 295 and upper top 100 give position 200, which is ratio 500 when 400 pixels are
// available.
int DividerRatioVertical(int y, int dividerTop, int upperTop, int available) {
    if (available <= 0)
        return 500;
    const int position = std::clamp(y + dividerTop - upperTop, 0, available);
    return 1000 * position / available;
}

// The ratio is in thousandths, so 455 splits into 45 and 5 and reads as 45.5 percent.
std::string DividerTipText(int ratio) {
    return FormatTextV("%li.%li %%", ratio / 10, ratio % 10);
}

// Distance on either axis is enough, but the time must have passed as well, so a quick jerk during
// a click starts no drag. With items 17 pixels high the half is 8 and the pointer must move at
// least 9.
bool DragThresholdPassed(int dx, int dy, int64_t elapsedMs, int itemHeight) {
    const int half = itemHeight / 2;
    return (std::abs(dx) > half || std::abs(dy) > half) && elapsedMs > 124;
}

namespace {

// Bits of TWMMouse::Keys, with the values Windows gives MK_SHIFT and MK_CONTROL.
constexpr unsigned kMkShift = 4, kMkControl = 8;
constexpr unsigned kRenameTimer = 2;

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// ---- The lists ----

void TQORVANMAIN::InstallPanelMouse(int side) {
    TMyListBox *list = P[side].list;
    list->OnLButtonDown = [this, side](QObject *, TWMMouse &m) { ListLButtonDown(side, m); };
    list->OnLButtonUp = [this, side](QObject *, TWMMouse &m) { ListLButtonUp(side, m); };
    list->OnRButtonDown = [this, side](QObject *, TWMMouse &m) { ListRButtonDown(side, m); };
    list->OnRButtonUp = [this, side](QObject *, TWMMouse &) { ListRButtonUp(side); };
    list->OnClick = [this, side](TMyListBox *) {
        // The caret is the candidate for a second click and the range anchor.
        mouse_.renameCandidate = GetPanelCaret(side);
        mouse_.anchor = mouse_.renameCandidate;
    };
    // The first click of a double click may have started the rename timer; stopping it here keeps
    // the editor from opening after the double click.
    connect(list, &QAbstractItemView::doubleClicked, this, [this] { StopRenameClick(); });
    // Qt delivers an item view's mouse events to its viewport, so the filter has to sit there and
    // not on the list itself.
    list->viewport()->installEventFilter(this);
    P[side].path->installEventFilter(this);
    P[side].size->installEventFilter(this);
    P[side].header->OnSizing = [this, side](THeaderClick *, int, int) { HeaderSizing(side); };
    P[side].header->OnSized = [this, side](THeaderClick *, int, int) { HeaderSized(side); };
}

// Clears the candidate along with the timer, so the next click on an entry counts as a first click
// again.
void TQORVANMAIN::StopRenameClick() {
    KillTimer(Handle(), kRenameTimer);
    mouse_.renameTimer = false;
    mouse_.renameCandidate = -1;
}

void TQORVANMAIN::RenameClickTimer() {
    mouse_.renameTimer = false;
    // Only while the clicked entry still has the caret and its list the focus.
    if (GetPanelCaret(SourceSide) == mouse_.renameEntry && P[SourceSide].list->hasFocus())
        StartInPlaceRename(SourceSide);
}

// Returns -1 for blank space as well as for a row the panel does not accept as an entry; callers
// test for that before using the index.
int TQORVANMAIN::EntryAt(int side, int x, int y) const {
    const QModelIndex index = P[side].list->indexAt(QPoint(x, y));
    return index.isValid() && IsValidItemIndex(index.row(), side) ? index.row() : -1;
}

void TQORVANMAIN::ListLButtonDown(int side, TWMMouse &m) {
    PanelMouseState &s = mouse_;
    s.downX = m.XPos;
    s.downY = m.YPos;
    s.downTime = NowMs();
    // No drag may start while a refresh is pending. The flag also gates the deferred selection in
    // ListLButtonUp.
    s.dragCandidate = !RefreshPending;
    const int i = EntryAt(side, m.XPos, m.YPos);
    // The box of a tree row opens or closes its folder.
    if (const int box = i >= 0 ? TreeBoxHitTest(side, i, m.XPos) : 0; box != 0) {
        // Both flags are cleared so that the release neither starts a drag nor changes the
        // selection. The caret moves first because the calls below get only the side, not the
        // entry.
        s.dragCandidate = false;
        s.deferred = false;
        SetPanelCaret(side, i);
        if (box == 1)
            ExpandTreeFolder(side);
        else
            CollapseTreeFolder(side);
        P[side].list->setFocus();
        m.Msg = 0;
        return;
    }
    if (i >= 0) {
        const bool ctrl = m.Keys & kMkControl, shift = m.Keys & kMkShift;
        // A press on a selected entry may be the start of dragging the whole selection, so nothing
        // is deselected yet; ListLButtonUp does it if no drag follows. When the right button
        // selects, the left one leaves the selection alone here.
        if (IsPanelItemSelected(side, i)) {
            s.deferred = !UseRightButton;
        } else {
            if (!UseRightButton && !ctrl)
                SelectPanelItem(side, false, -1);
            // The anchor is checked against the current count because the list may have become
            // shorter since it was set. Min and max let the range run upwards too: anchor 9 and a
            // click on 4 cover 4 to 9.
            if (shift && s.anchor >= 0 && s.anchor < GetPanelItemCount(side)) {
                SelectPanelRange(side, s.rangeState != 0, std::min(s.anchor, i),
                                 std::max(s.anchor, i));
            } else {
                s.anchor = i;
                s.rangeState = 1;
                if (!ctrl && !UseRightButton) {
                    // The left button selects: the entry clicked is the selection.
                    SelectPanelItem(side, true, i);
                } else if (ctrl) {
                    // The old caret is needed here, which is why SetPanelCaret comes only after
                    // the selection. With nothing selected and the caret on 3, a Ctrl click on 7
                    // selects both 7 and 3.
                    const int caret = GetPanelCaret(side);
                    SelectPanelItem(side, true, i);
                    // The first Ctrl click takes the entry the caret was on with it.
                    if (GetPanelSelCount(side) == 1 && caret != i && IsValidItemIndex(caret, side))
                        SelectPanelItem(side, true, caret);
                }
            }
            s.deferred = false;
            UpdateSizeLine(side);
        }
        SetPanelCaret(side, i);
    }
    P[side].list->setFocus();
}

void TQORVANMAIN::ListLButtonUp(int side, TWMMouse &m) {
    PanelMouseState &s = mouse_;
    // The candidate is taken and cleared up front, so each early return below leaves none behind
    // and the next click starts afresh.
    const int taken = s.renameCandidate;
    s.renameCandidate = -1;
    const bool ctrl = m.Keys & kMkControl, shift = m.Keys & kMkShift;
    // Still set only when no move has turned the press into a drag, so the selection put off at
    // the press can be settled now.
    if (s.dragCandidate) {
        if (s.deferred) {
            const int i = EntryAt(side, m.XPos, m.YPos);
            if (i >= 0) {
                // With five entries selected, a plain click on one of them leaves just that one.
                // With Ctrl the others stay and the clicked entry is deselected, since !ctrl is
                // then false.
                if (!ctrl)
                    SelectPanelItem(side, false, -1);
                if (shift && s.anchor >= 0 && s.anchor < GetPanelItemCount(side)) {
                    SelectPanelRange(side, true, std::min(s.anchor, i), std::max(s.anchor, i));
                } else {
                    s.anchor = i;
                    SelectPanelItem(side, !ctrl, i);
                }
            }
            s.deferred = false;
        }
        UpdateSizeLine(side);
        s.dragCandidate = false;
    }
    if (ctrl || shift || side != SourceSide)
        return;
    const int caret = GetPanelCaret(side);
    // A rename needs two separate clicks on the same entry: the first stores the caret as
    // candidate at the end of this method, the second finds it equal. The 500 ms wait leaves time
    // for a double click or a drag to cancel it through StopRenameClick.
    if (!IsArchivePanel(side) && caret == taken && !s.renameTimer && InplaceRename &&
        EntryAt(side, m.XPos, m.YPos) == caret) {
        s.renameTimer = true;
        // Kept separately from the candidate so that RenameClickTimer can tell whether the caret
        // has moved on during the wait.
        s.renameEntry = caret;
        SetTimer(Handle(), kRenameTimer, 500);
    }
    s.renameCandidate = caret;
}

void TQORVANMAIN::ListRButtonDown(int side, TWMMouse &m) {
    if (!UseRightButton)
        return;
    PanelMouseState &s = mouse_;
    s.rightDown = true;
    s.paintMode = 0;
    const int i = EntryAt(side, m.XPos, m.YPos);
    if (i >= 0) {
        // The first entry is toggled, and its new state becomes the brush for the rest of the
        // gesture: paintMode 1 selects, 2 deselects. A press on blank space leaves 0, and moves
        // then paint nothing.
        const bool select = !IsPanelItemSelected(side, i);
        SelectPanelItem(side, select, i);
        s.paintMode = select ? 1 : 2;
        s.lastPainted = i;
        SetPanelCaret(side, i);
    }
    if (side != SourceSide)
        ActivatePanel(side);
    // Armed after the entry and the panel are settled. Holding the button is what brings up the
    // menu in this mode, and each move is reported to the pending menu through
    // ContextMenuMouseMoved.
    ArmContextMenu(*this, side, QPoint(m.XPos, m.YPos), 500);
}

// DisarmContextMenu stands first in the condition so that it runs in both selection modes. The
// handler gets no message coordinates, hence the position comes from the cursor.
void TQORVANMAIN::ListRButtonUp(int side) {
    // A short press only selects; without right-button selection the
    // release opens the context menu.
    if (!DisarmContextMenu() && !UseRightButton)
        ArmContextMenu(*this, side, P[side].list->viewport()->mapFromGlobal(QCursor::pos()), 50);
    if (!UseRightButton)
        return;
    mouse_.rightDown = false;
    mouse_.paintMode = 0;
    UpdateSizeLine(side);
}

// The right button held and moved: every entry passed gets the state the
// first one got.
void TQORVANMAIN::PaintWithRightButton(int side, int x, int y) {
    PanelMouseState &s = mouse_;
    const int count = GetPanelItemCount(side);
    if (count == 0 || s.lastPainted < 0)
        return;
    TMyListBox *list = P[side].list;
    int i = EntryAt(side, x, y);
    if (i < 0) {
        // A list with columns runs sideways, so x tells whether the pointer left it at the start;
        // otherwise y does. Leaving at the start takes the entry before the first visible one, 19
        // when 20 is on top and never below 0; elsewhere off the entries the last one is taken.
        const bool before = list->Columns() > 0 ? x < 0 : y < 0;
        const int top = list->indexAt(QPoint(1, 1)).row();
        i = before ? std::max(0, top - 1) : count - 1;
    }
    // Moves within the entry that already has the caret change nothing, which spares repeated
    // updates.
    if (i == GetPanelCaret(side))
        return;
    // Painting from the last entry reached, not just the current one, closes the gaps of a fast
    // move: a jump from 4 to 9 paints 4 to 9.
    SelectPanelRange(side, s.paintMode == 1, std::min(s.lastPainted, i),
                     std::max(s.lastPainted, i));
    s.lastPainted = i;
    SetPanelCaret(side, i);
    SyncPanel(side);
}

void TQORVANMAIN::ListMouseMoved(int side, int x, int y, bool buttonHeld) {
    ContextMenuMouseMoved(QPoint(x, y));
    PanelMouseState &s = mouse_;
    if (s.rightDown && s.paintMode != 0 && UseRightButton)
        PaintWithRightButton(side, x, y);
    if (!s.dragCandidate)
        return;
    // The button can be released where the list gets no event; a move without a button then drops
    // the stale candidate instead of starting a drag.
    if (!buttonHeld) {
        s.dragCandidate = false;
        return;
    }
    if (!DragThresholdPassed(x - s.downX, y - s.downY, NowMs() - s.downTime,
                             P[side].list->ItemHeight()))
        return;
    // A drag: the click no longer selects or renames.
    s.dragCandidate = false;
    // Without this the release would reduce the selection to the clicked entry. All click state is
    // cleared before StartFileDrag, so events that arrive while it runs find no candidate.
    s.deferred = false;
    StopRenameClick();
    StartFileDrag(*this, side);
}

// True consumes the event. Events of the list viewports are only watched and return false, so the
// lists still handle them themselves.
bool TQORVANMAIN::PanelMouseEvent(QObject *obj, QEvent *e) {
    if (obj == SplitPanel)
        return SplitPanelEvent(e);
    if (e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
        for (int side : {LeftSide, RightSide})
            if (obj == P[side].path || obj == P[side].size) {
                // A click on a panel's path or size line makes it the source
                // panel; over a covered panel it goes to the quick view.
                if (QuickViewOpen() && side == 1 - QuickViewSourceSide())
                    QuickViewWidget()->setFocus();
                else
                    P[side].list->setFocus();
                return true;
            }
    if (e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(e)->button() == Qt::RightButton)
        for (int side : {LeftSide, RightSide})
            if (obj == P[side].path) {
                PathLabelRightPressed(*this, side,
                                      static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
                return true;
            }
    if (e->type() == QEvent::MouseButtonRelease && QuickViewOpen() &&
        obj == P[QuickViewSourceSide()].list->viewport())
        UpdateQuickView(*this); // the caret moved at the press
    if (e->type() != QEvent::MouseMove)
        return false;
    for (int side : {LeftSide, RightSide})
        if (obj == P[side].list->viewport()) {
            // Viewport coordinates are what EntryAt and the stored press position use as well, so
            // they pass on unconverted.
            auto *me = static_cast<QMouseEvent *>(e);
            const QPoint at = me->position().toPoint();
            ListMouseMoved(side, at.x(), at.y(),
                           me->buttons() & (Qt::LeftButton | Qt::RightButton));
        }
    return false;
}

// ---- The divider ----

bool TQORVANMAIN::SplitPanelEvent(QEvent *e) {
    PanelMouseState &s = mouse_;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(e);
        // Only the left button drags. The right one is let through here and opens the ratio menu
        // at its release.
        if (me->button() != Qt::LeftButton)
            return false;
        s.dividerDragging = true;
        s.dragRatio = dividerRatio_;
        QPalette pal = SplitPanel->palette();
        pal.setColor(QPalette::Window, Qt::black);
        SplitPanel->setPalette(pal);
        SplitPanel->setAutoFillBackground(true);
        // Run at once, so the divider and the tooltip respond to the press itself and dragRatio
        // already matches the pointer, even if no move follows.
        DragDivider(me->position().toPoint(), me->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (s.dividerDragging)
            DragDivider(me->position().toPoint(), me->modifiers());
        return s.dividerDragging;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(e);
        // Tested before the button, so a release of whichever button ends a running drag and
        // cannot open the ratio menu. The default palette removes the black bar before the panels
        // are laid out.
        if (s.dividerDragging) {
            s.dividerDragging = false;
            SplitPanel->setPalette(QPalette());
            SplitPanel->setAutoFillBackground(false);
            QToolTip::hideText();
            SetDividerRatio(s.dragRatio);
            return true;
        }
        if (me->button() == Qt::RightButton) {
            SplitRatioMenu(me->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TQORVANMAIN::DragDivider(QPoint at, Qt::KeyboardModifiers mods) {
    const int cw = client_->width();
    const int upperTop = P[LeftSide].frame->y();
    // The height the upper panel's share is taken from. The same value converts pointer to ratio
    // and ratio back to a position below, so both must use it unchanged.
    const int available = BottomPanel->y() - upperTop - 4 - DriveBarBelowDivider();
    int ratio = PanelsVertical ? DividerRatioVertical(at.y(), SplitPanel->y(), upperTop, available)
                               : DividerRatioSideBySide(at.x(), SplitPanel->x(), cw);
    if (mods & (Qt::ControlModifier | Qt::ShiftModifier))
        ratio = SnapDividerRatio(ratio);
    // Stored after snapping, so the release applies the ratio the tooltip shows.
    mouse_.dragRatio = ratio;
    // The divider follows; the panels take their sizes at the release.
    if (PanelsVertical)
        SplitPanel->move(SplitPanel->x(), upperTop + available * ratio / 1000);
    else
        SplitPanel->move(ratio * cw / 1000 - 2, SplitPanel->y());
    // The divider crosses panels that keep their old sizes until the release, so it has to be on
    // top to stay visible.
    SplitPanel->raise();
    QToolTip::showText(SplitPanel->mapToGlobal(at) + QPoint(5, 5),
                       QString::fromStdString(DividerTipText(ratio)), SplitPanel);
}

void TQORVANMAIN::SplitRatioMenu(QPoint globalAt) {
    QMenu menu(this);
    // Seven steps from 20/80 to 80/20: k = 3 gives the caption 50/50, tag 31603 and ratio 500. The
    // ratio is captured by value because the action fires after its loop pass has ended.
    for (int k = 0; k < 7; ++k) {
        QAction *a = menu.addAction(QStringLiteral("&%1/%2").arg(20 + 10 * k).arg(80 - 10 * k));
        a->setProperty("tag", 31600 + k);
        const int ratio = 200 + 100 * k;
        connect(a, &QAction::triggered, this, [this, ratio] { SetDividerRatio(ratio); });
    }
    menu.exec(globalAt);
}

// ---- The header ----

void TQORVANMAIN::HeaderSizing(int side) {
    // The list shows the new column border while it is dragged.
    P[side].list->viewport()->update();
}

void TQORVANMAIN::HeaderSized(int side) {
    THeaderClick *h = P[side].header;
    // The sums below read sections 0 to 3, so fewer than four cannot be used; the brief view
    // leaves the shared stops untouched.
    if (h->SectionCount() < 4 || Panels[side].viewMode == ViewBrief)
        return;
    // The tab stops follow the header; seven average letters stand between
    // the name and the right-aligned size.
    const int letters7 = CharUnitsToPixels(28);
    TabStopSet &t = TabStops;
    if (t.e >= 0)
        t.e = h->SectionWidth(0) - 2;
    // With sections of 100, 40, 120 and 90 pixels and letters of 6, letters7 is 42: b0 = 182, b1 =
    // 182 + 120 - 42 = 260, b2 = 350. The seven letters cancel out, so b1 and b2 fall on section
    // borders while b0 lies inside the size section.
    t.b0 = h->SectionWidth(0) + h->SectionWidth(1) + letters7;
    t.b1 = t.b0 + h->SectionWidth(2) - letters7;
    t.b2 = t.b1 + h->SectionWidth(3);
    // Both panels share TabStops, so the other header has to follow unless it is in brief view,
    // and both lists are repainted.
    if (Panels[1 - side].viewMode != ViewBrief)
        UpdateHeader(1 - side);
    for (PanelWidgets &w : P)
        w.list->viewport()->update();
}
