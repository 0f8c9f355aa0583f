// The viewer window's commands: its menu with the marks of mode, font and
// wrap, the key table, the search with its find-text dialog, copying as
// text, select all, save as, going to a percentage and re-reading.
#include "platform/core/ascii.h"
#include "platform/core/desktop.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/ui/formhandle.h"
#include "shared/filesys.h"
#include "shared/historylist.h"
#include "shared/startenv.h"
#include "shared/startprog.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/stdtreed.h"
#include "viewer/listersearch.h"
#include "viewer/ui/lister.h"
#include "viewer/ui/lstcnf.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QAbstractScrollArea>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

// Menu clicks and key presses come in by two routes, the triggers wired in BuildMenu and the table
// in HandleKey, and meet in the same command methods. Searching and saving run on the window's own
// thread and let events in as they go, so flags such as searching_ and stopSearch_ keep a second
// command from starting and carry the wish to stop. Commands that move the view set topPos_ first,
// then foundPos_ to one less, so that the next forward search begins at the top row. A page shown
// as HTML reads from converted text instead of the file, so entering or leaving that mode swaps
// the source and drops positions. The text and options of the search live in ListerSearchShared,
// outside any one window.
ListerSearchState ListerSearchShared;

namespace {

// The most that one copy puts on the clipboard.
constexpr int64_t kCopyLimit = int64_t(64) << 20;

QString T(int id) {
    return QString::fromStdString(TextById(id));
}

// Fills the "%s" marks from left to right: "%s of %s" with "3" and "9" becomes "3 of %s", then "3
// of 9". Arguments beyond the marks are dropped and marks beyond the arguments stay. The pattern
// is searched from its start each time, so an argument followed by another must not hold "%s"
// itself.
std::string FormatText(std::string pattern, std::initializer_list<std::string> args) {
    for (const std::string &a : args) {
        const size_t at = pattern.find("%s");
        if (at == std::string::npos)
            break;
        pattern.replace(at, 2, a);
    }
    return pattern;
}

// The find-text dialog: the text with its history [SearchText] and the four
// options. True on OK with the choices written back.
bool ShowFindTextDialog(QWidget *owner, std::string &text, bool &wholeWords, bool &caseSensitive,
                        bool &backwards, bool &hex) {
    QDialog dlg(owner);
    dlg.setObjectName("TSEARCHTEXT");
    dlg.setWindowTitle(T(texts::kListerCaption));
    // The layout is installed on the dialog, so the widgets added to it become the dialog's
    // children and go with it; that is why they are created without a parent.
    auto *grid = new QGridLayout(&dlg);
    auto *label = new QLabel(T(texts::kListerFindWhat));
    auto *combo = new QComboBox;
    combo->setObjectName("idSearchText");
    combo->setEditable(true);
    // The box adds nothing to its list by itself; the history is written below, after OK.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr); // what is typed stays as typed, case included
    combo->lineEdit()->setMaxLength(259);
    for (const std::string &e : ReadHistoryList("SearchText", MainIniPath))
        combo->addItem(QString::fromStdString(e));
    // Must come after the items: the first item put into an empty combo box becomes the current
    // one and would replace the text in the edit line.
    combo->setEditText(QString::fromStdString(text));
    combo->lineEdit()->selectAll();
    label->setBuddy(combo);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(combo, 1, 0, 1, 2);
    auto box = [&](int id, const char *name, bool on, int row, int col) {
        auto *c = new QCheckBox(T(id));
        c->setObjectName(name);
        c->setChecked(on);
        grid->addWidget(c, row, col);
        return c;
    };
    QCheckBox *words = box(texts::kListerWholeWords, "idWholeWordsOnly", wholeWords, 2, 0);
    QCheckBox *cases = box(texts::kListerCaseSensitive, "idCaseSensitive", caseSensitive, 3, 0);
    QCheckBox *back = box(texts::kListerSearchBackwards, "idSearchBackwards", backwards, 2, 1);
    QCheckBox *hexBox = box(texts::kListerSearchHex, "idSearchHex", hex, 3, 1);
    // OK and Cancel without mnemonics: the letters belong to the boxes.
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(T(texts::kOkButton), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(T(texts::kCancelButton), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 2);
    combo->setFocus();
    // On Cancel none of the references has been touched yet, so the caller's values and the stored
    // history stay as they were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    text = combo->currentText().toStdString();
    std::vector<std::string> history = ReadHistoryList("SearchText", MainIniPath);
    AddToHistory(history, text);
    // Keeps at most 20 entries. The minimum matters for short lists: a plain resize to 20 would
    // pad a history of 7 with 13 empty strings.
    history.resize(std::min<size_t>(history.size(), 20));
    WriteHistoryList("SearchText", MainIniPath, history);
    wholeWords = words->isChecked();
    caseSensitive = cases->isChecked();
    backwards = back->isChecked();
    hex = hexBox->isChecked();
    return true;
}

// The bytes of a selection as the clipboard takes them: text keeps its
// breaks and tabs, fixed and hex rows turn zero bytes into spaces.
QString ClipboardText(std::string bytes, ListerMode mode, bool swapped, const ListerCharTable &t) {
    const bool textLike = mode != ModeBinary && mode != ModeHex;
    QString out;
    switch (mode) {
    case ModeUtf8:
    case ModeHtml:
        out = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        break;
    case ModeUnicode:
        // The pairs are expected in file order here and are turned before decoding. An odd last
        // byte is left alone and then dropped by the halved length: 5 bytes give 2 characters.
        if (swapped)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        out = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()),
                                 qsizetype(bytes.size() / 2));
        break;
    default:
        out.reserve(qsizetype(bytes.size()));
        for (char ch : bytes) {
            const auto b = uint8_t(ch);
            if (b == 0 && !textLike)
                out += QChar(' ');
            else if (b < 0x80)
                out += QChar(b);
            else
                out += QString::fromUcs4(&t[b], 1);
        }
        break;
    }
    if (textLike) {
        // A last lone break goes (a whole CR LF stays), and so does a leading LF.
        const qsizetype n = out.size();
        // "ab" with a lone LF loses it, "ab" with CR LF keeps both. Texts of one or two characters
        // are left whole, so a selected break alone can still be copied.
        if (n > 2 && (out.back() == '\r' || (out.back() == '\n' && out[n - 2] != '\r')))
            out.chop(1);
        // A leading LF is what remains when the selection starts between the CR and the LF of one
        // break.
        if (out.startsWith('\n'))
            out.remove(0, 1);
    }
    return out;
}

} // namespace

// ---- Menu ----

void TLister::BuildMenu() {
    QMenuBar *bar = menuBar();
    // Puts the same guard in front of the menu commands and returns the action, so that the caller
    // can make it checkable or add it to a group. The command is held by value in the connection
    // and lives as long as the action does.
    auto add = [this](QMenu *menu, const char *name, int textId, const QString &keys,
                      std::function<void()> run) {
        QString caption = T(textId);
        if (!keys.isEmpty())
            caption += "\t" + keys; // the key is handled by the key table
        QAction *a = menu->addAction(caption);
        // The object name is the key by which MenuAction finds the entry again; the names in
        // UpdateMarks must match these letter for letter.
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, run] {
            if (converting_) {
                stopConvert_ = true;
                return;
            }
            // The search lets events through, so a menu command can arrive in the middle of it.
            // Running it now would change the text under the search; it only asks for the stop and
            // has to be chosen again.
            if (searching_) {
                stopSearch_ = true; // any command stops a running search
                return;
            }
            run();
        });
        return a;
    };
    QMenu *file = bar->addMenu(T(texts::kListerMenuFile));
    add(file, "FileOpen", texts::kListerMenuOpen, {}, [this] { FileOpenClick(); });
    add(file, "Saveas1", texts::kListerMenuSaveAs, {}, [this] { Saveas1Click(); });
    add(file, "Printsetup1", texts::kListerMenuPrintSetup, {},
        [this] { ShowViewerPrintSettings(Handle()); });
    add(file, "FileNextFile", texts::kListerMenuNextFile, "N", [this] { FileNextFileClick(); });
    add(file, "FilePrevious", texts::kListerMenuPrevious, "P", [this] { FilePreviousClick(); });
    file->addSeparator();
    add(file, "FileClose", texts::kListerMenuClose, "Esc", [this] { close(); });
    QMenu *edit = bar->addMenu(T(texts::kListerMenuEdit));
    add(edit, "EditCopyastext", texts::kListerMenuCopyAsText, "Ctrl+C",
        [this] { EditCopyastextClick(); });
    add(edit, "Selectall1", texts::kListerMenuSelectAll, "Ctrl+A", [this] { Selectall1Click(); });
    add(edit, "EditFind", texts::kListerMenuFind, "F7", [this] { EditFindClick(); });
    add(edit, "EditFindnext", texts::kListerMenuFindNext, "F3", [this] { EditFindnextClick(); });
    optionsMenu_ = bar->addMenu(T(texts::kListerMenuOptions));
    // An action group is exclusive: checking one entry clears the others, so UpdateMarks only has
    // to check the right one.
    auto *modes = new QActionGroup(this);
    const struct {
        const char *name;
        int text;
        ListerMode mode;
    } modeItems[] = {
        {"OptionsText", texts::kListerMenuText, ModeText},
        {"OptionsBinary", texts::kListerMenuBinary, ModeBinary},
        {"OptionsHex", texts::kListerMenuHex, ModeHex},
        {"OptionsPicture", texts::kListerMenuPicture, ModePicture},
        {"OptionsHTML", texts::kListerMenuHtml, ModeHtml},
        {"OptionsUnicode", texts::kListerMenuUnicode, ModeUnicode},
        {"OptionsUnicodeUTF8", texts::kListerMenuUtf8, ModeUtf8},
    };
    for (const auto &m : modeItems) {
        const ListerMode mode = m.mode;
        // The mode's number doubles as the key shown in the menu. HandleKey turns the typed digit
        // back into a mode the same way, so the enum values have to stay within 1 to 7.
        QAction *a = add(optionsMenu_, m.name, m.text, QString::number(int(mode)),
                         [this, mode] { SetMode(mode); });
        // Qt changes the mark of a checkable action before it sends the trigger. A command that
        // then refuses has to call UpdateMarks to put the mark back.
        a->setCheckable(true);
        modes->addAction(a);
    }
    optionsMenu_->addSeparator();
    auto *fonts = new QActionGroup(this);
    const struct {
        const char *name;
        int text;
        const char *key;
        ListerFontKind kind;
    } fontItems[] = {
        {"OptionsANSI", texts::kListerMenuAnsi, "A", FontAnsi},
        {"OptionsASCII", texts::kListerMenuAscii, "S", FontAscii},
        {"OptionsVariable", texts::kListerMenuVariable, "V", FontVariable},
    };
    for (const auto &f : fontItems) {
        const ListerFontKind kind = f.kind;
        QAction *a = add(optionsMenu_, f.name, f.text, f.key, [this, kind] { SetFontKind(kind); });
        a->setCheckable(true);
        fonts->addAction(a);
    }
    optionsMenu_->addSeparator();
    add(optionsMenu_, "Wraponoff", texts::kListerMenuWrap, "W", [this] {
        WraponoffClick();
    })->setCheckable(true);
    QAction *fit = add(optionsMenu_, "ShrinkBitmapiftoolarge1", texts::kListerMenuFitImage, "F",
                       [this] { ShrinkBitmapiftoolarge1Click(); });
    fit->setCheckable(true);
    optionsMenu_->addSeparator();
    add(optionsMenu_, "OptionsConfigure", texts::kListerMenuConfigure, {},
        [this] { OptionsConfigureClick(); });
    add(optionsMenu_, "OptionsSaveposition", texts::kListerMenuSavePosition, {},
        [this] { OptionsSavepositionClick(); });
    UpdateMarks();
}

// Looks through all the window's descendants, since the actions belong to the menus and not to the
// window itself. Gives null when there is no such action, which UpdateMarks checks for.
QAction *TLister::MenuAction(const QString &name) const {
    return findChild<QAction *>(name);
}

// Brings the menu in line with the state of the window, not the other way round, so it can be
// called after a success and after a refusal alike. A child window has no marks to keep.
void TLister::UpdateMarks() {
    if (isChild_)
        return;
    const char *modeNames[] = {"",
                               "OptionsText",
                               "OptionsBinary",
                               "OptionsHex",
                               "OptionsPicture",
                               "OptionsHTML",
                               "OptionsUnicode",
                               "OptionsUnicodeUTF8"};
    // The array is indexed by the enum value, with an unused slot 0 because the values start at 1.
    // A mode of 3 checks "OptionsHex"; a value outside the range is moved to the nearest end, so 0
    // checks "OptionsText".
    if (QAction *a = MenuAction(modeNames[std::clamp<int>(core_.mode, 1, 7)]))
        a->setChecked(true);
    const char *fontNames[] = {"", "OptionsANSI", "OptionsASCII", "OptionsVariable"};
    if (QAction *a = MenuAction(fontNames[std::clamp<int>(fontKind_, 1, 3)]))
        a->setChecked(true);
    if (QAction *a = MenuAction("Wraponoff"))
        a->setChecked(wrap_);
    if (QAction *a = MenuAction("ShrinkBitmapiftoolarge1"))
        a->setChecked(ListerShrinkBitmap.Read());
}

// ---- Modes, fonts, wrap ----

// Attaches the file itself again (after the converted text of a page).
bool TLister::ReattachFile() {
    int err = 0;
    std::unique_ptr<ListerSource> source = OpenListerFile(fullName_, err);
    // The new source is opened before the old one is given up: if that fails, core_ goes on with
    // the source it has.
    if (!source)
        return false;
    core_.Attach(std::move(source));
    core_.ReadBlock(0);
    return true;
}

// Changes the mode along one of three paths. A picture is reached or left only by loading the name
// again, HTML by swapping the file for converted text or back, and the other modes read the same
// bytes in another way and need no new source.
void TLister::SetMode(ListerMode mode) {
    if (!fileOk_ || files_.names.empty()) {
        QApplication::beep();
        return;
    }
    const ListerMode old = core_.mode;
    if (mode == ModePicture) {
        // The name loaded again, the picture tried first.
        pictureWanted_ = true;
        const bool loaded = ListerLoad(false);
        pictureWanted_ = false;
        if (!loaded || core_.mode != ModePicture) {
            QApplication::beep(); // no picture: the view it had
            // Goes one level deep and no further: neither the old mode nor the one now loaded is a
            // picture, so the nested call passes both picture branches.
            if (loaded && old != ModePicture && core_.mode != old)
                SetMode(old);
        }
        UpdateMarks();
        return;
    }
    if (old == ModePicture) {
        // Out of the picture or media: the name loaded again as text, then
        // the mode.
        CloseMedia();
        mediaOff_ = true;
        ListerLoad(false);
        mediaOff_ = false;
        // If the load has come back as a picture all the same, text is taken as the ground for the
        // steps below, which set the wanted mode.
        if (core_.mode == ModePicture)
            core_.mode = ModeText;
        picture_ = QImage();
    }
    if (mode == ModeHtml && old != ModeHtml) {
        // A failed conversion returns before core_.mode is set; only the mark the click has moved
        // needs putting back.
        if (!ConvertHtml()) {
            QApplication::beep();
            UpdateMarks();
            return;
        }
        // Offsets in the converted text and in the file have nothing to do with each other, so the
        // old top position means nothing after the swap.
        topPos_ = 0;
    } else if (old == ModeHtml && mode != ModeHtml) {
        // The links are positions in the converted text and must not outlive it.
        links_.Clear();
        if (!ReattachFile()) {
            QApplication::beep();
            UpdateMarks();
            return;
        }
        topPos_ = 0;
    }
    const bool wasSwapped = core_.byteSwapped;
    core_.mode = mode;
    // Swapping applies to the Unicode mode alone and follows the byte order found for the file.
    // Every other mode needs the bytes as they stand.
    core_.byteSwapped = mode == ModeUnicode && detectedSwap_;
    if (wasSwapped != core_.byteSwapped)
        core_.ReadBlock(core_.WindowStart()); // pairs swapped as the mode reads them
    ApplyWidth();
    ApplyModeChange();
}

// Lays the text out afresh after a change of mode or wrap: selection and search hit are dropped,
// the end table and the sizes are made anew, and only then is the top position held to maxTopPos_,
// so that the limit is the one of the new layout.
void TLister::ApplyModeChange() {
    UpdateMarks();
    hScrollPos_ = 0;
    // A row start of the old layout may fall inside a row of the new one. One row back and on to
    // the next start brings it to a row boundary; position 0 is one already.
    if (topPos_ != 0)
        topPos_ = core_.NextLineStart(core_.PrevLineStart(topPos_));
    ResetSearchState();
    selStart_ = selEnd_ = 0;
    selecting_ = false;
    core_.BuildEndTable();
    OnSize();
    topPos_ = std::min(topPos_, maxTopPos_);
    // ListerSearch starts a forward search at foundPos_ + 1, so with a top position of 500 this
    // gives 499 and the search starts at 500, the first byte in view.
    foundPos_ = topPos_ - 1;
    settingBars_ = true;
    Area()->horizontalScrollBar()->setValue(0);
    // The vertical bar counts in thousandths of maxTopPos_, whatever the size of the file:
    // position 2500 of 10000 puts it at 250. A text that fits the window has a maximum of 0 and
    // must not be divided by.
    Area()->verticalScrollBar()->setValue(
        maxTopPos_ != 0 ? int(std::llround(double(topPos_) * 1000 / double(maxTopPos_))) : 0);
    settingBars_ = false;
    Area()->viewport()->update();
}

// The kind reaches further than the drawing: ListerSearch builds its needle with fontKind_, so the
// same search text may stand for other bytes after a change.
void TLister::SetFontKind(ListerFontKind kind) {
    fontKind_ = kind;
    ApplyFont();
    UpdateMarks();
}

void TLister::WraponoffClick() {
    const ListerMode m = core_.mode;
    if (m != ModeText && m != ModeHtml && m != ModeUnicode && m != ModeUtf8) {
        QApplication::beep();
        // The click has already flipped the mark of the entry; this sets it back to wrap_.
        UpdateMarks();
        return;
    }
    wrap_ = !wrap_;
    ListerSharedWrap = wrap_;
    ListerWrap.Write(wrap_);
    ApplyWidth();
    ApplyModeChange();
}

// ---- Keys ----

bool TLister::HandleKey(QKeyEvent *e) {
    const int key = e->key();
    // Only these three modifiers count. Others, such as the one Qt sets for the number pad, are
    // masked out, so the pad's keys still pass as pressed alone.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool alone = mods == Qt::NoModifier;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier,
               alt = mods & Qt::AltModifier;
    // Saveas1Click lets events in between its blocks, so keys arrive while it copies. All are
    // swallowed, and Escape without Ctrl asks for the stop.
    if (saving_) {
        if (key == Qt::Key_Escape && !(mods & Qt::ControlModifier))
            stopSave_ = true;
        return true;
    }
    if (converting_) {
        if (key == Qt::Key_Escape)
            stopConvert_ = true;
        return true;
    }
    if (searching_) {
        // Every key but these stops the search; none does anything else.
        if (key != Qt::Key_F3 && key != Qt::Key_F5 && key != Qt::Key_F7 && key != Qt::Key_Tab &&
            key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Control)
            stopSearch_ = true;
        return true;
    }
    auto hscroll = [this](int by) {
        QScrollBar *h = Area()->horizontalScrollBar();
        h->setValue(std::clamp(h->value() + by, h->minimum(), h->maximum()));
    };
    switch (key) {
    case Qt::Key_Space:
        if (alone || mods == Qt::ShiftModifier)
            ScrollLines(shift ? -RowsPerPage() : RowsPerPage());
        // With Ctrl or Alt the key is reported as not used, so that it can go elsewhere.
        return alone || mods == Qt::ShiftModifier;
    case Qt::Key_PageDown:
        ScrollLines(RowsPerPage());
        return true;
    case Qt::Key_PageUp:
        ScrollLines(-RowsPerPage());
        return true;
    case Qt::Key_End:
        // Takes the scroll bar's scale, where 1000 is the end of the text and 0 its start.
        ThumbPosition(1000);
        return true;
    case Qt::Key_Home:
        ThumbPosition(0);
        return true;
    case Qt::Key_Down:
        ScrollLines(1);
        return true;
    case Qt::Key_Up:
        ScrollLines(-1);
        return true;
    case Qt::Key_Left:
        if (alt)
            FileNextFileClick();
        else
            hscroll(-20);
        return true;
    case Qt::Key_Right:
        if (alt)
            FilePreviousClick();
        else
            hscroll(20);
        return true;
    case Qt::Key_Backspace:
        if (alone)
            FilePreviousClick();
        return alone;
    case Qt::Key_Insert:
        if (ctrl && !shift)
            EditCopyastextClick();
        return ctrl && !shift;
    case Qt::Key_C:
        if (ctrl && !shift) {
            EditCopyastextClick();
            return true;
        }
        // Leaving the switch is not yet a refusal: the combination still goes through the tests on
        // modifiers and typed text below.
        break;
    case Qt::Key_A:
        if (ctrl) {
            Selectall1Click();
            return true;
        }
        if (alone) {
            SetFontKind(FontAnsi);
            return true;
        }
        break;
    case Qt::Key_F:
        if (ctrl) {
            EditFindClick();
            return true;
        }
        if (alone) {
            ShrinkBitmapiftoolarge1Click();
            return true;
        }
        break;
    case Qt::Key_F7:
        // Shift repeats the last search and its absence opens the dialog. Ctrl means backwards in
        // both: it ticks the box in the dialog or turns the repeated search round.
        if (shift)
            EditFindnextClick(ctrl);
        else
            EditFindClick(ctrl);
        return true;
    case Qt::Key_F3:
    case Qt::Key_F5:
        EditFindnextClick(ctrl);
        return true;
    case Qt::Key_F2:
        Reread();
        return true;
    case Qt::Key_F10:
        if (!isChild_)
            close();
        return true;
    case Qt::Key_F4:
        if (alt && !isChild_) {
            close();
            return true;
        }
        break;
    case Qt::Key_Escape:
        if (!isChild_)
            close(); // the quick view is closed by its panel
        return true;
    default:
        break;
    }
    // Shift is let through because the typed character decides below, and on many keyboard layouts
    // "%" or even the digits need it.
    if (!alone && mods != Qt::ShiftModifier)
        return false;
    // Letters alone, and the characters typed.
    if (alone) {
        switch (key) {
        case Qt::Key_Q:
            if (!isChild_)
                close();
            return true;
        case Qt::Key_W:
            WraponoffClick();
            return true;
        case Qt::Key_S:
            SetFontKind(FontAscii);
            return true;
        case Qt::Key_V:
            SetFontKind(FontVariable);
            return true;
        case Qt::Key_N:
        case Qt::Key_P:
            // In the quick view the caret of the followed list moves.
            if (isChild_ && ListerQuickView.step)
                ListerQuickView.step(Handle(), key == Qt::Key_N);
            else if (key == Qt::Key_N)
                FileNextFileClick();
            else
                FilePreviousClick();
            return true;
        default:
            break;
        }
    }
    const QString typed = e->text();
    if (typed == "%") {
        MenuPercentClick();
        return true;
    }
    // Tested on the typed text and not on the key code, so the number pad and layouts with shifted
    // digits work too: "3" gives ListerMode(3).
    if (typed.size() == 1 && typed[0] >= '1' && typed[0] <= '7') {
        SetMode(ListerMode(typed[0].unicode() - '0'));
        return true;
    }
    return false;
}

// ---- Search ----

void TLister::ResetSearchState() {
    foundPos_ = -1;
    highlightPos_ = -1000;
    highlightLen_ = 0;
}

// The end of the last whole row in view.
int64_t TLister::BottomPos() {
    // At least one row is asked for even in a window too low to show one. With a last row at 960
    // that holds 16 bytes the result is 976, the position just behind it; with no rows it is the
    // top position.
    const auto rows = core_.RowsFrom(topPos_, std::max(1, VisibleRowCount()));
    return rows.empty() ? topPos_ : rows.back().pos + int64_t(rows.back().bytes.size());
}

// Text, direction and hex are handed over as copies, so Cancel or an empty text leaves the last
// search as it was. The direction starts from the argument and not from the previous search.
void TLister::EditFindClick(bool backwardsBox) {
    if (searching_ || !fileOk_)
        return;
    std::string text = ListerSearchShared.text;
    bool back = backwardsBox;
    bool hex = hexSearch_;
    if (!ShowFindTextDialog(this, text, ListerSearchShared.wholeWords,
                            ListerSearchShared.caseSensitive, back, hex) ||
        text.empty())
        return;
    ListerSearchShared.text = text;
    hexSearch_ = hex;
    backwards_ = back;
    // ListerSearch goes one step on from here in its direction. With a view from 500 to 976 a
    // forward search starts at 500 and a backward one at 975, the last byte in view.
    foundPos_ = backwards_ ? BottomPos() : topPos_ - 1;
    ListerSearch();
}

void TLister::EditFindnextClick(bool backwards) {
    if (searching_ || !fileOk_)
        return;
    if (ListerSearchShared.text.empty()) {
        QApplication::beep();
        EditFindClick();
        return;
    }
    // The argument can only turn the search backwards. Without it the direction in force is kept,
    // so F3 after Ctrl+F3 goes on backwards.
    if (backwards)
        backwards_ = true;
    const int64_t bottom = BottomPos();
    if (backwards_ && (foundPos_ > bottom || foundPos_ < topPos_))
        foundPos_ = bottom; // the last hit is out of view: from the bottom of the view
    ListerSearch();
}

// Runs one search from foundPos_ in the direction of backwards_ and shows its outcome. The callers
// choose the start by setting foundPos_ beforehand; a hit is stored there too, which makes the
// next call go on from it.
void TLister::ListerSearch() {
    // A call that arrives during a running search, through the events let in below, ends that
    // search instead of nesting a second one in it.
    if (searching_) {
        stopSearch_ = true;
        return;
    }
    ListerNeedle needle;
    // The needle is built for each search because the bytes looked for depend on the mode, the
    // byte order and the font, all of which may have changed since the last one.
    if (!MakeListerNeedle(ListerSearchShared.text, hexSearch_, ListerSearchShared.caseSensitive,
                          ListerSearchShared.wholeWords, core_.mode, core_.byteSwapped, fontKind_,
                          needle)) {
        QApplication::beep();
        return;
    }
    searching_ = true;
    stopSearch_ = false;
    ++ListerSearchShared.running;
    // One step past the last hit, or the same place would be found again: after a hit at 120 the
    // search goes on at 121, or at 119 when backwards.
    const int64_t from = backwards_ ? foundPos_ - 1 : foundPos_ + 1;
    ListerHit hit;
    // A backward search from the very start has no bytes left to look at; it is skipped, and hit
    // keeps the result it was made with.
    if (from >= 0 || !backwards_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // FindInLister calls this as it works: it lets the waiting events in, among them the key
        // or command that sets stopSearch_, and hands the answer back.
        hit = FindInLister(core_, needle, std::max<int64_t>(from, 0), backwards_, [this] {
            QApplication::processEvents();
            return stopSearch_;
        });
        QApplication::restoreOverrideCursor();
    }
    // Cleared before any message appears, so that the window no longer takes a key or command for
    // a wish to stop.
    searching_ = false;
    --ListerSearchShared.running;
    const std::string shown = ListerSearchShared.text;
    switch (hit.result) {
    case ListerFind::Found:
        highlightPos_ = foundPos_ = hit.pos;
        highlightLen_ = hit.length;
        ShowAfterSearch(hit.pos);
        return;
    case ListerFind::Stopped:
        QApplication::beep();
        MessageBox(Handle(), shown, TextById(texts::kListerSearchAborted), MB_OK);
        break;
    case ListerFind::ReadError:
        MessageBox(Handle(), TextById(texts::kDiskReadError), TextById(texts::kListerCaption),
                   MB_OK | MB_ICONEXCLAMATION);
        break;
    case ListerFind::NotFound:
        QApplication::beep();
        highlightPos_ = -1000;
        highlightLen_ = 0;
        // The next search starts over from the view. Going forward it begins at the top row; going
        // backwards EditFindnextClick sees a position above the view and moves it to the bottom.
        foundPos_ = topPos_ - 1;
        MessageBox(Handle(), shown, TextById(texts::kNotFoundColon), MB_OK);
        break;
    }
    Area()->viewport()->update();
}

// Scrolls a hit into view: its row a few rows below the top.
void TLister::ShowAfterSearch(int64_t hit) {
    // Binary and hex rows have a fixed length, so the row start is plain arithmetic: a hit at 1000
    // with rows of 16 bytes gives 1000 - 8 = 992. Text rows vary and have to be looked for.
    int64_t top = core_.mode == ModeBinary || core_.mode == ModeHex
                      ? hit - hit % std::max(1, core_.lineWidth)
                      : RowStartOf(hit);
    // Steps up by the number of rows in the setting, fewer when the start of the text comes first.
    for (int i = ListerSearchGoBack.Read(); i > 0 && top > 0; --i)
        top = core_.PrevLineStart(top);
    topPos_ = std::min(top, maxTopPos_);
    ShowTopPos();
    // In a minimised window the hit cannot be seen, so it is made heard.
    if (isMinimized())
        QApplication::beep();
}

// ---- Clipboard, select all ----

void TLister::EditCopyastextClick() {
    // The selection runs from selStart_ up to but not including selEnd_, so equal ends mean
    // nothing is selected.
    if (selEnd_ <= selStart_) {
        MessageBox(Handle(), TextById(texts::kNothingSelected), TextById(texts::kListerCaption),
                   MB_OK | MB_ICONHAND);
        return;
    }
    const int64_t want = selEnd_ - selStart_;
    const int64_t n = std::min(want, kCopyLimit);
    std::string bytes(size_t(n), '\0');
    int64_t got = -1;
    // The loaded block serves if it holds the whole range. Swapped Unicode is the exception: its
    // pairs are already turned in the block, and ClipboardText, which expects file order, would
    // turn them back.
    if (!core_.NeedsReload(selStart_, n) && core_.Bytes(selStart_, int(n)).size() == size_t(n) &&
        !(core_.mode == ModeUnicode && core_.byteSwapped)) {
        bytes = std::string(core_.Bytes(selStart_, int(n)));
        got = n;
    } else if (core_.Source() != nullptr) {
        // Reads past the block straight from the source. Fewer bytes than asked for are accepted
        // and reported below; with no source at all got stays at -1 and counts as a read error.
        got = core_.Source()->ReadAt(selStart_, reinterpret_cast<uint8_t *>(bytes.data()), n);
    }
    if (got < 0) {
        MessageBox(Handle(), TextById(texts::kDiskReadError), TextById(texts::kListerCaption),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bytes.resize(size_t(got));
    QGuiApplication::clipboard()->setText(
        ClipboardText(std::move(bytes), core_.mode, core_.byteSwapped, font_.Table()));
    Area()->viewport()->update();
    if (got < want) {
        // Never a silent cut: say how much went and where it stopped.
        QApplication::beep();
        // With 100 MiB selected from position 0 the message names 67108864 bytes copied, 104857600
        // wanted and 67108864 as the place where the copy stopped.
        MessageBox(Handle(),
                   FormatText(TextById(texts::kListerCopyStopped),
                              {std::to_string(got), std::to_string(want),
                               std::to_string(selStart_ + got)}),
                   TextById(texts::kListerCaption), MB_OK | MB_ICONEXCLAMATION);
    }
}

void TLister::Selectall1Click() {
    selStart_ = 0;
    // The size is that of the attached source, so for a page it covers the converted text and not
    // the file behind it.
    selEnd_ = core_.FileSize();
    Area()->viewport()->update();
}

// ---- Save as, go to, re-read, position, open ----

void TLister::Saveas1Click() {
    if (!fileOk_ || core_.Source() == nullptr)
        return;
    std::string linuxSource;
    FsToLinux(fullName_, linuxSource);
    std::string proposal = linuxSource;
    if (core_.mode == ModeHtml)
        proposal += ".txt"; // the converted text is what is saved
    DialogRequest req;
    req.kind = DialogKind::SaveFile;
    req.owner = Handle();
    req.caption = TextById(texts::kListerMenuSaveAs);
    req.text = "*";
    req.input = proposal;
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    const std::string target = req.input;
    // Saving a file onto itself would change nothing, so it ends here. A page is let through, as
    // its converted text differs from the file.
    if (core_.mode != ModeHtml && FsSameFile(linuxSource, target))
        return;
    // The copy gets its name only when it is complete.
    FsStat st;
    // Decides how the stage is opened: an existing target is replaced, a missing one is made new.
    const bool exists = FsLinkStatPath(target, st) == 0 && st.exists;
    FsStagedFile staged;
    int err = exists ? FsReplaceBegin(target, false, staged) : FsNewFileBegin(target, staged);
    if (err != 0) {
        MessageBox(Handle(), TextById(texts::kWriteErrorShort), target, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::vector<uint8_t> block(1 << 20);
    // From here HandleKey takes the keys as meant for the copy, until the flag is cleared after
    // the loop.
    saving_ = true;
    stopSave_ = false;
    bool stopped = false;
    int failed = 0; // 1 read, 2 write
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int64_t pos = 0;;) {
        // Below zero is a read error and 0 the end. A short block in between is fine, since the
        // position moves on by what was really read.
        const int64_t n = core_.Source()->ReadAt(pos, block.data(), int64_t(block.size()));
        if (n < 0) {
            failed = 1;
            break;
        }
        if (n == 0)
            break;
        int werr = 0;
        if (FsWriteFull(staged.fd, block.data(), size_t(n), werr) != n) {
            failed = 2;
            break;
        }
        pos += n;
        // Lets Escape through once per block of 1 MiB. The stop is looked at only after the block
        // is written, so the loop is never left halfway through one.
        QApplication::processEvents();
        if (stopSave_) {
            stopped = true;
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    saving_ = false;
    // The commit runs only for a complete copy, and its own failure is told to the user as a write
    // error. A failed or stopped copy is dropped.
    if (failed == 0 && !stopped && (err = FsStagedCommit(staged, true)) != 0)
        failed = 2;
    else if (failed != 0 || stopped)
        FsStagedAbort(staged);
    stopSave_ = false;
    // A read error names the file shown, the other messages name the target.
    if (failed == 1)
        MessageBox(Handle(), TextById(texts::kReadErrorShort), fullName_,
                   MB_OK | MB_ICONEXCLAMATION);
    else if (failed == 2)
        MessageBox(Handle(), TextById(texts::kWriteErrorShort), target, MB_OK | MB_ICONEXCLAMATION);
    else if (stopped)
        MessageBox(Handle(), TextById(texts::kPackerUserAbort), target, MB_OK | MB_ICONEXCLAMATION);
    Area()->viewport()->update();
}

void TLister::MenuPercentClick() {
    if (core_.mode == ModePicture || !fileOk_)
        return;
    std::string text;
    if (ShowInputLinePlain(Handle(), TextById(texts::kListerCaption), TextById(texts::kGoToPercent),
                           text) != IDOK)
        return;
    bool ok = false;
    // An empty line, "12.5" and "50%" all fail to convert and end the command without a message.
    const int percent = QString::fromStdString(text).trimmed().toInt(&ok);
    if (!ok || percent < 0 || percent > 100)
        return;
    // Finds a row start near the place, then goes up by a screenful, so the place asked for ends
    // up at the bottom of the view. For 50 percent of 2000 bytes the count starts from position
    // 1000; near the start it stops at 0.
    int64_t top = core_.NextLineStart(int64_t(double(percent) * double(core_.FileSize()) / 100));
    for (int i = VisibleRowCount(); i > 0 && top > 0; --i)
        top = core_.PrevLineStart(top);
    topPos_ = std::clamp<int64_t>(top, 0, maxTopPos_);
    foundPos_ = topPos_ - 1;
    ShowTopPos();
}

// The thumb follows the top position, and the window shows it at once.
void TLister::ShowTopPos() {
    // Setting the bar sends its change signal, and a thousandth is too coarse to give topPos_ back
    // exactly. The flag marks the change as the program's own.
    settingBars_ = true;
    Area()->verticalScrollBar()->setValue(
        maxTopPos_ != 0 ? int(std::llround(double(topPos_) * 1000 / double(maxTopPos_))) : 0);
    settingBars_ = false;
    Area()->viewport()->repaint();
}

// The start of the text row that holds `pos`.
int64_t TLister::RowStartOf(int64_t pos) {
    if (pos <= 0)
        return 0;
    // Loads the text before the position too, as the row start lies there: position 20000 reads
    // from 12000, position 5000 from 0.
    core_.ReadBlock(std::max<int64_t>(0, pos - 8000));
    const std::string_view before = core_.Bytes(pos - 1, 1);
    if (!before.empty() && (before[0] == '\r' || before[0] == '\n'))
        return pos;
    // PrevLineStart gives the row before a row start: keep the position's own row.
    int64_t top = core_.PrevLineStart(pos);
    // With rows at 100, 140 and 180 and position 150, a step back to 100 is corrected to 140,
    // because 140 does not lie past the position. Had the step given 140, the next start of 180
    // would be too far and 140 would stay. The second test wants real progress, as at the end of
    // the text there may be no next row.
    if (core_.NextLineStart(top) <= pos && core_.NextLineStart(top) > top)
        top = core_.NextLineStart(top);
    return top;
}

// Reads the content again but keeps the top position and the mode. A page has to be converted
// anew, since its source is not the file.
void TLister::Reread() {
    if (!fileOk_ || core_.Source() == nullptr)
        return;
    const int64_t before = core_.FileSize();
    if (core_.mode == ModeHtml)
        ConvertHtml();
    else
        ReattachFile();
    // Attaching the file loads its first block; this brings back the one that holds the view.
    core_.ReadBlock(topPos_);
    if (core_.FileSize() != before) {
        core_.BuildEndTable();
        OnSize();
    }
    core_.TakeSizeChanged();
    Area()->viewport()->update();
}

void TLister::OptionsSavepositionClick() {
    ListerMaximized.Write(isMaximized() ? 1 : 0);
    // The geometry of the window when not maximised, so a maximised window still saves the size it
    // returns to.
    const QRect r = normalGeometry();
    ListerX.Write(r.left());
    ListerY.Write(r.top());
    ListerDx.Write(r.width());
    ListerDy.Write(r.height());
}

void TLister::OptionsConfigureClick() {
    if (!ShowListerSettings(Handle()))
        return;
    // The fonts may have new sizes: the end table is made for them anew.
    AllocateLineTable();
    if (files_.names.empty()) {
        QApplication::beep();
        close();
        return;
    }
    cursor_ = 0;
    ApplyFont();
    ListerLoad(false);
    // A picture has no rows to lay out, so the sizing is left out for it.
    if (core_.mode != ModePicture)
        OnSize();
    Area()->viewport()->update();
}

void TLister::FileOpenClick() {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = Handle();
    req.caption = TextById(texts::kListerCaption);
    req.text = "*";
    std::string linuxName;
    FsToLinux(fullName_, linuxName);
    // Keeps the folder with its slash: "/home/a/b.txt" gives "/home/a/". Without any slash the
    // search result wraps round to 0 and the proposal is empty.
    req.input = linuxName.substr(0, linuxName.find_last_of('/') + 1);
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    // The copies belong to the old list and have to go while that list is still there.
    if (files_.tempCopies)
        DropTempCopies();
    files_ = ListerFileList{{}, {LinuxToProgram(req.input)}, false};
    // The cursor is put on the new name, and FileNextFileClick then loads it; FollowLink opens its
    // page the same way.
    cursor_ = 0;
    FileNextFileClick();
}

// ---- Links of a page ----

namespace {

// The scheme of an address ("http" of "http://..."): letters before a ":"
// that comes before any "/", "?" or "#"; empty for a path.
std::string SchemeOf(const std::string &target) {
    const size_t colon = target.find(':');
    // In "a/b:c" the colon comes after the slash, so it belongs to a path. With none of the three
    // characters present the search gives the largest value, which no colon can exceed.
    if (colon == std::string::npos || colon == 0 || colon > target.find_first_of("/?#"))
        return {};
    std::string scheme;
    for (char c : target.substr(0, colon)) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return {};
        // Lower case, so that callers can compare with "file" however the page wrote it.
        scheme += LowerAsciiChar(c);
    }
    return scheme;
}

// A local target of a page as a Linux path: a file address gives its path,
// a relative one is taken from the page's folder ("/" from the root, each
// leading "../" one folder up, never above the root, "./" dropped). The
// query is cut and percent escapes decoded. False for an address of
// another computer.
bool LocalTarget(const std::string &target, const std::string &pageFolder, std::string &path) {
    // Cut before decoding, so that an escaped "%3F" remains part of the file name.
    std::string rest = target.substr(0, target.find('?'));
    if (SchemeOf(rest) == "file") {
        rest.erase(0, rest.find(':') + 1);
        if (rest.rfind("//", 0) == 0) {
            const size_t slash = rest.find('/', 2);
            const std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
            if (!host.empty() && !EqualNoCaseAscii(host, "localhost"))
                return false;
            rest = slash == std::string::npos ? "/" : rest.substr(slash);
        }
        DecodePercentEscapes(rest);
        path = rest.empty() || rest[0] != '/' ? "/" + rest : rest;
        return true;
    }
    DecodePercentEscapes(rest);
    if (!rest.empty() && rest[0] == '/') {
        path = rest;
        return true;
    }
    std::string folder = pageFolder;
    // From the folder "/home/a" the target "../b/x.html" gives "/home" and "b/x.html", together
    // "/home/b/x.html". Only leading steps are resolved; one further inside stays in the path as
    // written.
    for (;;) {
        if (rest.rfind("../", 0) == 0) {
            const size_t slash = folder.find_last_of('/');
            folder = slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
            rest.erase(0, 3);
        } else if (rest.rfind("./", 0) == 0) {
            rest.erase(0, 2);
        } else {
            break;
        }
    }
    // The root already ends in a slash, so none is added behind it.
    path = folder + (folder.size() > 1 ? "/" : "") + rest;
    return true;
}

} // namespace

// Sorts a link into three kinds: another scheme goes to the desktop, a place in this page only
// scrolls, and a local page is put into the file list and loaded. Where a link is not followed,
// the user gets a message, in two cases with the offer to copy the address.
void TLister::FollowLink(const std::string &target) {
    if (target.empty())
        return;
    std::string linuxCurrent;
    FsToLinux(fullName_, linuxCurrent);
    // At least one character is kept, so a page in the root, "/x.html", has the folder "/" and not
    // an empty one.
    const std::string folder = linuxCurrent.substr(0, std::max<size_t>(1, linuxCurrent.rfind('/')));
    const std::string scheme = SchemeOf(target);
    if (!scheme.empty() && scheme != "file") {
        if (!IsOpenableUrl(target)) {
            // Not something to hand on: the user may take it along.
            if (MessageBox(Handle(), FormatText(TextById(texts::kListerLinkNotOpened), {target}),
                           TextById(texts::kListerCaption), MB_YESNO | MB_ICONQUESTION) == IDYES)
                QGuiApplication::clipboard()->setText(QString::fromStdString(target));
            return;
        }
        if (OpenWithDesktop(target) != DesktopOpenResult::Started)
            MessageBox(Handle(), FormatText(TextById(texts::kListerLinkNoOpener), {target}),
                       TextById(texts::kListerCaption), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A local page, or a place in this one.
    std::string link = target, anchor;
    const size_t hash = link.rfind('#');
    if (hash != std::string::npos) {
        anchor = link.substr(hash + 1);
        link.erase(hash);
        const std::string leaf = linuxCurrent.substr(linuxCurrent.rfind('/') + 1);
        // "#top" alone, or this page's own name before the "#", needs no load; loading would only
        // bring the same text again.
        if (link.empty() || (link == leaf && scheme.empty())) {
            GoToAnchor(anchor);
            return;
        }
    }
    std::string path;
    if (!LocalTarget(link, folder, path)) {
        if (MessageBox(Handle(), FormatText(TextById(texts::kListerLinkNotOpened), {target}),
                       TextById(texts::kListerCaption), MB_YESNO | MB_ICONQUESTION) == IDYES)
            QGuiApplication::clipboard()->setText(QString::fromStdString(target));
        return;
    }
    FsStat st;
    if (FsStatPath(path, st) == 0 && st.isDir) {
        // A folder shows its index page.
        const std::string base = path + (path.back() == '/' ? "" : "/");
        path = base + "index.html";
        if (FsStatPath(path, st) != 0 || !st.isRegular)
            path = base + "index.htm";
    }
    // Tests the path as it now stands, so it also catches a folder with neither index page.
    if (FsStatPath(path, st) != 0 || !st.isRegular) {
        MessageBox(Handle(), path, TextById(texts::kPackerFileNotFound),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The page joins the list right behind the current one, so going back
    // (P) returns to the page that held the link.
    if (files_.tempCopies)
        DropTempCopies();
    const std::string page = LinuxToProgram(path);
    // A list that stands for a folder is replaced by just two names, the current page and the new
    // one.
    if (!files_.directory.empty()) {
        files_.names = {fullName_, page};
        files_.directory.clear();
        cursor_ = 1;
    } else {
        // The names behind the current one are cut: with a, b and c in the list and a shown,
        // following a link to d leaves a and d.
        files_.names.resize(std::min(files_.names.size(), current_ + 1));
        files_.names.push_back(page);
        cursor_ = files_.names.size() - 1;
    }
    // The target may be a reference into this very list, so it must not be read from here on; the
    // anchor and the path are copies.
    links_.Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FileNextFileClick();
    QApplication::restoreOverrideCursor();
    // Anchor positions exist only once the new page is converted, so the jump has to follow the
    // load. If the page did not come up as HTML, GoToAnchor leaves the view alone.
    if (!anchor.empty())
        GoToAnchor(anchor);
}

bool TLister::GoToAnchor(const std::string &name) {
    const ListerAnchor *a = links_.FindAnchor(name);
    if (a == nullptr || core_.mode != ModeHtml)
        return false;
    // The row that holds the anchor at the top.
    topPos_ = std::clamp<int64_t>(RowStartOf(a->pos), 0, maxTopPos_);
    foundPos_ = topPos_ - 1;
    ShowTopPos();
    return true;
}

void TLister::CopyURL1Click(int64_t pos) {
    // Link positions count in the converted text, so they are looked up only while that is shown.
    const int link = core_.mode == ModeHtml ? links_.LinkAt(pos) : -1;
    if (link >= 0)
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(links_.links[size_t(link)].target));
}

void TLister::ContextMenu(const QPoint &at, const QPoint &global) {
    if (converting_ || searching_ || !fileOk_)
        return;
    const int link = LinkUnder(at);
    QMenu menu(this);
    menu.setObjectName("PopupMenu1");
    if (selEnd_ > selStart_)
        menu.addAction(T(texts::kListerMenuCopyAsText), this, [this] { EditCopyastextClick(); })
            ->setObjectName("CopyAsText");
    if (link >= 0) {
        // The menu entry keeps the link's position and not its number; CopyURL1Click looks the
        // link up again and does nothing when there is none.
        const int64_t pos = links_.links[size_t(link)].start;
        menu.addAction(T(texts::kListerCopyUrl), this, [this, pos] { CopyURL1Click(pos); })
            ->setObjectName("CopyURL1");
    }
    // With neither a selection nor a link under the pointer no menu appears.
    if (!menu.isEmpty())
        menu.exec(global);
}
