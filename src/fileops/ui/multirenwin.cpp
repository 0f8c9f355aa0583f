// The multi-rename window (see multirenwin.h).
#include "fileops/ui/multirenwin.h"

#include "archive/tempdirs.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "shared/casefold.h"
#include "shared/historylist.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/placement.h"
#include "shared/widgets/translat.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// History list key for the file name masks in the main ini. The extension mask is not part of it:
// Prepare and StartRenamingClick read and write only what stands in RenameBox.
constexpr const char *kTemplates = "RenameTemplates";

// Auto-default is switched off so that a button that gets the focus does not take the Enter key
// from StartBtn, which the constructor makes the default.
QPushButton *Button(QWidget *parent, const char *name, const char *caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *Edit(QWidget *parent, const char *name, const char *text) {
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

// A number typed into a counter field; `fallback` when unreadable.
int32_t NumberOf(const QString &text, int32_t fallback) {
    // The whole trimmed text must be one number that fits an int: an empty field, "12a" or too
    // many digits all give the fallback, not a partial value.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Up and down arrows beside a number field: each click adds or takes 1
// (an unreadable number counts as 1).
QScrollBar *Spin(QWidget *parent, const char *name, QLineEdit *field) {
    // The scroll bar serves as a pair of arrow buttons. It rests at 0 in a range of -1 to 1, so
    // one click on an arrow takes it to one end.
    auto *bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(name);
    bar->setRange(-1, 1);
    bar->setValue(0);
    bar->setFixedHeight(field->sizeHint().height());
    QObject::connect(bar, &QScrollBar::valueChanged, field, [bar, field](int value) {
        if (value == 0)
            return;
        // The up arrow of a vertical bar lowers its value, hence the subtraction: with "5" in the
        // field, up gives 5 - (-1) = 6 and down gives 5 - 1 = 4. Setting the text also fires the
        // field's textChanged, which refreshes the preview.
        field->setText(QString::number(NumberOf(field->text(), 1) - value));
        // The bar must return to the middle after each click, or a second click in the same
        // direction would find it at its end and send no signal. The blocker keeps this reset from
        // calling the handler again.
        const QSignalBlocker quiet(bar);
        bar->setValue(0);
    });
    return bar;
}

// The right edges of the first five columns as a comma-separated list, such as
// "115,145,345,405,525", kept per screen. ShowMultiRename reads it before the window opens and
// writes it after it closes.
TextSetting RenameTabs{{&MainIniPath, "*", "RenameTabs", SettingScope::PerScreen}, ""};
WindowPlacementSettings RenamePlacement{"Rename"};

} // namespace

// Creates the controls first and connects their signals last. Filling the combo boxes already
// emits change signals, and OptionsChanged reads nearly all the controls, so a connection made
// earlier could reach one that does not exist yet. The first preview comes from Prepare, once the
// caller has set Items.
TMultiRename::TMultiRename(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TMultiRename");
    setWindowTitle("Multi-Rename Tool");
    HelpContext = 620;
    Translate1->Tag = 6600;
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(638, 200);

    auto *nameGroup = new QGroupBox("Rename mask: file name", this);
    AddName = Button(nameGroup, "AddName", "[N]  Name");
    AddRangeN = Button(nameGroup, "AddRangeN", "[N#-#] Range");
    AddCounter = Button(nameGroup, "AddCounter", "[C]  Counter");
    AddDate = Button(nameGroup, "AddDate", "[YMD]  Date");
    AddTime = Button(nameGroup, "AddTime", "[hms]  Time");
    RenameBox = new QComboBox(nameGroup);
    RenameBox->setObjectName("RenameBox");
    RenameBox->setEditable(true);
    // Without this, Enter in the box would add the typed text to the drop-down list, which is
    // meant to show just the stored history.
    RenameBox->setInsertPolicy(QComboBox::NoInsert);
    RenameBox->setMaxVisibleItems(16);
    auto *nameLayout = new QGridLayout(nameGroup);
    nameLayout->addWidget(RenameBox, 0, 0, 1, 3);
    nameLayout->addWidget(AddName, 1, 0);
    nameLayout->addWidget(AddRangeN, 1, 1);
    nameLayout->addWidget(AddCounter, 1, 2);
    nameLayout->addWidget(AddDate, 2, 0);
    nameLayout->addWidget(AddTime, 2, 1);

    auto *extGroup = new QGroupBox("Extension", this);
    AddExt = Button(extGroup, "AddExt", "[E]  Ext.");
    AddRangeE = Button(extGroup, "AddRangeE", "[E#-#] Range");
    SpeedButton1 = Button(extGroup, "SpeedButton1", "[C]  Counter");
    RenameExtBox = Edit(extGroup, "RenameExtBox", "[E]");
    auto *extLayout = new QGridLayout(extGroup);
    extLayout->addWidget(RenameExtBox, 0, 0, 1, 2);
    extLayout->addWidget(AddExt, 1, 0);
    extLayout->addWidget(AddRangeE, 1, 1);
    extLayout->addWidget(SpeedButton1, 2, 0);

    auto *counterGroup = new QGroupBox("Define counter [C]", this);
    CounterStartAt = Edit(counterGroup, "CounterStartAt", "1");
    CounterStepBy = Edit(counterGroup, "CounterStepBy", "1");
    CounterWidthBox = new QComboBox(counterGroup);
    CounterWidthBox->setObjectName("CounterWidthBox");
    for (int i = 1; i <= 10; ++i)
        CounterWidthBox->addItem(QString::number(i));
    StartSpin = Spin(counterGroup, "StartSpin", CounterStartAt);
    StepSpin = Spin(counterGroup, "StepSpin", CounterStepBy);
    auto *counterLayout = new QGridLayout(counterGroup);
    counterLayout->setHorizontalSpacing(0);
    counterLayout->addWidget(CounterStartAt, 0, 0);
    counterLayout->addWidget(StartSpin, 0, 1);
    counterLayout->addWidget(CounterStepBy, 1, 0);
    counterLayout->addWidget(StepSpin, 1, 1);
    counterLayout->addWidget(CounterWidthBox, 2, 0, 1, 2);

    auto *searchGroup = new QGroupBox("Search && Replace", this);
    SearchEdit = Edit(searchGroup, "SearchEdit", "");
    ReplaceWithEdit = Edit(searchGroup, "ReplaceWithEdit", "");
    auto *searchLayout = new QVBoxLayout(searchGroup);
    searchLayout->addWidget(SearchEdit);
    searchLayout->addWidget(ReplaceWithEdit);

    auto *caseGroup = new QGroupBox("Upper/lowercase", this);
    UpperLowerBox = new QComboBox(caseGroup);
    UpperLowerBox->setObjectName("UpperLowerBox");
    // The order is part of the logic: OptionsChanged stores the index of the chosen line as
    // Options.caseMode, so inserting or moving a line changes the meaning of the others.
    UpperLowerBox->addItems({"Unchanged", "All lowercase", "All UPPERCASE",
                             "First letter uppercase", "First of each word uppercase"});
    DefaultBtn = Button(caseGroup, "DefaultBtn", "Default");
    auto *caseLayout = new QVBoxLayout(caseGroup);
    caseLayout->addWidget(UpperLowerBox);
    caseLayout->addWidget(DefaultBtn);

    ResultBox = new QTreeWidget(this);
    ResultBox->setObjectName("ResultBox");
    ResultBox->setRootIsDecorated(false);
    ResultBox->setUniformRowHeights(true);
    QStringList headers;
    for (const std::string &h :
         {std::string("Old name"), std::string("Ext."), std::string("New name"),
          std::string("Size"), std::string("Date"), std::string("Location")})
        headers << QStr(h);
    // The captions from the text table are taken only when they split into exactly six parts;
    // otherwise the built-in ones stay. FillList and SortByColumn address the columns by number,
    // so a translation must keep their order.
    const QStringList fromTable = QStr(TextById(texts::kMultiRenameColumns)).split(';');
    ResultBox->setHeaderLabels(fromTable.size() == 6 ? fromTable : headers);
    // These are running right edges, not widths. Each width is the edge less the one before it:
    // 115, 30, 200, 60 and 120. The sixth column, Location, gets no width here.
    const int edges[] = {115, 145, 345, 405, 525};
    for (int i = 0, left = 0; i < 5; left = edges[i], ++i)
        ResultBox->setColumnWidth(i, edges[i] - left);

    StatusLabel = new QLabel("Please press 'Start!' to start renaming!", this);
    StartBtn = Button(this, "StartBtn", "Start!");
    StartBtn->setDefault(true);
    CloseBtn = Button(this, "CloseBtn", "Close");
    UndoBtn = Button(this, "UndoBtn", "Undo");
    ResultlistBtn = Button(this, "ResultlistBtn", "Result list");
    // Both stay off until Prepare or a finished run finds entries in the undo list.
    UndoBtn->setEnabled(false);
    ResultlistBtn->setEnabled(false);
    SetButtonResult(CloseBtn, mrCancel);

    auto *top = new QHBoxLayout;
    top->addWidget(nameGroup, 3);
    top->addWidget(extGroup, 2);
    top->addWidget(counterGroup, 1);
    top->addWidget(searchGroup, 2);
    top->addWidget(caseGroup, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(StatusLabel, 1);
    for (QPushButton *b : {StartBtn, UndoBtn, ResultlistBtn, CloseBtn})
        bottom->addWidget(b);
    bottom->setSpacing(3);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(ResultBox, 1);
    all->addLayout(bottom);

    connect(AddName, &QPushButton::clicked, this, [this] { InsertIntoName("[N]"); });
    connect(AddCounter, &QPushButton::clicked, this, [this] { InsertIntoName("[C]"); });
    connect(AddDate, &QPushButton::clicked, this, [this] { InsertIntoName("[YMD]"); });
    connect(AddTime, &QPushButton::clicked, this, [this] { InsertIntoName("[hms]"); });
    connect(AddExt, &QPushButton::clicked, this, [this] { InsertIntoExt("[E]"); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { InsertIntoExt("[C]"); });
    // The length is worked out at the click, so the range covers the longest name now in the list:
    // with 8 characters as the longest, "[N1-8]" is inserted.
    connect(AddRangeN, &QPushButton::clicked, this,
            [this] { InsertIntoName(QString("[N1-%1]").arg(LongestPart(false))); });
    connect(AddRangeE, &QPushButton::clicked, this,
            [this] { InsertIntoExt(QString("[E1-%1]").arg(LongestPart(true))); });
    // From here on every edit of a mask, counter, replace or case control rebuilds Options and the
    // whole preview list.
    connect(RenameBox, &QComboBox::editTextChanged, this, &TMultiRename::OptionsChanged);
    for (QLineEdit *e : {RenameExtBox, CounterStartAt, CounterStepBy, ReplaceWithEdit})
        connect(e, &QLineEdit::textChanged, this, &TMultiRename::OptionsChanged);
    connect(SearchEdit, &QLineEdit::textChanged, this, &TMultiRename::SearchChanged);
    connect(CounterWidthBox, &QComboBox::currentIndexChanged, this, &TMultiRename::OptionsChanged);
    connect(UpperLowerBox, &QComboBox::currentIndexChanged, this, &TMultiRename::OptionsChanged);
    connect(DefaultBtn, &QPushButton::clicked, this, &TMultiRename::DefaultClick);
    ResultBox->header()->setSectionsClickable(true);
    connect(ResultBox->header(), &QHeaderView::sectionClicked, this, &TMultiRename::SortByColumn);
    // The filter is needed on both objects: key presses arrive at the tree itself, mouse events at
    // its viewport.
    ResultBox->installEventFilter(this);
    ResultBox->viewport()->installEventFilter(this);
    connect(StartBtn, &QPushButton::clicked, this, &TMultiRename::StartRenamingClick);
    connect(UndoBtn, &QPushButton::clicked, this, &TMultiRename::UndoRenamingClick);
    connect(ResultlistBtn, &QPushButton::clicked, this, &TMultiRename::ResultListClick);
    Translate1->Loaded();
}

// Splits each leaf at its last dot: "archive.tar.gz" counts 11 for the name and 2 for the
// extension. A leaf without a dot is all name and counts 0 as extension. With no items the answer
// is 12, so that the range buttons still insert something usable.
int TMultiRename::LongestPart(bool extension) const {
    if (Items.empty())
        return 12;
    size_t longest = 0;
    for (const RenameEntry &e : Items) {
        const std::string leaf(LeafOf(e.name));
        const size_t dot = leaf.rfind('.');
        const size_t len = extension ? (dot == std::string::npos ? 0 : leaf.size() - dot - 1)
                                     : (dot == std::string::npos ? leaf.size() : dot);
        longest = std::max(longest, len);
    }
    return int(longest);
}

// Inserts at the caret and replaces a selection, then gives the focus back to the box so that
// typing can go on. The inserted text triggers the preview through editTextChanged.
void TMultiRename::InsertIntoName(const QString &text) {
    RenameBox->lineEdit()->insert(text);
    RenameBox->setFocus();
}

void TMultiRename::InsertIntoExt(const QString &text) {
    RenameExtBox->insert(text);
    RenameExtBox->setFocus();
}

// As soon as the search text changes while the replace field is empty, the field gets the clear
// mark, which shows that found text will be deleted. OptionsChanged turns the mark back into an
// empty replacement.
void TMultiRename::SearchChanged() {
    if (ReplaceWithEdit->text().isEmpty())
        ReplaceWithEdit->setText(QStr(TextById(texts::kClearMark)));
    OptionsChanged();
}

// The one place that carries the controls over into Options. It reads all of them each time,
// whichever one changed, and then redraws the list.
void TMultiRename::OptionsChanged() {
    RenameOptions &o = Options;
    o.mask = StdStr(RenameBox->currentText());
    // Name and extension masks become one mask: "[N]" and "[E]" give "[N].[E]". With an empty
    // extension field the dot is left out too, so the new names get no trailing dot.
    if (!RenameExtBox->text().isEmpty())
        o.mask += "." + StdStr(RenameExtBox->text());
    o.search = StdStr(SearchEdit->text());
    o.replace = StdStr(ReplaceWithEdit->text());
    // The mark stands for "replace with nothing", so its own text cannot be used as a replacement.
    if (o.replace == TextById(texts::kClearMark))
        o.replace.clear();
    // A combo box without a selection reports -1, which is treated as index 0, "Unchanged".
    o.caseMode = std::max(0, UpperLowerBox->currentIndex());
    o.counter.width = NumberOf(CounterWidthBox->currentText(), 0);
    o.counter.step = NumberOf(CounterStepBy->text(), 1);
    ReadCounterStart(o.counter, StdStr(CounterStartAt->text()));
    FillList();
}

// Rebuilds all rows from Items, so that row k is always Items[k]; MoveRow and the dragging code
// rely on this. New names are computed again for the present order, as the position is passed to
// NewNameOf. Clearing the tree also loses the current row, which a caller has to set again if it
// needs it.
void TMultiRename::FillList() {
    ResultBox->clear();
    QFont bold = ResultBox->font();
    bold.setBold(true);
    for (size_t k = 0; k < Items.size(); ++k) {
        const RenameEntry &e = Items[k];
        std::string newName;
        // A mask that yields no name still leaves the row in place, with the error mark in the
        // "New name" column.
        if (!NewNameOf(Options, e, int(k), newName))
            newName = TextById(texts::kErrorMark);
        const std::string leaf(LeafOf(e.name));
        const size_t dot = leaf.rfind('.');
        // The part of the name before the leaf, separator included: "docs/a.txt" with the leaf
        // "a.txt" gives "docs/". It is appended to BasePath for the Location column.
        const std::string sub = e.name.substr(0, e.name.size() - leaf.size());
        auto *row = new QTreeWidgetItem(ResultBox);
        row->setText(0, QStr(leaf));
        row->setText(1, QStr(dot == std::string::npos ? std::string() : leaf.substr(dot + 1)));
        row->setText(2, QStr(newName));
        row->setText(3,
                     QStr(e.isDir ? std::string("<DIR> ") : FormatInt64Grouped(int64_t(e.size))));
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(
            4, QStr(FormatDosDate(e.dateTime, true) + " " + FormatDosTime(e.dateTime, false)));
        row->setText(5, QStr(BasePath + sub));
        // Entries whose failed flag is set stand out in bold across all six columns.
        if (e.failed)
            for (int c = 0; c < 6; ++c)
                row->setFont(c, bold);
    }
}

// Sorts Items itself and not just the display, because the order of the rows is the order handed
// to the rename job. "New name" and "Location" cannot be sorted by and only beep.
void TMultiRename::SortByColumn(int column) {
    if (column == 2 || column == 5 || column < 0) {
        QApplication::beep();
        return;
    }
    // A second click on the same column turns the order round, another column starts afresh. Size
    // thus goes descending, then ascending, while a name column goes ascending, then descending.
    sortReverse_ = column == sortColumn_ ? !sortReverse_ : false;
    sortColumn_ = column;
    // Size and date put the biggest and newest first.
    const bool descending = (column == 3 || column == 4) != sortReverse_;
    // The extension column compares extension first and then the whole leaf; the others compare
    // the leaf first. Size and date use this key only to settle ties.
    const auto key = [column](const RenameEntry &e) {
        const std::string leaf(LeafOf(e.name));
        const size_t dot = leaf.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : leaf.substr(dot + 1);
        return column == 1 ? std::pair(ext, leaf) : std::pair(leaf, ext);
    };
    std::stable_sort(Items.begin(), Items.end(), [&](const RenameEntry &a, const RenameEntry &b) {
        int order = 0;
        if (column == 3)
            order = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        else if (column == 4)
            order = a.dateTime < b.dateTime ? -1 : a.dateTime > b.dateTime ? 1 : 0;
        if (order == 0) {
            const auto ka = key(a), kb = key(b);
            order = CompareFolded(ka.first, kb.first);
            if (order == 0)
                order = CompareFolded(ka.second, kb.second);
        }
        // Equal entries give false in both directions, as the sort requires, and keep their
        // present order. Descending also reverses the tie-break, so files of equal size are then
        // listed by name from Z to A.
        return descending ? order > 0 : order < 0;
    });
    // This only draws the arrow in the header; the rows themselves come from the sorted Items.
    ResultBox->header()->setSortIndicatorShown(true);
    ResultBox->header()->setSortIndicator(column,
                                          descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    FillList();
}

// `to` is the index the entry has afterwards, not a gap between rows. Moving 0 to 2 in A B C D
// first leaves B C D, then gives B C A D. A target outside the list is ignored, so callers may
// pass row - 1 or row + 1 unchecked.
void TMultiRename::MoveRow(int from, int to) {
    const int count = int(Items.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    RenameEntry moved = std::move(Items[size_t(from)]);
    Items.erase(Items.begin() + from);
    Items.insert(Items.begin() + to, std::move(moved));
    FillList();
    // FillList has replaced all row objects, so the moved row must be made current again;
    // otherwise a repeated Shift+Down would have no row to move.
    ResultBox->setCurrentItem(ResultBox->topLevelItem(to));
}

bool TMultiRename::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ResultBox && event->type() == QEvent::KeyPress) {
        // Shift+Up and Shift+Down move the caret row.
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = ResultBox->indexOfTopLevelItem(ResultBox->currentItem());
        if ((key->modifiers() & Qt::ShiftModifier) &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            if (row >= 0)
                MoveRow(row, row + (key->key() == Qt::Key_Up ? -1 : 1));
            // The key is consumed even when the row could not move, so that the tree does not
            // shift its own current row as well.
            return true;
        }
    }
    if (watched == ResultBox->viewport()) {
        // A row dragged with the left button moves along with the mouse.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // `mouse` is valid only for mouse events; read it just in the cases below that handle
        // them.
        switch (event->type()) {
        // Remembers the row under the pointer, or -1 on empty space, which leaves dragging off.
        // The press still goes on to the tree, so the row is selected as usual.
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton)
                dragRow_ =
                    ResultBox->indexOfTopLevelItem(ResultBox->itemAt(mouse->position().toPoint()));
            break;
        case QEvent::MouseMove:
            if (dragRow_ >= 0 && (mouse->buttons() & Qt::LeftButton)) {
                const QPoint at = mouse->position().toPoint();
                const int height = ResultBox->viewport()->height();
                // With the pointer above or below the list, each further mouse move scrolls by one
                // step.
                if (at.y() < 0)
                    ResultBox->verticalScrollBar()->triggerAction(
                        QAbstractSlider::SliderSingleStepSub);
                else if (at.y() >= height)
                    ResultBox->verticalScrollBar()->triggerAction(
                        QAbstractSlider::SliderSingleStepAdd);
                // The point is pulled back into the view, so that a pointer outside it still hits
                // the first or last visible line: at a height of 200, y = 230 becomes 199 and y =
                // -5 becomes 0. The inner max keeps the upper bound from falling below 0 when the
                // height is 0.
                const QPoint inside(at.x(), std::clamp(at.y(), 0, std::max(0, height - 1)));
                const int to = ResultBox->indexOfTopLevelItem(ResultBox->itemAt(inside));
                // The entry moves each time the pointer reaches another row, and dragRow_ must
                // follow it, or the next move would pick up the wrong entry.
                if (to >= 0 && to != dragRow_) {
                    MoveRow(dragRow_, to);
                    dragRow_ = to;
                }
                // Consumed, so that the tree does not change its selection during the drag.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            dragRow_ = -1;
            break;
        default:
            break;
        }
    }
    return tMorvaForm::eventFilter(watched, event);
}

// Adds up the widths of the first five columns: 115, 30 and 200 give the edges 115, 145 and 345.
// This is the form SetColumnEdges takes back.
std::vector<int> TMultiRename::ColumnEdges() const {
    std::vector<int> edges;
    int right = 0;
    for (int c = 0; c < 5; ++c) {
        right += ResultBox->columnWidth(c);
        edges.push_back(right);
    }
    return edges;
}

// An edge that does not lie beyond the previous ones leaves its column as it is. For 100, 80, 150
// the first column becomes 100 wide, the second is untouched and the third becomes 150 - 100 = 50.
void TMultiRename::SetColumnEdges(const std::vector<int> &edges) {
    int left = 0;
    for (size_t c = 0; c < edges.size() && c < 5; ++c) {
        if (edges[c] > left)
            ResultBox->setColumnWidth(int(c), edges[c] - left);
        left = std::max(left, edges[c]);
    }
}

void TMultiRename::DefaultClick() {
    CounterWidthBox->setCurrentIndex(0);
    UpperLowerBox->setCurrentIndex(0);
    RenameBox->setEditText("[N]");
    RenameExtBox->setText("[E]");
    // The search field must be cleared before the replace field: its change signal runs
    // SearchChanged, which may write the clear mark into the replace field, and the next line then
    // removes it.
    SearchEdit->clear();
    ReplaceWithEdit->clear();
    CounterStartAt->setText("1");
    CounterStepBy->setText("1");
    Options.counter = RenameCounter{};
    // Called explicitly because controls that already held their default text send no signal,
    // while the counter has just been replaced as a whole.
    OptionsChanged();
    Options.counter.width = 0;
}

// Needs Items and BasePath to be set already, as it ends with the first preview.
void TMultiRename::Prepare() {
    const std::vector<std::string> history = ReadHistoryList(kTemplates, DialogsMainIni());
    RenameBox->clear();
    for (const std::string &h : history)
        RenameBox->addItem(QStr(h));
    // Set after the history is loaded, because the first item added to an empty editable box also
    // lands in its edit field.
    RenameBox->setEditText("[N]");
    RenameExtBox->setText("[E]");
    // Puts the caret behind the three characters of "[N]" and "[E]", so that the placeholder
    // buttons append to them.
    RenameBox->lineEdit()->setCursorPosition(3);
    RenameExtBox->setCursorPosition(3);
    UndoBtn->setEnabled(!RenameUndoList().empty());
    ResultlistBtn->setEnabled(!RenameUndoList().empty());
    OptionsChanged();
}

void TMultiRename::StartRenamingClick() {
    if (Items.empty())
        return;
    std::vector<std::string> history = ReadHistoryList(kTemplates, DialogsMainIni());
    // The mask enters the history before the job runs, so it is kept even if the renaming does not
    // go through.
    AddToHistory(history, StdStr(RenameBox->currentText()));
    WriteHistoryList(kTemplates, DialogsMainIni(), history);
    // Refilling the box overwrites its edit field, so the typed mask is saved and put back.
    // OptionsChanged then makes sure that the job gets Options built from the restored mask.
    const QString typed = RenameBox->currentText();
    RenameBox->clear();
    for (const std::string &h : history)
        RenameBox->addItem(QStr(h));
    RenameBox->setEditText(typed);
    OptionsChanged();
    MultiRenameJob job;
    job.basePath = BasePath;
    // The job works on a copy. Items takes over the result only when StartRenaming reports that it
    // ran, so otherwise the list stays as it was.
    job.items = Items;
    job.options = Options;
    job.owner = Handle();
    job.target = Target;
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    const bool ran = StartRenaming(job);
    if (hooks.hourglass)
        hooks.hourglass(false);
    // Points OperationWindow at this window again, whether or not the job ran.
    OperationWindow = Handle();
    if (!ran)
        return;
    Items = job.items;
    FillList();
    UndoBtn->setEnabled(!RenameUndoList().empty());
    ResultlistBtn->setEnabled(!RenameUndoList().empty());
    // When the job leaves no entries, there is nothing more to start.
    StartBtn->setEnabled(!Items.empty());
}

void TMultiRename::UndoRenamingClick() {
    if (RenameUndoList().empty())
        return;
    // The buttons go off only after a successful undo; after a failed one both can be used again.
    if (UndoRenaming(Handle())) {
        UndoBtn->setEnabled(false);
        ResultlistBtn->setEnabled(false);
    }
    OperationWindow = Handle();
}

void TMultiRename::ResultListClick() {
    const std::string log = WriteRenameLog(MakeTempDir());
    // An empty path means there is no log to show, and the click ends without a message.
    if (log.empty())
        return;
    // OpenLog is optional: an unset callback is reported to the user in the same way as one that
    // returns false.
    if (!OpenLog || !OpenLog(log)) {
        OpBeep(48);
        MessageBox(Handle(), TextById(texts::kCannotCreateWindow), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

// Runs the window from start to end. The fields must be filled before Prepare, which builds the
// list from them, and placement and columns are saved after the modal loop while the form still
// exists.
void ShowMultiRename(HWND owner, std::vector<RenameEntry> items, const std::string &basePath,
                     OpenRenameLogFunc openLog, RenameSite target) {
    TMultiRename form(MainForm());
    form.Items = std::move(items);
    form.BasePath = basePath;
    form.OpenLog = std::move(openLog);
    form.Target = std::move(target);
    form.Prepare();
    form.resize(760, 480);
    // The stored placement and column edges; without one the window is centred.
    if (RestoreWindowPlacement(&form, RenamePlacement, form.width(), form.height())) {
        std::vector<int> edges;
        // Reading stops at the first part that is not a number, and the edges count only if there
        // are exactly five. A missing or damaged entry therefore leaves the widths from the
        // constructor.
        for (const QString &n : QStr(RenameTabs.ReadAt(ScreenSectionName())).split(',')) {
            bool ok = false;
            const int edge = n.trimmed().toInt(&ok);
            if (!ok)
                break;
            edges.push_back(edge);
        }
        if (edges.size() == 5)
            form.SetColumnEdges(edges);
    }
    OperationWindow = form.Handle();
    form.OnShowModal = [&form] { form.RenameBox->setFocus(); };
    form.ShowModalOver(owner);
    // Cleared before the form goes out of scope, so that OperationWindow does not keep the handle
    // of a destroyed window.
    OperationWindow = 0;
    SaveWindowPlacement(&form, RenamePlacement);
    std::string tabs;
    for (int edge : form.ColumnEdges())
        tabs += (tabs.empty() ? "" : ",") + std::to_string(edge);
    RenameTabs.WriteAt(ScreenSectionName(), tabs);
}
