// The main window's keys: every key of its controls passes the window first
// (the user's [Shortcuts], then the built-in key map of keymap.cpp); typed
// characters go to the command line or search the list; the command line's
// own word-editing keys; the drive boxes chosen by keyboard.
#include "mainwin/mainwin.h"

#include "mainwin/launch/cmdline.h"

#include "mainwin/cmdnames.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/keymap.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/dirsizes.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quicksearch.h"
#include "mainwin/panels/quickview.h"
#include "mainwin/panels/treeview.h"
#include "platform/ui/vkeys.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/lbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>

#include <algorithm>

namespace {

bool IsParentEntry(int side, int index) {
    return IsValidItemIndex(index, side) &&
           Panels[side].collection->At(index)->GetNameText() == "..";
}

// Gives entries first..last the state; ".." is never selected.
void SelectRange(int side, bool state, int first, int last) {
    SelectPanelRange(side, state, first, last);
    if (state && IsParentEntry(side, 0) && std::min(first, last) <= 0)
        SelectPanelItem(side, false, 0);
}

bool IsBlank(const QString &s, int i) {
    return s.at(i) == QLatin1Char(' ');
}

// The command line's word keys: Ctrl+Backspace and Ctrl+W delete the word
// before the caret, Ctrl+T the word after it (each with one blank behind it),
// Ctrl+K the rest of the line. Returns the new caret, -1 when the key is none
// of them.
int DeleteInCommandLine(QString &text, int caret, int key) {
    const int len = int(text.size());
    caret = std::clamp(caret, 0, len);
    auto wordEnd = [&](int i) {
        while (i < len && !IsBlank(text, i))
            ++i;
        return i < len ? i + 1 : i;
    };
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_W: {
        if (caret == 0)
            return 0;
        int start = caret;
        while (start > 0 && IsBlank(text, start - 1))
            --start;
        while (start > 0 && !IsBlank(text, start - 1))
            --start;
        text.remove(start, wordEnd(caret) - start);
        return start;
    }
    case Qt::Key_T: {
        int start = caret;
        while (start < len && IsBlank(text, start))
            ++start;
        text.remove(start, wordEnd(start) - start);
        return start;
    }
    case Qt::Key_K:
        text.truncate(caret);
        return caret;
    default:
        return -1;
    }
}

} // namespace

// Hands the keys of the application's widgets to the window's preview.
class KeyPreviewFilter : public QObject {
  public:
    explicit KeyPreviewFilter(TQORVANMAIN *w) : QObject(w), w_(w) {}
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        return w_->KeyPreview(obj, static_cast<QKeyEvent *>(e));
    }

  private:
    TQORVANMAIN *w_;
};

void TQORVANMAIN::InstallKeyPreview() {
    keyPreview_ = new KeyPreviewFilter(this);
    qApp->installEventFilter(keyPreview_);
}

// The key preview: a key of any control of this window (the focus widget, or
// the window itself when nothing has the focus) passes here first.
bool TQORVANMAIN::KeyPreview(QObject *obj, QKeyEvent *e) {
    // While long work polls for Esc, keys belong to the Esc watch (which
    // drops every other one): no command may start inside the work.
    if (escWatch_.Polling())
        return false;
    QWidget *focus = QApplication::focusWidget();
    auto *target = qobject_cast<QWidget *>(obj);
    if (target == nullptr || target->window() != this || QApplication::activePopupWidget())
        return false;
    // Each key once, as it reaches the focus widget (or the window itself when
    // nothing has the focus), not again while it travels up to the parents.
    if (target != (focus != nullptr ? focus : static_cast<QWidget *>(this)))
        return false;
    // The rename edit over a row and the quick-search box take their keys themselves.
    if ((InPlaceEdit != nullptr && focus == InPlaceEdit) || IsQuickSearchWidget(focus))
        return false;
    if (const int q = QuickViewKey(*this, focus, e); q != 0)
        return q > 0;
    if (e->type() == QEvent::KeyRelease) {
        // FormKeyUp; a held key's repeats leave the Shift range running.
        if (!e->isAutoRepeat())
            shiftSelecting_ = false;
        if (const int listSide = SideOfList(focus); listSide >= 0)
            PanelListKeyUp(*this, listSide);
        return false;
    }
    if (FormKeyDown(e))
        return true;
    for (int side : {LeftSide, RightSide})
        if (focus == P[side].drives && DriveComboKeyDown(side, e))
            return true;
    const QString text = e->text();
    // Alt with a letter belongs to the menu bar (AltGr characters come without Alt).
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (text.size() == 1 && !((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) &&
        FormKeyPress(text.at(0), mods))
        return true;
    if (focus == CmdLine || (focus != nullptr && focus == CmdLine->lineEdit()))
        return CmdLineKeyDown(e);
    return false;
}

bool TQORVANMAIN::FormKeyDown(QKeyEvent *e) {
    keyHandled_ = false;
    const int qtKey = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const uint16_t key = VirtualKeyFromQt(qtKey, mods);
    const unsigned bits = ModifierBitsFromQt(mods);
    const int side = SourceSide;
    // Tab moves between the panels unless the user gave it a command.
    if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && LookupShortcut(key, bits) == 0) {
        ActivatePanel(1 - side);
        return true;
    }
    if (key == 0)
        return false;
    QWidget *focus = QApplication::focusWidget();
    const bool inCmd = focus != nullptr && (focus == CmdLine || focus == CmdLine->lineEdit());
    const bool inList = focus == P[side].list;
    const bool inDrives = focus == P[LeftSide].drives || focus == P[RightSide].drives;
    KeyState st;
    st.focusInCommandLine = inCmd;
    st.focusInDriveCombo = inDrives;
    st.sourceTreeView = Panels[side].viewMode == ViewTree;
    st.minimized = isMinimized();
    st.altSearch = AltSearch;
    st.commandLineHidden = (RestrictInterface & 2) != 0;
    const KeyAction a = KeyDownAction(key, bits, st);
    keyHandled_ = a.keyHandled;
    if (a.command != 0) {
        if (a.postCommand)
            PostMessage(Handle(), UM_COMMAND, WPARAM(a.command), 0);
        else
            ExecuteCommand(a.command, 0);
        return true;
    }
    PanelState &p = Panels[side];
    const bool shift = mods & Qt::ShiftModifier;
    switch (a.special) {
    case KeySpecial::RunCommandLineOrOpen:
        if (!CmdLine->currentText().isEmpty()) {
            ExecuteCommandLine(shift);
            return true;
        }
        if (!inList)
            return false;
        ExecuteCommand(cm_Return, 0);
        return true;
    case KeySpecial::ClearCommandLine:
        if (!inDrives)
            CmdLine->setEditText(QString());
        for (QComboBox *c : {static_cast<QComboBox *>(P[LeftSide].drives),
                             static_cast<QComboBox *>(P[RightSide].drives), CmdLine})
            c->hidePopup();
        FocusSourceList();
        UpdateCommandLineVisibility();
        return true;
    case KeySpecial::CountDirUnderCaret:
    case KeySpecial::InsertSelect:
        // Space toggles the caret entry of the list; Insert acts as Space and
        // moves down, and so does Space with spacemovesdown.
        if (!inList) {
            if (a.special == KeySpecial::CountDirUnderCaret)
                return false;
            FocusSourceList();
            return true;
        }
        if (a.special == KeySpecial::CountDirUnderCaret)
            CountDirUnderCaret(*this);
        if (IsValidItemIndex(p.caret, side)) {
            const int i = p.caret;
            if (!IsParentEntry(side, i))
                SelectPanelItem(side, !IsPanelItemSelected(side, i), i);
            if (a.special == KeySpecial::InsertSelect || SpaceMovesDown)
                SetPanelCaret(side, i + 1);
            UpdateSizeLine(side);
        }
        return true;
    case KeySpecial::ShiftPageSelect:
    case KeySpecial::ShiftArrowSelect:
    case KeySpecial::ShiftHomeEndSelect:
        return ShiftSelect(qtKey);
    case KeySpecial::CommandLineSideKeys:
        return SideKeys(qtKey, shift);
    case KeySpecial::CommandLineToList:
        FocusSourceList();
        if (CmdUpDown)
            SetPanelCaret(side, p.caret + (qtKey == Qt::Key_Up ? -1 : 1));
        return true;
    case KeySpecial::LeftDriveList:
    case KeySpecial::RightDriveList:
        ExecuteCommand(
            a.special == KeySpecial::LeftDriveList ? cm_LeftOpenDrives : cm_RightOpenDrives, 0);
        return true;
    case KeySpecial::UnpackTest:
        // With Shift the user asked for a test: that never unpacks.
        ExecuteCommand(shift ? cm_TestArchive : cm_UnpackFiles, 0);
        return true;
    case KeySpecial::CommandHistoryToggle:
        if (!inCmd) {
            FocusCommandLine();
        }
        if (CmdLine->view()->isVisible())
            CmdLine->hidePopup();
        else
            CmdLine->showPopup();
        return true;
    case KeySpecial::OpenMenuBar:
        OpenMenuBar();
        return true;
    case KeySpecial::AppendCaretName:
        AppendCaretNameToCommandLine(shift);
        UpdateCommandLineVisibility();
        return true;
    case KeySpecial::CommandHistoryList:
        CommandHistoryKeys(qtKey);
        return true;
    case KeySpecial::CopyCommandLine:
        CmdLine->lineEdit()->copy();
        return true;
    case KeySpecial::PasteCommandLine:
        CmdLine->lineEdit()->paste();
        return true;
    case KeySpecial::FocusTargetList:
        P[TargetSide()].list->setFocus();
        return true;
    case KeySpecial::QuickSearch:
        FocusSourceList();
        if (qtKey > 32 && qtKey < 127)
            StartQuickSearch(*this, QChar(qtKey).toLower(), SourceSide);
        return true;
    case KeySpecial::ToggleQuickView:
        ExecuteCommand(cm_SrcQuickView, 0);
        return true;
    case KeySpecial::TreeExpand:
        ExpandTreeFolder(side);
        return true;
    case KeySpecial::TreeCollapse:
        CollapseTreeFolder(side);
        return true;
    case KeySpecial::None:
    default:
        return a.consume;
    }
}

// Shift with the arrows, the page keys, Home and End: the caret entry's
// opposite state spreads over the entries the caret passes.
bool TQORVANMAIN::ShiftSelect(int key) {
    const int side = SourceSide;
    PanelState &p = Panels[side];
    const int caret = p.caret;
    const int last = p.collection->Count() - 1;
    if (!IsValidItemIndex(caret, side))
        return true;
    const bool caretState = IsPanelItemSelected(side, caret);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        bool state = !caretState;
        if (shiftSelecting_)
            state = IsPanelItemSelected(side,
                                        std::clamp(caret + (key == Qt::Key_Up ? 1 : -1), 0, last));
        if (!IsParentEntry(side, caret))
            SelectPanelItem(side, state, caret);
        SetPanelCaret(side, caret + (key == Qt::Key_Up ? -1 : 1));
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        const int rows = std::max(1, P[side].list->viewport()->height() / PanelItemHeight());
        if (key == Qt::Key_PageUp) {
            SelectRange(side, !caretState, caret, std::max(0, caret - rows + 3));
            SetPanelCaret(side, std::max(0, caret - rows + 2));
        } else {
            SelectRange(side, !caretState, caret, std::min(last, caret + rows - 3));
            SetPanelCaret(side, std::min(last, caret + rows - 2));
        }
    } else {
        const int end = key == Qt::Key_Home ? 0 : last;
        SelectRange(side, !caretState, caret, end);
        SetPanelCaret(side, end);
    }
    UpdateSizeLine(side);
    shiftSelecting_ = true;
    return true;
}

// Left and Right: into the command line in the full view (or with Shift),
// to the first or last entry from the outer columns of the brief view.
bool TQORVANMAIN::SideKeys(int key, bool shift) {
    const int side = SourceSide;
    QWidget *focus = QApplication::focusWidget();
    const bool inCmd = focus != nullptr && (focus == CmdLine || focus == CmdLine->lineEdit());
    if (inCmd)
        return false;
    const PanelState &p = Panels[side];
    if (p.viewMode == ViewFull || shift) {
        if (RestrictInterface & 2)
            return false;
        FocusCommandLine();
        return true;
    }
    if (p.viewMode != ViewBrief || focus != P[side].list || p.collection->Count() == 0)
        return false;
    const int rows = std::max(1, P[side].list->viewport()->height() / PanelItemHeight());
    const int last = p.collection->Count() - 1;
    if (key == Qt::Key_Left && p.caret / rows == 0) {
        SetPanelCaret(side, 0);
        return true;
    }
    if (key == Qt::Key_Right && p.caret / rows == last / rows) {
        SetPanelCaret(side, last);
        return true;
    }
    return false;
}

// Ctrl+Up and Ctrl+Down: the command line's history list.
void TQORVANMAIN::CommandHistoryKeys(int key) {
    QWidget *focus = QApplication::focusWidget();
    const bool inCmd = focus != nullptr && (focus == CmdLine || focus == CmdLine->lineEdit());
    if (inCmd && key == Qt::Key_Up)
        return;
    if (!inCmd) {
        FocusCommandLine();
    }
    if (CmdLine->count() > 0)
        CmdLine->setCurrentIndex(0);
    CmdLine->showPopup();
}

// Typed characters: to the command line, or a search in the list.
bool TQORVANMAIN::FormKeyPress(QChar c, Qt::KeyboardModifiers mods) {
    if (keyHandled_) {
        keyHandled_ = false;
        return true;
    }
    if (c.unicode() <= 32 && !(mods & Qt::AltModifier))
        return false;
    QWidget *focus = QApplication::focusWidget();
    const bool inCmd = focus != nullptr && (focus == CmdLine || focus == CmdLine->lineEdit());
    // In the command line itself the character goes where its caret is.
    if (inCmd)
        return false;
    const bool commandLine = (AltSearch == 0 || AltSearch == 1) && !(RestrictInterface & 2);
    if (commandLine) {
        if (c.unicode() == 127)
            return false;
        CmdLine->hidePopup();
        CmdLine->setEditText(CmdLine->currentText() + c);
        FocusCommandLine();
        CmdLine->lineEdit()->end(false);
        return true;
    }
    if (AltSearch == 3) {
        FocusSourceList();
        StartQuickSearch(*this, c, SourceSide);
        return true;
    }
    SearchInList(c);
    return true;
}

// Letters typed into the list: the caret goes to the next entry whose name
// begins with them; the same letter again steps to the next such entry; a
// pause of more than a second starts a new search.
void TQORVANMAIN::SearchInList(QChar c) {
    const int side = SourceSide;
    const PanelState &p = Panels[side];
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - listSearchTime_ > 1000)
        listSearch_.clear();
    const int count = p.collection->Count();
    int start = listSearch_.isEmpty() ? p.caret + 1 : p.caret;
    if (start >= count)
        start = 0;
    if (count == 0 || start < 0)
        return;
    auto nameAt = [&](int i) {
        const std::string name = p.collection->At(i)->GetNameText();
        return QString::fromStdString(std::string(LeafOf(name)));
    };
    auto find = [&](int from) {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = pass == 0 ? from : 0; i < (pass == 0 ? count : from); ++i)
                if (nameAt(i).startsWith(listSearch_, Qt::CaseInsensitive))
                    return i;
        return -1;
    };
    listSearch_ += c;
    int found = find(start);
    if (found < 0) {
        listSearch_.chop(1);
        if (!listSearch_.isEmpty() &&
            listSearch_.back().toCaseFolded() == QChar(c).toCaseFolded() && p.caret + 1 <= count)
            found = find(p.caret + 1 < count ? p.caret + 1 : 0);
    }
    if (found >= 0)
        SetPanelCaret(side, found);
    UpdateSizeLine(side);
    listSearchTime_ = now;
}

// The command line's own keys (Ctrl alone held).
bool TQORVANMAIN::CmdLineKeyDown(QKeyEvent *e) {
    if ((e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) !=
        Qt::ControlModifier)
        return false;
    QLineEdit *edit = CmdLine->lineEdit();
    QString text = edit->text();
    const int caret = DeleteInCommandLine(text, edit->cursorPosition(), e->key());
    if (caret < 0)
        return false;
    CmdLine->setEditText(text);
    edit->setCursorPosition(caret);
    return true;
}

void TQORVANMAIN::AppendCaretNameToCommandLine(bool withPath) {
    if (RestrictInterface & 2)
        return;
    const QString text = CmdLine->currentText();
    static const QString separators = QStringLiteral(" \\|<>:.,-/!=\"'@");
    if (!text.isEmpty() && !separators.contains(text.back())) {
        for (int i = 0; i < CmdLine->count(); ++i)
            if (CmdLine->itemText(i).startsWith(text)) {
                CmdLine->setEditText(CmdLine->itemText(i));
                return;
            }
        return;
    }
    const int side = SourceSide;
    const PanelState &p = Panels[side];
    if (!IsValidItemIndex(p.caret, side))
        return;
    // The name is one word of the command interpreter whatever it holds.
    std::string name;
    if (withPath) {
        name = GetPanelPath(side);
        AppendBackslash(name);
    }
    name += p.collection->At(p.caret)->GetNameText();
    if (withPath)
        name = PathForShell(name);
    QString line = text + QString::fromStdString(ShellWord(name)) + QLatin1Char(' ');
    if (!LongNamesOn)
        line.truncate(119);
    CmdLine->setEditText(line);
    CmdLine->lineEdit()->end(false);
}

void TQORVANMAIN::UpdateCommandLineVisibility() {
    if (Layout.cmdLine || (RestrictInterface & 2))
        return;
    QWidget *focus = QApplication::focusWidget();
    const bool inUse = !CmdLine->currentText().isEmpty() ||
                       (focus != nullptr && (focus == CmdLine || focus == CmdLine->lineEdit()));
    if (inUse != CmdLine->isVisible()) {
        ArrangeMainWindow();
        FormResize();
    }
}

// F9: the menu bar opens on its first menu, or near its end for the right panel.
void TQORVANMAIN::OpenMenuBar() {
    const QList<QAction *> menus = menuBar()->actions();
    if (menus.isEmpty())
        return;
    const int index = SourceSide == RightSide ? std::max(0, int(menus.size()) - 2) : 0;
    menuBar()->setActiveAction(menus[index]);
}

// The command line gets the focus; shown only while in use, it shows first.
void TQORVANMAIN::FocusCommandLine() {
    if (!CmdLine->isVisible() && !(RestrictInterface & 2)) {
        CmdLine->setVisible(true);
        CmdLine->setFocus();
        ArrangeMainWindow();
        FormResize();
    }
    CmdLine->setFocus();
}

void TQORVANMAIN::FocusSourceList() {
    P[SourceSide].list->setFocus();
}

// ---- The drive boxes ----

// Keys in a closed drive box: the arrows, Home and End only move through its
// list; Enter changes to the drive it shows.
bool TQORVANMAIN::DriveComboKeyDown(int side, QKeyEvent *e) {
    QComboBox *c = P[side].drives;
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    int index = c->currentIndex();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DriveChosen(side, c->currentText());
        return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        --index;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        ++index;
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = c->count() - 1;
        break;
    default:
        return false;
    }
    c->setCurrentIndex(std::clamp(index, 0, c->count() - 1));
    return true;
}

// A drive chosen in a drive box ("[-d-]"): that panel becomes the source and
// changes to the drive; the box then shows the drive the panel is on.
void TQORVANMAIN::DriveChosen(int side, const QString &text) {
    QComboBox *c = P[side].drives;
    c->hidePopup();
    if (text.size() >= 3) {
        ActivatePanel(side);
        ExecuteCommand(cm_ChangeDrive, text.at(2).toLower().unicode());
    }
    ShowPanelDriveInCombo(side);
    P[side].list->setFocus();
}

void TQORVANMAIN::ShowPanelDriveInCombo(int side) {
    QComboBox *c = P[side].drives;
    const char letter = Panels[side].driveLetter;
    const int index = c->findText(QStringLiteral("[-%1-]").arg(QChar(letter)));
    if (index >= 0 && index != c->currentIndex()) {
        const bool blocked = c->blockSignals(true);
        c->setCurrentIndex(index);
        c->blockSignals(blocked);
    }
}

// Leaving a drive box puts it back on its panel's drive; the command line
// follows its use.
void TQORVANMAIN::FocusMoved(QWidget *old, QWidget *now) {
    if (now == nullptr || now->window() != this)
        return;
    for (int side : {LeftSide, RightSide})
        if (old == P[side].drives && now != old)
            ShowPanelDriveInCombo(side);
    UpdateCommandLineVisibility();
}
