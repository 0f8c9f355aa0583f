/*
 * Runs the window that compares two folder trees and carries out the copying and deleting chosen
 * from the result. CompareClick builds list_, which owns the rows; FillCompareList picks the rows
 * that pass the Show buttons and stores their indices in shown_ and in the tree items, and the
 * click, key and menu handlers find a row through RowOf, change its action and redraw it.
 * SyncClick counts the actions of the shown rows, has them confirmed in a TForm2 box, runs them
 * and compares again. busy_ is set during the long operations and makes most commands refuse a
 * second start. ShowSyncDirs wraps one session, restoring settings before it and saving them
 * afterwards.
 */
#include "fileops/ui/syncwin.h"

#include "archive/tempdirs.h"
#include "fileops/compare.h"
#include "fileops/confirm.h"
#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "fileops/sync.h"
#include "fileops/syncremote.h"
#include "fileops/ui/syncrows.h"
#include "platform/core/dialogs.h"
#include "remote/connections.h"
#include "remote/ftpsettings.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/placement.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace {

WindowPlacementSettings SyncPlacement{"Sync"};

// Where the first six columns end, in pixels, until the user moves them.
constexpr std::array<int, 6> kDefaultBoundaries = {92, 132, 227, 250, 342, 382};

// Takes the bytes as UTF-8, the counterpart of the toStdString calls that read the edit fields
// back.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// The button starts pressed, so until LoadSettings applies the stored state no kind of row is
// filtered out.
QPushButton *Toggle(const char *caption, const std::string &hint) {
    auto *b = new QPushButton(caption);
    b->setCheckable(true);
    b->setChecked(true);
    b->setToolTip(Q(hint));
    return b;
}

// A stamp with all bits set stands for an unknown date and shows as a question mark instead of
// being formatted as a DOS date.
std::string StampText(uint32_t stamp) {
    return stamp == 0xFFFFFFFFu ? "   ?"
                                : FormatDosDate(stamp, true) + " " + FormatDosTime(stamp, false);
}

// The first match wins: a pending copy or delete hides the comparison result, and a newer side
// hides the content state. "[ ]" therefore marks a row whose dates differ but for which none of
// the three actions is set. Of the content states left at the end, a negative one gives "=TXT" and
// 0 or 1 gives "=".
const char *SignOf(const tCompareFileItem &row) {
    switch (row.SyncAction) {
    case SA_COPY_RIGHT:
        return "->";
    case SA_COPY_LEFT:
        return "<-";
    case SA_DELETE_RIGHT:
        return "X";
    default:
        break;
    }
    if (row.NewerSide != 0)
        return "[ ]";
    if (row.ContentState == CT_NOT_COMPARED)
        return "?";
    if (row.ContentState > 1)
        return "!=";
    return row.ContentState < 0 ? "=TXT" : "=";
}

} // namespace

TForm2::TForm2(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setWindowTitle(Q(TextById(texts::kSynchronize)));
    HelpContext = 500;
    LeftCheck = new QCheckBox;
    LeftEdit = new QLineEdit;
    LeftEdit->setMaxLength(259);
    RightCheck = new QCheckBox;
    RightEdit = new QLineEdit;
    RightEdit->setMaxLength(259);
    DeleteCheck = new QCheckBox;
    ConfirmCheck = new QCheckBox(Q(TextById(texts::kConfirmOverwrites)));
    TransferModeCaption = new QLabel(Q(TextById(texts::kTransferMode)));
    FtpTransferModeBox = new QComboBox;
    FtpTransferModeBox->addItems(Q(TextById(texts::kTransferModes)).split('\n'));
    TransferModeCaption->setBuddy(FtpTransferModeBox);
    LowerCase = new QCheckBox(Q(TextById(texts::kLowerCaseNames)));
    // The three remote controls stay hidden unless ShowRemoteOptions is called. Hidden widgets
    // take no room in the layout, so a local run gets a compact box.
    for (QWidget *w :
         {static_cast<QWidget *>(TransferModeCaption), static_cast<QWidget *>(FtpTransferModeBox),
          static_cast<QWidget *>(LowerCase)})
        w->hide();
    Button1 = new QPushButton("OK");
    Button2 = new QPushButton("Cancel");
    Button1->setDefault(true);
    SetButtonResult(Button1, mrOk);
    SetButtonResult(Button2, mrCancel);
    auto *v = new QVBoxLayout(this);
    for (QWidget *w :
         {static_cast<QWidget *>(LeftCheck), static_cast<QWidget *>(LeftEdit),
          static_cast<QWidget *>(RightCheck), static_cast<QWidget *>(RightEdit),
          static_cast<QWidget *>(DeleteCheck), static_cast<QWidget *>(ConfirmCheck),
          static_cast<QWidget *>(TransferModeCaption), static_cast<QWidget *>(FtpTransferModeBox),
          static_cast<QWidget *>(LowerCase)})
        v->addWidget(w);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
}

// Maps the mode letter to the box index, the inverse of TransferModeChoice: 'I' selects entry 1,
// 'A' entry 2, and any other letter entry 0. The order of the lines in the kTransferModes text has
// to match.
void TForm2::ShowRemoteOptions(char mode, bool lowerCase) {
    FtpTransferModeBox->setCurrentIndex(mode == 'I' ? 1 : mode == 'A' ? 2 : 0);
    LowerCase->setChecked(lowerCase);
    for (QWidget *w :
         {static_cast<QWidget *>(TransferModeCaption), static_cast<QWidget *>(FtpTransferModeBox),
          static_cast<QWidget *>(LowerCase)})
        w->show();
}

// Also called when the remote controls were never shown. The box then still stands on its first
// entry and the answer is 'X', as it is for an index outside 0 to 2, such as the -1 of an empty
// box.
char TForm2::TransferModeChoice() const {
    static constexpr char kModes[] = {'X', 'I', 'A'};
    const int i = FtpTransferModeBox->currentIndex();
    return i >= 0 && i < 3 ? kModes[i] : 'X';
}

TCmpForm::TCmpForm(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setWindowTitle("Synchronize directories");
    HelpContext = 490;
    LeftEdit = new QLineEdit;
    LeftEdit->setMaxLength(259);
    RightEdit = new QLineEdit;
    RightEdit->setMaxLength(259);
    WildCards = new QComboBox;
    WildCards->setEditable(true);
    WildCards->setEditText("*.*");
    CompareButton = new QPushButton("&Compare");
    CompareButton->setDefault(true);
    AsymmetricBox = new QCheckBox("&Asymmetric");
    SubdirBox = new QCheckBox("&Subdirs");
    contentbox = new QCheckBox("&by content");
    IgnoreDates = new QCheckBox("&ignore date");
    LRShown = Toggle("->", TextById(texts::kHintLeftToRight));
    EQShown = Toggle("=", TextById(texts::kHintEqual));
    NOTEQSHOWN = Toggle("!=", TextById(texts::kHintUnequal));
    RLShown = Toggle("<-", TextById(texts::kHintRightToLeft));
    DupShown = Toggle("duplicates", TextById(texts::kHintBoth));
    SingShown = Toggle("singles", TextById(texts::kHintSingle));
    SyncButton = new QPushButton("S&ynchronize...");
    SyncButton->setEnabled(false);
    CloseButton = new QPushButton("Close");
    auto *zone = new QGroupBox("FTP time");
    auto *zoneRow = new QHBoxLayout(zone);
    auto *dT = new QLabel("dT=");
    DeltaT = new QLineEdit("0");
    DeltaT->setMaximumWidth(40);
    dT->setToolTip(Q(TextById(texts::kHintDeltaT)));
    DeltaT->setToolTip(Q(TextById(texts::kHintDeltaT)));
    dT->setBuddy(DeltaT);
    for (QWidget *w : {static_cast<QWidget *>(new QLabel("offset")), static_cast<QWidget *>(dT),
                       static_cast<QWidget *>(DeltaT), static_cast<QWidget *>(new QLabel("h"))})
        zoneRow->addWidget(w);
    TimezoneGrp = zone;
    ResultBox = new QTreeWidget;
    ResultBox->setRootIsDecorated(false);
    ResultBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ResultBox->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList headers;
    for (const QString &h : Q(TextById(texts::kSyncHeader)).split(';'))
        headers << h;
    ResultBox->setHeaderLabels(headers);
    // A view does not take ownership of its delegate, so ResultBox is passed as the parent that
    // deletes it.
    ResultBox->setItemDelegate(new SyncRowDelegate(ResultBox));
    ResultBox->setUniformRowHeights(true);
    ResultBox->header()->setMinimumSectionSize(4); // the middle column is narrow
    // Has to follow setHeaderLabels, because the labels create the columns and a column that does
    // not exist cannot be resized. The defaults give the widths 92, 40, 95, 23, 92 and 40.
    SetColumnBoundaries(kDefaultBoundaries);
    // Sends the key presses of the list through eventFilter first, which handles Space, Insert and
    // Shift+F10.
    ResultBox->installEventFilter(this);
    StatusBar1 = new QLabel(Q(TextById(texts::kPressCompareToStart)));
    StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto *top = new QHBoxLayout;
    top->addWidget(LeftEdit, 1);
    top->addWidget(WildCards);
    top->addWidget(RightEdit, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(CompareButton);
    for (QWidget *w : {static_cast<QWidget *>(AsymmetricBox), static_cast<QWidget *>(SubdirBox),
                       static_cast<QWidget *>(contentbox), static_cast<QWidget *>(IgnoreDates)})
        options->addWidget(w);
    options->addWidget(new QLabel("Show:"));
    for (QPushButton *b : {LRShown, EQShown, NOTEQSHOWN, RLShown, DupShown, SingShown}) {
        options->addWidget(b);
        // Filtering works on the list already in memory. No folder is read again, and actions
        // edited by hand survive because they are kept in the rows of list_, not in the tree
        // items.
        connect(b, &QPushButton::toggled, this, [this] { FillCompareList(); });
    }
    options->addWidget(TimezoneGrp);
    options->addStretch();
    options->addWidget(SyncButton);
    options->addWidget(CloseButton);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addLayout(options);
    v->addWidget(ResultBox, 1);
    v->addWidget(StatusBar1);

    connect(CompareButton, &QPushButton::clicked, this, [this] { CompareClick(); });
    connect(SyncButton, &QPushButton::clicked, this, [this] { SyncClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        // During an operation the button does not close the window, it flags the list as aborted.
        // CompareClick empties list_ before it starts, so the pointer can be null here.
        if (busy_) {
            QApplication::beep();
            if (list_)
                list_->aborted = true;
            return;
        }
        SetModalResult(mrCancel);
    });
    // A changed option makes the shown result out of date, so Enter goes back to comparing.
    // CompareClick gives the default to the Synchronize button once a comparison has succeeded.
    for (QCheckBox *b : {AsymmetricBox, SubdirBox, contentbox, IgnoreDates})
        connect(b, &QCheckBox::toggled, this, [this] {
            SyncButton->setDefault(false);
            CompareButton->setDefault(true);
        });
    connect(ResultBox, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int column) { RowClicked(item, column); });
    connect(ResultBox, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int column) { RowDoubleClicked(item, column); });
    connect(ResultBox, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowMenu(at); });
    resize(760, 480);
}

TCmpForm::~TCmpForm() = default;

// The bit values must agree with SaveSettings: 1 subfolders, 2 by content, 4 ignore date, 8
// asymmetric. The button array must keep the order used in ShowButtons, since the position is the
// bit number.
void TCmpForm::LoadSettings() {
    const int flags = SyncFlags.Read();
    SubdirBox->setChecked(flags & 1);
    contentbox->setChecked(flags & 2);
    IgnoreDates->setChecked(flags & 4);
    AsymmetricBox->setChecked(flags & 8);
    const int buttons = SyncButtons.Read();
    QPushButton *all[] = {LRShown, EQShown, NOTEQSHOWN, RLShown, DupShown, SingShown};
    for (int i = 0; i < 6; ++i) {
        // Without the blocker each changed button would emit toggled and refill the list, up to
        // six times in a row.
        QSignalBlocker quiet(all[i]);
        all[i]->setChecked((buttons >> i) & 1);
    }
}

void TCmpForm::SaveSettings() const {
    // A box disabled for a remote side keeps the stored choice.
    const bool byContent =
        contentbox->isEnabled() ? contentbox->isChecked() : (SyncFlags.Read() & 2) != 0;
    // Example: with 3 stored, a remote side and all other boxes cleared, the disabled content box
    // keeps its bit and 2 is written.
    const int flags = (SubdirBox->isChecked() ? 1 : 0) | (byContent ? 2 : 0) |
                      (IgnoreDates->isChecked() ? 4 : 0) | (AsymmetricBox->isChecked() ? 8 : 0);
    SyncFlags.Write(flags);
    SyncButtons.Write(ShowButtons());
}

// Packs the buttons into bits, the first in bit 0. With only "->" and "singles" pressed the result
// is 1 + 32 = 33, with all six pressed it is 63. The same number is stored in the settings and
// passed to ShownRows as the filter.
int TCmpForm::ShowButtons() const {
    int bits = 0, bit = 1;
    for (QPushButton *b : {LRShown, EQShown, NOTEQSHOWN, RLShown, DupShown, SingShown}) {
        bits |= b->isChecked() ? bit : 0;
        bit <<= 1;
    }
    return bits;
}

// Refuses to close while an operation runs, since that operation still works with this form and
// its list_.
bool TCmpForm::CloseQuery() {
    return !busy_;
}

// Replaces list_ with a fresh comparison of the two folders in the edit fields. Actions edited in
// the old list are lost. The methods that change files end by calling this, and they must have
// cleared busy_ by then, or it merely beeps and the old rows stay.
void TCmpForm::CompareClick() {
    if (busy_) {
        QApplication::beep();
        return;
    }
    busy_ = true;
    CompareOptions options;
    std::string mask = WildCards->currentText().toStdString();
    // Semicolons become blanks, so "*.cpp;*.h" is passed on as "*.cpp *.h". An empty field means
    // "*.*".
    for (char &c : mask)
        c = c == ';' ? ' ' : c;
    options.mask = mask.empty() ? "*.*" : mask;
    options.subdirs = SubdirBox->isChecked();
    options.ignoreDates = IgnoreDates->isChecked();
    options.asymmetric = AsymmetricBox->isChecked();
    options.byContent = contentbox->isChecked();
    options.owner = Handle();
    options.hourOffset = HourOffset();
    // The items and shown_ hold indices into list_, so all three are emptied together. While
    // CompareTrees runs, RowOf answers null and the other commands find no list.
    ResultBox->clear();
    shown_.clear();
    list_.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list_ = CompareTrees(LeftEdit->text().toStdString(), RightEdit->text().toStdString(), options);
    // Override cursors are stacked in Qt, so each set needs exactly one restore.
    QApplication::restoreOverrideCursor();
    busy_ = false;
    // An aborted comparison or one with an invalid side leaves no list at all, so a partial result
    // can never be synchronized.
    if (list_->aborted || list_->invalidSide != 0) {
        list_.reset();
        StatusBar1->clear();
        return;
    }
    FillCompareList();
    if (ResultBox->topLevelItemCount() > 0) {
        // The focus moves to the list so that Space and Insert work on the first row at once.
        ResultBox->setFocus();
        ResultBox->setCurrentItem(ResultBox->topLevelItem(0));
    }
    CompareButton->setDefault(false);
    SyncButton->setDefault(true);
}

// Returns the row behind an item, or null without an item, without a list or for an index out of
// range. The list keeps ownership, so the pointer must not be held across CompareClick, which
// destroys the rows.
tCompareFileItem *TCmpForm::RowOf(QTreeWidgetItem *item) {
    if (!item || !list_)
        return nullptr;
    const int index = item->data(0, Qt::UserRole).toInt();
    return index >= 0 && size_t(index) < list_->rows.size() ? list_->rows[size_t(index)].get()
                                                            : nullptr;
}

// Writes the texts, icon and colours of one item from its row. It has to be called after each
// change of an action, because the sign, the icon and the colours are stored in the item and do
// not follow the row by themselves.
void TCmpForm::RedrawRow(QTreeWidgetItem *item) {
    tCompareFileItem *row = RowOf(item);
    if (!row)
        return;
    if (row->IsHeading()) {
        item->setText(0, Q(row->GetNameText()));
        // Qt applies this only to an item that is already in a tree, which is why FillCompareList
        // creates the item with ResultBox as parent before it calls RedrawRow.
        item->setFirstColumnSpanned(true);
        item->setData(0, kSyncHeadingRole, true);
        return;
    }
    item->setData(0, kSyncHeadingRole, false);
    const QColor colour = SyncRowColour(*row, false, palette().color(QPalette::Text),
                                        palette().color(QPalette::HighlightedText));
    const QColor selectedColour = SyncRowColour(*row, true, palette().color(QPalette::Text),
                                                palette().color(QPalette::HighlightedText));
    // CompareSide is a bit set, so a pair fills both halves. The columns of an absent side are
    // left untouched, which keeps them blank because the item was created empty.
    if (row->CompareSide & CS_LEFT) {
        item->setText(0, Q(std::string(LeafOf(row->GetNameText()))));
        item->setText(1, Q(std::to_string(row->Size())));
        item->setText(2, Q(StampText(row->DateTime)));
    }
    item->setText(3, SignOf(*row));
    item->setData(3, kSyncIconRole, int(SyncIconOf(*row)));
    if (row->CompareSide & CS_RIGHT) {
        item->setText(4, Q(StampText(row->RightDateTime)));
        item->setText(5, Q(std::to_string(row->RightSize())));
        item->setText(6, Q(std::string(LeafOf(row->RightFileName()))));
    }
    // Both colours are worked out beforehand and stored in all seven columns, so the selected and
    // the unselected colour are at hand for each cell.
    for (int c = 0; c < 7; ++c) {
        item->setData(c, kSyncColourRole, colour);
        item->setData(c, kSyncSelColourRole, selectedColour);
    }
}

// Adds up the widths, so widths of 92, 40 and 95 give the ends 92, 132 and 227.
std::array<int, 6> TCmpForm::ColumnBoundaries() const {
    std::array<int, 6> ends{};
    int end = 0;
    for (int i = 0; i < 6; ++i)
        ends[size_t(i)] = end += ResultBox->header()->sectionSize(i);
    return ends;
}

// Turns the ends back into widths. An end that lies before its predecessor gives width 0 and does
// not move the start: 92, 80, 227 becomes the widths 92, 0 and 135.
void TCmpForm::SetColumnBoundaries(const std::array<int, 6> &ends) {
    int start = 0;
    for (int i = 0; i < 6; ++i) {
        ResultBox->header()->resizeSection(i, std::max(ends[size_t(i)] - start, 0));
        start = std::max(start, ends[size_t(i)]);
    }
}

// Rebuilds the items from list_ without comparing again, and thereby drops the selection and the
// caret. Without a list the box just ends up empty.
void TCmpForm::FillCompareList() {
    ResultBox->clear();
    shown_.clear();
    if (!list_)
        return;
    int files = 0;
    shown_ = ShownRows(*list_, ShowButtons(), files);
    for (int index : shown_) {
        auto *item = new QTreeWidgetItem(ResultBox);
        // Must come before RedrawRow, which finds its row through this index. The index counts in
        // list_->rows, not in the visible lines, so it stays right when the filters hide rows.
        item->setData(0, Qt::UserRole, index);
        RedrawRow(item);
    }
    StatusBar1->setText(Q(TextById(texts::kSyncFilesFound) + " " + std::to_string(files)));
    // The count comes from ShownRows and so follows the filters: when they leave no file, there is
    // nothing to start.
    SyncButton->setEnabled(files > 0);
}

void TCmpForm::RowClicked(QTreeWidgetItem *item, int column) {
    // Column 3 holds the sign between the two sides. A click elsewhere just selects.
    if (tCompareFileItem *row = RowOf(item); row && column == 3) {
        ClickAction(*row, AsymmetricBox->isChecked());
        RedrawRow(item);
    }
}

void TCmpForm::RowDoubleClicked(QTreeWidgetItem *item, int column) {
    if (tCompareFileItem *row = RowOf(item); row && column == 3) {
        // Qt reports the first click of a double click separately, so ClickAction has already
        // changed this row when DoubleClickAction runs.
        DoubleClickAction(*row);
        RedrawRow(item);
    }
}

bool TCmpForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ResultBox && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain =
            (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Insert)) {
            QTreeWidgetItem *item = ResultBox->currentItem();
            if (tCompareFileItem *row = RowOf(item)) {
                ToggleAction(*row);
                RedrawRow(item);
            }
            // Insert also moves on to the next row, heading or not, so that repeated presses work
            // down the list. On the last row there is no next item and the caret stays.
            if (key->key() == Qt::Key_Insert && item) {
                if (QTreeWidgetItem *next = ResultBox->itemBelow(item)) {
                    ResultBox->clearSelection();
                    ResultBox->setCurrentItem(next);
                    next->setSelected(true);
                }
            }
            // Reports the key as handled even when there was no row to change, so the tree does
            // not apply its own meaning of Space to the selection.
            return true;
        }
        // Shift+F10 opens the menu under the caret row, at the second column.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            const QRect r = ResultBox->visualItemRect(ResultBox->currentItem());
            // Both coordinates are relative to the viewport, as ShowMenu expects and as Qt's
            // context menu signal delivers them.
            ShowMenu(QPoint(ResultBox->header()->sectionViewportPosition(1), r.bottom()));
            return true;
        }
    }
    return tMorvaForm::eventFilter(watched, event);
}

void TCmpForm::ApplyToSelected(ActionCommand command) {
    for (QTreeWidgetItem *item : ResultBox->selectedItems())
        if (tCompareFileItem *row = RowOf(item)) {
            ApplyActionCommand(*row, command);
            RedrawRow(item);
        }
}

// Side 1 is left, side 2 right. Headings and rows without a file on that side are passed over, so
// the number in the question can be smaller than the selection.
void TCmpForm::DeleteSelected(int side) {
    if (!list_ || busy_)
        return;
    // Runs parallel to list_->rows, one flag per row whether shown or not.
    std::vector<bool> chosen(list_->rows.size(), false);
    int count = 0;
    for (QTreeWidgetItem *item : ResultBox->selectedItems())
        if (tCompareFileItem *row = RowOf(item);
            row && !row->IsHeading() && (row->CompareSide & (side == 1 ? CS_LEFT : CS_RIGHT))) {
            chosen[size_t(item->data(0, Qt::UserRole).toInt())] = true;
            ++count;
        }
    if (count == 0)
        return;
    const bool recycle =
        UseTrash.Read() != ((QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
    const std::string text =
        (side == 1 ? TextById(texts::kLeftPrefix) : TextById(texts::kRightPrefix)) +
        FormatTextArgs(TextById(texts::kDeleteSelected), count);
    if (MessageBox(Handle(), text, TextById(texts::kDeleteCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // The rows chosen are deleted whatever their proposed action.
    std::vector<uint8_t> saved;
    for (size_t i = 0; i < list_->rows.size(); ++i) {
        saved.push_back(list_->rows[i]->SyncAction);
        // The chosen rows all get the marker 0xFF as action, and the same value is passed to
        // DeleteCompareFiles. A row whose own action is a copy is thus included. The actions of
        // all rows are saved first and put back by index afterwards.
        if (chosen[i])
            list_->rows[i]->SyncAction = 0xFF;
    }
    SyncReport report;
    DeleteCompareFiles(side, *list_, chosen, 0xFF, recycle, report);
    for (size_t i = 0; i < list_->rows.size(); ++i)
        list_->rows[i]->SyncAction = saved[i];
    // The folders have changed, so the list is built anew instead of being patched.
    CompareClick();
}

namespace {

// Unpacks the files of a ZIP side into a new work folder; empty when that
// failed (the folder is gone again then).
std::string UnpackToWorkDir(HWND owner, const CompareList &list, int side,
                            const std::vector<SyncZipFile> &files) {
    const SyncArchiveHooks &hooks = SyncArchiveHooksRef();
    std::string dir = MakeNumberedWorkDir();
    if (dir.empty() || !hooks.unpack)
        return std::string();
    uint32_t flags = CF_OVERWRITE_ALL;
    // A result other than 0 counts as failure. The entry names already start with the inner
    // folder, see ZipFileOf, and its length is passed along with them.
    if (hooks.unpack(owner, list.zipArchive[side - 1], files, dir, list.zipInner[side - 1].size(),
                     flags) != 0) {
        RemoveDirectoryTree(dir);
        return std::string();
    }
    return dir;
}

// Downloads the files of a remote side into a new work folder; empty when
// that failed (the folder is gone again then).
std::string DownloadToWorkDir(HWND progress, const CompareList &list, int side,
                              const std::vector<std::string> &names) {
    std::string dir = MakeNumberedWorkDir();
    if (!dir.empty() &&
        !DownloadRowsToFolder(progress, list, side, names, dir, TransferMode.Read())) {
        RemoveDirectoryTree(dir);
        dir.clear();
    }
    return dir;
}

// Names an entry by its full path inside the archive, the inner folder of that side followed by
// the row's name. Size and stamp are taken from the same side as the name, as the two files of a
// pair can differ in both.
SyncZipFile ZipFileOf(const CompareList &list, const tCompareFileItem &row, int side) {
    return side == 1 ? SyncZipFile{list.zipInner[0] + row.GetNameText(), row.Size(), row.DateTime}
                     : SyncZipFile{list.zipInner[1] + row.RightFileName(), row.RightSize(),
                                   row.RightDateTime};
}

} // namespace

void TCmpForm::ViewSelected(int side) {
    if (!list_ || busy_)
        return;
    ListerFileList files;
    std::vector<SyncZipFile> packed;
    for (QTreeWidgetItem *item : ResultBox->selectedItems()) {
        const tCompareFileItem *row = RowOf(item);
        if (!row || row->IsHeading() || !(row->CompareSide & (side == 1 ? CS_LEFT : CS_RIGHT)))
            continue;
        // names and packed grow together, one entry per file. A ZIP side needs packed for
        // unpacking, a remote side uses names for the download, and the viewer gets names in each
        // case.
        files.names.push_back(side == 1 ? row->GetNameText() : row->RightFileName());
        packed.push_back(ZipFileOf(*list_, *row, side));
    }
    if (files.names.empty() || !FileOpsHooksRef().viewFiles)
        return;
    files.directory = side == 1 ? list_->leftPath : list_->rightPath;
    const bool zip = list_->IsZipSide(side);
    if (zip || list_->IsRemoteSide(side)) {
        // Blocks the other commands while files are fetched, so that list_ is not replaced while
        // it is being read.
        busy_ = true;
        HWND progress =
            OpenOperationProgress(Handle(), ProgressLayout::TwoBars,
                                  zip ? TextById(texts::kSyncUnzip) : std::string("FTP"));
        files.directory = zip ? UnpackToWorkDir(Handle(), *list_, side, packed)
                              : DownloadToWorkDir(progress, *list_, side, files.names);
        CloseOperationProgress(progress);
        busy_ = false;
        if (files.directory.empty()) {
            QApplication::beep();
            return;
        }
        files.tempCopies = true;
    }
    // When the viewer accepts the files, the work folder is left in place for it. Only when it
    // reports failure is the folder removed here. A real folder is never touched, because
    // tempCopies is set just for fetched files.
    if (!FileOpsHooksRef().viewFiles(Handle(), files) && files.tempCopies)
        RemoveDirectoryTree(files.directory);
}

void TCmpForm::CompareCaretFiles() {
    tCompareFileItem *row = list_ && !busy_ ? RowOf(ResultBox->currentItem()) : nullptr;
    if (!row || row->IsHeading())
        return;
    std::string names[2] = {list_->leftPath + "\\" + row->GetNameText(),
                            list_->rightPath + "\\" + row->RightFileName()};
    std::string workDirs[2];
    int temporary = 0;
    for (int side = 1; side <= 2; ++side) {
        // Only a ZIP side that has the file is unpacked. Each side gets a work folder of its own,
        // so two files of the same name do not overwrite each other.
        if (!list_->IsZipSide(side) || !(row->CompareSide & (side == 1 ? CS_LEFT : CS_RIGHT)))
            continue;
        workDirs[side - 1] =
            UnpackToWorkDir(Handle(), *list_, side, {ZipFileOf(*list_, *row, side)});
        if (workDirs[side - 1].empty()) {
            QApplication::beep();
            // If the second side fails, the folder of the first already exists and has to go as
            // well, hence the loop over both.
            for (const std::string &dir : workDirs)
                if (!dir.empty())
                    RemoveDirectoryTree(dir);
            return;
        }
        names[side - 1] =
            workDirs[side - 1] + (side == 1 ? row->GetNameText() : row->RightFileName());
        // Collects the unpacked sides as bits: 1 for left, 2 for right, 3 for both.
        temporary |= side;
    }
    CompareFilesReport(Handle(), names[0], names[1], temporary);
    for (const std::string &dir : workDirs)
        if (!dir.empty())
            RemoveDirectoryTree(dir);
}

void TCmpForm::PrintSelected() {
    if (!list_ || busy_)
        return;
    tfilecollection rows(50, 100, 6, false, true, 0);
    // Copies are inserted, so the collection holds no pointer to a row owned by list_. Headings
    // are included, unlike in deleting and viewing.
    for (QTreeWidgetItem *item : ResultBox->selectedItems())
        if (const tCompareFileItem *row = RowOf(item))
            rows.Insert(new tCompareFileItem(*row));
    if (rows.Count() > 0)
        ShowPrintDialog(Handle(), &rows, list_->leftPath + "<->" + list_->rightPath,
                        PrintSyncResults);
}

// The position is relative to the viewport of the list. exec returns after the chosen command has
// run, so the local menu outlives its actions.
void TCmpForm::ShowMenu(const QPoint &at) {
    QMenu menu(this);
    menu.addAction("&Select for copying (default direction)", this,
                   [this] { ApplyToSelected(ActionCommand::Default); });
    menu.addAction("&Remove selection", this, [this] { ApplyToSelected(ActionCommand::Remove); });
    menu.addAction("Select for copying -> (left to right)", this,
                   [this] { ApplyToSelected(ActionCommand::ToRight); });
    menu.addAction("Select for copying <- (right to left)", this,
                   [this] { ApplyToSelected(ActionCommand::ToLeft); });
    menu.addAction("Reverse copy direction", this,
                   [this] { ApplyToSelected(ActionCommand::Reverse); });
    menu.addSeparator();
    menu.addAction("View left", this, [this] { ViewSelected(1); });
    menu.addAction("View right", this, [this] { ViewSelected(2); });
    // Comparing contents is greyed out with a remote side, while the date command is added just
    // then.
    menu.addAction("&Compare left && right", this, [this] { CompareCaretFiles(); })
        ->setEnabled(!HasRemoteSide());
    if (HasRemoteSide())
        menu.addAction("Set local file date to remote date", this,
                       [this] { SetLocalDatesToRemote(); });
    menu.addSeparator();
    menu.addAction("Delete left", this, [this] { DeleteSelected(1); });
    menu.addAction("Delete right", this, [this] { DeleteSelected(2); });
    menu.addSeparator();
    menu.addAction("&Print selected...", this, [this] { PrintSelected(); });
    menu.exec(ResultBox->viewport()->mapToGlobal(at));
}

// Works on the rows visible under the current filters: the counts, the question and the run are
// all given the same flags, so what is confirmed is what the run receives.
void TCmpForm::SyncClick() {
    if (!list_ || busy_) {
        QApplication::beep();
        return;
    }
    const std::vector<bool> shown = ShownFlags(*list_, shown_);
    const SyncCounts counts = CountSyncActions(*list_, shown);
    if (counts.toRight + counts.toLeft + counts.deletes == 0) {
        QApplication::beep();
        return;
    }
    TForm2 box(this);
    auto caption = [](const std::string &format, int count, int64_t bytes) {
        return Q(FormatTextArgs(format, count) + std::to_string(bytes) +
                 TextById(texts::kBytesSuffix));
    };
    box.LeftCheck->setText(
        caption(TextById(texts::kCopyLeftToRight), counts.toRight, counts.bytesToRight));
    box.RightCheck->setText(
        caption(TextById(texts::kCopyRightToLeft), counts.toLeft, counts.bytesToLeft));
    box.DeleteCheck->setText(Q(FormatTextArgs(TextById(texts::kDeleteRightCount), counts.deletes)));
    // A direction with nothing to do is unticked and disabled, so its flag in the request stays
    // false.
    box.LeftCheck->setChecked(counts.toRight > 0);
    box.LeftCheck->setEnabled(counts.toRight > 0);
    box.LeftEdit->setEnabled(counts.toRight > 0);
    box.RightCheck->setChecked(counts.toLeft > 0);
    box.RightCheck->setEnabled(counts.toLeft > 0);
    box.RightEdit->setEnabled(counts.toLeft > 0);
    box.DeleteCheck->setChecked(counts.deletes > 0);
    box.DeleteCheck->setEnabled(counts.deletes > 0);
    // A ZIP side is named with "zip:" in front, as the run reads it.
    auto target = [this](int side) {
        const std::string &path = side == 1 ? list_->leftPath : list_->rightPath;
        return Q(list_->IsZipSide(side) ? "zip:" + path : path);
    };
    // The fields are named after the direction, not the folder: the one below "left to right"
    // holds the right folder as target, and the other way round. The request reads them back
    // crosswise in the same manner.
    box.LeftEdit->setText(target(2));
    box.RightEdit->setText(target(1));
    box.ConfirmCheck->setChecked(confirm_);
    if (HasRemoteSide())
        box.ShowRemoteOptions(TransferMode.Read(), LowercaseUploadSetting());
    box.OnShowModal = [&box] { box.Button1->setFocus(); };
    if (box.ShowModalOver(Handle()) != mrOk)
        return;
    const bool shift = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    // Kept in the form, so the next box of this window starts with the same choice. It is not
    // written to the settings.
    confirm_ = box.ConfirmCheck->isChecked();
    SyncRequest request;
    request.owner = Handle();
    request.toRight = box.LeftCheck->isChecked();
    request.toLeft = box.RightCheck->isChecked();
    request.deleteRight = box.DeleteCheck->isChecked();
    // OK with all three directions unticked ends here, before anything is touched.
    if (!request.toRight && !request.toLeft && !request.deleteRight)
        return;
    request.confirm = confirm_;
    request.recycle = UseTrash.Read() != shift;
    request.shown = shown;
    request.rightTarget = box.LeftEdit->text().toStdString();
    request.leftTarget = box.RightEdit->text().toStdString();
    request.transferMode = box.TransferModeChoice();
    request.lowercase = box.LowerCase->isChecked();
    request.hourOffset = HourOffset();
    busy_ = true;
    // A run that only deletes opens no progress window. request.progress then keeps its initial
    // value, and the test after the run skips the closing.
    if ((request.toRight || request.toLeft) && FileOpsHooksRef().openProgress)
        request.progress = FileOpsHooksRef().openProgress(Handle(), ProgressLayout::TwoBars);
    SyncReport report = RunSynchronisation(*list_, request);
    if (request.progress) {
        if (FileOpsHooksRef().closeProgress)
            FileOpsHooksRef().closeProgress(request.progress);
    }
    // Must be cleared before CompareClick, which refuses to work while busy_ is set.
    busy_ = false;
    CompareClick();
}

// Looks at the edit fields and not at list_, so it gives an answer before the first comparison
// too.
bool TCmpForm::HasRemoteSide() const {
    return RemoteSlotOfPath(LeftEdit->text().toStdString()) >= 0 ||
           RemoteSlotOfPath(RightEdit->text().toStdString()) >= 0;
}

// Blanks around the number are allowed: " -2 " gives -2, while "1.5" or an empty field gives 0.
int TCmpForm::HourOffset() const {
    bool ok = false;
    const int hours = DeltaT->text().trimmed().toInt(&ok);
    return ok ? hours : 0;
}

void TCmpForm::SetLocalDatesToRemote() {
    if (!list_ || busy_)
        return;
    std::vector<int> rows;
    for (QTreeWidgetItem *item : ResultBox->selectedItems())
        rows.push_back(item->data(0, Qt::UserRole).toInt());
    if (SetLocalDatesFromRemote(*list_, rows) > 0)
        CompareClick();
}

// The form lives on the stack for one session. Settings and placement are restored before the
// modal loop and saved after it, however the window was closed.
void ShowSyncDirs(HWND owner, const std::string &leftPath, const std::string &rightPath) {
    TCmpForm form(MainForm());
    form.LoadSettings();
    // The column boundaries are read only beside a stored placement.
    if (RestoreWindowPlacement(&form, SyncPlacement, form.width(), form.height())) {
        std::array<int, 6> ends = form.ColumnBoundaries();
        const std::string stored = SyncTabs.ReadAt(ScreenSectionName());
        size_t start = 0;
        // Reads up to six numbers separated by commas. A field that is empty or not entirely a
        // number keeps the present boundary: "100,,230" sets the first to 100 and the third to 230
        // and leaves the other four. After the last field start lies beyond the end of the string,
        // which stops the loop.
        for (size_t i = 0; i < ends.size() && start <= stored.size(); ++i) {
            const size_t comma = std::min(stored.find(',', start), stored.size());
            int n = 0;
            const char *first = stored.data() + start, *last = stored.data() + comma;
            if (auto [end, err] = std::from_chars(first, last, n);
                err == std::errc() && end == last && first != last)
                ends[i] = n;
            start = comma + 1;
        }
        form.SetColumnBoundaries(ends);
    }
    form.LeftEdit->setText(Q(WithOneSeparator(leftPath)));
    form.RightEdit->setText(Q(WithOneSeparator(rightPath)));
    int slot = RemoteSlotOfPath(leftPath);
    // The left side takes precedence: if both folders are remote, the hour offset shown is that of
    // the left host.
    if (slot < 0)
        slot = RemoteSlotOfPath(rightPath);
    form.TimezoneGrp->setVisible(slot >= 0);
    if (slot >= 0) {
        form.DeltaT->setText(Q(std::to_string(ReadHostHourOffset(GetSlotHost(slot)))));
        // The contents of remote files are not at hand here.
        form.contentbox->setChecked(false);
        form.contentbox->setEnabled(false);
        if (!IsSlotCable(slot) && FirstFtpSync.Read()) {
            // Cleared before the message appears, so the warning comes up once and not again in
            // later sessions.
            FirstFtpSync.Write(false);
            MessageBox(owner, TextById(texts::kSyncFtpWarning), "Quorvane",
                       MB_OK | MB_ICONEXCLAMATION);
        }
    }
    form.ShowModalOver(owner);
    form.SaveSettings();
    SaveWindowPlacement(&form, SyncPlacement);
    // Written in the form that the loop above reads, such as "92,132,227,250,342,382", under the
    // same section name.
    std::string tabs;
    for (int end : form.ColumnBoundaries())
        tabs += (tabs.empty() ? "" : ",") + std::to_string(end);
    SyncTabs.WriteAt(ScreenSectionName(), tabs);
}
