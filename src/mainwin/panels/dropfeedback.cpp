// Feedback of a drag over the window (see dropfeedback.h).
#include "mainwin/panels/dropfeedback.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/bars/drivebars.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/myspeed.h"

namespace {

struct Highlighted {
    int side = -1, row = -1;
};
// One record serves both panels, so at most one row is framed at a time. Highlight writes it and
// DropHighlightRow reads it.
Highlighted TheHighlight;

constexpr int kScrollDelayMs = 300, kScrollPassMs = 50;

// The first and last rows a list shows (-1 when it shows none).
void VisibleRows(TMyListBox *list, int &first, int &last) {
    const QRect r = list->viewport()->rect();
    const QModelIndex top = list->indexAt(r.topLeft() + QPoint(1, 1));
    const QModelIndex bottom = list->indexAt(r.bottomRight() - QPoint(1, 1));
    first = top.isValid() ? top.row() : -1;
    // No row under the bottom corner means the rows end above it, so the last row counts as shown;
    // an empty list gives -1.
    last = bottom.isValid() ? bottom.row() : list->Count() - 1;
}

} // namespace

int DropHighlightRow(int side) {
    return TheHighlight.side == side ? TheHighlight.row : -1;
}

DropFeedback::DropFeedback(TQORVANMAIN &w) : QObject(&w), w_(w) {
    // Of finds the object by this name among the window's direct children.
    setObjectName(QStringLiteral("DropFeedback"));
    scrollTimer_.setInterval(kScrollPassMs);
    connect(&scrollTimer_, &QTimer::timeout, this, &DropFeedback::ScrollPass);
}

DropFeedback::~DropFeedback() {
    // The record is file-wide and would otherwise outlive this object.
    TheHighlight = {};
}

DropFeedback *DropFeedback::Of(TQORVANMAIN &w) {
    return w.findChild<DropFeedback *>(QStringLiteral("DropFeedback"), Qt::FindDirectChildrenOnly);
}

void DropFeedback::Highlight(int side, int row) {
    // Moves within one row end here, without a repaint.
    if (TheHighlight.side == side && TheHighlight.row == row)
        return;
    const Highlighted old = TheHighlight;
    TheHighlight = {row < 0 ? -1 : side, row};
    // The panel that loses the frame needs a repaint as much as the one that gains it; -1 is no
    // index into P.
    for (int s : {old.side, TheHighlight.side})
        if (s == LeftSide || s == RightSide)
            if (TMyListBox *list = w_.P[s].list)
                list->viewport()->update();
}

void DropFeedback::Moved(QPoint at, const DropTarget &target, int fromSide) {
    // Kept for ScrollPass, which runs from the timer while the pointer may be at rest.
    at_ = at;
    fromSide_ = fromSide;
    if (target.kind == DropTarget::Panel)
        Highlight(target.side, target.row);
    else
        Highlight(-1, -1);
    // A button of the bar stays lit only while the pointer is on it; a
    // drive button lights up as under the mouse (and goes flat once left).
    if (target.kind != DropTarget::Bar && w_.ButtonBar != nullptr)
        w_.ButtonBar->BarDropTarget(-1, -1);
    if (target.kind == DropTarget::Drive)
        for (TDrivePanel *bar : w_.DriveBar)
            if (TMySpeedButton *button = bar != nullptr ? bar->Button(target.letter) : nullptr)
                if (button->isVisible() && button->FlatButton())
                    HotTrackSpeedButton(button);
    int side = -1, direction = 0;
    if (!ScrollZoneAt(at, side, direction)) {
        scrollTimer_.stop();
        // Coming back into a zone has to wait the full delay again.
        inZone_.invalidate();
        return;
    }
    // Further moves inside the zone must not restart the delay.
    if (!inZone_.isValid())
        inZone_.start();
    // Starting a running timer restarts its interval, so steady moves could hold off the passes.
    if (!scrollTimer_.isActive())
        scrollTimer_.start();
}

void DropFeedback::Clear() {
    // Without this a later pass would still scroll for the old position.
    scrollTimer_.stop();
    inZone_.invalidate();
    Highlight(-1, -1);
    if (w_.ButtonBar != nullptr)
        w_.ButtonBar->BarDropTarget(-1, -1);
}

bool DropFeedback::ScrollZoneAt(QPoint at, int &side, int &direction) const {
    for (int s : {LeftSide, RightSide}) {
        const PanelWidgets &p = w_.P[s];
        if (p.list == nullptr || !p.list->isVisible())
            continue;
        // Put into window coordinates, the ones `at` is given in.
        const QRect list(p.list->mapTo(&w_, QPoint(0, 0)), p.list->size());
        if (at.x() < list.left() || at.x() > list.right())
            continue;
        const int headerHeight =
            p.header != nullptr && p.header->isVisible() ? p.header->height() : 0;
        const int sizeHeight = p.size != nullptr && p.size->isVisible() ? p.size->height() : 0;
        int dir = 0;
        // With the list at y 100 to 299, a header of 20 and a size line of 18, 80 to 102 scrolls
        // up and 297 to 317 down.
        if (at.y() >= list.top() - headerHeight && at.y() <= list.top() + 2)
            dir = -1;
        else if (at.y() >= list.bottom() - 2 && at.y() <= list.bottom() + sizeHeight)
            dir = 1;
        if (dir == 0)
            continue;
        int first = -1, last = -1;
        VisibleRows(p.list, first, last);
        if ((dir < 0 && first > 0) || (dir > 0 && first >= 0 && last < p.list->Count() - 1)) {
            side = s;
            direction = dir;
            return true;
        }
    }
    return false;
}

void DropFeedback::ScrollPass() {
    int side = -1, direction = 0;
    // Checked anew on each pass: once the list reaches its end the zone no longer counts and the
    // timer stops.
    if (!ScrollZoneAt(at_, side, direction)) {
        scrollTimer_.stop();
        inZone_.invalidate();
        return;
    }
    // The timer already ticks during the delay; those passes do nothing.
    if (!inZone_.isValid() || inZone_.elapsed() <= kScrollDelayMs)
        return;
    TMyListBox *list = w_.P[side].list;
    int first = -1, last = -1;
    VisibleRows(list, first, last);
    // ScrollZoneAt has just made sure that this row exists: with rows 12 to 30 shown it is 11
    // going up, 31 going down.
    const int next = direction < 0 ? first - 1 : last + 1;
    list->scrollTo(list->model()->index(next, 0), QAbstractItemView::EnsureVisible);
    // Other rows now lie under the pointer.
    Moved(at_, DropTargetAt(w_, at_, fromSide_, CurrentModifierBits()), fromSide_);
}
