/*
 * Runs an incremental name search over one panel's list, with a small frame that holds a label and
 * an edit. An event filter takes the edit's key presses before the edit does, and a typed
 * character enters the text only once an entry matches the longer text. A match gets flag 0x80 and
 * the caret, and the list is scrolled if needed. The open box, its side and the marked index are
 * shared by the class and the free functions: StartQuickSearch sets them up before the first
 * character is tried, and EndQuickSearch takes the mark off again.
 */
#include "mainwin/panels/quicksearch.h"

#include "mainwin/mainwin.h"

#include "panel/panel.h"
#include "shared/fileitem.h"
#include "shared/quickmatch.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

class TQuickSearch;

// The QPointer turns null by itself when the main window destroys the box as its child. The side
// and the match index mean something only while it is set.
QPointer<TQuickSearch> QuickSearchWindow;
int QuickSearchSide = 0;
int QuickSearchMatch = -1;

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Up, Down and Enter are left out because KeyDown gives them a meaning of their own; Home and End
// stay with the edit.
bool IsNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Insert:
        return true;
    default:
        return key >= Qt::Key_F1 && key <= Qt::Key_F20;
    }
}

class TQuickSearch : public QFrame {
  public:
    TQuickSearch(TQORVANMAIN &w, int side) : QFrame(&w), main_(w), side_(side) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        label_ = new QLabel(QString::fromStdString(TextById(texts::kSearchLabel)), this);
        line_ = new QLineEdit(this);
        line_->setFont(w.P[side].list->font());
        layout->addWidget(label_);
        layout->addWidget(line_, 1);
        line_->installEventFilter(this);
        resize(286, line_->sizeHint().height() + 8);
        // Place reads height(), so the resize has to come first.
        Place();
    }

    QLineEdit *Line() const { return line_; }

    // The character as typed (WM_CHAR of the edit).
    void TypeChar(QChar c) {
        const int caret = GetPanelCaret(side_);
        if (!IsValidItemIndex(caret, side_))
            return;
        const QString text = line_->text();
        int at = line_->cursorPosition();
        if (at < 0 || at > text.size())
            at = int(text.size());
        QString longer = text;
        longer.insert(at, c);
        // The search starts at the caret itself, so the current entry stays the match as long as
        // it fits the longer text. The edit is changed only after a success; a refused character
        // leaves no trace.
        if (Find(caret, longer, true)) {
            line_->setText(longer);
            line_->setCursorPosition(at + 1);
            return;
        }
        // The same letter again steps to the next entry that matches.
        if (!text.isEmpty() && c.unicode() < 128 && text.back().unicode() < 128 &&
            LowerAscii(char(c.unicode())) == LowerAscii(char(text.back().unicode())))
            Find(caret + 1, text, true);
    }

  protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (obj != line_)
            return false;
        if (e->type() == QEvent::FocusOut) {
            // Losing the focus closes the box (after the event is done).
            QTimer::singleShot(0, this, [this] {
                // By the time this runs, CloseAndPass may have ended this box and another may be
                // open; the test keeps a late call from closing that one.
                if (QuickSearchWindow == this)
                    EndQuickSearch();
            });
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        return KeyDown(static_cast<QKeyEvent *>(e));
    }

  private:
    bool KeyDown(QKeyEvent *e) {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        if (IsNavigationKey(key)) {
            // Escape and Insert only close the box; the other keys of this group also act on the
            // list.
            const bool passOn = key != Qt::Key_Escape && key != Qt::Key_Insert;
            CloseAndPass(passOn ? e : nullptr);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!(mods & Qt::ControlModifier))
                CloseAndPass(e);
            else
                Find(GetPanelCaret(side_) + 1, line_->text(), true);
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const bool down = key == Qt::Key_Down;
            // Starting one entry beside the caret keeps the current match from being found again.
            // With the caret on 0, Up passes -1 as the start, so the range check is left to
            // FindQuickSearchIndex.
            Find(GetPanelCaret(side_) + (down ? 1 : -1), line_->text(), down);
            return true;
        }
        if ((mods & Qt::AltModifier) && key > 32 && key < 127) {
            // Qt's key codes for letters are the capitals, so Alt+A arrives as 65 and is typed as
            // "a".
            TypeChar(QChar(key).toLower());
            return true;
        }
        const QString text = e->text();
        // Backspace carries control character 8 as its text and would be dropped by the last line,
        // so it is let through to the edit here. No search follows; mark and caret stay.
        if (key == Qt::Key_Backspace)
            return false;
        if (!text.isEmpty() && text.front().unicode() > 31 && text.front().unicode() != 127) {
            for (QChar c : text)
                TypeChar(c);
            return true;
        }
        // Other control characters are dropped; editing keys stay with the edit.
        return !text.isEmpty() && text.front().unicode() <= 31;
    }

    // Closes the box and gives the key (when any) to the list.
    void CloseAndPass(const QKeyEvent *e) {
        TMyListBox *list = main_.P[side_].list;
        std::unique_ptr<QKeyEvent> copy;
        // The event belongs to Qt and ends with this call, so the list gets a heap copy, which
        // postEvent takes over.
        if (e != nullptr)
            copy = std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->text());
        EndQuickSearch();
        list->setFocus();
        if (copy)
            QApplication::postEvent(list, copy.release());
    }

    // Looks for a match from `start`; a match is marked and gets the caret.
    bool Find(int start, const QString &text, bool forward) {
        PanelState &p = Panels[side_];
        tfilecollection &list = *p.collection;
        const std::string typed = text.toStdString();
        const int n = FindQuickSearchIndex(list.Count(), start, typed, forward, [&](int i) {
            return std::string_view(list.At(i)->GetNameText());
        });
        if (n < 0)
            return false;
        // The list may have changed since the last match, so the old index is checked before its
        // flag is cleared.
        if (QuickSearchMatch != n && IsValidItemIndex(QuickSearchMatch, side_))
            list.At(QuickSearchMatch)->Flags &= uint8_t(~0x80);
        list.At(n)->Flags |= 0x80;
        TMyListBox *box = main_.P[side_].list;
        if (box->Columns() == 0 && box->ItemHeight() > 0) {
            const int rows = std::max(1, box->viewport()->height() / box->ItemHeight());
            // Keeps three rows visible below the match. With 20 rows, top 0 and a match at 30, 30
            // > 16 holds and the top becomes 14.
            if (n - GetPanelTopIndex(side_) > rows - 4) {
                SetPanelTopIndex(side_, std::max(0, n - rows + 4));
                box->scrollTo(box->model()->index(GetPanelTopIndex(side_), 0),
                              QAbstractItemView::PositionAtTop);
            }
        }
        QuickSearchMatch = n;
        SetPanelCaret(side_, n);
        box->viewport()->update();
        return true;
    }

    // Left edge of the list, one pixel below it; kept inside the window.
    void Place() {
        TMyListBox *list = main_.P[side_].list;
        QPoint at = list->mapTo(&main_, QPoint(0, list->height() + 1));
        if (at.y() + height() > main_.height())
            at.setY(main_.height() - height() + 1);
        move(at);
    }

    TQORVANMAIN &main_;
    int side_;
    QLabel *label_ = nullptr;
    QLineEdit *line_ = nullptr;
};

} // namespace

void StartQuickSearch(TQORVANMAIN &w, QChar first, int side) {
    if (QuickSearchWindow) {
        // An open box stays on its own panel; `side` is ignored here.
        QuickSearchWindow->TypeChar(first);
        return;
    }
    QuickSearchMatch = -1;
    QuickSearchSide = side;
    auto *box = new TQuickSearch(w, side);
    QuickSearchWindow = box;
    box->show();
    box->raise();
    box->Line()->setFocus();
    // When no entry matches this character, the box stays open with an empty edit.
    box->TypeChar(first);
}

void EndQuickSearch() {
    if (!QuickSearchWindow)
        return;
    TQuickSearch *box = QuickSearchWindow;
    // Cleared before the box is hidden, so the focus loss that follows finds no open box and does
    // not end it twice.
    QuickSearchWindow = nullptr;
    const int side = QuickSearchSide;
    if (IsValidItemIndex(QuickSearchMatch, side)) {
        Panels[side].collection->At(QuickSearchMatch)->Flags &= uint8_t(~0x80);
        if (auto *w = qobject_cast<TQORVANMAIN *>(box->parentWidget()))
            w->P[side].list->viewport()->update();
    }
    QuickSearchMatch = -1;
    box->hide();
    // Deletion is deferred because this can be called from the box's own key handling.
    box->deleteLater();
}

bool QuickSearchOpen() {
    return !QuickSearchWindow.isNull();
}

QLineEdit *QuickSearchLine() {
    return QuickSearchWindow ? QuickSearchWindow->Line() : nullptr;
}

bool IsQuickSearchWidget(const QWidget *widget) {
    return QuickSearchWindow && widget != nullptr &&
           (widget == QuickSearchWindow || QuickSearchWindow->isAncestorOf(widget));
}

int QuickSearchMatchIndex() {
    // The index can be left over when the box was destroyed along with its window, so it counts
    // only while the box exists.
    return QuickSearchWindow ? QuickSearchMatch : -1;
}
