// The configuration notebook (confignb.h).
#include "config/confignb.h"

#include "config/zipnt.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "platform/core/spawn.h"
#include "platform/core/winmsg.h"
#include "remote/commands/connect.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/custcolr.h"
#include "shared/widgets/translat.h"
#include "viewer/viewerapi.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QApplication>

#include <charconv>
#include <cstring>

namespace {

// Runs a tabbed settings dialog whose widgets are tied to declared settings through a list of
// fields. The Build methods create the widgets and register the fields; a Load method fills its
// page when that page is first shown, and LoadPage then notes each field's text as the value to
// compare with. ApplyConfiguration checks the changed texts of the loaded pages and hands them to
// WriteSettings in one call. While loading_ is set, changes of widgets do not count as the user's.
// Hooks set from outside connect the dialog with the running program, for example for the tab stop
// preview.
constexpr const char *kCaption = "Quorvane";
const std::string kConfiguration = "Configuration";
// What a field gives when its controls leave the key as it is.
const std::string kUnchanged = "\x01unchanged";

// A whole decimal number (optional sign, digits, nothing else).
bool ParseWhole(const std::string &text, long long &out) {
    const char *b = text.data(), *e = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over first.
    if (b != e && *b == '+')
        ++b;
    auto [ptr, ec] = std::from_chars(b, e, out);
    // The end test refuses trailing characters: "12x" stops at the x and fails, though `out` then
    // already holds 12. An empty text and a number too large for long long fail as well.
    return ec == std::errc() && ptr == e && b != e;
}

std::string ToStd(const QString &s) {
    return s.toStdString();
}

// A field's name as messages show it: its caption without mnemonics and
// without a trailing colon.
std::string FieldName(const QString &caption) {
    QString s = caption;
    // A doubled ampersand is a literal one. It is parked as \x01 while the single mnemonic marks
    // are removed and then put back, so "&Drag&&Drop" becomes "Drag&Drop".
    s.replace("&&", "\x01");
    s.remove('&');
    s.replace("\x01", "&");
    s = s.trimmed();
    if (s.endsWith(':'))
        s.chop(1);
    return ToStd(s);
}

// The value the declaration gives now, as the file would hold it.
std::string ReadAsText(const Setting *s, const std::string &part) {
    // The concrete type of the declaration decides how its value is read and turned into text; a
    // type that matches none of the casts gives its raw text. `s` must not be null: the casts
    // would pass over a null pointer, but the last line uses it.
    if (auto *b = dynamic_cast<const SwitchSetting *>(s))
        return b->Text(b->ReadAt(part));
    if (auto *i = dynamic_cast<const IntSetting *>(s))
        return i->Text(i->ReadAt(part));
    if (auto *t = dynamic_cast<const TextSetting *>(s))
        return t->ReadAt(part);
    if (auto *l = dynamic_cast<const LetterSetting *>(s))
        return l->Text(l->ReadAt(part));
    return s->RawAt(part);
}

// On means exactly the text "1"; a stored "2" or an empty text counts as off.
bool ReadOn(const Setting *s, const std::string &part = {}) {
    return ReadAsText(s, part) == "1";
}

// Text that is no whole number gives 0, the same as a stored 0. Callers that use the result as an
// index clamp it first.
int ReadNumber(const Setting *s, const std::string &part = {}) {
    long long v = 0;
    return ParseWhole(ReadAsText(s, part), v) ? static_cast<int>(v) : 0;
}

// Looks in the main settings file unless `file` names another, as the FTP settings do with
// FtpIniPath. The result can be null, so callers test it before they read or bind.
const Setting *Declared(const std::string &section, const char *key, std::string *part = nullptr,
                        const std::string *file = nullptr) {
    return FindSetting(file ? *file : MainIniPath, section, key, part);
}

// The fixed colours of the colour boxes (COLORREF, 0x00BBGGRR); entry 0 is
// the default and entry 17 the box's own colour.
constexpr uint32_t kDefaultColor = 0xFFFFFFF6;
// The position here is the entry's index in a colour box, which lets ShowColor and ColorText
// translate by index alone; FillColorBox adds the entries in this order. The low byte is red:
// 0x0000FF at index 5 is red, not blue.
constexpr std::array<uint32_t, 17> kFixedColors = {
    kDefaultColor, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0x0000FF, 0x000080, 0x00FF00, 0x008000,
    0xFF0000,      0x800000, 0x00FFFF, 0x008080, 0xFFFF00, 0x808000, 0xFF00FF, 0x800080};

// Takes the low byte as red, the next as green and the third as blue, and drops the top byte:
// 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColorRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QIcon Swatch(uint32_t c) {
    QPixmap pm(28, 12);
    pm.fill(FromColorRef(c));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the width and height given, so 27
    // by 11 frames the 28 by 12 pixmap right at its edge.
    p.drawRect(0, 0, 27, 11);
    return QIcon(pm);
}

void FillColorBox(QComboBox *box) {
    box->addItem("default");
    for (size_t i = 1; i < kFixedColors.size(); ++i)
        box->addItem(Swatch(kFixedColors[i]), QString());
    // Becomes entry 17, the box's own colour. It starts white; ShowColor and the ">>" button
    // replace its swatch.
    box->addItem(Swatch(0xFFFFFF), QString());
}

// Selects the entry for a stored colour; `custom` receives the number.
void ShowColor(QComboBox *box, const std::string &text, uint32_t &custom) {
    long long v = -1;
    // Eight characters are enough for the largest colour, 0xFFFFFF, which is 16777215. A failed
    // parse may already have put leading digits into `v`, so it is set back to -1, which stands
    // for the default.
    if (!ParseWhole(text.substr(0, 8), v))
        v = -1;
    // -1 turns into 0xFFFFFFFF here, the number ColorText takes as "no own colour chosen yet".
    custom = static_cast<uint32_t>(v);
    const uint32_t value = v < 0 ? kDefaultColor : static_cast<uint32_t>(v);
    int found = -1;
    // The loop has no break, so the last match counts. White matches entry 1 and also entry 17 and
    // ends up at 17; since `custom` holds the same number, ColorText gives 16777215 either way.
    for (int i = 0; i < 18; ++i) {
        uint32_t entry = i < 17 ? kFixedColors[static_cast<size_t>(i)] : 0xFFFFFF;
        if (entry == value)
            found = i;
    }
    // A colour outside the fixed list, such as 0x123456, matches nothing and selects entry 17,
    // whose swatch is set to it on the next line.
    if (found < 0)
        found = value == kDefaultColor ? 0 : 17;
    box->setItemIcon(17, Swatch(v < 0 ? 0xFFFFFF : custom));
    box->setCurrentIndex(found);
}

// The text a colour box writes; none when its own colour is unset.
std::optional<std::string> ColorText(const QComboBox *box, uint32_t custom) {
    int i = box->currentIndex();
    // Entry 0 and a box without a selection both give the default, written as "-1".
    if (i <= 0)
        return std::string("-1");
    if (i < 17)
        return std::to_string(kFixedColors[static_cast<size_t>(i)]);
    // The box's own entry is selected but no colour was ever picked for it. ApplyConfiguration
    // passes over this marker, so the stored key stays.
    if (custom == 0xFFFFFFFF)
        return kUnchanged;
    // A number with its top bit set is negative when read as signed. ShowColor treats negative
    // numbers as the default, so the default is what gets written.
    if (static_cast<int32_t>(custom) < 0)
        return std::string("-1");
    return std::to_string(custom);
}

// These texts are shown in the key box and also end up in the shortcut's name, as in "CS+F5".
// Changing one would make shortcuts stored under the old name unreachable from this page.
const char *const kHotKeyNames[] = {
    "F1",  "F2",    "F3",   "F4",   "F5",    "F6",   "F7",    "F8",   "F9",  "F10", "F11", "F12",
    "A",   "B",     "C",    "D",    "E",     "F",    "G",     "H",    "I",   "J",   "K",   "L",
    "M",   "N",     "O",    "P",    "Q",     "R",    "S",     "T",    "U",   "V",   "W",   "X",
    "Y",   "Z",     "0",    "1",    "2",     "3",    "4",     "5",    "6",   "7",   "8",   "9",
    "INS", "DEL",   "HOME", "END",  "PGUP",  "PGDN", "SPACE", "BACK", "TAB", "+",   "-",   "*",
    "/",   "ENTER", "ESC",  "LEFT", "RIGHT", "UP",   "DOWN"};

// The widgets come in without a parent; adding them to the layout makes the page their parent, so
// Qt deletes them with it. The stretch at the end takes the spare height and keeps the rows at the
// top.
QWidget *Column(QWidget *parent, std::initializer_list<QWidget *> widgets) {
    auto *page = new QWidget(parent);
    auto *v = new QVBoxLayout(page);
    for (QWidget *w : widgets)
        v->addWidget(w);
    v->addStretch(1);
    return page;
}

// Putting the widgets into the box's layout also gives them the box as parent. For radio buttons
// this matters: Qt makes those with the same parent exclude each other.
QGroupBox *Group(const char *title, std::initializer_list<QWidget *> widgets, int tag = 0) {
    auto *g = new QGroupBox(title);
    if (tag)
        SetTag(g, tag);
    auto *v = new QVBoxLayout(g);
    for (QWidget *w : widgets)
        v->addWidget(w);
    return g;
}

// Hands the same pointer back in its own type, so a widget can be created, named and stored in one
// expression. Tag 0 means that no tag is set.
template <class W> W *Named(W *w, const char *name, int tag = 0) {
    w->setObjectName(name);
    if (tag)
        SetTag(w, tag);
    return w;
}

QCheckBox *Check(const char *name, const char *text, int tag = 0) {
    return Named(new QCheckBox(text), name, tag);
}
QRadioButton *Radio(const char *name, const char *text, int tag = 0) {
    return Named(new QRadioButton(text), name, tag);
}
QLineEdit *Edit(const char *name, int maxLength) {
    auto *e = Named(new QLineEdit, name);
    e->setMaxLength(maxLength);
    return e;
}

// The field takes the spare width and the label keeps its own. As the label's buddy, the field
// gets the focus when the label's mnemonic is pressed. Callers add further buttons to the row
// through its layout().
QWidget *Labelled(const char *text, QWidget *field, int tag = 0) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text);
    if (tag)
        SetTag(label, tag);
    label->setBuddy(field);
    h->addWidget(label);
    h->addWidget(field, 1);
    return row;
}

// A ">>" button that puts a file chosen in the file dialog into `edit`:
// the file's Linux path, as commands and names are typed.
QPushButton *BrowseButton(TDLGCONFIGALL *form, QLineEdit *edit, const char *mask,
                          std::function<std::string()> start,
                          std::function<void()> chosen = nullptr) {
    // The button's name is made from the edit's, as in "IdConfview_find", so the edit must have
    // its object name before this is called.
    auto *b = Named(new QPushButton(">>"), (edit->objectName() + "_find").toUtf8().constData());
    // Push buttons in a dialog are auto-default unless told otherwise; Enter could then press this
    // one instead of OK.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, form, [form, edit, mask, start, chosen] {
        DialogRequest req;
        req.kind = DialogKind::OpenFile;
        req.owner = form->Handle();
        req.text = mask;
        // `start` is called at the click, not when the button is made, so the dialog opens with
        // whatever it gives at that moment.
        req.input = start();
        if (AskDialog(req) == IDOK && !req.input.empty()) {
            edit->setText(QString::fromStdString(req.input));
            // Called after the edit holds the new path, because a callback may read the edit, as
            // the one for the ZIP packer does.
            if (chosen)
                chosen();
        }
    });
    return b;
}

// The Color page's example of a panel: four lines drawn in the colours the
// page shows now (TDLGCONFIGALL::ExampleColorsShown).
class ColorExample : public QFrame {
  public:
    explicit ColorExample(const TDLGCONFIGALL *form) : form_(form) {
        setObjectName("id_colorexample");
        setFrameShape(QFrame::StyledPanel);
        setMinimumSize(160, 110);
    }

  protected:
    void paintEvent(QPaintEvent *event) override {
        QFrame::paintEvent(event);
        // The colours are asked for at each paint, so after a change on the page a call of
        // update() is enough; nothing is kept here that could grow stale.
        const TDLGCONFIGALL::ExampleColors c = form_->ExampleColorsShown();
        QPainter p(this);
        const QRect area = rect().adjusted(1, 1, -1, -1);
        p.fillRect(area, c.back);
        const QFontMetrics fm = p.fontMetrics();
        const int lineHeight = fm.boundingRect("Mg").height() + 2;
        // Centres the four lines as one block: with an area 108 high and lines of 18 it starts
        // (108 - 72) / 2 = 18 below the top. The lambda below moves `y` on by one line per call.
        int y = area.top() + (area.height() - 4 * lineHeight) / 2;
        // A line's text centred, on a bar or in a frame when asked for.
        auto line = [&](const QString &text, const QColor &pen, const QColor *bar,
                        const QColor *frame, bool focusFrame) {
            const int w = fm.horizontalAdvance(text);
            // The box is the text plus 4 pixels on either side. In an area 160 wide, a text of 40
            // starts its box at (160 - 40) / 2 - 4 = 56 with a width of 48.
            const QRect box(area.left() + (area.width() - w) / 2 - 4, y, w + 8, lineHeight);
            if (bar)
                p.fillRect(box, *bar);
            p.setPen(pen);
            p.drawText(box, Qt::AlignCenter, text);
            if (frame) {
                QPen outline(*frame);
                outline.setStyle(focusFrame ? Qt::DotLine : Qt::SolidLine);
                p.setPen(outline);
                p.setBrush(Qt::NoBrush);
                // Drawn one pixel smaller, as the pen adds one at the right and bottom and the
                // frame would otherwise leave the box.
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
            y += lineHeight;
        };
        // 1: marked entries.
        if (c.markInverted) {
            // Inverted marks swap the roles: the mark colour fills the bar and the cursor font
            // colour draws the text.
            line("Mark", c.cursorText, &c.mark, nullptr, false);
        } else {
            line("Mark", c.mark, nullptr, nullptr, false);
            if (c.mark == c.text) { // bold by drawing twice
                // line() has already moved on, so `y` goes back for the second drawing, one pixel
                // further right (-3 against -4), and forward again afterwards. Without this a
                // marked entry in the text colour would look like a plain one.
                y -= lineHeight;
                const int w = fm.horizontalAdvance("Mark");
                p.setPen(c.mark);
                p.drawText(QRect(area.left() + (area.width() - w) / 2 - 3, y, w + 8, lineHeight),
                           Qt::AlignCenter, "Mark");
                y += lineHeight;
            }
        }
        // 2: plain text.
        line("Text", c.text, nullptr, nullptr, false);
        // 3: the caret entry.
        if (c.cursorInverted)
            line("Cursor", c.cursorText, &c.cursor, nullptr, false);
        else
            line("Cursor", c.text, nullptr, c.cursorDefault ? &c.text : &c.cursor, c.cursorDefault);
        // 4: a marked entry under the caret.
        if (c.markInverted || c.cursorInverted) {
            // The two checkboxes switch each other off, so one flag is set here as a rule.
            // Inverted marks give a bar in the mark colour, the cursor font and a dotted frame; an
            // inverted cursor gives a bar in the cursor colour with the text in the mark colour
            // and no frame.
            const QColor &bar = c.markInverted ? c.mark : c.cursor;
            const QColor &pen = c.cursorInverted ? c.mark : c.cursorText;
            line("Mark+Cursor", pen, &bar, c.cursorInverted ? nullptr : &c.text, true);
        } else {
            // Without inversion the mark shows in the text and the caret in the frame: dotted in
            // the text colour when the cursor colour is the default, solid in the cursor colour
            // otherwise.
            line("Mark+Cursor", c.mark, nullptr, c.cursorDefault ? &c.text : &c.cursor,
                 c.cursorDefault);
        }
    }

  private:
    // Not owned. This widget ends up inside the form and is deleted with it.
    const TDLGCONFIGALL *form_;
};

// Where a program is looked for first.
std::string ProgramsFolder() {
    return "/usr/bin";
}

// The language files beside the program: " first line (file name)".
std::vector<std::string> LanguageEntries() {
    std::vector<std::string> out;
    const std::string dir = FindBesideProgram("language");
    TFindEntry entry;
    for (int searchErr = FindFirstEntry(LinuxToProgram(dir) + "\\qvrn_*.lng", 0x27, entry);
         searchErr == FS_OK; searchErr = FindNextEntry(entry)) {
        std::string data;
        // The file is read through the Linux path in `dir`, while the search above needs the
        // program's own path form with a backslash.
        if (FsReadFile(dir + "/" + entry.Name, data) == 0) {
            // The first line must end in a carriage return within the first 259 bytes. A file
            // without one there is left out of the list.
            size_t cr = data.substr(0, 259).find('\r');
            if (cr != std::string::npos)
                out.push_back(LanguageBytesToUtf8(data.substr(0, cr)) + " (" + entry.Name + ")");
        }
    }

    FindCloseEntry(entry);
    // Sorts by the whole shown text, so the order follows the first lines of the files and not
    // their names.
    std::sort(out.begin(), out.end());
    return out;
}

// The Linux path of the program a packer command starts: its first word,
// looked for along PATH when it names no folder.
std::string PackerProgramPath(const std::string &command) {
    // Without a blank, find gives npos and substr takes the whole command. "/usr/bin/zip -r" gives
    // "/usr/bin/zip", which is returned as it stands because it names a folder.
    std::string program = command.substr(0, command.find(' '));
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    std::string linux;
    // A path in the program's own form is converted; one that cannot be converted gives an empty
    // path, not a search along PATH.
    if (program.find('\\') != std::string::npos)
        return ProgramToLinux(program, linux) ? linux : std::string();
    return FindProgramOnPath(program);
}

// Undoes the text LanguageEntries builds. It takes the last brackets, since the language's own
// line may contain some: " Name (new) (qvrn_x.lng)" gives "qvrn_x.lng". An entry without brackets,
// like English, gives an empty name.
std::string FileOfEntry(const std::string &entry) {
    size_t open = entry.rfind('(');
    size_t close = entry.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return entry.substr(open + 1, close - open - 1);
}

} // namespace

// One set of hooks for the program, made at the first call. A hook may be unset, so the dialog
// tests it before use. screenSection and tabStops must be set before a dialog is constructed,
// because the page builders ask them which fields to bind.
ConfigHooks &ConfigNotebookHooks() {
    static ConfigHooks hooks;
    return hooks;
}

// Kept in a variable, so another picker can be put in its place. When the user cancels, `f` stays
// as it was and the result is false.
std::function<bool(QWidget *, QFont &)> TDLGCONFIGALL::PickFont = [](QWidget *parent, QFont &f) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, f, parent,
                                        QString::fromStdString(TextById(texts::kConfigPickFont)));
    if (ok)
        f = chosen;
    return ok;
};

std::function<bool(QWidget *, uint32_t &)> TDLGCONFIGALL::PickColor = [](QWidget *parent,
                                                                         uint32_t &c) {
    // A number with the top bit set means that no colour was chosen; the dialog then starts at
    // white. Cancelling gives an invalid colour and leaves `c` alone.
    QColor start = static_cast<int32_t>(c) < 0 ? QColor(Qt::white) : FromColorRef(c);
    QColor chosen = QColorDialog::getColor(start, parent);
    if (!chosen.isValid())
        return false;
    // Packs the colour the way FromColorRef takes it apart: red 255, green 128, blue 0 gives
    // 0x0080FF.
    c = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
    return true;
};

TDLGCONFIGALL::TDLGCONFIGALL(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("DLGCONFIGALL");
    setWindowTitle("Configuration");
    Translate1->Tag = 5100;
    SetTag(this, 1);
    Notebook = Named(new QTabWidget(this), "Notebook", 2);
    // The tabs must be added in the order of the page constants: the tab index goes straight to
    // LoadPage and its switch, and ApplyConfiguration turns a field's page back into a tab index.
    Notebook->addTab(BuildLayout(), "Layout");
    Notebook->addTab(BuildOperation(), "Operation");
    Notebook->addTab(BuildDisplay(), "Display");
    Notebook->addTab(BuildLanguage(), "Language");
    Notebook->addTab(BuildEditView(), "Edit/View");
    Notebook->addTab(BuildFont(), "Font");
    Notebook->addTab(BuildColor(), "Color");
    Notebook->addTab(BuildMisc(), "Misc.");
    Notebook->addTab(BuildPacker(), "Packer");
    Notebook->addTab(BuildZipPacker(), "Zip packer");
    Notebook->addTab(BuildTabstops(), "Tabstops");
    // Connected after the tabs are in, because QTabWidget reports a change when its first tab is
    // added. No page is read during construction; SelectPage starts that.
    connect(Notebook, &QTabWidget::currentChanged, this, [this](int page) { LoadPage(page); });

    // The frame's buttons are made after the pages. A builder must therefore not set off a signal
    // that reaches Changed(), which uses Apply; fill a box first and connect it afterwards.
    OK = Named(new QPushButton("OK"), "OK", 4001);
    Cancel = Named(new QPushButton("Cancel"), "Cancel", 4002);
    Help = Named(new QPushButton("Help"), "Help", 4003);
    Apply = Named(new QPushButton("&Apply"), "Apply", 12);
    Help->hide(); // there is no help file to open
    OK->setDefault(true);
    for (QPushButton *b : {Cancel, Help, Apply})
        b->setAutoDefault(false);
    Apply->setEnabled(false);
    SetButtonResult(Cancel, mrCancel);
    // A refused field or a failed write returns false and keeps the dialog open with the user's
    // entries. Apply below works the same way and stays enabled then.
    connect(OK, &QPushButton::clicked, this, [this] {
        if (ApplyConfiguration())
            SetModalResult(mrOk);
    });
    connect(Apply, &QPushButton::clicked, this, [this] {
        if (ApplyConfiguration())
            Apply->setEnabled(false);
    });

    auto *top = new QVBoxLayout(this);
    top->addWidget(Notebook, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {OK, Cancel, Help, Apply})
        buttons->addWidget(b);
    top->addLayout(buttons);
    // Ctrl+Tab and Ctrl+Page Down to the next page, Ctrl+Shift+Tab and
    // Ctrl+Page Up to the one before, wrapping around, wherever the focus is.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // findChildren gives the widgets that exist now and not the form itself, so the form gets the
    // filter here. A widget added later would need it installed as well.
    installEventFilter(this);
    // Comes last, when the widgets and their tags are in place.
    Translate1->Loaded();
}

bool TDLGCONFIGALL::eventFilter(QObject *obj, QEvent *event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            int by = 0;
            switch (key->key()) {
            case Qt::Key_Tab:
                by = key->modifiers() & Qt::ShiftModifier ? -1 : 1;
                break;
            // Qt usually reports Shift+Tab as Backtab; the Shift test in the Tab case covers the
            // other form.
            case Qt::Key_Backtab:
                by = -1;
                break;
            case Qt::Key_PageDown:
                by = 1;
                break;
            case Qt::Key_PageUp:
                by = -1;
                break;
            default:
                break;
            }
            if (by != 0) {
                // Qt asks with ShortcutOverride before it treats a key as a shortcut. Accepting it
                // makes the key come again as a normal key press, and that one turns the page, so
                // one keystroke turns it once.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept(); // ours, not a shortcut's
                    return true;
                }
                const int n = Notebook->count();
                // Adding `n` keeps the sum from going negative: from page 0 of 11 with -1, (0 - 1
                // + 11) % 11 = 10, the last page. From page 10 with 1 it gives 0.
                Notebook->setCurrentIndex((Notebook->currentIndex() + by + n) % n);
                return true;
            }
        }
    }
    return tMorvaForm::eventFilter(obj, event);
}

// The loaders set widgets that are connected to this, and with loading_ set those changes leave
// Apply off.
void TDLGCONFIGALL::Changed() {
    if (!loading_)
        Apply->setEnabled(true);
}

// Registers one setting as a field of `page`. `text` is kept and called later, by LoadPage for the
// value to compare with and by ApplyConfiguration for the present one, so it must read the widgets
// when it is called. No value means that the key is removed; kUnchanged means that it is left
// alone.
void TDLGCONFIGALL::Bind(int page, const char *label, const std::string &section, const char *key,
                         std::function<std::optional<std::string>()> text,
                         const std::string *file) {
    std::string part;
    const Setting *s = Declared(section, key, &part, file);
    if (!s)
        return; // the key has no owner in this program
    // The label is cleaned of mnemonics here because messages show it. The shown value stays empty
    // until LoadPage fills the page.
    fields_.push_back({page, FieldName(label), s, part, std::move(text), std::nullopt, {}});
}

// Adds a test to the field registered last, so the call must come directly after its Bind. The
// function gives an empty text to accept a value, or the message to show.
void TDLGCONFIGALL::CheckWith(std::function<std::string(const std::string &)> check) {
    if (!fields_.empty())
        fields_.back().check = std::move(check);
}

// Gives "1" or "0", the two texts CheckField accepts for a switch. The box's caption at this
// moment becomes the field's name in messages.
void TDLGCONFIGALL::BindCheck(int page, QCheckBox *box, const std::string &section,
                              const char *key) {
    Bind(page, ToStd(box->text()).c_str(), section, key,
         [box]() -> std::optional<std::string> { return box->isChecked() ? "1" : "0"; });
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
}

// The "field" property names the edit in messages and is read here once, so it must be set before
// this call; an edit without it goes by its key.
void TDLGCONFIGALL::BindEdit(int page, QLineEdit *edit, const std::string &section, const char *key,
                             const std::string *file) {
    QString label = edit->property("field").toString();
    Bind(
        page, label.isEmpty() ? key : ToStd(label).c_str(), section, key,
        [edit]() -> std::optional<std::string> { return ToStd(edit->text()); }, file);
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
}

// ---- pages ------------------------------------------------------------------

QWidget *TDLGCONFIGALL::BuildLayout() {
    idShowButtonBar = Check("idShowButtonBar", "Show &button bar", 4);
    idShowDriveButtons = Check("idShowDriveButtons", "Show &drive buttons", 5);
    idTwoDriveBars =
        Check("idTwoDriveBars", "Show two drive button bars (fixed width, above file windows)", 14);
    idFlatDriveBar = Check("idFlatDriveBar", "Flat icons", -21);
    idFlatInterface =
        Check("idFlatInterface", "Flat user &interface (button bar configured separately)", 13);
    idShowDriveCombo = Check("idShowDriveCombo", "Show d&rive combobox", 6);
    idShowCurDir = Check("idShowCurDir", "Show &current directory", 7);
    idShowTabheader = Check("idShowTabheader", "Show &tabstop header", 8);
    idShowStatusbar = Check("idShowStatusbar", "Show &status bar", 9);
    idShowCmdLine = Check("idShowCmdLine", "Show command &line", 10);
    idShowKeyButtons = Check("idShowKeyButtons", "Show &function key buttons", 11);
    auto *drives = new QWidget;
    auto *dv = new QVBoxLayout(drives);
    dv->setContentsMargins(20, 0, 0, 0);
    dv->addWidget(idTwoDriveBars);
    dv->addWidget(idFlatDriveBar);
    auto *group =
        Group(" Screen layout ",
              {idShowButtonBar, idShowDriveButtons, drives, idFlatInterface, idShowDriveCombo,
               idShowCurDir, idShowTabheader, idShowStatusbar, idShowCmdLine, idShowKeyButtons},
              3);
    // Without drive buttons there is no second bar either, so that box is cleared as well as
    // disabled. The flat box is just disabled and keeps its state.
    connect(idShowDriveButtons, &QCheckBox::toggled, this, [this](bool on) {
        idFlatDriveBar->setEnabled(on);
        idTwoDriveBars->setEnabled(on);
        if (!on)
            idTwoDriveBars->setChecked(false);
    });
    const std::pair<QCheckBox *, const char *> keys[] = {
        {idShowButtonBar, "ButtonBar"},     {idShowDriveButtons, "DriveBar1"},
        {idTwoDriveBars, "DriveBar2"},      {idFlatDriveBar, "DriveBarFlat"},
        {idFlatInterface, "InterfaceFlat"}, {idShowDriveCombo, "DriveCombo"},
        {idShowCurDir, "CurDir"},           {idShowTabheader, "TabHeader"},
        {idShowStatusbar, "StatusBar"},     {idShowCmdLine, "CmdLine"},
        {idShowKeyButtons, "KeyButtons"}};
    // LoadLayout holds the same pairs. One left out there would show as off whatever is stored.
    for (const auto &[box, key] : keys)
        BindCheck(PageLayout, box, "Layout", key);
    return Column(this, {group});
}

void TDLGCONFIGALL::LoadLayout() {
    const std::pair<QCheckBox *, const char *> keys[] = {
        {idShowButtonBar, "ButtonBar"},     {idShowDriveButtons, "DriveBar1"},
        {idTwoDriveBars, "DriveBar2"},      {idFlatDriveBar, "DriveBarFlat"},
        {idFlatInterface, "InterfaceFlat"}, {idShowDriveCombo, "DriveCombo"},
        {idShowCurDir, "CurDir"},           {idShowTabheader, "TabHeader"},
        {idShowStatusbar, "StatusBar"},     {idShowCmdLine, "CmdLine"},
        {idShowKeyButtons, "KeyButtons"}};
    for (const auto &[box, key] : keys)
        if (const Setting *s = Declared("Layout", key))
            box->setChecked(ReadOn(s));
    // Set here too: when the stored value is off, the box stays as it was built, no toggled signal
    // comes, and the two dependent boxes would stay enabled.
    idFlatDriveBar->setEnabled(idShowDriveButtons->isChecked());
    idTwoDriveBars->setEnabled(idShowDriveButtons->isChecked());
}

QWidget *TDLGCONFIGALL::BuildOperation() {
    IdConfrightbutton = Radio("IdConfrightbutton", "&Right button (as in NC)", 21);
    IdConfleftbutton = Radio("IdConfleftbutton", "&Left button (as in Windows)", 22);
    IdConfFilesOnly = Radio("IdConfFilesOnly", "&Files only", 24);
    IdConfAlsoDirs = Radio("IdConfAlsoDirs", "Files and &directories", 25);
    IdConfAltForMenu = Radio("IdConfAltForMenu", "Ctrl+Alt+Le&tters", 27);
    IdConfAltForQuickSearch = Radio("IdConfAltForQuickSearch", "Alt+L&etters", 28);
    IdConfLetterQuickSearch = Radio("IdConfLetterQuickSearch", "Letters &only", 29);
    IdConfLetterDlgQuickSearch =
        Radio("IdConfLetterDlgQuickSearch", "Letters with search &dialog", 41);
    IdConfsavedirs = Check("IdConfsavedirs", "Save &directories", 31);
    IdConfsavepanels = Check("IdConfsavepanels", "Save &panel settings", 32);
    IdConfCommandLines = Check("IdConfCommandLines", "Save old &command lines", 33);
    IdConf_Longnames = Check("IdConf_Longnames", "Use long &names", 35);
    IdConf_trashcan =
        Check("IdConf_trashcan", "F8/Del deletes to the &recycle bin (Shift deletes directly)", 36);
    IdConf_Countfiles =
        Check("IdConf_Countfiles",
              "Calculate the space of subdirectories (with Space, before copying or deleting)", 39);
    // Radio buttons with the same parent exclude each other, so each choice on this page sits in a
    // group box of its own.
    auto *mouse = Group("Mouse selection mode", {IdConfrightbutton, IdConfleftbutton}, 20);
    auto *gray = Group("Selection with Gray +", {IdConfFilesOnly, IdConfAlsoDirs}, 23);
    auto *quick = Group("Quick search",
                        {IdConfAltForMenu, IdConfAltForQuickSearch, IdConfLetterQuickSearch,
                         IdConfLetterDlgQuickSearch},
                        26);
    auto *save = Group("Save on exit", {IdConfsavedirs, IdConfsavepanels, IdConfCommandLines}, 30);
    auto *sys = Group("Files", {IdConf_Longnames, IdConf_trashcan}, 34);
    auto *space = Group("Selection with Space", {IdConf_Countfiles}, 38);
    Bind(PageOperation, "Mouse selection mode", kConfiguration, "UseRightButton",
         [this]() -> std::optional<std::string> {
             return IdConfrightbutton->isChecked() ? "1" : "0";
         });
    Bind(
        PageOperation, "Selection with Gray +", kConfiguration, "MarkDirectories",
        [this]() -> std::optional<std::string> { return IdConfAlsoDirs->isChecked() ? "1" : "0"; });
    Bind(PageOperation, "Quick search", kConfiguration, "AltSearch",
         [this]() -> std::optional<std::string> {
             // The position in this array is the stored number, and LoadOperation uses the same
             // order: "Letters only" is the third button and gives "2".
             QRadioButton *r[] = {IdConfAltForMenu, IdConfAltForQuickSearch,
                                  IdConfLetterQuickSearch, IdConfLetterDlgQuickSearch};
             for (int i = 0; i < 4; ++i)
                 if (r[i]->isChecked())
                     return std::to_string(i);
             return std::string("0");
         });
    BindCheck(PageOperation, IdConfsavedirs, kConfiguration, "Savepath");
    BindCheck(PageOperation, IdConfsavepanels, kConfiguration, "Savepanels");
    BindCheck(PageOperation, IdConfCommandLines, kConfiguration, "SaveCommands");
    BindCheck(PageOperation, IdConf_Longnames, kConfiguration, "UseLongNames");
    BindCheck(PageOperation, IdConf_trashcan, kConfiguration, "UseTrash");
    BindCheck(PageOperation, IdConf_Countfiles, kConfiguration, "CountMarked");
    // These buttons are bound through Bind, which connects nothing, unlike BindCheck and BindEdit,
    // so Apply has to learn of their changes here.
    for (QRadioButton *r :
         {IdConfrightbutton, IdConfleftbutton, IdConfFilesOnly, IdConfAlsoDirs, IdConfAltForMenu,
          IdConfAltForQuickSearch, IdConfLetterQuickSearch, IdConfLetterDlgQuickSearch})
        connect(r, &QRadioButton::toggled, this, [this] { Changed(); });
    return Column(this, {mouse, gray, quick, save, sys, space});
}

void TDLGCONFIGALL::LoadOperation() {
    // A setting without a declaration counts as off, which picks the second button of the two
    // pairs below.
    auto on = [](const char *key) {
        const Setting *s = Declared(kConfiguration, key);
        return s && ReadOn(s);
    };
    (on("UseRightButton") ? IdConfrightbutton : IdConfleftbutton)->setChecked(true);
    (on("MarkDirectories") ? IdConfAlsoDirs : IdConfFilesOnly)->setChecked(true);
    int alt = 0;
    if (const Setting *s = Declared(kConfiguration, "AltSearch"))
        alt = std::clamp(ReadNumber(s), 0, 3);
    QRadioButton *r[] = {IdConfAltForMenu, IdConfAltForQuickSearch, IdConfLetterQuickSearch,
                         IdConfLetterDlgQuickSearch};
    r[alt]->setChecked(true);
    IdConfsavedirs->setChecked(on("Savepath"));
    IdConfsavepanels->setChecked(on("Savepanels"));
    IdConfCommandLines->setChecked(on("SaveCommands"));
    IdConf_Longnames->setChecked(on("UseLongNames"));
    IdConf_trashcan->setChecked(on("UseTrash"));
    IdConf_Countfiles->setChecked(on("CountMarked"));
}

QWidget *TDLGCONFIGALL::BuildDisplay() {
    IdConf_oneinstanceonly =
        Check("IdConf_oneinstanceonly", "Allow only &one copy of Quorvane", 52);
    Id_ConfMoveToTray = Check("Id_ConfMoveToTray", "&Move icon to system tray when minimized", 73);
    Id_ConfMoveToTray->setEnabled(false);
    IdConfshowhidsys = Check("IdConfshowhidsys", "Show &hidden/system files", 54);
    IdConfLower83Names = Check("IdConfLower83Names", "Show 8.3 names in &lower case", 65);
    IdConfOldStyleTree = Check("IdConfOldStyleTree", "Always load complete directory &tree", 68);
    IdConfShowAllIcons = Radio("IdConfShowAllIcons", "&All associated", 56);
    IdConfAllAndEXE = Radio("IdConfAllAndEXE", "All associated + &EXE/LNK icons", 66);
    NotOnFloppy = Check("NotOnFloppy", "Not on &floppy disks", 67);
    IdConfshowStandardIcons = Radio("IdConfshowStandardIcons", "&Standard only", 57);
    IdConfShowNoIcons = Radio("IdConfShowNoIcons", "&No icons", 58);
    IdConfDirsByName = Radio("IdConfDirsByName", "Always by &name", 60);
    IdConfDirsLikeFiles = Radio("IdConfDirsLikeFiles", "Like &files", 61);
    IdConf_tooltips = Check("IdConf_tooltips", "Tooltips for &buttons", 63);
    IdConf_drivetips = Check("IdConf_drivetips", "Volume labels and network paths for &drives", 64);
    auto *start = Group(" Start ", {IdConf_oneinstanceonly, Id_ConfMoveToTray}, 51);
    auto *files =
        Group(" File display ", {IdConfshowhidsys, IdConfLower83Names, IdConfOldStyleTree}, 53);
    auto *icons = Group(" Show symbols to the left of the filename ",
                        {IdConfShowAllIcons, IdConfAllAndEXE, NotOnFloppy, IdConfshowStandardIcons,
                         IdConfShowNoIcons},
                        55);
    auto *dirs = Group(" Sorting directories ", {IdConfDirsByName, IdConfDirsLikeFiles}, 59);
    auto *help = Group(" Help texts ", {IdConf_tooltips, IdConf_drivetips}, 62);
    // "Not on floppy disks" narrows the EXE/LNK choice alone, so it can be used while that button
    // is checked and is greyed otherwise.
    connect(IdConfAllAndEXE, &QRadioButton::toggled, NotOnFloppy, &QWidget::setEnabled);
    BindCheck(PageDisplay, IdConf_oneinstanceonly, kConfiguration, "onlyonce");
    BindCheck(PageDisplay, IdConfshowhidsys, kConfiguration, "ShowHiddenSystem");
    BindCheck(PageDisplay, IdConfLower83Names, kConfiguration, "Small83Names");
    BindCheck(PageDisplay, IdConfOldStyleTree, kConfiguration, "OldStyleTree");
    // Both "associated" choices give "2" here; the next field tells them apart. All associated is
    // 2 with 0, with EXE/LNK icons it is 2 with 1, and with the floppy box checked 2 with 2.
    Bind(PageDisplay, "Show symbols to the left of the filename", kConfiguration, "Showicons",
         [this]() -> std::optional<std::string> {
             if (IdConfshowStandardIcons->isChecked())
                 return "1";
             if (IdConfShowNoIcons->isChecked())
                 return "0";
             return "2";
         });
    Bind(PageDisplay, "Not on floppy disks", kConfiguration, "ShowEXEandLNKicons",
         [this]() -> std::optional<std::string> {
             if (!IdConfAllAndEXE->isChecked())
                 return "0";
             return NotOnFloppy->isChecked() ? "2" : "1";
         });
    Bind(PageDisplay, "Sorting directories", kConfiguration, "SortDirsByName",
         [this]() -> std::optional<std::string> {
             return IdConfDirsByName->isChecked() ? "1" : "0";
         });
    Bind(PageDisplay, "Help texts", kConfiguration, "Tips", [this]() -> std::optional<std::string> {
        // Two switches in one number: bit 0 for the buttons, bit 1 for the drives. Drives alone
        // give 2 and both give 3; LoadDisplay tests the same bits.
        return std::to_string((IdConf_tooltips->isChecked() ? 1 : 0) +
                              (IdConf_drivetips->isChecked() ? 2 : 0));
    });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             IdConfShowAllIcons, IdConfAllAndEXE, NotOnFloppy, IdConfshowStandardIcons,
             IdConfShowNoIcons, IdConfDirsByName, IdConfDirsLikeFiles, IdConf_tooltips,
             IdConf_drivetips})
        connect(b, &QAbstractButton::toggled, this, [this] { Changed(); });
    return Column(this, {start, files, icons, dirs, help});
}

void TDLGCONFIGALL::LoadDisplay() {
    // `def` serves for a setting without a declaration. With one, the declaration decides what an
    // absent key gives.
    auto num = [](const char *key, int def) {
        const Setting *s = Declared(kConfiguration, key);
        return s ? ReadNumber(s) : def;
    };
    auto on = [](const char *key) {
        const Setting *s = Declared(kConfiguration, key);
        return s && ReadOn(s);
    };
    IdConf_oneinstanceonly->setChecked(on("onlyonce"));
    IdConfshowhidsys->setChecked(on("ShowHiddenSystem"));
    IdConfLower83Names->setChecked(on("Small83Names"));
    IdConfOldStyleTree->setChecked(on("OldStyleTree"));
    const int icons = num("Showicons", 2);
    // Matters when `icons` is neither 0 nor 1: 0 then means plain associated icons, and other
    // numbers choose the EXE/LNK button.
    const int exe = num("ShowEXEandLNKicons", 2);
    if (icons == 0)
        IdConfShowNoIcons->setChecked(true);
    else if (icons == 1)
        IdConfshowStandardIcons->setChecked(true);
    else if (exe != 0)
        IdConfAllAndEXE->setChecked(true);
    else
        IdConfShowAllIcons->setChecked(true);
    NotOnFloppy->setChecked(exe == 2);
    // Set directly, because the EXE/LNK button sends no signal when it simply stays unchecked.
    NotOnFloppy->setEnabled(IdConfAllAndEXE->isChecked());
    (on("SortDirsByName") ? IdConfDirsByName : IdConfDirsLikeFiles)->setChecked(true);
    const int tips = num("Tips", 3);
    IdConf_tooltips->setChecked(tips & 1);
    IdConf_drivetips->setChecked(tips & 2);
}

QWidget *TDLGCONFIGALL::BuildLanguage() {
    id_langlist = Named(new QListWidget, "id_langlist");
    id_main_name = Edit("id_main_name", 255);
    auto *label = new QLabel("&Language:");
    SetTag(label, 70);
    label->setBuddy(id_langlist);
    auto *menu = Labelled("&Main menu file:", id_main_name, 71);
    menu->layout()->addWidget(
        BrowseButton(this, id_main_name, "*.mnu", [] { return FindBesideProgram("language"); }));
    id_main_edit = Named(new QPushButton("&Edit"), "id_main_edit", 72);
    id_main_edit->setAutoDefault(false);
    menu->layout()->addWidget(id_main_edit);
    connect(id_main_edit, &QPushButton::clicked, this, [this] {
        // A bare name is one of the menu files beside the program.
        std::string name = ToStd(id_main_name->text());
        // Three forms are taken: a name with a slash is a Linux path as typed, one with a
        // backslash or colon is converted, and a bare name is looked for in the language folder.
        // An empty name leaves the path empty, which ends in a beep.
        std::string path;
        if (name.find('/') != std::string::npos)
            path = name;
        else if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
            ProgramToLinux(name, path);
        else if (!name.empty())
            path = FindBesideProgram("language\\" + name);
        if (path.empty()) {
            QApplication::beep();
            return;
        }
        if (ConfigNotebookHooks().editFile && ConfigNotebookHooks().editFile(path)) {
            // The file's content changed though no setting did. The flag makes ApplyConfiguration
            // call menuFileChanged even when the menu's name is the same.
            menuEdited_ = true;
            Changed();
        }
    });
    connect(id_langlist, &QListWidget::currentRowChanged, this, [this](int row) {
        // While the list is loaded, a row change must not replace the menu name that is stored. A
        // cleared list reports row -1, which has no item to read.
        if (loading_ || row < 0)
            return;
        std::string file = FileOfEntry(ToStd(id_langlist->item(row)->text()));
        std::string menu;
        // Choosing a language proposes the menu file of the same name: "qvrn_x.lng" gives
        // "qvrn_x.mnu". Row 0 is English and clears the name.
        if (row > 0 && !file.empty()) {
            size_t dot = file.rfind('.');
            menu = (dot == std::string::npos ? file : file.substr(0, dot)) + ".mnu";
        }
        id_main_name->setText(QString::fromStdString(menu));
        Changed();
    });
    Bind(PageLanguage, "Language", kConfiguration, "LanguageIni",
         [this]() -> std::optional<std::string> {
             int row = id_langlist->currentRow();
             if (row <= 0)
                 return std::nullopt; // English: no language file
             return FileOfEntry(ToStd(id_langlist->item(row)->text()));
         });
    id_main_name->setProperty("field", "Main menu file");
    BindEdit(PageLanguage, id_main_name, kConfiguration, "Mainmenu");
    return Column(this, {label, id_langlist, menu});
}

void TDLGCONFIGALL::LoadLanguage() {
    id_langlist->clear();
    // Must stay row 0: the field and the row handler both take that row to mean "no language
    // file".
    id_langlist->addItem(" English");
    std::string current;
    if (const Setting *s = Declared(kConfiguration, "LanguageIni"))
        current = ReadAsText(s, {});
    // The setting may hold a folder as well; the list has bare file names, so the folder is cut
    // off before comparing.
    size_t cut = current.find_last_of("\\/");
    if (cut != std::string::npos)
        current = current.substr(cut + 1);
    // A stored file that is not in the list leaves English selected. The field's baseline is taken
    // after that, so the stored name stays until the user picks another row.
    int selected = 0;
    for (const std::string &e : LanguageEntries()) {
        id_langlist->addItem(QString::fromStdString(e));
        if (!current.empty() && FileOfEntry(e) == current)
            selected = id_langlist->count() - 1;
    }
    id_langlist->setCurrentRow(selected);
    if (const Setting *s = Declared(kConfiguration, "Mainmenu"))
        id_main_name->setText(QString::fromStdString(ReadAsText(s, {})));
}

QWidget *TDLGCONFIGALL::BuildEditView() {
    IdConfonefile = Radio("IdConfonefile", "Internal viewer, &one file", 81);
    IdConfmultiple = Radio("IdConfmultiple", "Internal viewer, &selected files", 82);
    IdConfexternalview = Radio("IdConfexternalview", "&External viewer:", 83);
    IdConfview = Edit("IdConfview", 255);
    IdConfview->setProperty("field", "External viewer");
    IdConfed = Edit("IdConfed", 255);
    IdConfed->setProperty("field", "Editor for F4");
    // The three rows are layouts inside this one widget, so the radio buttons share a parent and
    // exclude each other although each has its own row.
    auto *grid = new QWidget;
    auto *g = new QVBoxLayout(grid);
    QRadioButton *radios[] = {IdConfonefile, IdConfmultiple, IdConfexternalview};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(radios[i], 1);
        KeyLabels[i] = Named(new QLabel, i == 0   ? "KeyOne"
                                         : i == 1 ? "KeyMultiple"
                                                  : "KeyExternal");
        row->addWidget(KeyLabels[i]);
        g->addLayout(row);
        connect(radios[i], &QRadioButton::toggled, this, [this] {
            UpdateKeyLabels();
            Changed();
        });
    }
    auto *viewRow = new QHBoxLayout;
    viewRow->addWidget(IdConfview, 1);
    viewRow->addWidget(BrowseButton(this, IdConfview, "*", ProgramsFolder));
    g->addLayout(viewRow);
    auto *viewer = Group("Viewer for F3", {grid}, 80);
    auto *edRow = new QWidget;
    auto *eh = new QHBoxLayout(edRow);
    eh->setContentsMargins(0, 0, 0, 0);
    eh->addWidget(IdConfed, 1);
    eh->addWidget(BrowseButton(this, IdConfed, "*", ProgramsFolder));
    auto *editor = Group("Editor for F4", {edRow}, 86);
    IdConfAssociateViewer = Named(new QPushButton("&Associations..."), "IdConfAssociateViewer", 84);
    IdConfAssociateViewer->setAutoDefault(false);
    // The program's own associations: [Extensions] of the main settings file.
    connect(IdConfAssociateViewer, &QPushButton::clicked, this,
            [this] { ShowAssociateDialog(Handle(), std::string(), MainIniPath); });
    IdConfigViewer = Named(new QPushButton("&Configure internal viewer..."), "Button2", 89);
    IdConfigViewer->setAutoDefault(false);
    connect(IdConfigViewer, &QPushButton::clicked, this, [this] {
        if (ConfigNotebookHooks().configureViewer)
            ConfigNotebookHooks().configureViewer(Handle());
    });
    // The numbers are the positions in the array of buttons that LoadEditView uses: 0 one file, 1
    // selected files, 2 external.
    Bind(PageEditView, "Viewer for F3", kConfiguration, "Viewertype",
         [this]() -> std::optional<std::string> {
             return IdConfexternalview->isChecked() ? "2" : IdConfmultiple->isChecked() ? "1" : "0";
         });
    auto noneWhenEmpty = [](QLineEdit *e) {
        // The inner lambda holds the edit's pointer by value, since `e` is gone once the outer one
        // returns. An emptied edit is written as "none" rather than as an empty value.
        return [e]() -> std::optional<std::string> {
            std::string t = ToStd(e->text());
            return t.empty() ? "none" : t;
        };
    };
    Bind(PageEditView, "External viewer", kConfiguration, "Viewer", noneWhenEmpty(IdConfview));
    Bind(PageEditView, "Editor for F4", kConfiguration, "Editor", noneWhenEmpty(IdConfed));
    // Bound through Bind because of the "none" rule, so the change signal that BindEdit would
    // connect is connected here.
    for (QLineEdit *e : {IdConfview, IdConfed})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
    return Column(this, {viewer, editor, IdConfAssociateViewer, IdConfigViewer});
}

// The three indices add up to 3, so Alt gets what the other two leave. Default 0 gives Shift 1 and
// Alt 2, default 1 gives Shift 0 and Alt 2, default 2 gives Shift 1 and Alt 0.
void TDLGCONFIGALL::UpdateKeyLabels() {
    int def = IdConfexternalview->isChecked() ? 2 : IdConfmultiple->isChecked() ? 1 : 0;
    int shift = def == 1 ? 0 : 1;
    int alt = 3 - def - shift;
    KeyLabels[def]->setText("F3");
    KeyLabels[shift]->setText("Shift+F3");
    KeyLabels[alt]->setText("Alt+F3");
}

void TDLGCONFIGALL::LoadEditView() {
    int type = 1;
    // The clamp keeps a stored number inside the three buttons; without a declaration the second
    // button is used.
    if (const Setting *s = Declared(kConfiguration, "Viewertype"))
        type = std::clamp(ReadNumber(s), 0, 2);
    QRadioButton *radios[] = {IdConfonefile, IdConfmultiple, IdConfexternalview};
    radios[type]->setChecked(true);
    UpdateKeyLabels();
    if (const Setting *s = Declared(kConfiguration, "Viewer"))
        IdConfview->setText(QString::fromStdString(ReadAsText(s, {})));
    if (const Setting *s = Declared(kConfiguration, "Editor"))
        IdConfed->setText(QString::fromStdString(ReadAsText(s, {})));
}

QWidget *TDLGCONFIGALL::BuildFont() {
    const char *titles[] = {" &File list font ", " &Main window font ", "&Dialog box font"};
    std::vector<QWidget *> groups;
    for (int i = 0; i < 3; ++i) {
        IdFontFace[i] = Named(new QLabel, i == 0   ? "IdFontFace1"
                                          : i == 1 ? "IdFontFace2"
                                                   : "IdFontFace3");
        FontExample[i] = Named(new QLabel("AaBbYyZz"), i == 0   ? "id_FontExample"
                                                       : i == 1 ? "id_FontExample2"
                                                                : "id_FontExample3");
        ChangeFont[i] = Named(new QPushButton("Change &font..."),
                              i == 0   ? "ChangeFont1"
                              : i == 1 ? "ChangeFont2"
                                       : "ChangeFont3",
                              91);
        connect(ChangeFont[i], &QPushButton::clicked, this, [this, i] { ChooseFont(i); });
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->addWidget(IdFontFace[i], 1);
        h->addWidget(FontExample[i], 1);
        h->addWidget(ChangeFont[i]);
        groups.push_back(Group(titles[i], {row}, i == 0 ? 90 : i == 1 ? 92 : 94));
    }
    idiconsize = Named(new QComboBox, "idiconsize");
    for (int n = 6; n <= 20; ++n)
        idiconsize->addItem(QString::number(n));
    id_iconexample = Named(new QLabel, "id_iconexample");
    id_iconexample->setAlignment(Qt::AlignCenter);
    id_iconexample->setMinimumSize(48, 48);
    connect(idiconsize, &QComboBox::currentIndexChanged, this, [this] {
        ShowIconExample();
        Changed();
    });
    auto *symbolRow = new QWidget;
    auto *sh = new QHBoxLayout(symbolRow);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(idiconsize);
    sh->addWidget(id_iconexample, 1);
    auto *symbols = Group(" &Symbol size ", {symbolRow}, 93);
    // The fonts are kept per screen layout in a section the hook names. Without a name no field of
    // this page is bound, and what is chosen here is not written.
    const std::string screen =
        ConfigNotebookHooks().screenSection ? ConfigNotebookHooks().screenSection() : "";
    if (!screen.empty()) {
        // Gives a pointer to the member, so the field functions read the font at the time they are
        // called, after the user may have changed it.
        auto font = [this](int i) { return &Fonts[i]; };
        const char *names[] = {"FontName", "FontNameWindow"};
        const char *sizes[] = {"FontSize", "FontSizeWindow"};
        const char *weights[] = {"FontWeight", "FontWeightWindow"};
        const char *charsets[] = {"FontCharset", "FontCharsetWindow"};
        for (int i = 0; i < 2; ++i) {
            const std::string label = FieldName(titles[i]);
            // A size of 0 or an empty name means that nothing was chosen, and the stored key is
            // left alone. A charset of 0 is different: it removes its key.
            Bind(PageFont, label.c_str(), screen, sizes[i],
                 [font, i]() -> std::optional<std::string> {
                     if (font(i)->size != 0)
                         return std::to_string(font(i)->size);
                     return kUnchanged;
                 });
            Bind(PageFont, label.c_str(), screen, names[i],
                 [font, i]() -> std::optional<std::string> {
                     if (!font(i)->name.empty())
                         return font(i)->name;
                     return kUnchanged;
                 });
            Bind(PageFont, label.c_str(), screen, weights[i],
                 [font, i]() -> std::optional<std::string> {
                     return std::to_string(font(i)->weight);
                 });
            Bind(PageFont, label.c_str(), screen, charsets[i],
                 [font, i]() -> std::optional<std::string> {
                     if (font(i)->charset != 0)
                         return std::to_string(font(i)->charset);
                     return std::nullopt;
                 });
        }
        const std::string dialog = FieldName(titles[2]);
        // The dialog font's keys are removed when they would hold what LoadFont falls back to.
        // With 8 points and weight 400 neither key is kept, and the next load gives 8 and 400
        // again.
        Bind(PageFont, dialog.c_str(), screen, "FontNameDialog",
             [this]() -> std::optional<std::string> {
                 const std::string &n = Fonts[2].name;
                 if (n.empty() ||
                     QString::fromStdString(n).compare("MS Sans Serif", Qt::CaseInsensitive) == 0)
                     return std::nullopt;
                 return n;
             });
        Bind(PageFont, dialog.c_str(), screen, "FontSizeDialog",
             [this]() -> std::optional<std::string> {
                 if (Fonts[2].size == 8 || Fonts[2].size == 0)
                     return std::nullopt;
                 return std::to_string(Fonts[2].size);
             });
        Bind(PageFont, dialog.c_str(), screen, "FontCharsetDialog",
             [this]() -> std::optional<std::string> {
                 if (Fonts[2].charset < 2)
                     return std::nullopt;
                 return std::to_string(Fonts[2].charset);
             });
        Bind(PageFont, dialog.c_str(), screen, "FontWeightDialog",
             [this]() -> std::optional<std::string> {
                 if (Fonts[2].weight == 400)
                     return std::nullopt;
                 return std::to_string(Fonts[2].weight);
             });
        Bind(PageFont, "Symbol size", screen, "Iconsize",
             [this]() -> std::optional<std::string> { return ToStd(idiconsize->currentText()); });
    }
    std::vector<QWidget *> all = groups;
    all.push_back(symbols);
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    for (QWidget *w : all)
        v->addWidget(w);
    v->addStretch(1);
    return page;
}

// Shows the choice as text, such as "Sans,10,b,2": the b from weight 500 up, the charset when it
// is above 1. An empty name or a size of 0 shows the application font's value without putting it
// into Fonts.
void TDLGCONFIGALL::ShowFont(int i) {
    const FontChoice &f = Fonts[i];
    QString face =
        QString::fromStdString(f.name.empty() ? ToStd(QApplication::font().family()) : f.name);
    face += "," + QString::number(f.size ? f.size : QApplication::font().pointSize());
    if (f.weight >= 500)
        face += ",b";
    if (f.charset > 1)
        face += "," + QString::number(f.charset);
    IdFontFace[i]->setText(face);
    QFont example = FontExample[i]->font();
    if (!f.name.empty())
        example.setFamily(QString::fromStdString(f.name));
    if (f.size > 0)
        example.setPointSize(f.size);
    // The weight comes from the settings file and may be out of range; the clamp limits what is
    // handed to QFont, not what is stored.
    example.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    FontExample[i]->setFont(example);
}

void TDLGCONFIGALL::ChooseFont(int i) {
    FontChoice &f = Fonts[i];
    QFont font;
    if (!f.name.empty())
        font.setFamily(QString::fromStdString(f.name));
    if (f.size > 0)
        font.setPointSize(f.size);
    font.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
    // The picker works on a copy, so cancelling leaves the choice and its display untouched.
    if (!PickFont(this, font))
        return;
    f.name = ToStd(font.family());
    // pointSize gives -1 for a font whose size was set in pixels; the former size is kept then.
    // The charset is not taken from the picker and stays as it was.
    f.size = font.pointSize() > 0 ? font.pointSize() : f.size;
    f.weight = int(font.weight());
    ShowFont(i);
    Changed();
}

void TDLGCONFIGALL::LoadFont() {
    const std::string screen =
        ConfigNotebookHooks().screenSection ? ConfigNotebookHooks().screenSection() : "";
    // Asks Present first, so an absent key gives this page's own fallback and not the
    // declaration's default.
    auto text = [&screen](const char *key, const std::string &def) {
        const Setting *s = Declared(screen, key);
        return s && s->Present(screen) ? ReadAsText(s, screen) : def;
    };
    // The fallback passes through the same text path, and a stored text that is no number gives it
    // too.
    auto number = [&](const char *key, int def) {
        long long v = 0;
        return ParseWhole(text(key, std::to_string(def)), v) ? int(v) : def;
    };
    if (!screen.empty()) {
        Fonts[0] = {text("FontName", "MS Sans Serif"), number("FontSize", 8),
                    number("FontWeight", 700), number("FontCharset", 1)};
        // Needs Fonts[0] filled first: the window font takes over the list font's name and size
        // when it has none of its own.
        Fonts[1] = {text("FontNameWindow", Fonts[0].name), number("FontSizeWindow", Fonts[0].size),
                    number("FontWeightWindow", 700), number("FontCharsetWindow", 1)};
        Fonts[2] = {text("FontNameDialog", ""), number("FontSizeDialog", 8),
                    number("FontWeightDialog", 400), number("FontCharsetDialog", 1)};
        int icon = number("Iconsize", 10);
        // The box offers 6 to 20. Another stored size is not found and selects 10 instead.
        int at = idiconsize->findText(QString::number(icon));
        idiconsize->setCurrentIndex(at >= 0 ? at : idiconsize->findText("10"));
    }
    for (int i = 0; i < 3; ++i)
        ShowFont(i);
    ShowIconExample();
}

TDLGCONFIGALL::ExampleColors TDLGCONFIGALL::ExampleColorsShown() const {
    // A box's colour, or none for "default".
    auto chosen = [this](const QComboBox *box, int i) -> std::optional<QColor> {
        // Goes through ColorText, so the example shows what would be written. The marker for
        // "unchanged", the default's "-1" and a box without an own colour all end as "no colour".
        const std::optional<std::string> text = ColorText(box, custom_[static_cast<size_t>(i)]);
        long long v = -1;
        if (!text || *text == kUnchanged || !ParseWhole(*text, v) || v < 0)
            return std::nullopt;
        return FromColorRef(static_cast<uint32_t>(v));
    };
    ExampleColors c;
    // Text and background come first because later colours fall back to them: the cursor to the
    // text colour, the cursor font to the background.
    c.text = chosen(id_ForeColor, 0).value_or(palette().color(QPalette::Text));
    c.back = chosen(id_BackColor, 1).value_or(palette().color(QPalette::Base));
    c.mark = chosen(id_MarkColor, 2).value_or(QColor(255, 0, 0));
    const std::optional<QColor> cursor = chosen(id_CursorColor, 3);
    // Noted before value_or hides the difference: the example draws a dotted frame for a default
    // cursor and a solid one for a chosen colour.
    c.cursorDefault = !cursor;
    c.cursor = cursor.value_or(c.text);
    c.cursorText = chosen(id_CursorFontColor, 4).value_or(c.back);
    c.markInverted = id_MarkInverted->isChecked();
    c.cursorInverted = id_CursorInverted->isChecked();
    return c;
}

// The program's symbol at the chosen size, drawn as the panels draw it:
// 32 pixels on the window colour, stretched to size x dpi / 72 x 4 / 3.
void TDLGCONFIGALL::ShowIconExample() {
    bool ok = false;
    const int points = idiconsize->currentText().toInt(&ok);
    if (!ok || points <= 0)
        return;
    // Whole-number steps from left to right: 10 points at 96 dpi give 960, / 72 = 13, x 4 = 52, /
    // 3 = 17 pixels. Another order would round differently. The result is at least 1.
    const int pixels = std::max(1, points * logicalDpiY() / 72 * 4 / 3);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    QPixmap base(32, 32);
    base.fill(palette().color(QPalette::Window));
    {
        // The block around it ends the painter before the pixmap is scaled; a pixmap should not be
        // read while a painter is still active on it.
        QPainter p(&base);
        icon.paint(&p, base.rect());
    }
    id_iconexample->setPixmap(base.scaled(pixels, pixels));
}

QWidget *TDLGCONFIGALL::BuildColor() {
    const char *captions[] = {
        "&Font color:", "&Background:", "&Mark color:", "&Cursor color:", "Cu&rsor font:"};
    const char *names[] = {"id_ForeColor", "id_BackColor", "id_MarkColor", "id_CursorColor",
                           "id_CursorFontColor"};
    const char *keys[] = {"ForeColor", "BackColor", "MarkColor", "CursorColor", "CursorText"};
    // Pointers to the members, so the loop can store the boxes it makes. The arrays here, the ones
    // in LoadColor, custom_ and the indices in ExampleColorsShown share one order: text,
    // background, mark, cursor, cursor font.
    QComboBox **boxes[] = {&id_ForeColor, &id_BackColor, &id_MarkColor, &id_CursorColor,
                           &id_CursorFontColor};
    const int tags[] = {101, 102, 103, 104, 105};
    std::vector<QWidget *> rows;
    for (int i = 0; i < 5; ++i) {
        QComboBox *box = Named(new QComboBox, names[i]);
        *boxes[i] = box;
        FillColorBox(box);
        auto *more = Named(new QPushButton(">>"), (std::string(names[i]) + "_more").c_str());
        more->setAutoDefault(false);
        connect(more, &QPushButton::clicked, this, [this, box, i] {
            uint32_t c = custom_[static_cast<size_t>(i)];
            if (!PickColor(this, c))
                return;
            // The number must be in custom_ and the swatch set before entry 17 is selected, since
            // ColorText reads custom_ for that entry.
            custom_[static_cast<size_t>(i)] = c;
            box->setItemIcon(17, Swatch(c));
            box->setCurrentIndex(17);
            // When entry 17 was selected already, setCurrentIndex sends no signal and the example
            // would keep the old colour.
            if (id_colorexample)
                id_colorexample->update();
            Changed();
        });
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        auto *row = Labelled(captions[i], box, tags[i]);
        row->layout()->addWidget(more);
        rows.push_back(row);
        Bind(PageColor, captions[i], "Colors", keys[i],
             [this, box, i]() -> std::optional<std::string> {
                 return ColorText(box, custom_[static_cast<size_t>(i)]);
             });
    }
    id_CursorInverted = Check("id_CursorInverted", "&Use inverted cursor", 107);
    id_MarkInverted = Check("id_MarkInverted", "Use inverted &selection", 109);
    id_ColorTypesEnabled = Check("id_ColorTypesEnabled", "Use colors by file &type");
    Button3 = Named(new QPushButton("&Define colors by file type..."), "Button3", 108);
    Button3->setAutoDefault(false);
    // One inversion switches the other off. Clearing the other box runs its handler first, which
    // finds this one checked, so the cursor font box ends up enabled; it is greyed when neither is
    // on.
    connect(id_CursorInverted, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            id_MarkInverted->setChecked(false);
        id_CursorFontColor->setEnabled(on || id_MarkInverted->isChecked());
    });
    connect(id_MarkInverted, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            id_CursorInverted->setChecked(false);
        id_CursorFontColor->setEnabled(on || id_CursorInverted->isChecked());
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        const int at = id_BackColor->currentIndex();
        // Entry 17 takes the background's own colour from custom_[1]. The default, or an own
        // colour not chosen yet, is replaced below by the palette's base colour, so the dialog
        // gets a real colour.
        uint32_t back = at > 0 && at < 17 ? kFixedColors[static_cast<size_t>(at)] : custom_[1];
        if (at <= 0 || static_cast<int32_t>(back) < 0) {
            const QColor window = palette().color(QPalette::Base);
            back = uint32_t(window.red()) | uint32_t(window.green()) << 8 |
                   uint32_t(window.blue()) << 16;
        }
        if (ShowColorFiltersDialog(Handle(), back)) {
            id_ColorTypesEnabled->setChecked(true);
            // Posted, not sent: the owner refreshes when its message is processed, and this
            // handler does not wait for it.
            if (OwnerWindow)
                PostMessage(OwnerWindow, UM_REFRESH, 3, 0);
        }
    });
    BindCheck(PageColor, id_CursorInverted, "Colors", "InverseCursor");
    BindCheck(PageColor, id_MarkInverted, "Colors", "InverseSelection");
    // Off is written as "0", while on removes the key.
    Bind(PageColor, "Use colors by file type", kConfiguration, "ColorFilters",
         [this]() -> std::optional<std::string> {
             if (id_ColorTypesEnabled->isChecked())
                 return std::nullopt;
             return "0";
         });
    connect(id_ColorTypesEnabled, &QCheckBox::toggled, this, [this] { Changed(); });
    rows.push_back(id_CursorInverted);
    rows.push_back(id_MarkInverted);
    rows.push_back(id_ColorTypesEnabled);
    rows.push_back(Button3);
    id_colorexample = new ColorExample(this);
    rows.push_back(id_colorexample);
    // These connections come in addition to the ones to Changed(). The example is their context
    // object, so they end when it is deleted.
    for (QComboBox *box :
         {id_ForeColor, id_BackColor, id_MarkColor, id_CursorColor, id_CursorFontColor})
        connect(box, &QComboBox::currentIndexChanged, id_colorexample,
                [this] { id_colorexample->update(); });
    for (QCheckBox *box : {id_CursorInverted, id_MarkInverted})
        connect(box, &QCheckBox::toggled, id_colorexample, [this] { id_colorexample->update(); });
    auto *group = new QGroupBox(" Color ");
    SetTag(group, 100);
    auto *v = new QVBoxLayout(group);
    for (QWidget *w : rows)
        v->addWidget(w);
    return Column(this, {group});
}

void TDLGCONFIGALL::LoadColor() {
    const char *keys[] = {"ForeColor", "BackColor", "MarkColor", "CursorColor", "CursorText"};
    QComboBox *boxes[] = {id_ForeColor, id_BackColor, id_MarkColor, id_CursorColor,
                          id_CursorFontColor};
    for (int i = 0; i < 5; ++i) {
        std::string text = "-1";
        // An absent key counts as "-1", the default entry. The raw text is used because ShowColor
        // does its own parsing.
        if (const Setting *s = Declared("Colors", keys[i]); s && s->Present())
            text = s->RawAt();
        ShowColor(boxes[i], text, custom_[static_cast<size_t>(i)]);
    }
    if (const Setting *s = Declared("Colors", "InverseCursor"))
        id_CursorInverted->setChecked(ReadOn(s));
    if (const Setting *s = Declared("Colors", "InverseSelection"))
        id_MarkInverted->setChecked(ReadOn(s));
    // Set directly, because boxes that stay unchecked while loading send no signal.
    id_CursorFontColor->setEnabled(id_CursorInverted->isChecked() || id_MarkInverted->isChecked());
    if (const Setting *s = Declared(kConfiguration, "ColorFilters"))
        id_ColorTypesEnabled->setChecked(ReadOn(s));
}

QWidget *TDLGCONFIGALL::BuildMisc() {
    confirm_overwrite = Check("confirm_overwrite", "&Overwriting files", 112);
    confirm_readonly = Check("confirm_readonly", "Overwriting/Deleting &read-only files", 113);
    confirm_hidsys = Check("confirm_hidsys", "Overwriting/Deleting &hidden/system files", 114);
    confirm_mouse = Check("confirm_mouse", "&Drag&&Drop (copying files with mouse)", 115);
    confirm_dirs = Check("confirm_dirs", "Deleting &non-empty directories", 111);
    auto *confirm = Group(
        " Get confirmation before ",
        {confirm_overwrite, confirm_readonly, confirm_hidsys, confirm_mouse, confirm_dirs}, 110);
    const std::pair<QCheckBox *, const char *> keys[] = {{confirm_overwrite, "OverwriteFiles"},
                                                         {confirm_readonly, "OverwriteReadonly"},
                                                         {confirm_hidsys, "OverwriteHidSys"},
                                                         {confirm_mouse, "MouseActions"},
                                                         {confirm_dirs, "deleteDirs"}};
    for (const auto &[box, key] : keys)
        BindCheck(PageMisc, box, "Confirmation", key);

    FTP_Retry = Edit("FTP_Retry", 3);
    FTP_Retry->setProperty("field", "Number of times to retry if FTP server busy");
    FTP_retry_delay = Edit("FTP_retry_delay", 3);
    FTP_retry_delay->setProperty("field", "Delay between retries (seconds)");
    FtpTransferModeBox = Named(new QComboBox, "FtpTransferModeBox");
    // The text has one mode per line. Their order must match the letters in the field below and
    // the index chosen in LoadMisc.
    for (const QString &line : QString::fromStdString(TextById(texts::kTransferModes)).split('\n'))
        FtpTransferModeBox->addItem(line);
    BindEdit(PageMisc, FTP_Retry, "General", "ConnectRetries", &FtpIniPath);
    BindEdit(PageMisc, FTP_retry_delay, "General", "WaitDelay", &FtpIniPath);
    Bind(
        PageMisc, "Default transfer mode", "General", "transfermode",
        [this]() -> std::optional<std::string> {
            static const char *letters[] = {"X", "I", "A"};
            int i = FtpTransferModeBox->currentIndex();
            // No selection means that LoadMisc met a letter it does not know. Handing back the
            // stored value keeps it from being seen as a change.
            if (i < 0) {
                const Setting *s = Declared("General", "transfermode", nullptr, &FtpIniPath);
                return s ? std::optional<std::string>(ReadAsText(s, {})) : std::nullopt;
            }
            return std::string(letters[i]);
        },
        &FtpIniPath);
    connect(FtpTransferModeBox, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    // "Automatic" asks at once which files go as text.
    connect(FtpTransferModeBox, &QComboBox::activated, this, [this](int index) {
        // `activated` comes from the user's choice, also when the entry was selected already, so
        // the masks can be asked for again by picking it once more.
        if (index == 0 && !loading_)
            AskTextModeMasks(Handle());
    });
    auto *ftp =
        Group("FTP", {Labelled("Number of times to retry if FTP server busy", FTP_Retry, 170),
                      Labelled("Delay between retries (seconds)", FTP_retry_delay, 171),
                      Labelled("Default transfer mode:", FtpTransferModeBox, 172)});

    HOT_Control = Check("HOT_Control", "Control", 182);
    HOT_Alt = Check("HOT_Alt", "Alt", 183);
    HOT_Shift = Check("HOT_Shift", "Shift", 184);
    HOT_Keys = Named(new QComboBox, "HOT_Keys");
    for (const char *k : kHotKeyNames)
        HOT_Keys->addItem(k);
    // A box selects its first item by itself. Clearing that makes ShortcutKeyName give an empty
    // name until the user picks a key.
    HOT_Keys->setCurrentIndex(-1);
    HOT_Commands = Named(new QComboBox, "HOT_Commands");
    HOT_Commands->setEnabled(false);
    HOT_OKBTN = Named(new QPushButton("OK"), "HOT_OKBTN");
    HOT_OKBTN->setAutoDefault(false);
    HOT_OKBTN->setEnabled(false);
    auto *mods = new QWidget;
    auto *mh = new QHBoxLayout(mods);
    mh->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(HOT_Control), static_cast<QWidget *>(HOT_Alt),
                       static_cast<QWidget *>(HOT_Shift), static_cast<QWidget *>(HOT_Keys)})
        mh->addWidget(w);
    auto *cmd = new QWidget;
    auto *ch = new QHBoxLayout(cmd);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(HOT_Commands, 1);
    ch->addWidget(HOT_OKBTN);
    connect(HOT_Keys, &QComboBox::activated, this, [this] { HotKeyChosen(); });
    // Key and modifiers together make up the shortcut's name, so a change of either one looks up
    // its command anew.
    for (QCheckBox *b : {HOT_Control, HOT_Alt, HOT_Shift})
        connect(b, &QCheckBox::toggled, this, [this] { HotKeyChosen(); });
    connect(HOT_Commands, &QComboBox::activated, this, [this] {
        // Picking a command just arms the button. The choice reaches hotKeys_ through StoreHotKey,
        // called by this button or by ApplyConfiguration while the button is still enabled.
        HOT_OKBTN->setEnabled(true);
        Changed();
    });
    connect(HOT_OKBTN, &QPushButton::clicked, this, [this] { StoreHotKey(); });
    auto *hot = Group("Redefine hotkeys (Keyboard remapping)", {mods, cmd}, 180);
    return Column(this, {confirm, ftp, hot});
}

void TDLGCONFIGALL::LoadMisc() {
    const std::pair<QCheckBox *, const char *> keys[] = {{confirm_overwrite, "OverwriteFiles"},
                                                         {confirm_readonly, "OverwriteReadonly"},
                                                         {confirm_hidsys, "OverwriteHidSys"},
                                                         {confirm_mouse, "MouseActions"},
                                                         {confirm_dirs, "deleteDirs"}};
    for (const auto &[box, key] : keys)
        if (const Setting *s = Declared("Confirmation", key))
            box->setChecked(ReadOn(s));
    if (const Setting *s = Declared("General", "ConnectRetries", nullptr, &FtpIniPath))
        FTP_Retry->setText(QString::fromStdString(ReadAsText(s, {})));
    if (const Setting *s = Declared("General", "WaitDelay", nullptr, &FtpIniPath))
        FTP_retry_delay->setText(QString::fromStdString(ReadAsText(s, {})));
    if (const Setting *s = Declared("General", "transfermode", nullptr, &FtpIniPath)) {
        const std::string t = ReadAsText(s, {});
        FtpTransferModeBox->setCurrentIndex(t == "X" ? 0 : t == "I" ? 1 : t == "A" ? 2 : -1);
    }
    HOT_Commands->clear();
    // Stays entry 0: StoreHotKey turns it into an empty command, which removes the remapping.
    HOT_Commands->addItem(QString::fromStdString(TextById(texts::kDefaultCommandNoRemapping)));
    if (ConfigNotebookHooks().commandNames)
        for (const std::string &line : ConfigNotebookHooks().commandNames())
            HOT_Commands->addItem(QString::fromStdString(line));
}

// The modifiers come in the fixed order C, A, S, so Ctrl+Shift+F5 is "CS+F5" and F5 alone is "F5".
// The result is empty while no key is chosen, and callers stop at that.
std::string TDLGCONFIGALL::ShortcutKeyName() const {
    if (HOT_Keys->currentIndex() < 0)
        return {};
    std::string name;
    if (HOT_Control->isChecked())
        name += "C";
    if (HOT_Alt->isChecked())
        name += "A";
    if (HOT_Shift->isChecked())
        name += "S";
    if (!name.empty())
        name += "+";
    return name + ToStd(HOT_Keys->currentText());
}

void TDLGCONFIGALL::HotKeyChosen() {
    const std::string name = ShortcutKeyName();
    HOT_Commands->setEnabled(!name.empty());
    // The command shown next is the present state of the key and not a new choice, so there is
    // nothing to store yet.
    HOT_OKBTN->setEnabled(false);
    if (name.empty())
        return;
    std::string stored;
    bool pending = false;
    // Remappings made in this dialog and not written yet win over the file. The loop has no break,
    // so the latest entry for a key counts. `pending` is kept apart from the text because an empty
    // command is a choice too: no remapping.
    for (const auto &[key, command] : hotKeys_)
        if (QString::fromStdString(key).compare(QString::fromStdString(name),
                                                Qt::CaseInsensitive) == 0) {
            stored = command;
            pending = true;
        }
    if (!pending) {
        std::string part;
        if (const Setting *s = Declared("Shortcuts", name.c_str(), &part))
            stored = ReadAsText(s, part);
    }
    // A key without a command, or with one that is in no entry, shows the "no remapping" entry. An
    // entry matches when it begins with the stored command, whatever the case.
    int select = 0;
    if (!stored.empty())
        for (int i = 1; i < HOT_Commands->count(); ++i)
            if (HOT_Commands->itemText(i).startsWith(QString::fromStdString(stored),
                                                     Qt::CaseInsensitive)) {
                select = i;
                break;
            }
    HOT_Commands->setCurrentIndex(select);
}

void TDLGCONFIGALL::StoreHotKey() {
    const std::string name = ShortcutKeyName();
    if (name.empty())
        return;
    std::string command;
    if (HOT_Commands->currentIndex() > 0) {
        command = ToStd(HOT_Commands->currentText());
        // Keeps the first word of the entry, so "abc some text" is stored as "abc"; HotKeyChosen
        // finds the entry again by its beginning.
        command = command.substr(0, command.find(' '));
    }
    // A key remapped twice gets two entries, and the later one counts when it is looked up.
    hotKeys_.emplace_back(name, command);
    HOT_OKBTN->setEnabled(false);
    Changed();
}

QWidget *TDLGCONFIGALL::BuildPacker() {
    zip_likedirs = Check("zip_likedirs", "Treat archives like &directories", 120);
    BindCheck(PagePacker, zip_likedirs, "Packer", "ZIPlikeDirectory");
    // `edit` points to the member the loop below fills, so a further packer needs one more row
    // here and its pair in LoadPacker.
    struct Row {
        QLineEdit **edit;
        const char *name, *caption, *key;
        int tag;
    } rows[] = {{&arj_packer, "arj_packer", "&ARJ packer:", "ARJ", 123},
                {&lha_packer, "lha_packer", "&LHA packer:", "LHA", 125},
                {&rar_packer, "rar_packer", "&RAR packer:", "RAR", 127},
                {&uc2_packer, "uc2_packer", "&UC2 packer:", "UC2", 128},
                {&ace_packer, "ace_packer", "A&CE packer:", "ACE", 0}};
    arj_useinternal = Check("arj_useinternal", "Use internal ARJ unpac&ker if possible", 124);
    lzh_useinternal = Check("lzh_useinternal", "Use internal LHA unpacker if p&ossible", 126);
    BindCheck(PagePacker, arj_useinternal, "Packer", "InternalUnarj");
    BindCheck(PagePacker, lzh_useinternal, "Packer", "InternalUnlzh");
    std::vector<QWidget *> widgets{zip_likedirs};
    for (const Row &r : rows) {
        *r.edit = Edit(r.name, 255);
        (*r.edit)->setProperty("field", QString(r.caption).remove('&').remove(':'));
        BindEdit(PagePacker, *r.edit, "Packer", r.key);
        QWidget *row = Labelled(r.caption, *r.edit, r.tag);
        row->layout()->addWidget(BrowseButton(this, *r.edit, "*", ProgramsFolder));
        widgets.push_back(row);
        // Recognises the row by the pointer just stored, which places the internal unpacker's box
        // directly below its packer.
        if (*r.edit == arj_packer)
            widgets.push_back(arj_useinternal);
        else if (*r.edit == lha_packer)
            widgets.push_back(lzh_useinternal);
    }
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    for (QWidget *w : widgets)
        v->addWidget(w);
    v->addStretch(1);
    return page;
}

void TDLGCONFIGALL::LoadPacker() {
    const std::pair<QCheckBox *, const char *> boxes[] = {{zip_likedirs, "ZIPlikeDirectory"},
                                                          {arj_useinternal, "InternalUnarj"},
                                                          {lzh_useinternal, "InternalUnlzh"}};
    // A setting without a declaration leaves the widget as it was built; Bind has made no field
    // for it either, so nothing is written for it.
    for (const auto &[box, key] : boxes)
        if (const Setting *s = Declared("Packer", key))
            box->setChecked(ReadOn(s));
    const std::pair<QLineEdit *, const char *> rows[] = {{arj_packer, "ARJ"},
                                                         {lha_packer, "LHA"},
                                                         {rar_packer, "RAR"},
                                                         {uc2_packer, "UC2"},
                                                         {ace_packer, "ACE"}};
    for (const auto &[edit, key] : rows)
        if (const Setting *s = Declared("Packer", key))
            edit->setText(QString::fromStdString(ReadAsText(s, {})));
}

QWidget *TDLGCONFIGALL::BuildZipPacker() {
    zip_packer = Edit("zip_packer", 255);
    zip_packer->setProperty("field", "ZIP packer");
    zip_extract = Edit("zip_extract", 255);
    zip_extract->setProperty("field", "ZIP unpacker");
    zip_internalpack = Check("zip_internalpack", "Use internal ZIP &packer", 131);
    zip_zipnt = Check("zip_zipnt", "U&se ZIP-NT 2.01", 132);
    zip_useinternal = Check("zip_useinternal", "Always use &internal unzipping (if possible)", 134);
    BindCheck(PageZipPacker, zip_internalpack, "Packer", "InternalZip");
    BindCheck(PageZipPacker, zip_useinternal, "Packer", "InternalUnzip");
    // Checked with ZipNtVariant 3 this gives "3", checked with 0 it gives "2", and unchecked it
    // gives "0".
    Bind(PageZipPacker, "Use ZIP-NT 2.01", "Packer", "zipnt",
         [this]() -> std::optional<std::string> {
             // Checked without a known build: a version the user accepted.
             return std::to_string(zip_zipnt->isChecked() ? (ZipNtVariant ? ZipNtVariant : 2) : 0);
         });
    connect(zip_zipnt, &QCheckBox::toggled, this, [this] { Changed(); });
    // `clicked` comes from the user alone, while `toggled` also follows setChecked. The program is
    // therefore not examined when code sets the box; the browse button's handler calls
    // ZipNtChecked itself.
    connect(zip_zipnt, &QCheckBox::clicked, this, [this] { ZipNtChecked(); });
    connect(zip_internalpack, &QCheckBox::toggled, this, [this] { InternalPackChanged(); });
    BindEdit(PageZipPacker, zip_packer, "Packer", "ZIP");
    BindEdit(PageZipPacker, zip_extract, "Packer", "UnZIP");
    internalzip_default = Radio("internalzip_default", "&Default (6)", 136);
    internalzip_max = Radio("internalzip_max", "&Maximum (9)", 137);
    internalzip_min = Radio("internalzip_min", "&Fastest (1)", 138);
    internalzip_other = Radio("internalzip_other", "&Other:", 139);
    internalzip_value = Edit("internalzip_value", 1);
    internalzip_value->setProperty("field", "Compression (0-9)");
    const std::pair<QRadioButton *, const char *> presets[] = {
        {internalzip_default, "6"}, {internalzip_max, "9"}, {internalzip_min, "1"}};
    // The stored rate is the text of the edit; these buttons just fill it in. setText sends
    // textChanged, which enables Apply, but not textEdited, so a preset does not check "Other".
    for (const auto &[radio, digit] : presets)
        connect(radio, &QRadioButton::clicked, this,
                [this, d = digit] { internalzip_value->setText(d); });
    connect(internalzip_value, &QLineEdit::textEdited, this,
            [this] { internalzip_other->setChecked(true); });
    BindEdit(PageZipPacker, internalzip_value, "Packer", "InternalZipRate");
    internalzip_settemp = Radio("internalzip_settemp", "Default (&TEMP)", 142);
    internalzip_otherdir = Radio("internalzip_otherdir", "Ot&her:", 143);
    internalzip_tempdir = Edit("internalzip_tempdir", 259);
    connect(internalzip_otherdir, &QRadioButton::clicked, this,
            [this] { internalzip_tempdir->setFocus(); });
    connect(internalzip_tempdir, &QLineEdit::textEdited, this,
            [this] { internalzip_otherdir->setChecked(true); });
    for (QWidget *w : std::initializer_list<QWidget *>{internalzip_settemp, internalzip_otherdir})
        connect(static_cast<QRadioButton *>(w), &QRadioButton::toggled, this,
                [this] { Changed(); });
    connect(internalzip_tempdir, &QLineEdit::textChanged, this, [this] { Changed(); });
    // The folder as the settings keep it; the default folder removes the key.
    Bind(PageZipPacker, "Directory for temporary files", "Packer", "InternalzipTemp",
         [this]() -> std::optional<std::string> {
             // Converted in place by InputPathToProgram below, so the field gives the program's
             // path form while the edit keeps what was typed. The text counts while "Other" is
             // checked.
             std::string dir = ToStd(internalzip_tempdir->text());
             if (!internalzip_otherdir->isChecked())
                 return std::nullopt;
             if (!dir.empty() && !InputPathToProgram(dir))
                 return ToStd(internalzip_tempdir->text()); // refused by the check
             return dir;
         });
    // Runs when the folder is about to be written; a key to be removed is not checked. "Other"
    // with an empty folder is refused, as is a path that does not lead to an existing folder.
    CheckWith([this](const std::string &dir) {
        std::string linux;
        FsStat st;
        if (dir.empty() || !ProgramToLinux(dir, linux) || FsStatPath(linux, st) != 0 || !st.isDir)
            return FormatTextV(TextById(texts::kConfigInvalidPath),
                               ToStd(internalzip_tempdir->text()));
        return std::string();
    });
    zip_83name = Check("zip_83name", "Use &8.3 short filenames", 145);
    BindCheck(PageZipPacker, zip_83name, "Packer", "Zip83Name");
    zip_setdate = Check("zip_setdate", "S&et ZIP date to newest file date", 146);
    BindCheck(PageZipPacker, zip_setdate, "Packer", "ZipSetDateToNewest");
    auto *other = new QWidget;
    auto *oh = new QHBoxLayout(other);
    oh->setContentsMargins(0, 0, 0, 0);
    oh->addWidget(internalzip_other);
    oh->addWidget(internalzip_value, 1);
    CompressionGroup = Group("Compression (0-9)",
                             {internalzip_default, internalzip_max, internalzip_min, other}, 135);
    auto *otherDir = new QWidget;
    auto *dh = new QHBoxLayout(otherDir);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(internalzip_otherdir);
    dh->addWidget(internalzip_tempdir, 1);
    TempDirGroup = Group("Directory for temporary files", {internalzip_settemp, otherDir}, 141);
    auto *more = Group("Additional settings", {zip_83name, zip_setdate}, 144);
    QWidget *packRow = Labelled("&ZIP packer:", zip_packer, 130);
    packRow->layout()->addWidget(BrowseButton(this, zip_packer, "*", ProgramsFolder, [this] {
        // A chosen program is checked for ZIP-NT at once.
        const ZipNtBuild build = IdentifyZipNt(PackerProgramPath(ToStd(zip_packer->text())));
        // A build that needs a patch counts as known here, so that ZipNtChecked goes on to ask the
        // user about it.
        const bool known = build.kind != ZipNtKind::Unreadable && build.kind != ZipNtKind::Unknown;
        zip_zipnt->setChecked(known);
        if (known)
            ZipNtChecked();
    }));
    QWidget *unpackRow = Labelled("ZIP &unpacker:", zip_extract, 133);
    unpackRow->layout()->addWidget(BrowseButton(this, zip_extract, "*", ProgramsFolder));
    return Column(this, {packRow, zip_internalpack, zip_zipnt, unpackRow, zip_useinternal,
                         CompressionGroup, TempDirGroup, more});
}

// The compression, the folder and the extra settings belong to the internal packer and are greyed
// without it. LoadZipPacker calls this as well; loading_ then keeps Apply off.
void TDLGCONFIGALL::InternalPackChanged() {
    const bool on = zip_internalpack->isChecked();
    for (QWidget *w :
         std::initializer_list<QWidget *>{CompressionGroup, TempDirGroup, zip_83name, zip_setdate})
        w->setEnabled(on);
    Changed();
}

// The ZIP-NT box checked: the packer's program must be a build that packs
// names with blanks, or one the user accepts.
void TDLGCONFIGALL::ZipNtChecked() {
    // Does nothing while the page is loaded, so opening it brings up no message, and nothing when
    // the box was just cleared.
    if (loading_ || !zip_zipnt->isChecked())
        return;
    const std::string program = PackerProgramPath(ToStd(zip_packer->text()));
    const ZipNtBuild build = IdentifyZipNt(program);
    switch (build.kind) {
    case ZipNtKind::Usable:
    case ZipNtKind::Later:
        // The variant is remembered because the field writes it as the setting's number.
        ZipNtVariant = build.variant;
        break;
    case ZipNtKind::Unreadable:
        // The program could not be examined. The user is told, and both the box and the variant
        // stay as they are.
        MessageBox(Handle(), TextById(texts::kZipNtNeeded), TextById(texts::kPackerFileNotFound),
                   MB_OK | MB_ICONEXCLAMATION);
        break;
    case ZipNtKind::NeedsPatch:
        // The builds that need a patch are Windows programs: a patched
        // copy would not run here either, so they count as unknown.
    case ZipNtKind::Unknown:
        // Yes accepts the program as variant 2, the number the field also uses when no variant is
        // known. No clears the box again, and the field then gives "0".
        if (MessageBox(Handle(), TextById(texts::kZipNtNeeded), kCaption,
                       MB_YESNO | MB_ICONQUESTION) == IDYES)
            ZipNtVariant = 2;
        else
            zip_zipnt->setChecked(false);
        break;
    }
}

void TDLGCONFIGALL::LoadZipPacker() {
    if (const Setting *s = Declared("Packer", "ZIP"))
        zip_packer->setText(QString::fromStdString(ReadAsText(s, {})));
    if (const Setting *s = Declared("Packer", "UnZIP"))
        zip_extract->setText(QString::fromStdString(ReadAsText(s, {})));
    int rate = 6;
    // Without a declaration the rate is 6. A stored 12 is clamped to 9 and checks "Maximum"; a
    // rate such as 4 matches no preset and checks "Other".
    if (const Setting *s = Declared("Packer", "InternalZipRate"))
        rate = std::clamp(ReadNumber(s), 0, 9);
    internalzip_value->setText(QString::number(rate));
    (rate == 6   ? internalzip_default
     : rate == 9 ? internalzip_max
     : rate == 1 ? internalzip_min
                 : internalzip_other)
        ->setChecked(true);
    const std::pair<QCheckBox *, const char *> boxes[] = {{zip_setdate, "ZipSetDateToNewest"},
                                                          {zip_internalpack, "InternalZip"},
                                                          {zip_useinternal, "InternalUnzip"},
                                                          {zip_83name, "Zip83Name"}};
    for (const auto &[box, key] : boxes)
        if (const Setting *s = Declared("Packer", key))
            box->setChecked(ReadOn(s));
    if (const Setting *s = Declared("Packer", "zipnt"))
        ZipNtVariant = std::clamp(ReadNumber(s), 0, 3);
    zip_zipnt->setChecked(ZipNtVariant != 0);
    std::string temp;
    if (const Setting *s = Declared("Packer", "InternalzipTemp"))
        temp = ReadAsText(s, {});
    // The edit shows the folder in its display form; an empty one is passed by as it is and
    // selects the default folder.
    internalzip_tempdir->setText(QString::fromStdString(temp.empty() ? temp : ShownPath(temp)));
    (temp.empty() ? internalzip_settemp : internalzip_otherdir)->setChecked(true);
    // Called directly, because a box that stays unchecked sends no signal and the groups would
    // remain enabled.
    InternalPackChanged();
}

QWidget *TDLGCONFIGALL::BuildTabstops() {
    id_confExtAfterName = Radio("id_confExtAfterName", "Directly after the &name", 151);
    id_confExtAligned = Radio("id_confExtAligned", "&Aligned", 152);
    id_ShowCentury = Check("id_ShowCentury", "Show &century (4-digit year)", 158);
    id_UseAMPMFormat = Check("id_UseAMPMFormat", "12-hour clock (a&m/pm)", 160);
    id_AdjustWidth = Check("id_AdjustWidth", "Ad&just to the window width", 161);
    id_TabDefaults = Named(new QPushButton("De&fault"), "id_TabDefaults", 159);
    id_TabDefaults->setAutoDefault(false);
    id_sizeDisplay = Named(new QComboBox, "id_sizeDisplay");
    id_sizeDisplay->addItems({"bytes", "kbytes", "dynamic (x k/M/G)", "dynamic (x.x k/M/G)"});
    auto *ext = Group("Show file extensions", {id_confExtAfterName, id_confExtAligned}, 150);
    // The column stops: an edit and a small scroll bar each, whose up arrow
    // adds 1 and whose down arrow takes 1 away.
    struct TabRow {
        QLineEdit **edit;
        QScrollBar **bar;
        const char *name, *caption;
        int tag;
    } rows[] = {{&id_tabExt, &id_tabExtScroll, "id_tabExt", "E&xtension:", 154},
                {&id_tabSize, &id_tabSizeScroll, "id_tabSize", "&Size:", 155},
                {&id_TabDate, &id_TabDateScroll, "id_TabDate", "&Date:", 156},
                {&id_TabAttr, &id_TabAttrScroll, "id_TabAttr", "Attri&butes:", 157}};
    std::vector<QWidget *> stops;
    for (const TabRow &r : rows) {
        QLineEdit *edit = *r.edit = Edit(r.name, 5);
        QScrollBar *bar = *r.bar =
            Named(new QScrollBar(Qt::Vertical), (std::string(r.name) + "Scroll").c_str());
        // The bar rests at 1 in a range of 0 to 2, so one step leaves room in both directions: the
        // up arrow gives 0, the down arrow 2.
        bar->setRange(0, 2);
        bar->setValue(1);
        bar->setFixedHeight(edit->sizeHint().height());
        connect(bar, &QScrollBar::valueChanged, this, [this, edit, bar](int value) {
            if (value == 1)
                return;
            // Puts the bar back to its middle for the next step. The signals are blocked so that
            // this does not report a change, and the former state is restored afterwards.
            const bool blocked = bar->blockSignals(true);
            bar->setValue(1);
            bar->blockSignals(blocked);
            long long v = 0;
            // An edit without a number starts from the same fallback as in TabStopsShown: an up
            // step on an empty size gives 85 + 1 = 86.
            if (!ParseWhole(ToStd(edit->text()), v))
                v = edit == id_tabExt    ? 42
                    : edit == id_tabSize ? 85
                    : edit == id_TabDate ? 90
                                         : 152;
            if (v == -1)
                return; // an extension after its name stays there
            // The arrows stop at 0, so they cannot reach -1, which means "directly after the
            // name".
            v = std::max(0LL, v + (value < 1 ? 1 : -1));
            edit->setText(QString::number(v));
        });
        connect(edit, &QLineEdit::textChanged, this, [this] { TabsEdited(); });
        QWidget *row = Labelled(r.caption, edit, r.tag);
        row->layout()->addWidget(bar);
        stops.push_back(row);
    }
    stops.push_back(id_AdjustWidth);
    stops.push_back(id_TabDefaults);
    auto *positions = new QGroupBox("Tab positions");
    SetTag(positions, 153);
    auto *pv = new QVBoxLayout(positions);
    for (QWidget *w : stops)
        pv->addWidget(w);
    connect(id_confExtAligned, &QRadioButton::toggled, this, [this](bool aligned) {
        // The extension's stop survives switching to and fro: with 42 in the edit, "after the
        // name" keeps 42 in lastExtension_ and shows -1, and "Aligned" puts 42 back. While
        // loading, ShowTabStops sets the text itself.
        if (!loading_) {
            if (aligned) {
                id_tabExt->setText(QString::number(lastExtension_));
            } else {
                long long v = 0;
                if (ParseWhole(ToStd(id_tabExt->text()), v) && v >= 0)
                    lastExtension_ = int(v);
                id_tabExt->setText("-1");
            }
        }
        id_tabExt->setEnabled(aligned);
        id_tabExtScroll->setEnabled(aligned);
        TabsEdited();
    });
    connect(id_AdjustWidth, &QCheckBox::toggled, this, [this] { TabsEdited(); });
    connect(id_TabDefaults, &QPushButton::clicked, this, [this] {
        if (!ConfigNotebookHooks().defaultTabStops)
            return;
        TabStopUnits t = ConfigNotebookHooks().defaultTabStops();
        // The defaults come with the adjustment to the window switched on, whatever the hook gave.
        t.adjust = true;
        ShowTabStops(t);
        // ShowTabStops fills the edits silently, so the whole set is previewed with this one call.
        TabsEdited();
    });
    Bind(PageTabstops, "Show file extensions", kConfiguration, "Aligned extension",
         [this]() -> std::optional<std::string> {
             return id_confExtAligned->isChecked() ? "1" : "0";
         });
    BindCheck(PageTabstops, id_ShowCentury, kConfiguration, "ShowCentury");
    Bind(PageTabstops, "12-hour clock", kConfiguration, "ShowAMPM",
         [this]() -> std::optional<std::string> {
             if (id_UseAMPMFormat->isChecked())
                 return "1";
             return std::nullopt;
         });
    Bind(PageTabstops, "Size display", kConfiguration, "SizeStyle",
         [this]() -> std::optional<std::string> {
             // A box without a selection has index -1 and is written as 0.
             return std::to_string(std::max(0, id_sizeDisplay->currentIndex()));
         });
    // The stops go where the window keeps them: [Tabstops] and, winning over
    // it, the screen layout's list with the width they are for.
    const std::string screen =
        ConfigNotebookHooks().screenSection ? ConfigNotebookHooks().screenSection() : "";
    if (ConfigNotebookHooks().tabStops && !screen.empty()) {
        // Pointers to members let one loop bind the four stops. The keys do not run on without a
        // gap: size is 0, date 1, attributes 3 and extension 4.
        const std::pair<const char *, int TabStopUnits::*> keys[] = {{"0", &TabStopUnits::size},
                                                                     {"1", &TabStopUnits::date},
                                                                     {"3", &TabStopUnits::attr},
                                                                     {"4", &TabStopUnits::ext}};
        for (const auto &[key, member] : keys)
            Bind(PageTabstops, "Tab positions", "Tabstops", key,
                 [this, m = member]() -> std::optional<std::string> {
                     return std::to_string(TabStopsShown().*m);
                 });
        BindCheck(PageTabstops, id_AdjustWidth, "Tabstops", "AdjustWidth");
        // One text in the order size, date, attributes, extension, width, such as
        // "85,90,152,-1,600". It comes from the same TabStopsShown as the single keys, so both
        // places hold the same stops.
        Bind(PageTabstops, "Tab positions", screen, "Tabstops",
             [this]() -> std::optional<std::string> {
                 const TabStopUnits t = TabStopsShown();
                 return std::to_string(t.size) + "," + std::to_string(t.date) + "," +
                        std::to_string(t.attr) + "," + std::to_string(t.ext) + "," +
                        std::to_string(t.width);
             });
    }
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             id_confExtAfterName, id_confExtAligned, id_UseAMPMFormat})
        connect(b, &QAbstractButton::toggled, this, [this] { Changed(); });
    connect(id_sizeDisplay, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    return Column(this, {ext, positions, id_ShowCentury, id_UseAMPMFormat,
                         Labelled("Size display:", id_sizeDisplay, 162)});
}

// Collects the page's stops for the preview and for writing. A text that is no number from -1 to
// 99999 gives the fallback, and -1 is raised to 0 except for an extension that follows its name.
// The width is not edited here and is passed on from tabsSaved_.
TabStopUnits TDLGCONFIGALL::TabStopsShown() const {
    auto value = [](const QLineEdit *e, int fallback) {
        long long v = 0;
        return ParseWhole(ToStd(e->text()), v) && v >= -1 && v <= 99999 ? int(v) : fallback;
    };
    TabStopUnits t;
    t.size = std::max(0, value(id_tabSize, 85));
    t.date = std::max(0, value(id_TabDate, 90));
    t.attr = std::max(0, value(id_TabAttr, 152));
    t.ext = id_confExtAligned->isChecked() ? std::max(0, value(id_tabExt, 42)) : -1;
    t.width = tabsSaved_.width;
    t.adjust = id_AdjustWidth->isChecked();
    return t;
}

void TDLGCONFIGALL::ShowTabStops(const TabStopUnits &t) {
    // The former state is put back at the end, not plain false: when called from LoadTabstops the
    // page is still loading and must stay silent.
    const bool was = loading_;
    loading_ = true; // one preview for the whole set, below
    id_tabSize->setText(QString::number(t.size));
    id_TabDate->setText(QString::number(t.date));
    id_TabAttr->setText(QString::number(t.attr));
    // With -1 the former stop is kept, so that checking "Aligned" later still has a number to put
    // back.
    if (t.ext >= 0)
        lastExtension_ = t.ext;
    id_tabExt->setText(QString::number(t.ext >= 0 ? t.ext : -1));
    (t.ext >= 0 ? id_confExtAligned : id_confExtAfterName)->setChecked(true);
    id_tabExt->setEnabled(t.ext >= 0);
    id_tabExtScroll->setEnabled(t.ext >= 0);
    id_AdjustWidth->setChecked(t.adjust);
    loading_ = was;
}

// A change of a stop shows in the panels at once.
void TDLGCONFIGALL::TabsEdited() {
    // Stops set by the code must not reach the panels, and neither must those of a page that has
    // not been filled yet.
    if (loading_ || !loaded_[PageTabstops])
        return;
    if (ConfigNotebookHooks().previewTabStops) {
        ConfigNotebookHooks().previewTabStops(TabStopsShown());
        // Tells RestoreTabStops and ApplyConfiguration that a preview is running and has to be
        // ended.
        tabsPreviewed_ = true;
    }
    Changed();
}

// Ends a running preview with false, where ApplyConfiguration ends it with true after writing.
// Clearing the flag makes a second call do nothing.
void TDLGCONFIGALL::RestoreTabStops() {
    if (tabsPreviewed_ && ConfigNotebookHooks().endTabPreview)
        ConfigNotebookHooks().endTabPreview(false);
    tabsPreviewed_ = false;
}

void TDLGCONFIGALL::LoadTabstops() {
    auto on = [](const char *key) {
        const Setting *s = Declared(kConfiguration, key);
        return s && ReadOn(s);
    };
    id_ShowCentury->setChecked(on("ShowCentury"));
    id_UseAMPMFormat->setChecked(on("ShowAMPM"));
    int style = 0;
    if (const Setting *s = Declared(kConfiguration, "SizeStyle"))
        style = std::clamp(ReadNumber(s), 0, 3);
    id_sizeDisplay->setCurrentIndex(style);
    // The stops in use come from the hook. Without it the built-in values serve, and the setting
    // decides whether the extension has a stop. tabsSaved_ is set before the page is shown because
    // TabStopsShown takes the width from it.
    if (ConfigNotebookHooks().tabStops) {
        tabsSaved_ = ConfigNotebookHooks().tabStops();
    } else {
        tabsSaved_ = TabStopUnits{};
        if (!on("Aligned extension"))
            tabsSaved_.ext = -1;
    }
    ShowTabStops(tabsSaved_);
    // The panels know the stops; the switch follows the settings file.
    (on("Aligned extension") ? id_confExtAligned : id_confExtAfterName)->setChecked(true);
}

// ---- the frame ----------------------------------------------------------------

void TDLGCONFIGALL::LoadPage(int page) {
    // A page is loaded once; reading it again when the user comes back to the tab would wipe out
    // changes not applied yet. An index outside the pages is ignored, such as the -1 of a notebook
    // without a current tab.
    if (page < 0 || page >= int(loaded_.size()) || loaded_[static_cast<size_t>(page)])
        return;
    // Opening a tab is no change, so the state of the button is kept across the loading and set
    // again at the end.
    const bool applyOn = Apply->isEnabled();
    loading_ = true;
    switch (page) {
    case PageLayout:
        LoadLayout();
        break;
    case PageOperation:
        LoadOperation();
        break;
    case PageDisplay:
        LoadDisplay();
        break;
    case PageLanguage:
        LoadLanguage();
        break;
    case PageEditView:
        LoadEditView();
        break;
    case PageFont:
        LoadFont();
        break;
    case PageColor:
        LoadColor();
        break;
    case PageMisc:
        LoadMisc();
        break;
    case PagePacker:
        LoadPacker();
        break;
    case PageZipPacker:
        LoadZipPacker();
        break;
    case PageTabstops:
        LoadTabstops();
        break;
    default:
        break;
    }
    // From here on ApplyConfiguration takes the page's fields into account.
    loaded_[static_cast<size_t>(page)] = true;
    // The value to compare with is what the filled widgets give, not the stored text. A stored
    // value the widgets cannot show, such as a number that was clamped, is therefore not rewritten
    // until the user changes the control.
    for (Field &f : fields_)
        if (f.page == page)
            f.shown = f.text();
    loading_ = false;
    Apply->setEnabled(applyOn);
}

void TDLGCONFIGALL::SelectPage(int page) {
    if (page < 0 || page >= Notebook->count())
        page = 0;
    // The notebook reports a change just when the index differs. Page 0 is current from the start
    // and has to be loaded directly; otherwise the signal leads to LoadPage.
    if (Notebook->currentIndex() == page)
        LoadPage(page);
    else
        Notebook->setCurrentIndex(page);
}

bool TDLGCONFIGALL::CheckField(const Field &f, const std::string &text) const {
    // Shows the message and gives false, so a rule can refuse and return in one statement. The
    // first rule that fails ends the checking.
    auto refuse = [this](const std::string &message) {
        MessageBox(Handle(), message, kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    // A value must fit on one line of the settings file, so line breaks are refused before the
    // rules of its type.
    if (text.find_first_of("\r\n") != std::string::npos)
        return refuse(FormatTextV(TextById(texts::kConfigValueRefused), f.label, text));
    // The field's own test, set through CheckWith, comes before the type's rule and brings its own
    // message.
    if (f.check) {
        if (std::string message = f.check(text); !message.empty()) {
            QApplication::beep();
            return refuse(message);
        }
    }
    if (auto *i = dynamic_cast<const IntSetting *>(f.setting)) {
        long long v = 0;
        // Both limits belong to the range: with 0 and 9, "9" passes and "10" is refused. Text that
        // is no whole number gets the same message.
        if (!ParseWhole(text, v) || v < i->Lowest() || v > i->Highest())
            return refuse(FormatTextV(TextById(texts::kConfigNeedsNumber), f.label, i->Lowest(),
                                      i->Highest()));
    } else if (dynamic_cast<const SwitchSetting *>(f.setting)) {
        if (text != "0" && text != "1")
            return refuse(FormatTextV(TextById(texts::kConfigValueRefused), f.label, text));
    } else if (auto *t = dynamic_cast<const TextSetting *>(f.setting)) {
        // Counts the bytes of the UTF-8 text, while the edit's own limit counts characters, so a
        // text with accented letters can pass the edit and still be too long here.
        if (text.size() > t->MaxLength())
            return refuse(
                FormatTextV(TextById(texts::kConfigTextTooLong), f.label, int(t->MaxLength())));
    } else if (auto *l = dynamic_cast<const LetterSetting *>(f.setting)) {
        // The length must be tested first: for an empty text text[0] is the zero character, which
        // strchr finds at the end of the allowed letters.
        if (text.size() != 1 || !strchr(l->Allowed(), text[0]))
            return refuse(FormatTextV(TextById(texts::kConfigValueRefused), f.label, text));
    }
    return true;
}

// Works in two steps: first the changed fields are checked and collected, then they are written
// together. A refused field returns before anything is written, and the notes of what is stored
// are updated after the write has succeeded.
bool TDLGCONFIGALL::ApplyConfiguration() {
    std::vector<SettingEdit> edits;
    std::vector<Field *> written;
    for (Field &f : fields_) {
        // The widgets of a page that was never opened still have the state they were built with,
        // which says nothing about the settings.
        if (!loaded_[static_cast<size_t>(f.page)])
            continue;
        std::optional<std::string> now = f.text();
        // An unchanged text is passed over, and so is the marker for "leave the key alone". Two
        // missing values count as equal, so a key that is already to be absent is not removed
        // again.
        if (now == f.shown || now == kUnchanged)
            continue;
        if (now && !CheckField(f, *now)) {
            // Brings up the page of the refused field, so the user sees what the message was
            // about.
            Notebook->setCurrentIndex(f.page);
            return false;
        }
        // A missing value becomes an empty text with the last flag set, which asks for the key's
        // removal.
        edits.push_back({f.setting, f.part, now.value_or(std::string()), !now});
        // Pointers into fields_ stay valid here: the fields are added while the dialog is
        // constructed and not afterwards.
        written.push_back(&f);
        // Old command lines not to be saved go at once.
        if (std::string_view(f.setting->Key().key) == "SaveCommands" && now == "0")
            if (const Setting *history = Declared("Command line history", "0"))
                edits.push_back({history, {}, {}, true, true});
    }
    std::string part;
    // Any one shortcut serves to find the declaration that stands for the section; the name of the
    // key that is really meant goes into the edit as its part.
    const Setting *shortcuts = Declared("Shortcuts", "F1", &part);
    for (const auto &[key, command] : hotKeys_)
        if (shortcuts)
            edits.push_back({shortcuts, key, command, command.empty()});
    if (HOT_OKBTN->isEnabled() && shortcuts) {
        // A command chosen but not stored with its own button counts too.
        StoreHotKey();
        // StoreHotKey has added an entry, as the button is enabled only after a key was chosen.
        // The loop above is already through, so the entry gets its edit here. The button is now
        // off, so a further Apply does not add it again.
        const auto &[key, command] = hotKeys_.back();
        edits.push_back({shortcuts, key, command, command.empty()});
    }
    // With nothing to write the rest still runs: an edited menu file is reported and a preview of
    // the tab stops is ended.
    if (!edits.empty()) {
        std::string failed;
        if (!WriteSettings(edits, &failed)) {
            std::string path = ResolveProfilePath(failed);
            MessageBox(
                Handle(),
                FormatTextV(TextById(texts::kConfigNotWritten), path.empty() ? failed : path),
                kCaption, MB_OK | MB_ICONHAND);
            // Leaves before the shown values and hotKeys_ are touched, so the next attempt
            // collects the same edits again.
            return false;
        }
    }
    bool language = false, menu = false;
    for (Field *f : written) {
        // What was written becomes the new value to compare with, so a second Apply without
        // further changes writes nothing.
        f->shown = f->text();
        language = language || std::string_view(f->setting->Key().key) == "LanguageIni";
        menu = menu || std::string_view(f->setting->Key().key) == "Mainmenu";
    }
    if (language && ConfigNotebookHooks().languageChanged)
        ConfigNotebookHooks().languageChanged();
    // An edit of the menu file counts like a change of its name. The flag is cleared at once, so
    // the change is reported a single time.
    menu = menu || menuEdited_;
    menuEdited_ = false;
    if (menu && ConfigNotebookHooks().menuFileChanged)
        ConfigNotebookHooks().menuFileChanged();
    if (!hotKeys_.empty()) {
        // Cleared after the write; until then these entries are what HotKeyChosen shows in place
        // of the file's.
        hotKeys_.clear();
        ShortcutsChanged = true;
        if (ConfigNotebookHooks().shortcutsChanged)
            ConfigNotebookHooks().shortcutsChanged();
    }
    if (loaded_[PageTabstops]) {
        // What was written is what Cancel keeps from now on.
        tabsSaved_ = TabStopsShown();
        // true keeps the previewed stops, since they are now the stored ones. With the flag
        // cleared, a later Cancel leaves them in place.
        if (tabsPreviewed_ && ConfigNotebookHooks().endTabPreview)
            ConfigNotebookHooks().endTabPreview(true);
        tabsPreviewed_ = false;
    }
    // The main window is told when it is the owner. SendMessage returns after it has handled the
    // refresh.
    if (OwnerWindow && OwnerWindow == MainFormHandle())
        SendMessage(OwnerWindow, UM_REFRESH, 3, 0);
    return true;
}

void ShowConfigDialog(HWND owner, int page) {
    TDLGCONFIGALL form;
    form.OwnerWindow = owner;
    // Loads the page before the dialog is shown. OwnerWindow is set first, as the form's handlers
    // use it.
    form.SelectPage(page);
    // The suggested size, but at least 520 wide.
    form.resize(std::max(form.sizeHint().width(), 520), form.sizeHint().height());
    // Leaving without OK drops the running preview. After Apply none is running, so only stops
    // tried since then are taken back.
    if (form.ShowModalOver(owner) != mrOk)
        form.RestoreTabStops();
}
