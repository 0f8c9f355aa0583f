// The "Associate" dialog; see assocdlg.h.
#include "mainwin/editors/assocdlg.h"

#include "mainwin/editors/editors.h"
#include "mainwin/editors/filetypedlg.h"

#include "mainwin/mainsettings.h"
#include "platform/core/ascii.h"
#include "platform/core/assoc.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/core/mimeapps.h"
#include "platform/core/spawn.h"
#include "platform/ui/qtdialogs.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Binds a file extension to a program or a file type, either in the association table, the
// desktop's defaults and SystemExtensions, or in OwnViewers alone. RunAssociateDialog picks the
// mode from the ini file's name; FormShow then fills both boxes, and a change of the extension
// looks up its association. OK, or a Yes to the question on switching extensions, runs
// SaveAssociation, which resolves the text to a listed type or, through FindAssociationProgram, to
// a program. filling_ marks changes made by the code itself, changed_ an unsaved edit, and saved_
// that something was stored. typeNames_ runs parallel to the association box, so the two must be
// filled together.
constexpr const char *kCaption = "Quorvane";

std::string WithoutBlanks(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = LowerAsciiChar(c);
    return s;
}

bool StartsWith(const std::string &s, const std::string &head) {
    return s.compare(0, head.size(), head) == 0;
}

// A command cut before the blank in front of the word that holds its first
// "%" ("prog %1" and prog "%1" -> "prog").
std::string CutBeforePercent(const std::string &command) {
    const size_t pct = command.find('%');
    if (pct == std::string::npos)
        return command;
    // In prog "%1" the percent sign is at 6 and the blank before it at 4, so the opening quote
    // goes too. With no blank before the percent sign nothing is left of the command.
    const size_t blank = command.rfind(' ', pct);
    size_t end = blank == std::string::npos ? 0 : blank;
    while (end > 0 && command[end - 1] == ' ')
        --end;
    return command.substr(0, end);
}

// An [Extensions] value without its " ^.ext" tail.
std::string CutBeforeCaret(const std::string &value) {
    const size_t caret = value.find(" ^");
    return caret == std::string::npos ? value : value.substr(0, caret);
}

// An executable regular file at the Linux path.
bool IsProgramFile(const std::string &linuxPath) {
    FsStat st;
    return FsStatPath(linuxPath, st) == 0 && st.isRegular &&
           FsCheckAccess(linuxPath, FsAccess::Execute) == 0;
}

// A program's name as the user wrote it -> its absolute Linux path, "" when
// it names no program.
std::string ProgramPathOf(const std::string &name) {
    if (name.empty())
        return {};
    // A bare name is searched on the PATH; a slash, backslash or colon makes it a path, which must
    // turn out absolute and executable.
    if (name.find_first_of("/\\:") == std::string::npos)
        return FindProgramOnPath(name);
    std::string linux = name;
    if (name[0] != '/' && !ProgramToLinux(name, linux))
        return {};
    if (linux.empty() || linux[0] != '/')
        return {};
    return IsProgramFile(linux) ? linux : std::string();
}

} // namespace

// Splits a command text into the program's absolute path and its parameters. Both results are
// cleared first and stay empty when the answer is false.
bool FindAssociationProgram(const std::string &text, std::string &program,
                            std::vector<std::string> &params) {
    program.clear();
    params.clear();
    std::string t = text;
    // For a text of blanks only the search gives npos; the min turns that into the size, so the
    // whole text goes.
    t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
    if (t.empty())
        return false;
    // A leading quote settles where the program ends, so only the first word is tried, without the
    // search below.
    if (t[0] == '"') {
        std::vector<std::string> words = SplitCommandWords(t);
        if (words.empty())
            return false;
        program = ProgramPathOf(ExpandEnvVars(words[0]));
        if (program.empty())
            return false;
        params.assign(words.begin() + 1, words.end());
        return true;
    }
    // The longest-first search of the old program finder is a shortest-first
    // one here: "/opt/my tools/run x" tries "/opt/my", then "/opt/my tools/run".
    size_t end = 0;
    // The first head that names a program wins: if "/opt/my" were itself executable, "tools/run"
    // and "x" would become its parameters. The last round has end at npos and tries the whole
    // text, which then leaves no parameters.
    while (end != std::string::npos) {
        end = t.find(' ', end + 1);
        const std::string head = t.substr(0, end);
        const std::string found = ProgramPathOf(ExpandEnvVars(head));
        if (!found.empty()) {
            program = found;
            if (end != std::string::npos)
                params = SplitCommandWords(t.substr(end + 1));
            return true;
        }
    }
    return false;
}

// Only builds the controls and connects them. The lists and the starting extension come in when
// the dialog is shown, through OnShowModal and FormShow.
TASSOCIATEDLG::TASSOCIATEDLG(QWidget *owner, const std::string &extension, bool registryMode,
                             bool refusePrograms, bool mainIni)
    : tMorvaForm(owner), startExt_(extension), registry_(registryMode), refuse_(refusePrograms),
      mainIni_(mainIni) {
    setObjectName("ASSOCIATEDLG");
    setWindowTitle("Associate");
    HelpContext = 130;
    auto *extLabel = new QLabel("E&xtension:", this);
    id_as_extension = new QComboBox(this);
    id_as_extension->setObjectName("id_as_extension");
    id_as_extension->setEditable(true);
    id_as_extension->setInsertPolicy(QComboBox::NoInsert);
    id_as_extension->lineEdit()->setMaxLength(255);
    extLabel->setBuddy(id_as_extension);
    auto *assocLabel = new QLabel("&Associate with:", this);
    id_as_assotiations = new QComboBox(this);
    id_as_assotiations->setObjectName("id_as_assotiations");
    id_as_assotiations->setEditable(true);
    // Without NoInsert, Enter would add the typed text as an entry of its own, and the box would
    // no longer match typeNames_ index by index.
    id_as_assotiations->setInsertPolicy(QComboBox::NoInsert);
    AcceptAnyLength(id_as_assotiations->lineEdit());
    id_as_assotiations->setMinimumWidth(420);
    assocLabel->setBuddy(id_as_assotiations);
    id_as_search = new QPushButton("&New type...", this);
    id_as_search->setObjectName("id_as_search");
    id_as_search->setAutoDefault(false);
    id_as_edit = new QPushButton("&Edit type...", this);
    id_as_edit->setObjectName("id_as_edit");
    id_as_edit->setAutoDefault(false);
    // File types exist in the association table only.
    id_as_edit->setVisible(registry_);
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(extLabel);
    layout->addWidget(id_as_extension);
    layout->addWidget(assocLabel);
    layout->addWidget(id_as_assotiations);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(id_as_search);
    buttons->addWidget(id_as_edit);
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    id_globalhelp = NewHelpButton(this);
    buttons->addWidget(id_globalhelp);
    layout->addLayout(buttons);

    connect(Ok, &QPushButton::clicked, this, &TASSOCIATEDLG::OkClick);
    connect(Cancel, &QPushButton::clicked, this, &TASSOCIATEDLG::CancelClick);
    connect(id_as_search, &QPushButton::clicked, this, &TASSOCIATEDLG::id_as_searchClick);
    connect(id_as_edit, &QPushButton::clicked, this, &TASSOCIATEDLG::id_change_click);
    // Qt sends this signal for changes made by code as well. Without the filling_ test, refilling
    // the lists would run the look-up, and could ask about saving, in the middle of the work.
    connect(id_as_extension, &QComboBox::currentTextChanged, this, [this] {
        if (!filling_)
            id_as_extensionChange();
    });
    // Only a change outside a refill counts as the user's edit, which id_as_extensionChange later
    // offers to save.
    connect(id_as_assotiations, &QComboBox::currentTextChanged, this, [this] {
        if (!filling_)
            changed_ = true;
    });
    OnShowModal = [this] { FormShow(); };
}

// Takes the extension without its dot, as do WriteExtensions and the settings behind both.
std::string TASSOCIATEDLG::ReadExtensions(const std::string &ext) const {
    return (mainIni_ ? OwnViewers : SystemExtensions).ReadAt(ext);
}

// An empty value removes the entry instead of storing an empty one; SaveAssociation uses this to
// clear an association.
bool TASSOCIATEDLG::WriteExtensions(const std::string &ext, const std::string &value) const {
    const TextSetting &s = mainIni_ ? OwnViewers : SystemExtensions;
    return value.empty() ? s.RemoveAt(ext) : s.WriteAt(ext, value);
}

// The first entry in list order that begins with the text, case-sensitive, or -1. An empty text
// would match entry 0, so the callers here pass one that is not empty.
int TASSOCIATEDLG::EntryStartingWith(const std::string &text) const {
    const QString t = QString::fromStdString(text);
    for (int i = 0; i < id_as_assotiations->count(); ++i)
        if (id_as_assotiations->itemText(i).startsWith(t))
            return i;
    return -1;
}

// Collects into local lists, sorts them and only then fills the boxes. Callers set filling_ first,
// because clearing and adding items changes the boxes' texts.
void TASSOCIATEDLG::FillLists() {
    const std::string none = TextById(texts::kNoneText);
    std::vector<std::string> exts;
    std::vector<std::pair<std::string, std::string>> entries; // text, type name
    auto addEntry = [&](const std::string &text, const std::string &type) {
        // Skips a text that an earlier entry already begins with: after "kate -n" a plain "kate"
        // is not added, while in the opposite order both are listed.
        for (const auto &e : entries)
            if (StartsWith(e.first, text))
                return;
        entries.emplace_back(text, type);
    };
    auto addExt = [&](const std::string &e) {
        if (!e.empty() && std::find(exts.begin(), exts.end(), e) == exts.end())
            exts.push_back(e);
    };
    if (registry_) {
        for (const std::string &key : AssociationTableKeys()) {
            // Keys with a backslash are subkeys such as a type's shell\open\command; only
            // top-level keys name an extension or a type.
            if (key.find('\\') != std::string::npos)
                continue;
            if (key[0] == '.') {
                addExt(key.substr(1));
                continue;
            }
            std::string command;
            // A type without an open command has nothing to start, so it is not offered.
            if (!AssociationValue(key + "\\shell\\open\\command", "", command) || command.empty())
                continue;
            std::string description;
            // A description of fewer than two bytes counts as none, and the type's key stands in
            // for it.
            if (!AssociationValue(key, "", description) || description.size() < 2)
                description = key;
            // Gives, for example, "Text file (kate %1)". id_as_extensionChange finds the entry by
            // the description followed by " (", so the two places must keep the same form.
            addEntry(description + " (" + command + ")", key);
        }
    }
    const TextSetting &s = mainIni_ ? OwnViewers : SystemExtensions;
    for (const std::string &ext : s.Parts()) {
        const std::string value = s.ReadAt(ext);
        // An entry holding the "none" text counts as no association, so its extension is not
        // listed either.
        if (value.empty() || value == none)
            continue;
        addExt(ext);
        // With the association table in use the box offers types only. Otherwise it offers the
        // stored commands, which carry an empty type name.
        if (!registry_)
            addEntry(CutBeforeCaret(value), {});
    }
    std::sort(exts.begin(), exts.end());
    // Text and type name are sorted as pairs, so they stay together when they are split between
    // the box and typeNames_.
    std::sort(entries.begin(), entries.end());
    id_as_extension->clear();
    for (const std::string &e : exts)
        id_as_extension->addItem(QString::fromStdString(e));
    id_as_assotiations->clear();
    typeNames_.clear();
    // The "none" text is always entry 0 and gets an empty type name, which keeps the indexes of
    // box and typeNames_ equal.
    id_as_assotiations->addItem(QString::fromStdString(none));
    typeNames_.emplace_back();
    for (const auto &[text, type] : entries) {
        id_as_assotiations->addItem(QString::fromStdString(text));
        typeNames_.push_back(type);
    }
}

void TASSOCIATEDLG::FormShow() {
    filling_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillLists();
    QApplication::restoreOverrideCursor();
    // filling_ is still set, so this does not start the look-up; the direct call below does so
    // once, after both lists are complete.
    id_as_extension->setEditText(QString::fromStdString(startExt_));
    filling_ = false;
    id_as_extensionChange();
    // What the box shows now is the stored state, not an edit to ask about.
    changed_ = false;
    id_as_assotiations->setFocus();
    id_as_assotiations->lineEdit()->selectAll();
}

// Turns "txt" or "t xt" into ".txt" and leaves ".txt" as it is. An empty text gives ".", so the
// result has at least one character and substr(1) on it cannot throw.
std::string TASSOCIATEDLG::SubKeyOf(const std::string &extension) const {
    const std::string e = WithoutBlanks(extension);
    return e.find('.') != std::string::npos ? e : "." + e;
}

// Runs on each change of the extension's text. It first settles an unsaved edit of the previous
// extension, then shows what the new one is associated with.
void TASSOCIATEDLG::id_as_extensionChange() {
    if (changed_) {
        // Cleared before the question, so one edit is asked about once. After a No or a failed
        // save the edit is lost, because the box is refilled below.
        changed_ = false;
        const std::string question =
            FormatText(TextById(texts::kAssociationChangedSave), {FmtArg(subKey_)});
        // The extension box already shows the new text, so the old extension comes from subKey_.
        // The association box still holds the edit, and SaveAssociation reads it from there.
        if (MessageBox(Handle(), question, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
            SaveAssociation(subKey_);
    }
    filling_ = true;
    const std::string subKey = SubKeyOf(StdStr(id_as_extension->currentText()));
    int selected = -1;
    std::string text;
    // The sources are tried in order: the extension's type in the table, an open command under the
    // extension's own key, then the [Extensions] entry. A later one is used only if the earlier
    // ones gave nothing to show.
    if (registry_) {
        std::string type;
        if (AssociationValue(subKey, "", type) && type.size() >= 2) {
            std::string description;
            if (!AssociationValue(type, "", description) || description.empty())
                description = type;
            selected = EntryStartingWith(description + " (");
        }
        std::string command;
        if (selected < 0 && AssociationValue(subKey + "\\shell\\open\\command", "", command))
            text = CutBeforePercent(command);
    }
    if (selected < 0 && text.empty()) {
        const std::string value = CutBeforeCaret(ReadExtensions(subKey.substr(1)));
        if (!value.empty()) {
            // In table mode the entries read "description (command)", so a stored command is not
            // looked up among them and goes in as plain text.
            if (!registry_)
                selected = EntryStartingWith(value);
            if (selected < 0)
                text = value;
        }
    }
    if (selected >= 0) {
        id_as_assotiations->setCurrentIndex(selected);
    } else {
        // Drops the current entry before the free text goes in; otherwise the previous extension's
        // entry would stay current behind a text that is not its own.
        id_as_assotiations->setCurrentIndex(-1);
        id_as_assotiations->setEditText(QString::fromStdString(text));
    }
    // Set last, because the question at the top needs the previous extension.
    subKey_ = subKey;
    filling_ = false;
}

namespace {

// Enter (win.ini's [Extensions]) and the desktop's default of the extension
// `subKey` (".ext") start the open command of `type`.
void StoreTypeCommandFor(const std::string &subKey, const std::string &type) {
    std::string command;
    AssociationValue(type + "\\shell\\open\\command", "", command);
    // For ".txt" and the command kate "%1" this stores "kate ^.txt" under "txt".
    SystemExtensions.WriteAt(subKey.substr(1), CutBeforePercent(command) + " ^" + subKey);
    std::string program;
    std::vector<std::string> params;
    const std::string mime = MimeTypeOfExtension(subKey);
    // The desktop's default is left alone when the extension has no MIME type or the command's
    // program cannot be found.
    if (!mime.empty() && FindAssociationProgram(command, program, params)) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), params.begin(), params.end());
        std::string id;
        SetDesktopDefault(mime, argv, type, id);
    }
}

} // namespace

// Goes through the extensions whose table value names this type, ignoring case, and writes their
// win.ini entry and desktop default again from the type's present open command.
void FollowTypeCommand(const std::string &type) {
    for (const std::string &key : AssociationTableKeys()) {
        std::string value;
        // The size test leaves out a key that is just ".", which would give an empty name in
        // [Extensions].
        if (key.size() > 1 && key[0] == '.' && key.find('\\') == std::string::npos &&
            AssociationValue(key, "", value) && EqualNoCaseAscii(value, type))
            StoreTypeCommandFor(key, type);
    }
}

// Points the extension at a listed type and leaves the type itself unchanged. Answers false if the
// text matches no entry with a type, or if the table refuses the value.
bool TASSOCIATEDLG::AssignExistingType(const std::string &subKey, const std::string &text) {
    const int i = EntryStartingWith(text);
    if (i < 0 || size_t(i) >= typeNames_.size() || typeNames_[size_t(i)].empty())
        return false;
    const std::string &type = typeNames_[size_t(i)];
    if (!SetAssociationValue(subKey, "", type))
        return false;
    // The extension now takes its command from the type, so a command stored under its own key
    // must not stay beside it.
    DeleteAssociationKey(subKey + "\\shell");
    StoreTypeCommandFor(subKey, type);
    saved_ = true;
    return true;
}

// Stores what the association box shows for the extension, or removes the association. False means
// the input was refused or the program or table entry failed; OkClick then keeps the dialog open.
bool TASSOCIATEDLG::SaveAssociation(const std::string &extension) {
    if (extension.find('*') != std::string::npos) {
        QApplication::beep();
        return false;
    }
    // OkClick passes the text as typed and id_as_extensionChange passes subKey_ with its dot; both
    // come out in the same form here.
    const std::string subKey = SubKeyOf(extension);
    const std::string ext = subKey.substr(1);
    // Brackets and the equals sign are part of the ini file's syntax, and a backslash separates
    // the levels of a table key, so none of them may stand in an extension.
    if (ext.empty() || subKey.find_first_of("[]=\\/") != std::string::npos) {
        QApplication::beep();
        return false;
    }
    if (refuse_) {
        // Compared in lower case, so ".EXE" is refused like ".exe".
        const std::string l = Lower(subKey);
        for (const char *p : {".exe", ".com", ".bat", ".pif", ".lnk"})
            if (l == p) {
                QApplication::beep();
                MessageBox(Handle(), TextById(texts::kCannotAssociateProgram), kCaption,
                           MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
    }
    const std::string text = StdStr(id_as_assotiations->currentText());
    const std::string mime = MimeTypeOfExtension(subKey);
    // An empty text and the "none" entry both mean removal, which counts as a successful save.
    if (text.empty() || text == TextById(texts::kNoneText)) {
        if (registry_) {
            DeleteAssociationKey(subKey);
            DeleteAssociationKey(subKey + "\\shell");
            if (!mime.empty())
                ClearDesktopDefault(mime);
        }
        WriteExtensions(ext, {});
        saved_ = true;
        return true;
    }
    if (registry_) {
        const int i = EntryStartingWith(text);
        // Index 0 is the "none" entry, so a type can only be above it. A text that begins no typed
        // entry is taken as a command line below.
        if (i > 0 && size_t(i) < typeNames_.size() && !typeNames_[size_t(i)].empty())
            return AssignExistingType(subKey, text);
    }
    std::string program;
    std::vector<std::string> params;
    // Nothing has been written up to here, so a program that cannot be found leaves the old
    // association intact.
    if (!FindAssociationProgram(text, program, params)) {
        MessageBox(Handle(), TextById(texts::kProgramNotFound), kCaption, MB_OK);
        return false;
    }
    // The command in the program's word notation: the program by its full
    // path, the parameters as the user wrote them.
    std::string command = QuoteCommandWord(program);
    bool hasPlaceholder = false;
    for (const std::string &p : params) {
        command += " " + QuoteCommandWord(p);
        hasPlaceholder = hasPlaceholder || p.find("%1") != std::string::npos;
    }
    if (registry_) {
        // The type the extension has in the table itself (a MIME type the
        // database answers with is no type of the table's).
        std::string current;
        bool inTable = false;
        // AssociationValue can also answer from the MIME database, so the table's own keys are
        // searched for the extension, ignoring case.
        for (const std::string &k : AssociationTableKeys())
            inTable = inTable || EqualNoCaseAscii(k, subKey);
        if (!inTable || !AssociationValue(subKey, "", current) || current.size() < 2)
            current.clear();
        std::string type;
        // A new type for "txt" is called "txt_file". An existing type is kept and gets the new
        // open command, which then holds for its other extensions too.
        type = current.empty() ? ext + "_file" : current;
        if (!SetAssociationValue(subKey, "", type)) {
            MessageBox(Handle(), TextById(texts::kProgramNotFound), kCaption, MB_OK);
            return false;
        }
        DeleteAssociationKey(subKey + "\\shell");
        std::string description;
        // A description the type already has is kept; only a missing or empty one becomes, for
        // example, "txt file".
        if (!AssociationValue(type, "", description) || description.empty())
            SetAssociationValue(type, "", ext + " file");
        // The file must reach the program, so /usr/bin/kate is stored as /usr/bin/kate "%1". A
        // placeholder the user wrote stays where it is.
        SetAssociationValue(type + "\\shell\\open\\command", "",
                            hasPlaceholder ? command : command + " \"%1\"");
        // The value of the shell key names the default action, here the open command just written.
        SetAssociationValue(type + "\\shell", "", "open");
        if (!mime.empty()) {
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), params.begin(), params.end());
            std::string id;
            SetDesktopDefault(mime, argv, LinuxLeafOf(program), id);
        }
    }
    // The [Extensions] form ends before the placeholder: "/usr/bin/prog -f %1 -x" is stored for
    // ".txt" as "/usr/bin/prog -f ^.txt", without the parameters after it.
    const size_t cut = command.find("%1");
    std::string stored = cut == std::string::npos ? command : command.substr(0, cut);
    while (!stored.empty() && stored.back() == ' ')
        stored.pop_back();
    // Written in both modes; WriteExtensions picks the settings it goes to.
    WriteExtensions(ext, stored + " ^" + subKey);
    saved_ = true;
    return true;
}

void TASSOCIATEDLG::OkClick() {
    // After a refusal the dialog stays open with the text as it was, so the user can correct it.
    if (SaveAssociation(StdStr(id_as_extension->currentText())))
        SetModalResult(mrOk);
}

void TASSOCIATEDLG::CancelClick() {
    // A Yes to the question on switching extensions has already stored something that Cancel does
    // not take back, so the caller must still hear of a change.
    SetModalResult(saved_ ? mrOk : mrCancel);
}

void TASSOCIATEDLG::keyPressEvent(QKeyEvent *e) {
    // Escape takes the same way as the Cancel button, so an earlier save is reported here too.
    if (e->key() == Qt::Key_Escape) {
        CancelClick();
        return;
    }
    tMorvaForm::keyPressEvent(e);
}

void TASSOCIATEDLG::id_as_searchClick() {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = Handle();
    req.caption = TextById(texts::kBrowseCaption);
    req.text = "*";
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    if (!IsProgramFile(req.input)) {
        MessageBox(Handle(), FormatText(TextById(texts::kNotAProgram), {FmtArg(req.input)}),
                   kCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Quoted where needed, so that a path with blanks stays one word when FindAssociationProgram
    // splits the text.
    id_as_assotiations->setEditText(QString::fromStdString(QuoteCommandWord(req.input)));
    // Set by hand as well, because Qt sends no change signal when the chosen path equals the text
    // already shown.
    changed_ = true;
}

// Works only on a listed type whose text is unaltered. After typing, the current index may still
// name an entry the text no longer matches, so the two are compared.
void TASSOCIATEDLG::id_change_click() {
    const int i = id_as_assotiations->currentIndex();
    if (i < 0 || size_t(i) >= typeNames_.size() || typeNames_[size_t(i)].empty() ||
        id_as_assotiations->itemText(i) != id_as_assotiations->currentText())
        return;
    // A copy, not a reference: FillLists clears typeNames_ while the name is still needed to find
    // the entry again.
    const std::string type = typeNames_[size_t(i)];
    EditFileType(Handle(), type);
    // The entry shows the type's description and open command as they are now.
    const bool changed = changed_;
    filling_ = true;
    FillLists();
    // Searched by type name, because a new description or command changes the entry's text and
    // perhaps its place in the sorted list.
    for (size_t k = 0; k < typeNames_.size(); ++k)
        if (typeNames_[k] == type)
            id_as_assotiations->setCurrentIndex(int(k));
    // FillLists emptied the extension box, so the extension being edited is put back without its
    // dot.
    id_as_extension->setEditText(QString::fromStdString(subKey_.substr(1)));
    filling_ = false;
    changed_ = changed;
}

// Shows the dialog modally over the owner and answers true when an association was stored or
// removed.
bool RunAssociateDialog(HWND owner, const std::string &extension, const std::string &iniFile) {
    // From the main window (win.ini): the association table and the desktop
    // too, and programs cannot be associated; from the configuration
    // notebook (the main settings file): its [Extensions] only.
    const bool fromMain = EqualNoCaseAscii(iniFile, "WIN.INI");
    TASSOCIATEDLG dlg(nullptr, extension, fromMain, fromMain, !fromMain);
    const int result = dlg.ShowModalOver(owner);
    // Saved() is asked too, so a change already stored counts whatever result the dialog closed
    // with.
    return result == mrOk || dlg.Saved();
}
