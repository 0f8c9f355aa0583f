// Moving list entries with the mouse; see listdrag.h.
#include "mainwin/editors/listdrag.h"

#include <QListWidget>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kScrollMs = 80;

} // namespace

ListDragMover::ListDragMover(QListWidget *list, std::function<void(int, int)> move)
    : QObject(list), list_(list), move_(std::move(move)) {
    scroll_.setInterval(kScrollMs);
    connect(&scroll_, &QTimer::timeout, this, [this] { ScrollStep(); });
    list_->viewport()->installEventFilter(this);
}

int ListDragMover::Beyond(QPoint pos) const {
    const QRect r = list_->viewport()->rect();
    const bool across = list_->flow() == QListView::LeftToRight;
    const int at = across ? pos.x() : pos.y();
    if (at < (across ? r.left() : r.top()))
        return -1;
    return at > (across ? r.right() : r.bottom()) ? 1 : 0;
}

// The entry at `pos`, taken inside the list: the last one that starts at or
// before it along the flow (so a gap between entries counts to the one
// before, and the space past the last entry to the last).
int ListDragMover::PlaceAt(QPoint pos) const {
    const QRect r = list_->viewport()->rect();
    const bool across = list_->flow() == QListView::LeftToRight;
    const int at = across ? std::clamp(pos.x(), r.left(), r.right())
                          : std::clamp(pos.y(), r.top(), r.bottom());
    int place = 0;
    for (int i = 0; i < list_->count(); ++i) {
        const QRect item = list_->visualItemRect(list_->item(i));
        if ((across ? item.left() : item.top()) <= at)
            place = i;
    }
    return list_->count() > 0 ? place : -1;
}

void ListDragMover::Follow(QPoint pos) {
    last_ = pos;
    const int to = PlaceAt(pos);
    if (to >= 0 && to != carried_) {
        move_(carried_, to);
        carried_ = to;
    }
    if (Beyond(pos) != 0) {
        if (!scroll_.isActive())
            scroll_.start();
    } else {
        scroll_.stop();
    }
}

void ListDragMover::ScrollStep() {
    const int step = Beyond(last_);
    const int next = std::clamp(carried_ + step, 0, list_->count() - 1);
    if (carried_ < 0 || step == 0 || next == carried_) {
        scroll_.stop();
        return;
    }
    // One entry further, and the list shows it.
    move_(carried_, next);
    carried_ = next;
    list_->scrollToItem(list_->item(next));
}

bool ListDragMover::eventFilter(QObject *watched, QEvent *e) {
    if (watched != list_->viewport())
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton && list_->count() > 0) {
            carried_ = PlaceAt(m->position().toPoint());
            last_ = m->position().toPoint();
        }
        return false; // the list selects the entry
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (carried_ < 0 || !(m->buttons() & Qt::LeftButton))
            return false;
        Follow(m->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            carried_ = -1;
            scroll_.stop();
        }
        return false;
    default:
        return false;
    }
}
