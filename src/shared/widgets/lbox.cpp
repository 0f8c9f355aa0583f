// Owner-drawn panel list box (see lbox.h).
#include "shared/widgets/lbox.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

// Shows rows that have no data of their own: the model holds only a count, and the delegate passes
// painting to the owner's OnDrawItem. TOwnerDrawListBox presents Qt's current index as a plain row
// number, -1 for none. TMyListBox adds columns, hands typed characters and mouse events to
// handlers, and reports caret moves by comparing the row with the last one reported. TBkGndListBox
// takes over clearing its background when told to.
class TOwnerDrawListBox::Model : public QAbstractListModel {
  public:
    int count = 0;
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : count; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // A negative count gives an empty list. The reset also drops caret and selection, so an owner
    // that wants a caret sets it again afterwards.
    void SetCount(int n) {
        beginResetModel();
        count = std::max(0, n);
        endResetModel();
    }
};

namespace {

// Hands every row to the owner's drawing function.
class OwnerDrawDelegate : public QStyledItemDelegate {
  public:
    explicit OwnerDrawDelegate(TOwnerDrawListBox *list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt,
               const QModelIndex &index) const override {
        if (!list_->OnDrawItem)
            return;
        // Saving and restoring keeps a pen, font or clip set by the owner for one row from
        // carrying over to the next.
        p->save();
        list_->OnDrawItem(p, index.row(), opt.rect, opt.state & QStyle::State_Selected,
                          list_->currentIndex().row() == index.row());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {list_->RowWidth(), list_->ItemHeight()};
    }

  private:
    TOwnerDrawListBox *list_;
};

// The button bits come from the buttons still held, so a left release does not carry bit 1. A left
// press with Shift gives 1 + 4 = 5.
TWMMouse MouseMessage(unsigned msg, QMouseEvent *e) {
    TWMMouse m;
    m.Msg = msg;
    if (e->buttons() & Qt::LeftButton)
        m.Keys |= 1;
    if (e->buttons() & Qt::RightButton)
        m.Keys |= 2;
    if (e->modifiers() & Qt::ShiftModifier)
        m.Keys |= 4;
    if (e->modifiers() & Qt::ControlModifier)
        m.Keys |= 8;
    m.XPos = e->position().toPoint().x();
    m.YPos = e->position().toPoint().y();
    return m;
}

} // namespace

TOwnerDrawListBox::TOwnerDrawListBox(QWidget *parent) : QListView(parent) {
    model_ = new Model;
    model_->setParent(this);
    setModel(model_);
    setItemDelegate(new OwnerDrawDelegate(this));
    // All rows share one size hint, so Qt can measure one row and reuse the result, which keeps
    // the layout of long lists cheap.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TOwnerDrawListBox::SetCount(int count) {
    model_->SetCount(count);
}
int TOwnerDrawListBox::Count() const {
    return model_->count;
}
int TOwnerDrawListBox::ItemIndex() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// An index outside 0 to Count() - 1 clears the caret; it is not clamped to the nearest row.
void TOwnerDrawListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count())
        setCurrentIndex(QModelIndex());
    else
        setCurrentIndex(model_->index(index));
}

void TOwnerDrawListBox::SetItemHeight(int height) {
    // The delegate reads itemHeight_ for its size hint, so a new height shows only after a new
    // layout. Zero would make rows vanish, hence at least 1.
    itemHeight_ = std::max(1, height);
    doItemsLayout();
}

int TOwnerDrawListBox::RowWidth() const {
    return viewport()->width();
}

TMyListBox::TMyListBox(QWidget *parent) : TOwnerDrawListBox(parent) {
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { CheckChange(); });
}

int TMyListBox::RowWidth() const {
    return columns_ > 0 ? EffectiveColumnWidth() : viewport()->width();
}

void TMyListBox::SetColumns(int columns) {
    columns_ = columns;
    ApplyColumns();
}

// In a client area 300 wide, a column width of 120 gives 120, 500 gives 300, and an unset width
// (0) gives 300 as well.
int TMyListBox::EffectiveColumnWidth() const {
    int client = viewport()->width();
    return trueColumnWidth_ > 0 ? std::min(trueColumnWidth_, client) : client;
}

void TMyListBox::SetTrueColumnWidth(int width) {
    // SetColumns therefore has to come first. Switching the columns off later keeps the stored
    // width for the next time they are on.
    if (columns_ <= 0)
        return;
    trueColumnWidth_ = width;
    ApplyColumns();
}

void TMyListBox::ApplyColumns() {
    if (columns_ > 0) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
    } else {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
    }
    doItemsLayout();
}

void TMyListBox::resizeEvent(QResizeEvent *e) {
    QListView::resizeEvent(e);
    // The column width may be capped by the client width, which has just changed.
    if (columns_ > 0)
        doItemsLayout();
}

void TMyListBox::Change() {
    // Noted before the handler runs, so another check at the same row from inside OnChange does
    // not call it again.
    remembered_ = ItemIndex();
    if (OnChange)
        OnChange(this);
}

void TMyListBox::CheckChange() {
    // Qt clears the caret without a signal when SetCount resets the model, so putting it back on
    // the remembered row is not reported as a change.
    if (ItemIndex() != remembered_)
        Change();
}

void TMyListBox::keyPressEvent(QKeyEvent *e) {
    // Typed characters go to the owner only; navigation keys move the caret.
    const QString text = e->text();
    // Qt numbers Home, End, the arrows, PageUp and PageDown consecutively, so this range covers
    // them all. Enter, Esc and Backspace usually carry text and go to OnKeyPress1; being accepted,
    // they do not travel on to the dialog.
    const bool navigation = e->key() >= Qt::Key_Home && e->key() <= Qt::Key_PageDown;
    if (!text.isEmpty() && !navigation) {
        if (OnKeyPress1)
            OnKeyPress1(this, text);
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

void TMyListBox::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        TWMMouse m = MouseMessage(WM_LBUTTONDOWN, e);
        if (OnLButtonDown)
            OnLButtonDown(this, m);
        if (m.Msg == 0)
            return; // the handler took the press
    } else if (e->button() == Qt::RightButton) {
        // Unlike the left button, changes the handler makes to the message are not looked at: the
        // list handles the press in any case.
        TWMMouse m = MouseMessage(WM_RBUTTONDOWN, e);
        if (OnRButtonDown)
            OnRButtonDown(this, m);
    }
    QListView::mousePressEvent(e);
}

void TMyListBox::mouseReleaseEvent(QMouseEvent *e) {
    TWMMouse m = MouseMessage(e->button() == Qt::LeftButton ? WM_LBUTTONUP : WM_RBUTTONUP, e);
    if (e->button() == Qt::LeftButton && OnLButtonUp)
        OnLButtonUp(this, m);
    else if (e->button() == Qt::RightButton && OnRButtonUp)
        OnRButtonUp(this, m);
    QListView::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        // Runs after the list has handled the release, and also when OnLButtonDown cancelled the
        // press. CheckChange then reports a caret move not yet reported.
        if (OnClick)
            OnClick(this);
        CheckChange();
    }
}

TBkGndListBox::TBkGndListBox(QWidget *parent) : TOwnerDrawListBox(parent) {}

void TBkGndListBox::SetEraseBelowItems(bool on) {
    eraseBelowItems_ = on;
    // The rows are painted over whatever is there; only paintEvent clears.
    viewport()->setAutoFillBackground(!on);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, on);
    viewport()->update();
}

void TBkGndListBox::paintEvent(QPaintEvent *e) {
    if (eraseBelowItems_ && Count() > 0) {
        const int top = indexAt(QPoint(0, 0)).isValid() ? indexAt(QPoint(0, 0)).row() : 0;
        if (Count() - top < 100) {
            const QRect last = visualRect(model()->index(Count() - 1, 0));
            QRect below = viewport()->rect();
            // bottom() is the last pixel row inside the item: ten rows of 16 from the top end at
            // 159 and the strip starts at 160. If the rows reach the lower edge, the rectangle is
            // invalid and nothing is filled.
            below.setTop(last.bottom() + 1);
            if (below.isValid()) {
                QPainter p(viewport());
                p.fillRect(below, viewport()->palette().color(QPalette::Base));
            }
        }
    } else if (eraseBelowItems_) {
        // Without rows nothing would cover the old pixels, so the whole exposed area is cleared.
        QPainter p(viewport());
        p.fillRect(e->rect(), viewport()->palette().color(QPalette::Base));
    }
    QListView::paintEvent(e);
}
