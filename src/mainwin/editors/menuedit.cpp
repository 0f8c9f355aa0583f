// The Start menu and directory menu editor; see menuedit.h.
#include "mainwin/editors/menuedit.h"

#include "mainwin/editors/editors.h"
#include "mainwin/editors/listdrag.h"

#include "mainwin/cmdnames.h"
#include "mainwin/editors/fieldpaths.h"
#include "mainwin/mainutil.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "platform/ui/qtdialogs.h"
#include "shared/barfile.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/placement.h"
#include "shared/widgets/stdtreed.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edits one menu section of the main settings file in a modal form that serves both the Start menu
// and the directory menu. FormShow reads the numbered keys of the section into entries_, and the
// list, the fields and the delegate show that vector. Edits in the fields go into the selected
// entry through StoreFields as they are made; adding, deleting, retitling and moving change the
// vector and then call Refill, which rebuilds the list and reloads the fields. Nothing reaches the
// file before OkClick, which writes the whole section anew. Submenus are flat: a title with one
// leading dash opens a level, and a title beginning with two dashes closes it.
constexpr const char *kCaption = "Quorvane";

// Built on first use and shared by both variants of the form, so the Start menu and the directory
// menu editor use the same stored window placement.
WindowPlacementSettings &MenuChangePlacement() {
    static WindowPlacementSettings keys("MenuChange");
    return keys;
}

std::string KeyOf(int textId, int i) {
    return BarKeyName(textId, i);
}

// A header opens a submenu: "-" and another character that is not "-".
bool IsHeader(const std::string &t) {
    // A lone "-" is neither header nor closer: it fails the length test here and the two-character
    // comparison in IsCloser. It therefore leaves the indent of the following entries alone.
    return t.size() > 1 && t[0] == '-' && t[1] != '-';
}
bool IsCloser(const std::string &t) {
    // Looks at the first two characters only, so "--" followed by more text also closes a level.
    // An empty title or a single "-" compares unequal.
    return t.compare(0, 2, "--") == 0;
}

// A scratch copy of the settings file in the private temporary folder: the
// section is rewritten there and the finished text replaces the file in
// one step, so a kill leaves the old menu or the new one, never half of it.
class IniEdit {
  public:
    // Copies the whole settings file to the scratch file, so that the other sections survive when
    // Commit replaces the content. A missing file counts as empty and lets the first save go
    // ahead. After any other failure ok_ stays false, which turns the later calls into no-ops and
    // makes Commit return false.
    explicit IniEdit(const std::string &iniFile) {
        target_ = ResolveProfilePath(iniFile);
        if (target_.empty())
            return;
        std::string old;
        const int err = FsReadFile(target_, old);
        if (err != 0 && err != FS_FILE_NOT_FOUND)
            return; // rewriting a file we could not read would lose it
        const std::string dir = PrivateTempDir();
        if (dir.empty())
            return;
        int openErr = 0;
        FsFd fd = FsCreateTempFile(dir + "/MNU", scratch_, openErr);
        if (!fd)
            return;
        ok_ = FsWriteAll(fd.Get(), old.data(), old.size()) == 0;
        // Close comes first in the expression so that it runs even after a failed write. A failed
        // close counts as a failure too, since written data may be reported lost only then.
        ok_ = fd.Close() == 0 && ok_;
    }
    // Runs after success as well: Commit copies the scratch text into the target and does not move
    // the file, so the scratch file is still there. The name is empty when creation was never
    // reached.
    ~IniEdit() {
        if (!scratch_.empty())
            FsRemoveFile(scratch_);
    }
    IniEdit(const IniEdit &) = delete;
    IniEdit &operator=(const IniEdit &) = delete;
    void EraseSection(const std::string &section) {
        // A null key stands for the whole section. The erase has to precede the Set calls: Set
        // skips empty values, so without it an emptied field or a shortened menu would leave its
        // old keys behind.
        ok_ = ok_ && WritePrivateProfileString(section.c_str(), nullptr, nullptr, scratch_);
    }
    // Empty values are not written, because ReadMenuEntries gets the same result from a missing
    // key through its defaults. A value that starts with a quote gets an extra pair: "a b" c is
    // stored as ""a b" c", and stripping the outer pair on reading gives the original back.
    // Without that, a fully quoted program path would lose its quotes.
    void Set(const std::string &section, const std::string &key, const std::string &value) {
        if (!ok_ || value.empty())
            return;
        // The reader strips one pair of enclosing quotes.
        const std::string stored = value.front() == '"' ? '"' + value + '"' : value;
        ok_ = WritePrivateProfileString(section.c_str(), key.c_str(), stored.c_str(), scratch_);
    }
    // Replaces the target only if every step so far succeeded. One failed write leaves ok_ false,
    // and the settings file then keeps its former content.
    bool Commit() {
        if (!ok_)
            return false;
        std::string data;
        if (FsReadFile(scratch_, data) != 0)
            return false;
        return FsReplaceContent(target_, data) == 0;
    }

  private:
    std::string target_, scratch_;
    // Goes from true to false at the first failure and is not set again afterwards, so a partly
    // written section cannot be committed.
    bool ok_ = false;
};

// Draws an entry indented by its submenus, its key right-aligned.
class MenuEntryDelegate : public QStyledItemDelegate {
  public:
    // Keeps a reference to the form's vector, not a copy. Changes to keys and titles therefore
    // affect indent and key text at the next repaint without the delegate being told.
    MenuEntryDelegate(QObject *parent, const std::vector<MenuEntry> &entries)
        : QStyledItemDelegate(parent), entries_(entries) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const int i = index.row();
        // The row is checked against the vector because list and vector are updated one after the
        // other. A row without an entry gets no indent and no key. Each level is as wide as "AB"
        // in the item's font.
        const int indent = i < int(entries_.size())
                               ? MenuIndent(entries_, i) * o.fontMetrics.horizontalAdvance("AB")
                               : 0;
        const QString key =
            i < int(entries_.size()) ? QStr(MenuKeyText(entries_[size_t(i)].key)) : QString();
        // With its text blanked, the style draws just the background, selection and focus of the
        // item. The title and key are then painted by hand, as the style would draw the title
        // without the indent.
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QRect r = o.rect.adjusted(2 + indent, 0, -2, 0);
        // The pen is changed below; saving and restoring the painter keeps that colour from
        // reaching the rows drawn next.
        p->save();
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                   : QPalette::Text));
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        if (!key.isEmpty())
            p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, key);
        p->restore();
    }

  private:
    const std::vector<MenuEntry> &entries_;
};

} // namespace

// Entries are numbered from 1 without gaps, and the first missing or empty title ends the menu.
// Keys with higher numbers after a gap are not read, so a writer must number the entries
// consecutively.
std::vector<MenuEntry> ReadMenuEntries(const std::string &iniFile, const std::string &section) {
    std::vector<MenuEntry> out;
    for (int i = 1; i <= kMaxMenuEntries; ++i) {
        MenuEntry e;
        e.title = GetPrivateProfileString(section, KeyOf(texts::kBarKeyMenu, i), "", iniFile);
        if (e.title.empty())
            break;
        e.command = GetPrivateProfileString(section, KeyOf(texts::kBarKeyCmd, i), "", iniFile);
        e.params = GetPrivateProfileString(section, KeyOf(texts::kBarKeyParam, i), "", iniFile);
        e.path = GetPrivateProfileString(section, KeyOf(texts::kBarKeyPath, i), "", iniFile);
        // One number holds both run modes: above zero means minimized, below zero maximized, zero
        // or missing neither. An entry read here thus has at most one of the two flags set.
        const int iconic =
            GetPrivateProfileInt(section, KeyOf(texts::kBarKeyIconic, i), 0, iniFile);
        e.minimized = iconic > 0;
        e.maximized = iconic < 0;
        const int key = GetPrivateProfileInt(section, "key" + std::to_string(i), 0, iniFile);
        // Values outside 1 to 24 become 0, meaning no shortcut. ShowMenuEntry relies on this
        // range, as it uses the number directly as an index into the shortcut box.
        e.key = uint16_t(key >= 1 && key <= 24 ? key : 0);
        out.push_back(e);
    }
    return out;
}

bool WriteMenuEntries(const std::string &iniFile, const std::string &section,
                      const std::vector<MenuEntry> &entries) {
    IniEdit edit(iniFile);
    edit.EraseSection(section);
    // Entries past the limit are dropped, since ReadMenuEntries stops counting at the same number
    // and would not find them.
    const size_t n = std::min(entries.size(), size_t(kMaxMenuEntries));
    for (size_t k = 0; k < n; ++k) {
        const MenuEntry &e = entries[k];
        const int i = int(k + 1);
        edit.Set(section, KeyOf(texts::kBarKeyMenu, i), e.title);
        edit.Set(section, KeyOf(texts::kBarKeyCmd, i), e.command);
        edit.Set(section, KeyOf(texts::kBarKeyParam, i), e.params);
        edit.Set(section, KeyOf(texts::kBarKeyPath, i), e.path);
        edit.Set(section, KeyOf(texts::kBarKeyIconic, i),
                 e.minimized   ? "1"
                 : e.maximized ? "-1"
                               : "");
        edit.Set(section, "key" + std::to_string(i), e.key != 0 ? std::to_string(e.key) : "");
    }
    return edit.Commit();
}

// Counts the levels opened before entry i. For "-Tools", "Edit", "--", "Quit" the results are 0,
// 1, 0, 0: the header raises the depth for what follows, and the closer takes its own level off at
// the end. Surplus closers stop at 0, so an unbalanced menu still gives a usable indent.
int MenuIndent(const std::vector<MenuEntry> &entries, int i) {
    int depth = 0;
    for (int k = 0; k < i && k < int(entries.size()); ++k) {
        if (IsCloser(entries[size_t(k)].title))
            depth = std::max(0, depth - 1);
        else if (IsHeader(entries[size_t(k)].title))
            ++depth;
    }
    // A closing entry stands at the level of its header.
    if (i < int(entries.size()) && IsCloser(entries[size_t(i)].title))
        depth = std::max(0, depth - 1);
    return depth;
}

std::string MenuKeyText(int key) {
    if (key < 1 || key > 24)
        return {};
    // Numbers 1 to 12 are the plain function keys and 13 to 24 the same keys with SHIFT. For 13,
    // (13 - 1) % 12 + 1 gives CTRL+ALT+SHIFT+F1; for 24, 23 % 12 + 1 gives F12.
    return (key > 12 ? "CTRL+ALT+SHIFT+F" : "CTRL+ALT+F") + std::to_string((key - 1) % 12 + 1);
}

TUSERMENUCHANGE::TUSERMENUCHANGE(QWidget *owner, bool dirMenu)
    : tMorvaForm(owner), dirMenu_(dirMenu), section_(dirMenu ? "DirMenu" : "user") {
    setObjectName("USERMENUCHANGE");
    setWindowTitle(
        QStr(dirMenu ? TextById(texts::kChangeDirectoryMenu) : std::string("Change start menu")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    HelpContext = dirMenu ? 550 : 110;
    id_menupoints = new QListWidget(this);
    id_menupoints->setObjectName("id_menupoints");
    id_menupoints->setItemDelegate(new MenuEntryDelegate(id_menupoints, entries_));
    id_menupoints->installEventFilter(this);
    auto *listLabel =
        new QLabel(QStr(dirMenu ? TextById(texts::kDirectoryMenuLabel) : "Start &menu:"), this);
    listLabel->setBuddy(id_menupoints);
    id_cmdline = new QComboBox(this);
    id_cmdline->setObjectName("id_cmdline");
    id_cmdline->setEditable(true);
    // Keeps typed text out of the drop-down, which would otherwise take it in as a new item on
    // Enter.
    id_cmdline->setInsertPolicy(QComboBox::NoInsert);
    AcceptAnyLength(id_cmdline->lineEdit());
    id_cmdline->lineEdit()->installEventFilter(this);
    auto *cmdLabel = new QLabel("&Command:", this);
    cmdLabel->setBuddy(id_cmdline);
    id_find1 = new QPushButton("&>>", this);
    id_find1->setObjectName("id_find1");
    id_find1->setAutoDefault(false);
    id_params = new QLineEdit(this);
    id_params->setObjectName("id_params");
    AcceptAnyLength(id_params);
    auto *paramLabel = new QLabel("&Parameters:", this);
    paramLabel->setBuddy(id_params);
    id_userpath = new QLineEdit(this);
    id_userpath->setObjectName("id_userpath");
    id_userpath->setMaxLength(255);
    auto *pathLabel =
        new QLabel(QStr(dirMenu ? TextById(texts::kTargetPathLabel) : "&Start path:"), this);
    pathLabel->setBuddy(id_userpath);
    id_ShortCutCombo = new QComboBox(this);
    id_ShortCutCombo->setObjectName("id_ShortCutCombo");
    id_ShortCutCombo->setMaxVisibleItems(12);
    id_ShortCutCombo->installEventFilter(this);
    auto *keyLabel = new QLabel("S&hortcut:", this);
    keyLabel->setBuddy(id_ShortCutCombo);
    id_assymbol = new QCheckBox("run m&inimized", this);
    id_assymbol->setObjectName("id_assymbol");
    id_FullScreen = new QCheckBox("ma&ximized", this);
    id_FullScreen->setObjectName("id_FullScreen");
    id_addmenu = new QPushButton("&Add Item...", this);
    id_addmenu->setObjectName("id_addmenu");
    id_addsubmenu = new QPushButton("Add s&ubmenu...", this);
    id_addsubmenu->setObjectName("id_addsubmenu");
    id_deletemenu = new QPushButton("&Delete Item", this);
    id_deletemenu->setObjectName("id_deletemenu");
    id_changetitle = new QPushButton("Change &Title...", this);
    id_changetitle->setObjectName("id_changetitle");
    for (QPushButton *b : {id_addmenu, id_addsubmenu, id_deletemenu, id_changetitle})
        b->setAutoDefault(false);
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    // Cancelling needs no undo step: the edits exist only in entries_, which goes away with the
    // form.
    SetButtonResult(Cancel, mrCancel);
    auto *help = new QLabel("? as the first parameter: invokes dialog to enter parameters\n"
                            "%p: inserts actual source path\n"
                            "%n: inserts file name under the cursor\n"
                            "%t: the actual target path\n"
                            "%%: the percent sign",
                            this);
    help->setObjectName("helptext");

    auto *grid = new QGridLayout(this);
    grid->addWidget(listLabel, 0, 0, 1, 3);
    grid->addWidget(id_menupoints, 1, 0, 1, 2);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {id_addmenu, id_addsubmenu, id_deletemenu, id_changetitle})
        side->addWidget(b);
    side->addStretch();
    grid->addLayout(side, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(cmdLabel, 2, 0);
    auto *cmdRow = new QHBoxLayout;
    cmdRow->addWidget(id_cmdline, 1);
    cmdRow->addWidget(id_find1);
    grid->addLayout(cmdRow, 2, 1, 1, 2);
    grid->addWidget(paramLabel, 3, 0);
    grid->addWidget(id_params, 3, 1, 1, 2);
    grid->addWidget(pathLabel, 4, 0);
    grid->addWidget(id_userpath, 4, 1, 1, 2);
    grid->addWidget(keyLabel, 5, 0);
    grid->addWidget(id_ShortCutCombo, 5, 1);
    auto *modes = new QHBoxLayout;
    modes->addWidget(id_assymbol);
    modes->addWidget(id_FullScreen);
    modes->addStretch();
    grid->addLayout(modes, 6, 1, 1, 2);
    grid->addWidget(help, 7, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    id_globalhelp = NewHelpButton(this);
    buttons->addWidget(id_globalhelp);
    grid->addLayout(buttons, 8, 0, 1, 3);

    // The unused fields are hidden, not left out. ShowMenuEntry and StoreFields can thus run
    // unchanged for both variants, and parameters, modes and keys already present in the directory
    // menu section pass through the hidden fields and are written back. internal_ stays empty
    // here, so StoreFields does not shorten a command to a name.
    if (dirMenu_) {
        // A plain target field: no parameters, run modes, keys or browsing.
        for (QWidget *w :
             std::initializer_list<QWidget *>{paramLabel, id_params, id_assymbol, id_FullScreen,
                                              keyLabel, id_ShortCutCombo, id_find1, help})
            w->hide();
    } else {
        ListCommandNames(CommandNamesFile(), internal_);
        for (const std::string &c : internal_)
            id_cmdline->addItem(QStr(c));
    }

    connect(id_menupoints, &QListWidget::currentRowChanged, this, [this] { ShowMenuEntry(); });
    // Unlike textEdited on the two line edits below, this signal also fires when the program sets
    // the text, as do those of the shortcut box and the check boxes. StoreFields depends on
    // loading_ to ignore them while ShowMenuEntry fills the fields.
    connect(id_cmdline, &QComboBox::currentTextChanged, this, [this] { StoreFields(); });
    connect(id_params, &QLineEdit::textEdited, this, [this] { StoreFields(); });
    connect(id_userpath, &QLineEdit::textEdited, this, [this] { StoreFields(); });
    connect(id_ShortCutCombo, &QComboBox::currentIndexChanged, this, [this] { StoreFields(); });
    // The two run modes exclude each other: checking one clears the other before storing. Clearing
    // emits the other box's signal, which merely stores once more. Both may be off.
    connect(id_assymbol, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            id_FullScreen->setChecked(false);
        StoreFields();
    });
    connect(id_FullScreen, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            id_assymbol->setChecked(false);
        StoreFields();
    });
    connect(id_find1, &QPushButton::clicked, this, [this] {
        DialogRequest req;
        req.kind = DialogKind::OpenFile;
        req.owner = Handle();
        req.caption = TextById(texts::kBrowseCaption);
        req.text = "*";
        if (AskDialog(req) == IDOK && !req.input.empty()) {
            id_cmdline->setCurrentIndex(-1);
            id_cmdline->setEditText(QStr(req.input));
            StoreFields();
        }
    });
    connect(id_addmenu, &QPushButton::clicked, this, [this] { AddEntry(false); });
    connect(id_addsubmenu, &QPushButton::clicked, this, [this] { AddEntry(true); });
    connect(id_deletemenu, &QPushButton::clicked, this, [this] { id_deletemenuClick(); });
    connect(id_changetitle, &QPushButton::clicked, this, [this] { id_changetitleClick(); });
    connect(Ok, &QPushButton::clicked, this, [this] { OkClick(); });
    // Made once every field exists: the list's filter (this form) sees it come.
    new ListDragMover(id_menupoints, [this](int from, int to) { MoveEntry(from, to); });
    // The constructor reads no entries; the list stays empty until this hook runs FormShow.
    OnShowModal = [this] { FormShow(); };
}

// A form that was built but not shown leaves the stored placement as it was.
TUSERMENUCHANGE::~TUSERMENUCHANGE() {
    if (isVisible() || ShownModally())
        SaveWindowPlacement(this, MenuChangePlacement());
}

// Gives -1 when no row is current or the row has no entry. Callers must test for it before
// indexing entries_.
int TUSERMENUCHANGE::Selected() const {
    const int row = id_menupoints->currentRow();
    return row >= 0 && row < int(entries_.size()) ? row : -1;
}

void TUSERMENUCHANGE::FormShow() {
    RestoreWindowPlacement(this, MenuChangePlacement(), width(), height());
    entries_ = ReadMenuEntries(MainSettingsFile(), section_);
    Refill(entries_.empty() ? -1 : 0);
}

// Rebuilds the list from entries_ and selects row `select`, or none for -1. Call it after every
// change to the number, order or titles of the entries, or rows and entries no longer match.
void TUSERMENUCHANGE::Refill(int select) {
    {
        // Clearing, adding and selecting would each report a new current row and reload the fields
        // from a half-built list. With the signals blocked, the fields are loaded once, by the
        // call at the end.
        const QSignalBlocker block(id_menupoints);
        id_menupoints->clear();
        for (const MenuEntry &e : entries_)
            id_menupoints->addItem(QStr(e.title));
        id_menupoints->setCurrentRow(select);
    }
    ShowMenuEntry();
}

void TUSERMENUCHANGE::ShowMenuEntry() {
    // Setting the first field would otherwise trigger StoreFields while the remaining fields still
    // show the previous entry, and their contents would overwrite the new one.
    loading_ = true;
    const int i = Selected();
    const MenuEntry empty;
    const MenuEntry &e = i >= 0 ? entries_[size_t(i)] : empty;
    // Headers, closers and a lone "-" carry no command, so their fields are disabled. The same
    // happens with nothing selected, where a default entry blanks the fields.
    const bool editable = i >= 0 && (e.title.empty() || e.title[0] != '-');
    id_cmdline->setCurrentIndex(-1);
    id_cmdline->setEditText(QStr(ShownFieldCommand(e.command)));
    id_params->setText(QStr(e.params));
    id_userpath->setText(QStr(ShownFieldPath(e.path)));
    id_assymbol->setChecked(e.minimized);
    id_FullScreen->setChecked(e.maximized);
    // Item 0 is "none" and item k is shortcut k, so index and key number are the same. StoreFields
    // reads the index back as the key; an item added or moved here would shift the stored numbers.
    id_ShortCutCombo->clear();
    id_ShortCutCombo->addItem(QStr(TextById(texts::kNoneText)));
    for (int k = 1; k <= 24; ++k)
        id_ShortCutCombo->addItem(QStr(MenuKeyText(k)));
    id_ShortCutCombo->setCurrentIndex(e.key);
    for (QWidget *w :
         std::initializer_list<QWidget *>{id_cmdline, id_find1, id_params, id_userpath,
                                          id_ShortCutCombo, id_assymbol, id_FullScreen})
        w->setEnabled(editable);
    loading_ = false;
}

void TUSERMENUCHANGE::StoreFields() {
    const int i = Selected();
    if (loading_ || i < 0)
        return;
    MenuEntry &e = entries_[size_t(i)];
    std::string command = StdStr(id_cmdline->currentText());
    // An internal command picked from the list is stored as its name.
    const size_t blank = command.find(' ');
    // The text is cut at the blank only if it equals a whole list item. A typed program with
    // arguments matches no item and keeps everything after its blank.
    if (blank != std::string::npos &&
        std::find(internal_.begin(), internal_.end(), command) != internal_.end())
        command.resize(blank);
    // What the user left as shown keeps its stored form.
    if (command != ShownFieldCommand(e.command))
        e.command = StoredFieldCommand(command);
    e.params = StdStr(id_params->text());
    const std::string path = StdStr(id_userpath->text());
    if (path != ShownFieldPath(e.path))
        e.path = StoredFieldPath(path);
    e.minimized = id_assymbol->isChecked();
    e.maximized = id_FullScreen->isChecked();
    // An index of -1, which the box reports when nothing is current, is stored as 0, no shortcut.
    e.key = uint16_t(std::max(0, id_ShortCutCombo->currentIndex()));
}

// Keeps each shortcut with one entry: the selected entry wins, and others with the same key lose
// theirs. This waits until the box loses focus because StoreFields runs at every change, and
// stepping through the box would otherwise take keys from entries it merely passes.
void TUSERMENUCHANGE::id_ShortCutComboExit() {
    const int i = Selected();
    if (i < 0)
        return;
    const uint16_t key = entries_[size_t(i)].key;
    if (key == 0)
        return;
    for (size_t k = 0; k < entries_.size(); ++k)
        if (int(k) != i && entries_[k].key == key)
            entries_[k].key = 0;
    // The rows themselves have not changed, so the list would not redraw by itself; the delegate
    // takes the key text from entries_.
    id_menupoints->viewport()->update();
}

void TUSERMENUCHANGE::AddEntry(bool submenu) {
    if (entries_.size() >= size_t(kMaxMenuEntries)) {
        QApplication::beep();
        return;
    }
    std::string title;
    if (ShowInputLinePlain(Handle(), kCaption, TextById(texts::kNewMenuTitle), title) != mrOk ||
        title.empty())
        return;
    if (submenu && title[0] != '-')
        title = "-" + title;
    // New entries go below the selected one, or to the end with none selected. With row 2
    // selected, a submenu "Tools" puts "-Tools" at 3 and "--" at 4. Row 3 is then selected, so the
    // next item added lands at 4, inside the submenu.
    const int at = Selected() < 0 ? int(entries_.size()) : Selected() + 1;
    MenuEntry e;
    e.title = title;
    entries_.insert(entries_.begin() + at, e);
    // The closer needs a second free place. If the header took the last one, it stands alone and
    // the limit is kept.
    if (submenu && entries_.size() < size_t(kMaxMenuEntries)) {
        MenuEntry closer;
        closer.title = "--";
        entries_.insert(entries_.begin() + at + 1, closer);
    }
    Refill(at);
    // A header's command field is disabled and could not take the focus, so the list gets it.
    if (submenu)
        id_menupoints->setFocus();
    else
        id_cmdline->setFocus();
}

void TUSERMENUCHANGE::id_changetitleClick() {
    const int i = Selected();
    if (i < 0) {
        QApplication::beep();
        return;
    }
    MenuEntry &e = entries_[size_t(i)];
    // A closer has no title of its own to edit, and its dashes are what ends the submenu.
    if (IsCloser(e.title))
        return;
    const bool header = IsHeader(e.title);
    // The marking dash of a header is hidden from the user and put back afterwards: "-Tools" is
    // offered as "Tools", and the answer "Utilities" is stored as "-Utilities". A header thus
    // stays a header through a rename.
    std::string title = header ? e.title.substr(1) : e.title;
    if (ShowInputLinePlain(Handle(), kCaption, TextById(texts::kNewMenuTitle), title) != mrOk ||
        title.empty())
        return;
    e.title = header && title[0] != '-' ? "-" + title : title;
    Refill(i);
}

void TUSERMENUCHANGE::id_deletemenuClick() {
    const int i = Selected();
    if (i < 0) {
        QApplication::beep();
        return;
    }
    const bool header = IsHeader(entries_[size_t(i)].title);
    entries_.erase(entries_.begin() + i);
    if (header)
        for (size_t k = size_t(i); k < entries_.size(); ++k)
            if (IsCloser(entries_[k].title)) {
                entries_.erase(entries_.begin() + long(k));
                break;
            }
    // Selects the entry that moved up into the gap, or the new last one: after deleting row 4 of 0
    // to 4, min(4, 3) selects row 3.
    Refill(entries_.empty() ? -1 : std::min(i, int(entries_.size()) - 1));
}

void TUSERMENUCHANGE::MoveMenuEntry(int delta) {
    // Needs no checks of its own. MoveEntryTo refuses the -1 of a missing selection as well as a
    // target before the first or past the last entry.
    MoveEntry(Selected(), Selected() + delta);
}

// Used by both the keyboard and the mouse mover. Refilling with `to` keeps the moved entry
// selected, so repeated steps carry the same entry on. One entry moves at a time, and the indents
// follow from the new order at the next paint.
void TUSERMENUCHANGE::MoveEntry(int from, int to) {
    if (MoveEntryTo(entries_, from, to))
        Refill(to);
}

bool TUSERMENUCHANGE::eventFilter(QObject *watched, QEvent *e) {
    if (watched == id_menupoints && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::ShiftModifier &&
            (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            MoveMenuEntry(k->key() == Qt::Key_Up ? -1 : 1);
            // Consumed even if the entry could not move, so the list does not also act on the
            // arrow key and change the selection.
            return true;
        }
    }
    // Does not return here: the box must still receive its focus event.
    if (watched == id_ShortCutCombo && e->type() == QEvent::FocusOut)
        id_ShortCutComboExit();
    // In the directory menu, Enter and Escape in the command field press OK and Cancel directly,
    // and the field does not see the key.
    if (dirMenu_ && watched == id_cmdline->lineEdit() && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Ok->click();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            Cancel->click();
            return true;
        }
    }
    return tMorvaForm::eventFilter(watched, e);
}

// The order matters: the fields must be in the entry before its shortcut is compared with the
// others, and both before writing. The shortcut check is repeated here because Enter can press OK
// while the focus is still in the shortcut box.
void TUSERMENUCHANGE::OkClick() {
    StoreFields();
    id_ShortCutComboExit();
    WriteMenuEntries(MainSettingsFile(), section_, entries_);
    SetModalResult(mrOk);
}

bool RunEditStartMenu(HWND owner) {
    TUSERMENUCHANGE dlg(nullptr, false);
    return dlg.ShowModalOver(owner) == mrOk;
}

bool RunEditDirMenu(HWND owner) {
    TUSERMENUCHANGE dlg(nullptr, true);
    return dlg.ShowModalOver(owner) == mrOk;
}
