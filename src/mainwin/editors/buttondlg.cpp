// The button-bar editors; see buttondlg.h.
#include "mainwin/editors/buttondlg.h"

#include "mainwin/editors/editors.h"
#include "mainwin/editors/fieldpaths.h"
#include "mainwin/editors/listdrag.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/cmdnames.h"
#include "mainwin/mainsettings.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "platform/ui/formhandle.h"
#include "platform/ui/qtdialogs.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/iconsel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Title of the message boxes these editors raise through MessageBox.
constexpr const char *kCaption = "Quorvane";
// Upper limit on the buttons of one bar in the bar editor: ReadBarForEditing loads no more than
// this, and id_btn_addClick beeps once the table holds this many.
constexpr int kMaxButtons = 99;
// Pictures of the icon theme for the buttons the editor makes itself: a
// button that opens a sub-bar, and the one that leads back to the parent.
constexpr const char *kSubBarIcon = "go-down";
// Given to the first button of an empty sub-bar, the one ReadBarForEditing makes to lead back to
// the parent.
constexpr const char *kParentBarIcon = "go-up";

// Strips blanks from both ends; tabs and other white space stay. "  a b " has its first non-blank
// at 2 and its last at 4, so three characters from 2 on are kept: "a b". A text of nothing but
// blanks gives an empty string.
std::string Trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// True for a name ending in ".bar" in any letter case. The length is tested first because size() -
// 4 would wrap around for a shorter name.
bool EndsWithBar(const std::string &s) {
    return s.size() >= 4 && EqualNoCaseAscii(s.substr(s.size() - 4), ".bar");
}

// A bar file named in a button -> Linux path (bare names beside the program).
std::string BarLinuxPath(const std::string &name) {
    // An empty name stays empty rather than being resolved to some folder; WritableBar relies on
    // that to recognise a bar without a name. The editors also compare bars through this function,
    // so that a bare name and the full path of the same file count as one bar.
    if (name.empty())
        return {};
    if (name[0] == '/')
        return name;
    return ResolveProfilePath(name);
}

// Picture number `index` of `file` as an icon. When there is no image, an empty QIcon comes back,
// so the list entry is still made and merely shows no picture.
QIcon IconOf(const std::string &file, int index, int size) {
    const QImage img = BarIconImage(file, index, size);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

// Asks for a file through the dialog interface; "" when cancelled.
std::string AskForFile(HWND owner, DialogKind kind, const std::string &mask) {
    // The request carries the mask in `text` and the chosen name comes back in `input`, so both
    // cancelling and an empty answer reach the callers as "".
    DialogRequest req;
    req.kind = kind;
    req.owner = owner;
    req.caption = TextById(texts::kBrowseCaption);
    req.text = mask;
    if (AskDialog(req) != IDOK)
        return {};
    return req.input;
}

// The file a bar is written to: the bar itself, unless it is a shipped bar
// beside an installed program, whose edited copy goes to the config folder.
std::string WritableBar(const std::string &barFile) {
    const std::string linux = BarLinuxPath(barFile);
    if (linux.empty())
        return barFile;
    // The slash at the end makes the prefix test stop at a folder boundary: with a config folder
    // "/a/conf", a bar in "/a/conf-old" is not taken for one inside it. A bar already in the
    // config folder is written in place, and its name is returned as it was given.
    const std::string config = ConfigDir() + "/";
    if (linux.compare(0, config.size(), config) == 0)
        return barFile;
    const std::string folder = LinuxParentOf(linux);
    const std::string shared = "/share/quorvane";
    // A suffix test: "/usr/share/quorvane" has 19 characters, the suffix 15, so the comparison
    // starts at 4 and matches. The size check must come first, since the subtraction is unsigned.
    // The folder has to end there, so bars in folders further down do not count as shipped ones.
    const bool inShare = folder.size() > shared.size() &&
                         folder.compare(folder.size() - shared.size(), shared.size(), shared) == 0;
    if (folder == ExecutableDir() || inShare)
        return WritableBesideProgram(LinuxLeafOf(linux));
    return barFile;
}

} // namespace

// ---- the table ---------------------------------------------------------------

ButtonEntry EntryOfBarItem(const BarItemValues &v) {
    // Splits the picture at its last comma: "icons.so,3" becomes the file "icons.so" and index 3,
    // while "icons.so" alone keeps index 0, because substr with npos takes the whole text.
    ButtonEntry e;
    e.command = v.cmd;
    e.params = v.param;
    e.path = v.path;
    e.tooltip = v.menu;
    const size_t comma = v.button.rfind(',');
    e.iconFile = v.button.substr(0, comma);
    if (comma != std::string::npos)
        e.iconIndex = int16_t(std::atoi(v.button.c_str() + comma + 1));
    // Just the sign of the number counts: "1" and "5" both give 1, "-2" gives -1, and an empty or
    // non-numeric text gives 0, the normal window.
    const int iconic = std::atoi(v.iconic.c_str());
    e.runMode = int16_t(iconic > 0 ? 1 : iconic < 0 ? -1 : 0);
    return e;
}

// The reverse of EntryOfBarItem. Default values are left out of the text: picture 0 is written
// without ",0" and a normal window as an empty string, both of which EntryOfBarItem reads back as
// 0.
BarItemValues BarItemOfEntry(const ButtonEntry &e) {
    BarItemValues v;
    v.button = e.iconIndex != 0 ? e.iconFile + "," + std::to_string(e.iconIndex) : e.iconFile;
    v.cmd = e.command;
    v.param = e.params;
    v.path = e.path;
    v.menu = e.tooltip;
    v.iconic = e.runMode != 0 ? std::to_string(e.runMode) : std::string();
    return v;
}

// Weighted sum of the bytes, where each byte counts times its position from 1, so the order of
// letters matters: with weight 1, "ab" gives 1*97 + 2*98 = 293 and "ba" gives 292. The arithmetic
// is unsigned, so a long text wraps around with a defined result.
uint32_t TextChecksum(const std::string &text, uint32_t weight) {
    uint32_t sum = 0;
    for (size_t k = 0; k < text.size(); ++k)
        sum += weight * uint32_t(k + 1) * uint8_t(text[k]);
    return sum;
}

// Fingerprint of the whole table, compared with checksum_ to find out whether there is something
// to save. Every term is weighted with the button's place from 1, which makes moving buttons show
// up as well.
uint32_t BarChecksum(const std::vector<ButtonEntry> &buttons) {
    uint32_t sum = 0;
    for (size_t n = 0; n < buttons.size(); ++n) {
        const ButtonEntry &b = buttons[n];
        const uint32_t i = uint32_t(n + 1);
        for (const std::string *t : {&b.command, &b.iconFile, &b.params, &b.path, &b.tooltip})
            sum += TextChecksum(*t, i);
        // Widened to a signed 32-bit value first, so that a negative index converts to unsigned in
        // one defined way.
        sum += i * uint32_t(int32_t(b.iconIndex));
        // The + 1 turns the run modes -1, 0 and 1 into 0, 1 and 2. As a normal button adds a
        // non-zero amount, even a blank one changes the sum: one blank button gives 256, two give
        // 256 + 512 = 768, no button gives 0.
        sum += i * uint32_t(int32_t(b.runMode) + 1) * 256u;
    }
    return sum;
}

// Turns the size field into the stored bar height, which is 5 more than the size shown;
// ReadBarForEditing subtracts the same 5. "24" gives 29, "2" is raised to 5 and gives 10, "100" is
// cut to 64 and gives 69.
int ButtonHeightOfSize(const std::string &sizeText) {
    const std::string t = Trimmed(sizeText);
    // Empty text, a sign or any other non-digit falls back to 29, the height of size 24. The limit
    // of six digits keeps atoi within the range of int.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 6)
        return 29;
    return std::clamp(std::atoi(t.c_str()), 5, 64) + 5;
}

// How many pictures FillIcons should offer for `file`; 0 when nothing can be drawn from it.
int IconCountOf(const std::string &file) {
    if (Trimmed(file).empty())
        return 0;
    const std::string linux = ExpandEnvVars(file);
    std::string path = linux;
    // A relative name with a backslash or a colon is handed to ProgramToLinux. If that fails the
    // path is cleared, so the image reader below is skipped and the last line decides.
    if (!linux.empty() && linux[0] != '/' && linux.find_first_of("\\:") != std::string::npos &&
        !ProgramToLinux(linux, path))
        path.clear();
    if (!path.empty() && path[0] == '/') {
        // QImageReader answers 0 from imageCount() for formats that cannot tell the number, hence
        // the minimum of 1 for a file that can be read.
        QImageReader reader(QString::fromStdString(path));
        if (reader.canRead())
            return std::max(1, reader.imageCount());
    }
    // What is left, such as the name of a theme icon, or a file the reader cannot handle, has one
    // picture if BarIconImage can draw it and none otherwise.
    return BarIconImage(file, 0, 16).isNull() ? 0 : 1;
}

// ---- the shared fields ---------------------------------------------------------

ButtonFields::ButtonFields(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char *text, QWidget *buddy, int row) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
    };
    id_btn_command = new QComboBox(this);
    id_btn_command->setObjectName("id_btn_command");
    id_btn_command->setEditable(true);
    // Without this, pressing Enter on a typed command would add it to the list of internal
    // commands.
    id_btn_command->setInsertPolicy(QComboBox::NoInsert);
    AcceptAnyLength(id_btn_command->lineEdit());
    // internal_ keeps the lines exactly as they are added to the list, because Store recognises a
    // picked line by comparing the whole text with them.
    ListCommandNames(CommandNamesFile(), internal_);
    for (const std::string &c : internal_)
        id_btn_command->addItem(QStr(c));
    id_btn_find1 = new QPushButton(">>", this);
    id_btn_find1->setObjectName("id_btn_find1");
    id_btn_find1->setAutoDefault(false);
    id_btn_param = new QLineEdit(this);
    id_btn_param->setObjectName("id_btn_param");
    AcceptAnyLength(id_btn_param);
    id_btn_startpath = new QLineEdit(this);
    id_btn_startpath->setObjectName("id_btn_startpath");
    AcceptAnyLength(id_btn_startpath);
    id_btn_ToolTip = new QLineEdit(this);
    id_btn_ToolTip->setObjectName("id_btn_ToolTip");
    AcceptAnyLength(id_btn_ToolTip);
    id_btn_iconfilename = new QLineEdit(this);
    id_btn_iconfilename->setObjectName("id_btn_iconfilename");
    AcceptAnyLength(id_btn_iconfilename);
    id_btn_iconfile = new QPushButton(">>", this);
    id_btn_iconfile->setObjectName("id_btn_iconfile");
    id_btn_iconfile->setAutoDefault(false);
    id_btn_icon = new QListWidget(this);
    id_btn_icon->setObjectName("id_btn_icon");
    id_btn_icon->setViewMode(QListView::IconMode);
    id_btn_icon->setFlow(QListView::LeftToRight);
    id_btn_icon->setWrapping(false);
    id_btn_icon->setIconSize(QSize(32, 32));
    id_btn_icon->setFixedHeight(64);
    id_btn_iconindex = new QLabel(this);
    id_btn_iconindex->setObjectName("id_btn_iconindex");
    id_btn_assymbol = new QCheckBox("Run mi&nimized", this);
    id_btn_assymbol->setObjectName("id_btn_assymbol");
    id_btn_maximized = new QCheckBox("Run ma&ximized", this);
    id_btn_maximized->setObjectName("id_btn_maximized");

    label("&Command:", id_btn_command, 0);
    grid->addWidget(id_btn_command, 0, 1);
    grid->addWidget(id_btn_find1, 0, 2);
    label("&Parameters:", id_btn_param, 1);
    grid->addWidget(id_btn_param, 1, 1, 1, 2);
    label("S&tart path:", id_btn_startpath, 2);
    grid->addWidget(id_btn_startpath, 2, 1, 1, 2);
    label("&Icon file:", id_btn_iconfilename, 3);
    grid->addWidget(id_btn_iconfilename, 3, 1);
    grid->addWidget(id_btn_iconfile, 3, 2);
    grid->addWidget(id_btn_icon, 4, 1);
    grid->addWidget(id_btn_iconindex, 4, 2);
    label("T&ooltip:", id_btn_ToolTip, 5);
    grid->addWidget(id_btn_ToolTip, 5, 1, 1, 2);
    auto *modes = new QHBoxLayout;
    modes->addWidget(id_btn_assymbol);
    modes->addWidget(id_btn_maximized);
    modes->addStretch();
    grid->addLayout(modes, 6, 1, 1, 2);

    // Tells the owning dialog that the user changed something. While loading_ is set the fields
    // are being filled by code, and reporting that would write half-filled fields back into the
    // entry.
    auto edited = [this] {
        if (!loading_)
            emit Edited();
    };
    // This signal comes for typing, for picking and for text set by code. A pick is told apart by
    // the text being equal to that of the current row, since typing can leave the row set while
    // the text differs.
    connect(id_btn_command, &QComboBox::currentTextChanged, this, [this, edited] {
        // An internal command picked from the list gets a picture when it
        // has none.
        if (!loading_ && id_btn_command->currentIndex() >= 0 &&
            Trimmed(StdStr(id_btn_iconfilename->text())).empty() &&
            id_btn_command->currentText() ==
                id_btn_command->itemText(id_btn_command->currentIndex())) {
            id_btn_iconfilename->setText("system-run");
            ApplyIconFile();
        }
        edited();
    });
    // textEdited, unlike textChanged, is not sent for setText(). Code that fills these fields for
    // the user therefore has to emit Edited itself, as BrowseCommand does.
    connect(id_btn_param, &QLineEdit::textEdited, this, edited);
    connect(id_btn_startpath, &QLineEdit::textEdited, this, edited);
    connect(id_btn_ToolTip, &QLineEdit::textEdited, this, edited);
    // The two run modes exclude each other, yet both may be off. Clearing the other box sends its
    // own toggled(false), which clears nothing further, so the handlers cannot call each other
    // endlessly.
    connect(id_btn_assymbol, &QCheckBox::toggled, this, [this, edited](bool on) {
        if (on)
            id_btn_maximized->setChecked(false);
        edited();
    });
    connect(id_btn_maximized, &QCheckBox::toggled, this, [this, edited](bool on) {
        if (on)
            id_btn_assymbol->setChecked(false);
        edited();
    });
    // editingFinished comes with Enter or when the field loses focus, so the picture file is not
    // opened for every letter typed.
    connect(id_btn_iconfilename, &QLineEdit::editingFinished, this, [this] { ApplyIconFile(); });
    connect(id_btn_icon, &QListWidget::currentRowChanged, this, [this](int row) {
        // The number beside the list follows the row even while loading; just the report to the
        // dialog is held back.
        id_btn_iconindex->setText(row >= 0 ? QString::number(row) : QString());
        if (!loading_)
            emit PictureChanged();
    });
    connect(id_btn_find1, &QPushButton::clicked, this, [this] { BrowseCommand(); });
    connect(id_btn_iconfile, &QPushButton::clicked, this, [this] { BrowseIconFile(); });
}

// Rebuilds the picture strip for `file` and selects picture `index`. It sends no PictureChanged,
// so callers that want the entry updated emit a signal afterwards.
void ButtonFields::FillIcons(const std::string &file, int index) {
    // The old value is put back at the end instead of plain false, because Show calls this in the
    // middle of its own loading and must stay silent until it is done.
    const bool was = loading_;
    loading_ = true;
    id_btn_icon->clear();
    // Set even when the file yields no pictures. ApplyIconFile and the OK handlers compare the
    // field with this name to see whether it still has to be shown, and an unreadable name would
    // otherwise hold up OK for good.
    shownIconFile_ = file;
    const int count = IconCountOf(file);
    for (int i = 0; i < count; ++i) {
        auto *item = new QListWidgetItem(IconOf(file, i, 32), QString(), id_btn_icon);
        item->setSizeHint(QSize(40, 40));
    }
    // An index beyond the last picture selects the last one: 7 in a file with three pictures gives
    // row 2. Without pictures no row is selected and the number stays empty.
    if (count > 0)
        id_btn_icon->setCurrentRow(std::clamp(index, 0, count - 1));
    id_btn_iconindex->setText(count > 0 ? QString::number(id_btn_icon->currentRow()) : QString());
    loading_ = was;
}

// Fills all fields from `e` without reporting an edit. Null blanks and disables them, which is how
// the bar editor shows that no button is selected.
void ButtonFields::Show(const ButtonEntry *e) {
    loading_ = true;
    setEnabled(e != nullptr);
    const ButtonEntry empty;
    const ButtonEntry &b = e != nullptr ? *e : empty;
    // setEditText changes the text but not the current row, so the row picked for the button shown
    // before is dropped first.
    id_btn_command->setCurrentIndex(-1);
    id_btn_command->setEditText(QStr(ShownFieldCommand(b.command)));
    id_btn_param->setText(QStr(b.params));
    id_btn_startpath->setText(QStr(ShownFieldPath(b.path)));
    id_btn_ToolTip->setText(QStr(b.tooltip));
    id_btn_iconfilename->setText(QStr(b.iconFile));
    id_btn_assymbol->setChecked(b.runMode > 0);
    id_btn_maximized->setChecked(b.runMode < 0);
    // The strip is rebuilt only when the file or the picture differs from what is shown, which
    // saves opening the file again. For null the remembered name is cleared along with the list,
    // so that the next button's file does not seem to be on show already.
    if (e == nullptr)
        id_btn_icon->clear(), shownIconFile_.clear();
    else if (b.iconFile != shownIconFile_ || id_btn_icon->currentRow() != b.iconIndex)
        FillIcons(b.iconFile, b.iconIndex);
    loading_ = false;
}

// Writes the fields back into `e`. The entry must still hold its former values, because command
// and path are compared with them to see whether the user changed anything.
void ButtonFields::Store(ButtonEntry &e) const {
    std::string command = StdStr(id_btn_command->currentText());
    // A command picked from the internal-command list ("cm_X (what it does)")
    // is stored as its name.
    const size_t blank = command.find(' ');
    // The text is cut at the first blank only if the whole of it equals a line of the internal
    // list. A program path that contains blanks matches none and is kept in full.
    if (blank != std::string::npos) {
        for (const std::string &c : internal_)
            if (c == command) {
                command.resize(blank);
                // The loop has to end here: `command` is now the bare name and no longer the text
                // that was being looked up.
                break;
            }
    }
    // What the user left as shown keeps its stored form.
    if (command != ShownFieldCommand(e.command))
        e.command = StoredFieldCommand(command);
    e.params = StdStr(id_btn_param->text());
    const std::string path = StdStr(id_btn_startpath->text());
    if (path != ShownFieldPath(e.path))
        e.path = StoredFieldPath(path);
    e.tooltip = StdStr(id_btn_ToolTip->text());
    e.iconFile = StdStr(id_btn_iconfilename->text());
    // No selected picture is row -1, which is stored as picture 0.
    e.iconIndex = int16_t(std::max(0, id_btn_icon->currentRow()));
    e.runMode = int16_t(id_btn_assymbol->isChecked() ? 1 : id_btn_maximized->isChecked() ? -1 : 0);
}

// Shows the pictures of a newly named file, starting at picture 0. An unchanged name returns
// early, which keeps the chosen picture when the field merely loses focus.
void ButtonFields::ApplyIconFile() {
    const std::string file = StdStr(id_btn_iconfilename->text());
    if (file == shownIconFile_)
        return;
    FillIcons(file, 0);
    // FillIcons selects the row silently, so the change has to be announced here for the entry to
    // receive the new file.
    if (!loading_)
        emit PictureChanged();
}

void ButtonFields::BrowseCommand() {
    const std::string chosen = AskForFile(HandleOfWidget(this), DialogKind::OpenFile, "*");
    if (chosen.empty())
        return;
    // With no current row, the text set next is not mistaken for a pick from the internal
    // commands, which would put "system-run" into an empty picture field.
    id_btn_command->setCurrentIndex(-1);
    id_btn_command->setEditText(QStr(chosen));
    id_btn_startpath->setText(QStr(LinuxParentOf(chosen) + "/"));
    // A file that yields a picture of its own serves as its own icon file; any other gets the
    // general program icon of the theme.
    const bool ownIcon = !BarIconImage(chosen, 0, 16).isNull();
    id_btn_iconfilename->setText(QStr(ownIcon ? chosen : "application-x-executable"));
    ApplyIconFile();
    // The start path was set by code and sent no signal, so this last Edited makes the dialog
    // store all fields in their final state.
    emit Edited();
}

// The icon chooser (it browses for files itself) picks file and picture.
void ButtonFields::BrowseIconFile() {
    std::string file = StdStr(id_btn_iconfilename->text());
    int index = std::max(0, id_btn_icon->currentRow());
    if (!ShowChooseIcon(HandleOfWidget(this), file, index))
        return;
    id_btn_iconfilename->setText(QStr(file));
    // Called directly rather than through ApplyIconFile, which would go back to picture 0 and lose
    // the index just chosen.
    FillIcons(file, index);
    emit Edited();
}

// ---- the bar editor -------------------------------------------------------------

TBUTTONCHANGEDLG::TBUTTONCHANGEDLG(QWidget *owner, const std::string &barFile, bool subBar,
                                   const std::string &parentBar)
    : tMorvaForm(owner), barFile_(barFile), parentBar_(parentBar), subBar_(subBar) {
    setObjectName("BUTTONCHANGEDLG");
    setWindowTitle("Change button bar");
    HelpContext = 270;
    id_btn_bar = new QListWidget(this);
    id_btn_bar->setObjectName("id_btn_bar");
    id_btn_bar->setViewMode(QListView::IconMode);
    id_btn_bar->setFlow(QListView::LeftToRight);
    id_btn_bar->setWrapping(false);
    id_btn_bar->setMovement(QListView::Static);
    id_btn_bar->setIconSize(QSize(24, 24));
    id_btn_bar->setFixedHeight(52);
    // Sends the list's key presses through eventFilter first, where Shift with an arrow key moves
    // a button.
    id_btn_bar->installEventFilter(this);
    auto *barLabel = new QLabel("&Button bar:", this);
    barLabel->setBuddy(id_btn_bar);
    id_btn_barfile = new QLineEdit(this);
    id_btn_barfile->setObjectName("id_btn_barfile");
    // Read-only because another file has to pass the checks in id_btn_barfilesearchClick; typing a
    // name would go round them.
    id_btn_barfile->setReadOnly(true);
    id_btn_barfilesearch = new QPushButton(">>", this);
    id_btn_barfilesearch->setObjectName("id_btn_barfilesearch");
    id_btn_barfilesearch->setAutoDefault(false);
    fields = new ButtonFields(this);
    id_btn_add = new QPushButton("&Append", this);
    id_btn_add->setObjectName("id_btn_add");
    id_btn_delete = new QPushButton("&Delete", this);
    id_btn_delete->setObjectName("id_btn_delete");
    id_btn_findbar = new QPushButton("Add S&ubbar >>", this);
    id_btn_findbar->setObjectName("id_btn_findbar");
    for (QPushButton *b : {id_btn_add, id_btn_delete, id_btn_findbar})
        b->setAutoDefault(false);
    id_btn_size = new QLineEdit(this);
    id_btn_size->setObjectName("id_btn_size");
    id_btn_size->setMaxLength(6);
    auto *sizeLabel = new QLabel("Si&ze:", this);
    sizeLabel->setBuddy(id_btn_size);
    id_btn_flat = new QCheckBox("&Flat icons", this);
    id_btn_flat->setObjectName("id_btn_flat");
    id_btn_small = new QCheckBox("S&mall icons", this);
    id_btn_small->setObjectName("id_btn_small");
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    SetButtonResult(Cancel, mrCancel);

    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(barLabel);
    fileRow->addWidget(id_btn_barfile, 1);
    fileRow->addWidget(id_btn_barfilesearch);
    layout->addLayout(fileRow);
    layout->addWidget(id_btn_bar);
    auto *editRow = new QHBoxLayout;
    editRow->addWidget(id_btn_add);
    editRow->addWidget(id_btn_delete);
    editRow->addWidget(id_btn_findbar);
    editRow->addStretch();
    editRow->addWidget(sizeLabel);
    editRow->addWidget(id_btn_size);
    editRow->addWidget(id_btn_flat);
    editRow->addWidget(id_btn_small);
    layout->addLayout(editRow);
    layout->addWidget(fields);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    id_globalhelp = NewHelpButton(this);
    buttons->addWidget(id_globalhelp);
    layout->addLayout(buttons);
    // A sub-bar gets no further sub-bars from here, and the bar height belongs to the main bar:
    // SaveBarFile writes the look settings only when subBar_ is false.
    if (subBar_) {
        id_btn_findbar->setEnabled(false);
        id_btn_size->setEnabled(false);
    }

    connect(id_btn_bar, &QListWidget::currentRowChanged, this, [this] { id_btn_barClick(); });
    // Made once every field exists: the list's filter (this form) sees it come.
    new ListDragMover(id_btn_bar, [this](int from, int to) { MoveButton(from, to); });
    connect(fields, &ButtonFields::Edited, this, [this] { FieldsEdited(); });
    connect(fields, &ButtonFields::PictureChanged, this, [this] { FieldsEdited(); });
    connect(id_btn_add, &QPushButton::clicked, this, [this] { id_btn_addClick(); });
    connect(id_btn_delete, &QPushButton::clicked, this, [this] { id_btn_deleteClick(); });
    connect(id_btn_findbar, &QPushButton::clicked, this, [this] { id_btn_findbarClick(); });
    connect(id_btn_barfilesearch, &QPushButton::clicked, this,
            [this] { id_btn_barfilesearchClick(); });
    connect(Ok, &QPushButton::clicked, this, [this] { OkClick(); });
    // The bar is read when the dialog is shown, not while it is being built.
    OnShowModal = [this] { FormShow(); };
}

// Index of the current button in buttons_, or -1. The upper bound is checked too, so callers may
// index the table with any result that is not negative.
int TBUTTONCHANGEDLG::Selected() const {
    const int row = id_btn_bar->currentRow();
    return row >= 0 && row < int(buttons_.size()) ? row : -1;
}

void TBUTTONCHANGEDLG::FormShow() {
    ReadBarForEditing();
    RefreshBarList(buttons_.empty() ? -1 : 0);
}

// Loads barFile_ into buttons_ and takes the checksum that later tells whether the table was
// changed. It does not touch the list widget; both callers follow it with RefreshBarList.
void TBUTTONCHANGEDLG::ReadBarForEditing() {
    buttons_.clear();
    // Bar items are numbered from 1 in the file and from 0 in buttons_. A count of zero or less
    // leaves the table empty.
    const int n = std::min(ReadBarButtonCount(barFile_), kMaxButtons);
    for (int i = 1; i <= n; ++i)
        buttons_.push_back(EntryOfBarItem(ReadBarItem(barFile_, i)));
    id_btn_barfile->setText(QStr(barFile_));
    const BarLookSettings look = ReadBarLookSettings();
    id_btn_size->setText(QString::number(look.height - 5));
    id_btn_flat->setChecked(look.flat);
    id_btn_small->setChecked(look.smallIcons);
    // An empty sub-bar starts with a button whose command is the parent bar, so that there is a
    // way back.
    if (subBar_ && buttons_.empty()) {
        ButtonEntry back;
        back.command = parentBar_;
        back.iconFile = kParentBarIcon;
        buttons_.push_back(back);
    }
    // Taken after the back button was added, so a new sub-bar the user has not touched does not
    // count as changed.
    checksum_ = BarChecksum(buttons_);
}

// Redraws one list entry from the table; entry i of the list stands for buttons_[i]. A button
// without a tooltip shows its command instead.
void TBUTTONCHANGEDLG::DrawButton(int i) {
    if (i < 0 || i >= id_btn_bar->count())
        return;
    const ButtonEntry &b = buttons_[size_t(i)];
    QListWidgetItem *item = id_btn_bar->item(i);
    item->setIcon(IconOf(b.iconFile, b.iconIndex, 24));
    item->setToolTip(QStr(b.tooltip.empty() ? b.command : b.tooltip));
}

// Rebuilds the list after buttons were added, removed or moved, and selects row `select`; -1
// selects nothing.
void TBUTTONCHANGEDLG::RefreshBarList(int select) {
    // Clearing and selecting would otherwise call id_btn_barClick while list and table do not
    // match. It is called once by hand at the end, as the blocked signal will not do it.
    const QSignalBlocker block(id_btn_bar);
    id_btn_bar->clear();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto *item = new QListWidgetItem(QString(), id_btn_bar);
        item->setSizeHint(QSize(30, 30));
        DrawButton(int(i));
    }
    id_btn_bar->setCurrentRow(select);
    id_btn_barClick();
}

void TBUTTONCHANGEDLG::id_btn_barClick() {
    const int i = Selected();
    if (i < 0) {
        fields->Show(nullptr);
        return;
    }
    ButtonEntry &b = buttons_[size_t(i)];
    fields->Show(&b);
}

// Each edit goes straight into buttons_, so changing the selection or saving needs no separate
// step to collect the fields. Only the one entry is redrawn, which leaves selection and focus
// alone.
void TBUTTONCHANGEDLG::FieldsEdited() {
    const int i = Selected();
    if (i < 0) {
        fields->Show(nullptr);
        return;
    }
    fields->Store(buttons_[size_t(i)]);
    DrawButton(i);
}

void TBUTTONCHANGEDLG::id_btn_addClick() {
    if (buttons_.size() >= size_t(kMaxButtons)) {
        QApplication::beep();
        return;
    }
    // The new button goes right after the selected one: with row 2 selected it becomes row 3.
    // Without a selection it goes to the end.
    const int at = Selected() < 0 ? int(buttons_.size()) : Selected() + 1;
    buttons_.insert(buttons_.begin() + at, ButtonEntry());
    RefreshBarList(at);
    fields->id_btn_command->setFocus();
}

void TBUTTONCHANGEDLG::id_btn_deleteClick() {
    const int i = Selected();
    if (i < 0) {
        QApplication::beep();
        return;
    }
    buttons_.erase(buttons_.begin() + i);
    // The selection moves to the button that took the freed place, or to the new last one:
    // deleting row 2 of three gives min(2, 1) = 1. Deleting the sole button gives -1. The size is
    // made an int before subtracting, since an unsigned 0 - 1 would be huge.
    RefreshBarList(std::min(i, int(buttons_.size()) - 1));
}

void TBUTTONCHANGEDLG::MoveSelected(int delta) {
    MoveButton(Selected(), Selected() + delta);
}

// Shared by the drag mover and the Shift+arrow keys. The list is rebuilt only if MoveEntryTo
// reports a move, and the moved button stays selected, so the key can be pressed repeatedly.
void TBUTTONCHANGEDLG::MoveButton(int from, int to) {
    if (MoveEntryTo(buttons_, from, to))
        RefreshBarList(to);
}

bool TBUTTONCHANGEDLG::eventFilter(QObject *watched, QEvent *e) {
    if (watched == id_btn_bar && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::ShiftModifier &&
            (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right)) {
            MoveSelected(k->key() == Qt::Key_Left ? -1 : 1);
            // The key is consumed; passed on, the list would also handle the arrow itself and
            // change its selection.
            return true;
        }
    }
    return tMorvaForm::eventFilter(watched, e);
}

// Opens the sub-bar named by the selected button in a second editor, or asks for a file name when
// the button does not name one yet.
void TBUTTONCHANGEDLG::id_btn_findbarClick() {
    const int i = Selected();
    if (i < 0) {
        QApplication::beep();
        return;
    }
    ButtonEntry &b = buttons_[size_t(i)];
    std::string bar = Trimmed(b.command);
    // The command counts as a bar only if it ends in ".bar" and the file has at least one button.
    // The save form of the file dialog is used because the bar may not exist yet.
    if (bar.empty() || !EndsWithBar(bar) || ReadBarButtonCount(bar) <= 0) {
        bar = AskForFile(Handle(), DialogKind::SaveFile, "*.bar");
        if (bar.empty())
            return;
    }
    if (Trimmed(b.iconFile).empty())
        b.iconFile = kSubBarIcon, b.iconIndex = 0;
    if (!EndsWithBar(bar)) {
        const size_t slash = bar.rfind('/');
        const size_t dot = bar.rfind('.');
        // Replaces a different extension: "tools.txt" becomes "tools.bar". A dot before the last
        // slash belongs to a folder, so "/a.b/tools" loses nothing and becomes "/a.b/tools.bar".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            bar.resize(dot);
        bar += ".bar";
    }
    // A bar cannot be its own sub-bar: two editors would hold separate tables of one file, and the
    // one closed last would overwrite the other's buttons.
    if (BarLinuxPath(bar) == BarLinuxPath(barFile_)) {
        QApplication::beep();
        MessageBox(Handle(),
                   FormatText(TextById(texts::kBarOpenTwice), {FmtArg(BarLinuxPath(bar))}),
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // `bar` is passed by reference and may come back changed, when the sub-editor loaded another
    // file or saved to a copy in the config folder. The command is therefore set afterwards, and
    // only on OK.
    if (EditButtonBarFile(Handle(), bar, true, barFile_))
        b.command = bar;
    RefreshBarList(i);
}

// Switches the editor to another bar file. Unsaved changes are asked about before the file dialog
// opens; after No they are lost only once another file is really chosen, because the table is
// replaced at the very end.
void TBUTTONCHANGEDLG::id_btn_barfilesearchClick() {
    if (BarChecksum(buttons_) != checksum_) {
        const int answer = MessageBox(
            Handle(),
            FormatText(TextById(texts::kBarChangedSave), {FmtArg(BarLinuxPath(barFile_))}),
            kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            SaveBarFile();
    }
    const std::string chosen = AskForFile(Handle(), DialogKind::OpenFile, "*.bar");
    if (chosen.empty() || BarLinuxPath(chosen) == BarLinuxPath(barFile_))
        return;
    // The parent bar is open in the editor below this one, so loading it here would mean editing
    // it twice at the same time.
    if (subBar_ && BarLinuxPath(chosen) == BarLinuxPath(parentBar_)) {
        QApplication::beep();
        MessageBox(Handle(),
                   FormatText(TextById(texts::kBarOpenTwice), {FmtArg(BarLinuxPath(chosen))}),
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    barFile_ = chosen;
    // Makes SaveBarFile ask whether the newly loaded bar should become the main one.
    otherLoaded_ = true;
    ReadBarForEditing();
    RefreshBarList(buttons_.empty() ? -1 : 0);
}

// Writes the table and, for a main bar, the look settings; the result says whether the bar file
// was written. barFile_ may change here, and BarFile() then gives callers the name actually used.
bool TBUTTONCHANGEDLG::SaveBarFile() {
    // The conditions are tested from left to right, so the question appears only when another file
    // was loaded into a main bar's editor.
    if (otherLoaded_ && !subBar_ &&
        MessageBox(Handle(), TextById(texts::kMakeMainButtonBar), kCaption,
                   MB_YESNO | MB_ICONQUESTION) == IDYES)
        ButtonBarFile.Write(barFile_);
    barFile_ = WritableBar(barFile_);
    std::vector<BarItemValues> items;
    for (const ButtonEntry &b : buttons_)
        items.push_back(BarItemOfEntry(b));
    const bool written = WriteBarFile(barFile_, items);
    if (!subBar_) {
        ButtonBarHeight.Write(ButtonHeightOfSize(StdStr(id_btn_size->text())));
        ButtonBarFlat.Write(id_btn_flat->isChecked());
        ButtonBarSmallIcons.Write(id_btn_small->isChecked());
    }
    checksum_ = BarChecksum(buttons_);
    return written;
}

void TBUTTONCHANGEDLG::OkClick() {
    // Enter in the picture file's field (or a name typed there and not
    // shown yet) shows that file's pictures first.
    if (fields->id_btn_iconfilename->hasFocus() ||
        StdStr(fields->id_btn_iconfilename->text()) != fields->ShownIconFile()) {
        fields->ApplyIconFile();
        fields->id_btn_icon->setFocus();
        // The first OK just shows the pictures and leaves the dialog open, so the user can choose
        // one. Focus moves to the strip and the name now equals the shown one, so the next OK goes
        // through.
        return;
    }
    SaveBarFile();
    SetModalResult(mrOk);
}

// ---- the single-button editor -----------------------------------------------------

TONEBUTTONCHANGEDLG::TONEBUTTONCHANGEDLG(QWidget *owner, const std::string &barFile, int button)
    : tMorvaForm(owner), barFile_(barFile), button_(button) {
    setObjectName("ONEBUTTONCHANGEDLG");
    setWindowTitle("Change single button");
    HelpContext = 270;
    fields = new ButtonFields(this);
    id_btn_findbar = new QPushButton("Add S&ubbar >>", this);
    id_btn_findbar->setObjectName("id_btn_findbar");
    id_btn_findbar->setAutoDefault(false);
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    SetButtonResult(Cancel, mrCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fields);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(id_btn_findbar);
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    id_globalhelp = NewHelpButton(this);
    buttons->addWidget(id_globalhelp);
    layout->addLayout(buttons);
    // Edits collect in entry_ and the bar file stays untouched until OkClick, which is why Cancel
    // has nothing to undo.
    connect(fields, &ButtonFields::Edited, this, [this] { fields->Store(entry_); });
    connect(fields, &ButtonFields::PictureChanged, this, [this] { fields->Store(entry_); });
    connect(id_btn_findbar, &QPushButton::clicked, this, [this] { id_btn_findbarClick(); });
    connect(Ok, &QPushButton::clicked, this, [this] { OkClick(); });
    OnShowModal = [this] { FormShow(); };
}

// Reads the one button, numbered from 1, when the dialog is shown; the fields and entry_ then
// start out equal.
void TONEBUTTONCHANGEDLG::FormShow() {
    entry_ = EntryOfBarItem(ReadBarItem(barFile_, button_));
    fields->Show(&entry_);
}

// Same course as in the bar editor, but on entry_: the sub-bar's name reaches this bar's file only
// with OK.
void TONEBUTTONCHANGEDLG::id_btn_findbarClick() {
    std::string bar = Trimmed(entry_.command);
    if (bar.empty() || !EndsWithBar(bar) || ReadBarButtonCount(bar) <= 0) {
        bar = AskForFile(Handle(), DialogKind::SaveFile, "*.bar");
        if (bar.empty())
            return;
    }
    if (!EndsWithBar(bar))
        bar += ".bar";
    if (BarLinuxPath(bar) == BarLinuxPath(barFile_)) {
        QApplication::beep();
        MessageBox(Handle(),
                   FormatText(TextById(texts::kBarOpenTwice), {FmtArg(BarLinuxPath(bar))}),
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (Trimmed(entry_.iconFile).empty())
        entry_.iconFile = kSubBarIcon, entry_.iconIndex = 0;
    if (EditButtonBarFile(Handle(), bar, true, barFile_))
        entry_.command = bar;
    // The command and perhaps the icon were changed in entry_ directly, so the fields must be
    // filled again; OkClick stores the fields and would otherwise bring back the old values.
    fields->Show(&entry_);
}

void TONEBUTTONCHANGEDLG::OkClick() {
    if (fields->id_btn_iconfilename->hasFocus() ||
        StdStr(fields->id_btn_iconfilename->text()) != fields->ShownIconFile()) {
        fields->ApplyIconFile();
        fields->id_btn_icon->setFocus();
        return;
    }
    fields->Store(entry_);
    // Counted again at this point, because the number of buttons may have changed since the dialog
    // was opened. If button_ is no longer within 1..n, nothing is written and the dialog ends as
    // cancelled.
    const int n = ReadBarButtonCount(barFile_);
    if (button_ < 1 || button_ > n) {
        SetModalResult(mrCancel);
        return;
    }
    std::vector<BarItemValues> items;
    // WriteBarFile takes the whole table, so the other buttons are read and passed along. They do
    // not go through ButtonEntry, which would normalise their values.
    for (int i = 1; i <= n; ++i)
        items.push_back(i == button_ ? BarItemOfEntry(entry_) : ReadBarItem(barFile_, i));
    WriteBarFile(barFile_, items);
    SetModalResult(mrOk);
}

// ---- entry points ----------------------------------------------------------------

bool EditButtonBarFile(HWND owner, std::string &barFile, bool subBar,
                       const std::string &parentBar) {
    TBUTTONCHANGEDLG dlg(nullptr, barFile, subBar, parentBar);
    if (dlg.ShowModalOver(owner) != mrOk)
        return false;
    // Hands back the name the bar was finally saved under. After Cancel the caller's string is
    // left as it was.
    barFile = dlg.BarFile();
    return true;
}

bool RunEditButtonBar(HWND owner, const std::string &barFile, int subBar, int) {
    // EditButtonBarFile writes to its argument, hence a local copy; the caller learns only whether
    // the dialog ended with OK. The last parameter is ignored.
    std::string file = barFile;
    return EditButtonBarFile(owner, file, subBar != 0, {});
}

bool RunEditOneButton(HWND owner, const std::string &barFile, int button) {
    TONEBUTTONCHANGEDLG dlg(nullptr, barFile, button);
    return dlg.ShowModalOver(owner) == mrOk;
}
