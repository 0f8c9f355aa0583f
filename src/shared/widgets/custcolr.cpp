// Colours by file type editor (see custcolr.h).
#include "shared/widgets/custcolr.h"

#include "platform/core/ascii.h"
#include "platform/core/profile.h"
#include "shared/matchtpl.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/translat.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <charconv>

namespace {

// Edits an ordered list of file types with a text colour each. Load reads numbered settings into
// Entries, the editing methods change that vector, and Save writes it back. The list widget holds
// only blank items, one per entry, and the delegate paints each row from the entry with the same
// index, so the item count has to follow the vector through Refill. Adding and editing share
// EditColorFilter, which asks through the replaceable AskFileType and PickColor. Colours are
// 0x00BBGGRR integers; a negative one is painted in the palette's text colour.
QColor FromColorRef(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
uint32_t ToColorRef(const QColor &c) {
    // Red 255, green 128 and blue 0 give 0x000080FF. The top byte stays zero, so a chosen colour
    // is never negative as an int32_t.
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// Reads the form's entries by row number, not the item's text, so a changed entry needs only a
// repaint to show.
class EntryDelegate : public QStyledItemDelegate {
  public:
    explicit EntryDelegate(TDlgCustomColors *form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt,
               const QModelIndex &index) const override {
        size_t row = static_cast<size_t>(index.row());
        bool sel = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect,
                    sel ? opt.palette.color(QPalette::Highlight) : FromColorRef(form_->Background));
        // Items and entries are not changed in one step, so a row without an entry gets its
        // background only.
        if (row >= form_->Entries.size())
            return;
        const ColorFilterEntry &e = form_->Entries[row];
        // Covers all but the edge of the row with the list's own background. The selection thus
        // shows as a frame, and the type can be judged in its real colours.
        p->fillRect(opt.rect.adjusted(2, 1, -2, -1), FromColorRef(form_->Background));
        p->setPen(e.color < 0 ? opt.palette.color(QPalette::Text)
                              : FromColorRef(static_cast<uint32_t>(e.color)));
        p->drawText(opt.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                    QStr(e.type));
    }
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &) const override {
        return {opt.rect.width(), std::max(16, opt.fontMetrics.height() + 2)};
    }

  private:
    TDlgCustomColors *form_;
};

} // namespace

std::function<bool(QWidget *, int32_t &, std::array<uint32_t, 16> &)> TDlgCustomColors::PickColor =
    [](QWidget *owner, int32_t &color, std::array<uint32_t, 16> &custom) {
        // Qt keeps one set of custom colours for the whole application, so the form's sixteen are
        // put in before the dialog and read back after it, even when it is cancelled.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, FromColorRef(custom[static_cast<size_t>(i)]));
        // A negative colour has no RGB value to start from, so the dialog opens on black.
        QColor chosen = QColorDialog::getColor(
            color >= 0 ? FromColorRef(static_cast<uint32_t>(color)) : Qt::black, owner, QString());
        for (int i = 0; i < 16; ++i)
            custom[static_cast<size_t>(i)] = ToColorRef(QColorDialog::customColor(i));
        // Qt returns an invalid colour on Cancel; color then keeps its old value.
        if (!chosen.isValid())
            return false;
        color = static_cast<int32_t>(ToColorRef(chosen));
        return true;
    };

std::function<int(QWidget *, std::string &)> TDlgCustomColors::AskFileType = [](QWidget *owner,
                                                                                std::string &text) {
    // The result is 1 for OK or 2, and text carries the old type in and the new one out.
    return ShowTemplateInput(HandleOfWidget(owner), "Specify file type", "Specify file type",
                             "Or select predefined selection type:", "&Define...", text,
                             "Selection", "searches", DialogsMainIni());
};

int32_t ParseFilterColor(const std::string &text) {
    int64_t v = 0;
    const char *b = text.data(), *e = text.data() + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (b != e && *b == '+')
        ++b;
    auto [ptr, ec] = std::from_chars(b, e, v);
    // The whole string has to be a number: "12x", "+" and an empty string all give -2.
    if (ec != std::errc() || ptr != e || b == e)
        return -2;
    // Keeps the low 32 bits of a wider number, so 4294967295 becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

TDlgCustomColors::TDlgCustomColors(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("DlgCustomColors");
    setWindowTitle("Define colors by file type");
    HelpContext = 640;
    Translate1->Tag = 6500;
    Label1 = new QLabel("&File types (sort by drag&&drop, edit with <spacebar>):", this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    TypesList = new QListWidget(this);
    TypesList->setObjectName("TypesList");
    TypesList->setItemDelegate(new EntryDelegate(this));
    // Mouse events arrive at the viewport and key events at the list itself, so the filter is
    // needed on both.
    TypesList->viewport()->installEventFilter(this);
    TypesList->installEventFilter(this);
    // The "&" in a label works as a shortcut only with a buddy, here the list. That is also why
    // the text doubles the ampersand it wants to show.
    Label1->setBuddy(TypesList);
    Button1 = new QPushButton("&Add...", this);
    Button5 = new QPushButton("&Edit...", this);
    Button2 = new QPushButton("&Delete", this);
    Button3 = new QPushButton("OK", this);
    Button4 = new QPushButton("Cancel", this);
    for (QPushButton *b : {Button1, Button5, Button2, Button4})
        b->setAutoDefault(false);
    Button3->setDefault(true);
    SetButtonResult(Button4, mrCancel);
    // The empty text is what tells EditColorFilter to add an entry.
    connect(Button1, &QPushButton::clicked, this, [this] { EditColorFilter("", -1); });
    auto editSelected = [this] {
        int row = TypesList->currentRow();
        if (row >= 0 && row < static_cast<int>(Entries.size()))
            EditColorFilter(Entries[static_cast<size_t>(row)].type,
                            Entries[static_cast<size_t>(row)].color);
    };
    connect(Button5, &QPushButton::clicked, this, editSelected);
    connect(TypesList, &QListWidget::itemDoubleClicked, this, editSelected);
    connect(Button2, &QPushButton::clicked, this, &TDlgCustomColors::DeleteSelected);
    // Changes stay in Entries until this click, so Cancel leaves the stored list as it was.
    connect(Button3, &QPushButton::clicked, this, [this] {
        Save();
        SetModalResult(mrOk);
    });

    auto *top = new QVBoxLayout(this);
    top->addWidget(Label1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(TypesList, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(Button1);
    side->addWidget(Button5);
    side->addWidget(Button2);
    side->addStretch(1);
    side->addWidget(Button3);
    side->addWidget(Button4);
    middle->addLayout(side);
    top->addLayout(middle, 1);
    Translate1->Loaded();
    ResolutionFix1.Apply(this);
}

void TDlgCustomColors::Refill() {
    // Read before clear(), which drops the current row. A row past the end moves to the last
    // entry, or to -1 when none is left.
    int row = TypesList->currentRow();
    TypesList->clear();
    for (size_t i = 0; i < Entries.size(); ++i)
        TypesList->addItem(QString());
    if (row >= static_cast<int>(Entries.size()))
        row = static_cast<int>(Entries.size()) - 1;
    TypesList->setCurrentRow(row);
}

void TDlgCustomColors::Load() {
    Entries.clear();
    // The numbers must run without a gap: with 1, 2 and 4 stored, reading stops at 3 and entry 4
    // is not loaded.
    for (int n = 1; n <= kMaxColorFilters; ++n) {
        const std::string item = std::to_string(n);
        std::string type = ColorFilterFiles.ReadAt(item);
        if (type.empty())
            break;
        Entries.push_back({type, ParseFilterColor(ColorFilterColor.ReadAt(item))});
    }
    LoadedCount = static_cast<int>(Entries.size());
    Refill();
    TypesList->setCurrentRow(Entries.empty() ? -1 : 0);
}

void TDlgCustomColors::Save() {
    // Runs to the larger of the two counts so that no old items stay behind. With five loaded and
    // three left, 1 to 3 are written and 4 and 5 removed.
    int n = std::max(LoadedCount, static_cast<int>(Entries.size()));
    for (int i = 1; i <= n; ++i) {
        const std::string item = std::to_string(i);
        if (i <= static_cast<int>(Entries.size())) {
            const ColorFilterEntry &e = Entries[static_cast<size_t>(i - 1)];
            ColorFilterFiles.WriteAt(item, e.type);
            ColorFilterColor.WriteAt(item, std::to_string(e.color));
        } else {
            ColorFilterFiles.RemoveAt(item);
            ColorFilterColor.RemoveAt(item);
        }
    }
    LoadedCount = static_cast<int>(Entries.size());
    // Comes after the writing, so that the reload finds the new values.
    Services().LoadColorFilters();
}

void TDlgCustomColors::EditColorFilter(const std::string &text, int32_t color) {
    const bool adding = text.empty();
    // The table holds at most 100 entries: a new one is refused with a word
    // instead of running past the end.
    if (adding && static_cast<int>(Entries.size()) >= kMaxColorFilters) {
        MessageBeepExclamation();
        ShowButtonBox(Handle(), TextById(texts::kTooManyColors), windowTitle().toStdString(), "OK",
                      0);
        return;
    }
    // Copied before Entries changes, because text may refer to the very entry that is replaced
    // below.
    std::string type = text;
    if (AskFileType(this, type) != 1 || type.empty())
        return;
    // color is this call's own copy. Cancelling either question returns before Entries is touched.
    if (!PickColor(this, color, CustomColors))
        return;
    // A type already listed, ASCII case aside, has its entry overwritten in place instead of
    // getting a second one. The loop does not stop early, so among equal types the last is taken.
    int found = -1;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (EqualNoCaseAscii(Entries[i].type, type))
            found = static_cast<int>(i);
    int row = TypesList->currentRow();
    if (found >= 0) {
        Entries[static_cast<size_t>(found)] = {type, color};
        row = found;
    } else if (!adding && row >= 0) {
        Entries[static_cast<size_t>(row)] = {type, color};
    } else {
        // The check at the top covers adding only; an edit without a current row also ends up
        // here.
        if (static_cast<int>(Entries.size()) >= kMaxColorFilters)
            return;
        // The new entry goes right below the current one: row 2 gives index 3, and no current row
        // gives index 0.
        row = row < 0 ? 0 : row + 1;
        Entries.insert(Entries.begin() + row, {type, color});
    }
    Refill();
    // Refill restores the former row number, so the changed or new entry is selected afterwards.
    TypesList->setCurrentRow(row);
}

void TDlgCustomColors::DeleteSelected() {
    int row = TypesList->currentRow();
    if (row < 0 || row >= static_cast<int>(Entries.size()))
        return;
    Entries.erase(Entries.begin() + row);
    Refill();
    // The same row number now shows the following entry. After the last one is deleted the row
    // above is taken, and an emptied list gives -1.
    TypesList->setCurrentRow(std::min(row, static_cast<int>(Entries.size()) - 1));
}

void TDlgCustomColors::MoveColorEntry(int from, int to) {
    // Callers rely on this check: Shift+Up on the first row asks for -1, and having no current row
    // gives a from of -1. Both do nothing.
    if (from == to || from < 0 || to < 0 || from >= static_cast<int>(Entries.size()) ||
        to >= static_cast<int>(Entries.size()))
        return;
    ColorFilterEntry e = Entries[static_cast<size_t>(from)];
    // With the entry taken out first, inserting at to puts it at exactly that index: moving 0 to 2
    // in A, B, C gives B, C, A.
    Entries.erase(Entries.begin() + from);
    Entries.insert(Entries.begin() + to, e);
    // The number of items is unchanged, so a repaint replaces Refill.
    TypesList->viewport()->update();
    TypesList->setCurrentRow(to);
}

bool TDlgCustomColors::eventFilter(QObject *obj, QEvent *event) {
    if (obj == TypesList && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        int row = TypesList->currentRow();
        if (ke->key() == Qt::Key_Space) {
            if (row >= 0)
                EditColorFilter(Entries[static_cast<size_t>(row)].type,
                                Entries[static_cast<size_t>(row)].color);
            // Space is used up even without a current row, so the list's own handling of it never
            // runs.
            return true;
        }
        if (ke->modifiers() == Qt::ShiftModifier &&
            (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)) {
            MoveColorEntry(row, row + (ke->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
    }
    if (obj == TypesList->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Only a plain left press starts a drag. A press on empty space gives row -1, which
            // also means no drag.
            dragIndex_ = (me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier)
                             ? TypesList->indexAt(me->position().toPoint()).row()
                             : -1;
        } else if (event->type() == QEvent::MouseMove && dragIndex_ >= 0) {
            auto *me = static_cast<QMouseEvent *>(event);
            int y = me->position().toPoint().y();
            // The fixed x makes only the height count, and the clamped y still finds a row when
            // the pointer has left the list.
            int target =
                TypesList->indexAt(QPoint(4, std::clamp(y, 0, TypesList->viewport()->height() - 1)))
                    .row();
            if (y >= TypesList->viewport()->height() &&
                dragIndex_ < static_cast<int>(Entries.size()) - 1)
                target = dragIndex_ + 1; // below the list: keep moving down and scrolling
            else if (y < 0 && dragIndex_ > 0)
                target = dragIndex_ - 1;
            if (target >= 0 && target != dragIndex_) {
                MoveColorEntry(dragIndex_, target);
                // The entry now sits at target. Without this the next move would pick up whichever
                // entry took its old place.
                dragIndex_ = target;
                TypesList->scrollToItem(TypesList->item(target));
            }
            // Kept from the list, which would otherwise change its selection during the drag.
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragIndex_ = -1;
        }
    }
    return tMorvaForm::eventFilter(obj, event);
}

bool ShowColorFiltersDialog(HWND ownerWnd, uint32_t background) {
    TDlgCustomColors form;
    form.Background = background;
    form.Load();
    FitFormToWidth(&form, 368);
    // Taken after the width fit, because wrapping the label to the new width can change the
    // height.
    form.setFixedHeight(std::max(form.height(), 270));
    return form.ShowModalOver(ownerWnd) == mrOk;
}
