// The directory tree dialog (see treedlg.h).
#include "mainwin/commands/treedlg.h"

#include "mainwin/mainwin.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/treecache.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/placement.h"
#include "shared/widgets/translat.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The dialog lives on the stack of RunTreeDialog; a QPointer turns null by itself when it is
// destroyed.
QPointer<TCHANGETREEDLG> gRunning;

std::string Bracketed(const std::string &name) {
    return DirBrackets ? "[" + name + "]" : name;
}

// In tree entries DateTime holds the depth instead of a time. Read as signed, it is negative for
// the root and counts up from 0 for the folders below it.
bool IsTreeRoot(const tfileitem &e) {
    return int32_t(e.DateTime) < 0;
}

} // namespace

TCHANGETREEDLG *RunningTreeDialog() {
    return gRunning.data();
}

// Keys reach the list through two paths: eventFilter sees the control keys first, and characters
// the list reports arrive in TypedChar as quick search text. The tree itself is not read here but
// after the first show.
TCHANGETREEDLG::TCHANGETREEDLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("CHANGETREEDLG");
    setWindowTitle("Directory Tree");
    HelpContext = 210;
    TreeListbox = new TMyListBox(this);
    TreeListbox->setObjectName("TreeListbox");
    TreeListbox->SetItemHeight(PanelItemHeight());
    TreeListbox->setFont(MainFonts.panelFont);
    TreeListbox->OnDrawItem = [this](QPainter *p, int i, const QRect &r, bool sel, bool caret) {
        DrawRow(p, i, r, sel, caret);
    };
    TreeListbox->OnChange = [this](TMyListBox *) { CaretChanged(); };
    TreeListbox->OnKeyPress1 = [this](TMyListBox *, const QString &key) { TypedChar(key); };
    TreeListbox->installEventFilter(this);
    connect(TreeListbox, &QAbstractItemView::doubleClicked, this, [this] { SetModalResult(mrOk); });

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName("BottomPanel");
    treecurrent = new QLabel(BottomPanel);
    treecurrent->setObjectName("treecurrent");
    treecurrent->setTextFormat(Qt::PlainText);
    Quicksearch = new QLabel("Quick search:", BottomPanel);
    Quicksearch->setObjectName("Quicksearch");
    TreeQuick = new QLabel(BottomPanel);
    TreeQuick->setObjectName("TreeQuick");
    TreeQuick->setTextFormat(Qt::PlainText);
    TreeQuick->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TreeQuick->setMinimumWidth(120);
    F2rescantree = new QLabel("F2 re-scan tree", BottomPanel);
    F2rescantree->setObjectName("F2rescantree");
    Ok = new QPushButton("OK", BottomPanel);
    Ok->setObjectName("Ok");
    SetTag(Ok, 4001);
    Cancel = new QPushButton("Cancel", BottomPanel);
    Cancel->setObjectName("Cancel");
    SetTag(Cancel, 4002);
    PrintBtn = new QPushButton("&Print...", BottomPanel);
    PrintBtn->setObjectName("PrintBtn");
    connect(PrintBtn, &QPushButton::clicked, this, [this] {
        if (tree_)
            ShowPrintDialog(Handle(), tree_.get(), root_, PrintTree);
    });
    HelpBtn = new QPushButton("Help", BottomPanel);
    HelpBtn->setObjectName("HelpBtn");
    SetTag(HelpBtn, 4003);
    HelpBtn->setEnabled(false); // no help file yet
    // Without this a focused button would become the dialog's default button and take the Return
    // key.
    for (QPushButton *b : {Ok, Cancel, PrintBtn, HelpBtn})
        b->setAutoDefault(false);
    SetButtonResult(Ok, mrOk);
    SetButtonResult(Cancel, mrCancel);

    auto *bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(treecurrent);
    auto *search = new QHBoxLayout;
    search->addStretch(1);
    search->addWidget(Quicksearch);
    search->addWidget(TreeQuick);
    search->addWidget(F2rescantree);
    search->addStretch(1);
    bottom->addLayout(search);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Ok, Cancel, PrintBtn, HelpBtn})
        buttons->addWidget(b, 1);
    bottom->addLayout(buttons);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(TreeListbox, 1);
    top->addWidget(BottomPanel);
    // The size used when no placement is stored: RunTreeDialog passes it to RestoreWindowPlacement
    // as the default.
    resize(420, 460);
    Translate1->Loaded();
}

TCHANGETREEDLG::~TCHANGETREEDLG() = default;

void TCHANGETREEDLG::showEvent(QShowEvent *event) {
    tMorvaForm::showEvent(event);
    // Show events can come more than once, but the tree is read only for the first.
    if (started_)
        return;
    started_ = true;
    // The tree is read once the dialog is on screen, so a scan shows over it.
    QTimer::singleShot(0, this, [this] {
        // Splits the start path into the root and the part below it: with the root "c:\",
        // "c:\work\src\" leaves "work\src\". The min keeps substr from throwing when the root is
        // longer than the path.
        std::string path = Path;
        root_ = TreeRootOf(path);
        std::string rest = path.substr(std::min(path.size(), root_.size()));
        if (!LongNamesOn)
            for (char &c : rest)
                c = LowerAsciiChar(c);
        FillTreeList(rest);
    });
}

// Fills the list from the cached tree, or from a disk scan when there is no usable cache, and puts
// the caret on `selectIn`, a path relative to root_. An empty `selectIn` selects the root row.
void TCHANGETREEDLG::FillTreeList(const std::string &selectIn) {
    // The rows go before the tree they are drawn from, so the list does not keep rows without
    // entries behind them.
    TreeListbox->SetCount(0);
    tree_.reset();
    scanStopped_ = false;
    if (root_.empty()) {
        treecurrent->clear();
        return;
    }
    if (!ReadTreeCache(root_, tree_)) {
        // Lets the dialog paint itself before the scan, which can take long.
        QApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        scanning_ = true;
        // A stopped scan is only recorded; whatever tree it left in tree_ is still shown below.
        scanStopped_ =
            !ScanDirectoryTree(Handle(), root_, tree_, TextById(texts::kReadingDirectories));
        scanning_ = false;
        QApplication::restoreOverrideCursor();
    }
    if (!tree_)
        return;
    // Entry 0 carries the root's full name, while the names of the others are relative to root_.
    // CaretChanged and CloseQuery build their paths on this.
    tree_->At(0)->SetName(root_);
    TreeListbox->SetCount(tree_->Count());
    std::string select = selectIn;
    while (!select.empty() && select.back() == '\\')
        select.pop_back();
    int found = 0;
    // Looks for the folder, then for its nearest parent in the tree: "work\src\old" is followed by
    // "work\src" and "work". If none is found, `found` stays 0 and the root is selected.
    while (!select.empty()) {
        int i = tree_->FindNameNoCase(0, select);
        if (i > 0) {
            found = i;
            break;
        }
        size_t cut = select.rfind('\\');
        select = cut == std::string::npos ? std::string() : select.substr(0, cut);
    }
    TreeListbox->SetItemIndex(found);
    TreeListbox->scrollTo(TreeListbox->model()->index(found, 0),
                          QAbstractItemView::PositionAtCenter);
    CaretChanged();
}

// The caret's name has to be taken first, because FillTreeList discards the tree. The cache has to
// go before the refill, or the old tree would be read back. If the folder has vanished, the caret
// lands on its nearest remaining parent.
void TCHANGETREEDLG::Rescan() {
    std::string current = CaretName();
    DeleteTreeCache(root_);
    SetQuick("");
    FillTreeList(current);
}

// Empty for the root row as well as for no row, which makes FillTreeList select the root again.
std::string TCHANGETREEDLG::CaretName() const {
    const int i = TreeListbox->ItemIndex();
    if (!tree_ || i <= 0 || i >= tree_->Count())
        return {};
    return tree_->At(i)->GetNameText();
}

int TCHANGETREEDLG::EntryCount() const {
    return TreeListbox->Count();
}

std::string TCHANGETREEDLG::EntryName(int index) const {
    return tree_ && index >= 0 && index < tree_->Count() ? tree_->At(index)->GetNameText()
                                                         : std::string();
}

// Shows the caret folder's path below the list. An index outside the tree, as while it is being
// refilled, clears the label.
void TCHANGETREEDLG::CaretChanged() {
    const int i = TreeListbox->ItemIndex();
    if (!tree_ || i < 0 || i >= tree_->Count()) {
        treecurrent->clear();
        return;
    }
    // The folder's whole path, as the user reads it.
    const std::string name = tree_->At(i)->GetNameText();
    treecurrent->setText(QStr(Bracketed(ShownPath(i == 0 ? name : JoinPath(root_, name)))));
}

// The label shows the case-folded text, but quick_ keeps what was typed.
void TCHANGETREEDLG::SetQuick(const std::string &text) {
    quick_ = text;
    TreeQuick->setText(QStr(FoldCase(text)));
}

// Finds the next row whose last path component begins with `typed`, ignoring case; the root is
// compared by its whole name. Without a match the caret stays where it is.
bool TCHANGETREEDLG::SearchFrom(int start, const std::string &typed) {
    if (!tree_ || typed.empty())
        return false;
    const int n = tree_->Count();
    const std::string want = FoldCase(typed);
    // A start one past the end is allowed, as Ctrl+Enter on the last row gives it: the modulo
    // below turns n into 0. With 5 rows and start 4 the order is 4, 0, 1, 2, 3.
    start = std::clamp(start, 0, n);
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const tfileitem &e = *tree_->At(i);
        std::string leaf = IsTreeRoot(e) ? e.GetNameText() : std::string(LeafOf(e.GetNameText()));
        // rfind with position 0 can match only at the beginning, so this is a prefix test.
        if (FoldCase(leaf).rfind(want, 0) == 0) {
            TreeListbox->SetItemIndex(i);
            TreeListbox->scrollTo(TreeListbox->model()->index(i, 0));
            CaretChanged();
            return true;
        }
    }
    return false;
}

void TCHANGETREEDLG::TypedChar(const QString &key) {
    if (key.isEmpty() || key[0].unicode() < 32)
        return;
    // The search begins at the caret row itself, so a longer text stays on that row while it still
    // matches. A character that leads to no match is dropped, and quick_ remains a text that was
    // found.
    const std::string text = quick_ + StdStr(key);
    const int caret = std::max(0, TreeListbox->ItemIndex());
    if (SearchFrom(caret, text))
        SetQuick(text);
}

// Handles keys before the list does. Returning true swallows the key; the cases that break hand it
// on to the base class, so the list can still act on it.
bool TCHANGETREEDLG::eventFilter(QObject *obj, QEvent *event) {
    if (obj != TreeListbox || event->type() != QEvent::KeyPress)
        return tMorvaForm::eventFilter(obj, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Starting one row below the caret moves on to the next match instead of finding the
        // current one again.
        if (ctrl)
            SearchFrom(TreeListbox->ItemIndex() + 1, quick_);
        else
            SetModalResult(mrOk);
        return true;
    case Qt::Key_Escape:
        // The first Escape only clears a search text; with none left, Escape cancels the dialog.
        if (!quick_.empty())
            SetQuick("");
        else
            SetModalResult(mrCancel);
        return true;
    case Qt::Key_Backspace:
        if (!quick_.empty()) {
            // Only the text shrinks; the caret stays where the search put it.
            std::string t = quick_;
            t.pop_back();
            while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80)
                t.pop_back();
            if (!t.empty() && static_cast<unsigned char>(t.back()) >= 0xC0)
                t.pop_back();
            SetQuick(t);
        }
        return true;
    case Qt::Key_F2:
        Rescan();
        return true;
    case Qt::Key_R:
        // A plain "r" has to pass through, because it is a quick search character.
        if (ctrl) {
            Rescan();
            return true;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Moving the caret by hand ends the search; the key still goes on to the list.
        SetQuick("");
        break;
    default:
        // F2 has its own case above. The other function keys drop the search text and are then
        // passed on.
        if (k->key() >= Qt::Key_F3 && k->key() <= Qt::Key_F12)
            SetQuick("");
        break;
    }
    return tMorvaForm::eventFilter(obj, event);
}

bool TCHANGETREEDLG::CloseQuery() {
    // Only OK is checked. Any other way of closing leaves Path as it was.
    if (ModalResult() != mrOk)
        return true;
    const int i = TreeListbox->ItemIndex();
    // Returning false keeps the dialog open, so OK cannot end it without a valid row.
    if (!tree_ || i < 0 || i >= tree_->Count()) {
        Host().Beep(MB_ICONEXCLAMATION);
        MessageBox(Handle(), TextById(texts::kNoItemSelected), ProgramTitle,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The root row gives root_ alone. For the row "work\src" under "c:\" the result is
    // "c:\work\src\", with a closing backslash that ChangeDirByTree cuts off again.
    Path = root_;
    if (i > 0)
        Path += tree_->At(i)->GetNameText() + "\\";
    return true;
}

void TCHANGETREEDLG::DrawRow(QPainter *p, int index, const QRect &rect, bool selected, bool caret) {
    // The row count and the tree are replaced separately, so a row may have no entry to draw.
    if (!tree_ || index < 0 || index >= tree_->Count())
        return;
    const tfileitem &e = *tree_->At(index);
    const QPalette &pal = palette();
    const QColor back = selected ? pal.color(QPalette::WindowText) : pal.color(QPalette::Base);
    const QColor fore = selected ? pal.color(QPalette::Base) : pal.color(QPalette::WindowText);
    p->fillRect(rect, back);
    const int depth = int32_t(e.DateTime);
    const int h = TreeListbox->ItemHeight();
    // The root has no parent and so gets no connecting lines.
    if (depth >= 0)
        DrawTreeLines(*p, rect, depth, e.SizeLow, false, h, fore);
    const std::string name = IsTreeRoot(e) ? e.GetNameText() : std::string(LeafOf(e.GetNameText()));
    // Indents by one row height per level: at a height of 20, depth 2 starts at 60, and a root
    // depth of -1 starts at 0.
    QRect text = rect.adjusted(h * (depth + 1), 0, 0, 0);
    p->setPen(fore);
    p->setFont(MainFonts.panelFont);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStr(Bracketed(name)));
    if (caret && TreeListbox->hasFocus()) {
        QPen pen(fore, 1, Qt::DotLine);
        p->setPen(pen);
        // drawRect with a one-pixel pen reaches one pixel beyond the width and height, hence the
        // -1.
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

namespace {

// Where the dialog stood and how large it was, per screen layout.
WindowPlacementSettings TreeDlgPlacement{"TreeDlg"};

// Runs the dialog modally over `ownerWidget`, or over the window `owner` when that is null.
// `result` is written only after OK.
bool RunTreeDialog(HWND owner, QWidget *ownerWidget, const std::string &startPath, bool centre,
                   std::string &result) {
    TCHANGETREEDLG dlg(MainForm());
    dlg.Path = startPath;
    // Centring applies only when no stored placement could be restored.
    if (!RestoreWindowPlacement(&dlg, TreeDlgPlacement, dlg.width(), dlg.height()) && centre) {
        if (QScreen *s = QApplication::primaryScreen())
            dlg.move(s->availableGeometry().center() - dlg.rect().center());
    }
    // The previous dialog is put back afterwards, so RunningTreeDialog stays right when one tree
    // dialog opens inside another.
    QPointer<TCHANGETREEDLG> previous = gRunning;
    gRunning = &dlg;
    const int r =
        ownerWidget != nullptr ? dlg.ShowModalOverWidget(ownerWidget) : dlg.ShowModalOver(owner);
    gRunning = previous;
    // Comes before the result is tested, so position and size are kept after Cancel too.
    SaveWindowPlacement(&dlg, TreeDlgPlacement);
    if (r != mrOk)
        return false;
    result = dlg.Path;
    return true;
}

} // namespace

bool ShowTreeDialog(HWND owner, const std::string &startPath, bool centre, std::string &result) {
    return RunTreeDialog(owner, nullptr, startPath, centre, result);
}

bool ChooseDirectoryByTree(QWidget *owner, const std::string &text, std::string &chosen) {
    std::string start = text;
    // "c:" becomes "c:\", so that the start is the drive's root folder.
    if (start.size() == 2 && HasDrivePrefix(start))
        start += '\\';
    // Text that is neither a drive path nor a UNC path cannot be a start. The target panel's
    // folder is tried instead, then the source panel's, then the current directory; if all are
    // empty, no dialog opens and `chosen` stays unchanged.
    if (!HasDrivePrefix(start) && !IsUncPath(start)) {
        start = GetPanelFullPath(TargetSide());
        if (start.empty())
            start = GetPanelFullPath(SourceSide);
        if (start.empty())
            start = GetDriveCurDir(0);
        if (start.empty())
            return false;
    }
    std::string result;
    if (!RunTreeDialog(0, owner, start, true, result))
        return false;
    if (!LongNamesOn)
        for (char &c : result)
            c = LowerAsciiChar(c);
    chosen = result;
    return true;
}

// Lets the user pick a folder in the tree dialog and shows it in the panel. A panel in tree view
// only beeps, and a connection panel ignores the command silently.
void ChangeDirByTree(int side) {
    PanelState &p = Panels[side];
    if (p.viewMode == ViewTree) {
        Host().Beep(0);
        return;
    }
    if (IsConnectionPanel(side))
        return;
    std::string start = GetPanelFullPath(side);
    if (start.empty())
        start = DefaultRoot;
    std::string chosen;
    if (!ShowTreeDialog(MainFormHandle(), start, false, chosen))
        return;
    if (!LongNamesOn)
        for (char &c : chosen)
            c = LowerAsciiChar(c);
    // A drive root such as "c:\" has 3 characters and needs its backslash; "c:\work\" is longer
    // and becomes "c:\work".
    if (chosen.size() > 3)
        RemoveBackslash(chosen);
    ShowPanelPath(side, chosen, 0, false);
    UpdateSizeLine(side);
}
