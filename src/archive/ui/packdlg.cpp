// The pack dialog (see packdlg.h).
#include "archive/ui/packdlg.h"

#include "archive/archiveformat.h"
#include "fileops/opshelpers.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/archiveentry.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/translat.h"
#include "viewer/viewerapi.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>
#include <strings.h>

namespace {

// Shows the pack dialog and turns its answer into a PackOptions. The name line leads: the
// "prefix:" in front of the name decides the packer, and the buttons, check boxes and prompt
// either follow it or rewrite it. Handlers that rewrite the line set updating_ around the change,
// so that ZipTextChange does not choose a button in reply. After the dialog closes, ShowPackDialog
// reads the line once more, asks for volume size and password where needed, and fills the caller's
// options. Prefixes, extensions and buttons are looked up through one table built from the archive
// formats.
constexpr size_t kMaxPassword = 260;

// The formats archives are packed in, one button each: their prefix is the
// packer's name, new archives get their extension.
struct PackerRow {
    int type;
    // Taken over as pointers from the format entries and not owned here, so those strings have to
    // live as long as the static table.
    const char *prefix, *ext;
};

// Built on the first call and then kept; a format added to the list later would not appear.
// Pointers to its rows stay valid because the vector is not changed again.
const std::vector<PackerRow> &Packers() {
    static const std::vector<PackerRow> rows = [] {
        std::vector<PackerRow> r;
        for (const ArchiveFormat *f : ArchiveFormats())
            if (f->Can(FORMAT_PACK))
                r.push_back({f->type, f->name, f->extension});
        return r;
    }();
    return rows;
}

// Null for a type that no packable format has, 0 included, so a caller with an unchecked type has
// to test the result.
const PackerRow *RowOfType(int type) {
    for (const PackerRow &r : Packers())
        if (r.type == type)
            return &r;
    return nullptr;
}

// Where the name starts behind "prefix:" (0 without a prefix).
size_t PrefixLength(const std::string &text) {
    const size_t colon = text.find(':');
    // A colon at position 1 is a drive letter, so "C:\a.zip" has no prefix. In "zip:C:\a.zip" the
    // first colon is at 3 and the name starts at 4. An unknown word before the colon also gives 0
    // and stays part of the name.
    if (colon == std::string::npos || colon < 2 || PackerTypeOfPrefix(text) == 0)
        return 0;
    return colon + 1;
}

bool HasLower(const std::string &s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

// The name with its archive extension replaced by `ext` (upper case when the
// name was); a closing double quote stays at the end.
std::string WithExtension(std::string name, const std::string &ext, bool anyExtension = false) {
    std::string quote;
    // The quote is taken off so that the extension is really at the end, and put back on return. A
    // lone quote is left as it is.
    if (name.size() > 1 && name.back() == '"') {
        quote = "\"";
        name.pop_back();
    }
    const size_t dot = name.rfind('.');
    const size_t sep = name.find_last_of("\\/");
    // The dot has to lie behind the last separator; in "v1.2\pack" it belongs to the folder, and
    // the name stays unchanged.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        const std::string old = name.substr(dot + 1);
        // Unless `anyExtension` is set, only the listed archive extensions are replaced: with
        // "zip", "a.rar" becomes "a.zip" but "notes.txt" stays. A name without an extension gets
        // none here.
        bool known = anyExtension;
        for (const char *e : {"zip", "arj", "lzh", "rar", "uc2", "exe", "ace"})
            known = known || ::strcasecmp(old.c_str(), e) == 0;
        if (known) {
            std::string now = ext;
            // The whole text is tested, path and old extension included: "C:\A.RAR" becomes
            // "C:\A.ZIP", but a single lower-case letter in the folder keeps the new extension in
            // lower case.
            if (!HasLower(name))
                for (char &c : now)
                    c = UpperAsciiChar(c);
            name = name.substr(0, dot + 1) + now;
        }
    }
    return name + quote;
}

} // namespace

// The volatile pointer keeps the compiler from dropping writes to a buffer that is about to be
// emptied. The loop runs to the capacity, not the size, to reach bytes left behind by a longer
// earlier value.
void WipeText(std::string &text) {
    volatile char *p = text.data();
    for (size_t i = 0; i < text.capacity(); ++i)
        p[i] = 0;
    text.clear();
}

// The order matters: the old secret is erased before reserve can give its buffer back, the space
// is reserved so that the assignment need not move, and the caller's string is erased last.
void SecretText::Take(std::string &text) {
    Wipe();
    text_.reserve(text.size() + 1);
    text_.assign(text);
    WipeText(text);
}

void SecretText::Wipe() {
    WipeText(text_);
}

const char *ArchiveExtensionOf(int type) {
    const PackerRow *row = RowOfType(type);
    return row != nullptr ? row->ext : nullptr;
}

int PackerTypeOfPrefix(const std::string &text) {
    const size_t colon = text.find(':');
    // Less than two characters before the colon is read as a drive letter, not a packer. The
    // result 0 makes the dialog's answer a plain copy or move.
    if (colon == std::string::npos || colon < 2)
        return 0;
    const std::string p = text.substr(0, colon);
    // "int" and "ext" override the InternalZip setting for one run: PackSelection sends the first
    // to its own writer even when that is switched off, and the second to a packer job.
    struct {
        const char *prefix;
        int type;
    } const aliases[] = {{"int", PACKER_INTZIP}, {"ext", PACKER_EXTZIP}};
    // A format by its packer's name or its extension ("lha" or "lzh").
    for (const PackerRow &row : Packers())
        if (::strcasecmp(p.c_str(), row.prefix) == 0 || ::strcasecmp(p.c_str(), row.ext) == 0)
            return row.type;
    for (const auto &row : aliases)
        if (::strcasecmp(p.c_str(), row.prefix) == 0)
            return row.type;
    return 0;
}

namespace {
void (*PackerSettingsOpener)(HWND owner, int page) = nullptr;
} // namespace

// Has to be called before a dialog is constructed, since the constructor shows the Configure
// button only when an opener is set.
void SetPackerSettingsOpener(void (*open)(HWND owner, int page)) {
    PackerSettingsOpener = open;
}

// The packer settings: the ZIP packer's page while ZIP is chosen, else the
// page of the other packers.
void TDLGZIP::ConfigNowClick() {
    if (PackerSettingsOpener != nullptr)
        PackerSettingsOpener(Handle(), zip_ZIP->isChecked() ? PageZipPacker : PagePacker);
    ZipText->setFocus();
}

TDLGZIP::TDLGZIP(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TDLGZIP");
    setWindowTitle("Pack files");
    HelpContext = 150;
    Translate1->Tag = 5480;
    Prompt = new QLabel("Pack file(s) to the file:", this);
    Prompt->setObjectName("Prompt");
    Prompt->setTextFormat(Qt::PlainText);
    ZipText = new QLineEdit(this);
    ZipText->setObjectName("ZipText");
    auto box = [this](const char *caption, const char *name) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(name);
        return b;
    };
    Storedir = box("Also &pack path names (only recursed)", "Storedir");
    Recurse = box("Recursively pack &subdirectories", "Recurse");
    Multivolume = box("&Multiple disk archive (ZIP, ARJ, RAR, ACE)", "Multivolume");
    MoveToArchive = box("M&ove to archive", "MoveToArchive");
    CreateSFX =
        box("Create self e&xtracting ZIP archive (for Windows 3.1/95/98/NT/ME)", "CreateSFX");
    DoEncrypt = box("Encr&ypt (ZIP only)", "DoEncrypt");
    Packer1 = new QGroupBox(" Packer ", this);
    Packer1->setObjectName("Packer1");
    // The buttons share Packer1 as their parent, which makes Qt treat them as one exclusive group:
    // checking one clears the others.
    auto radio = [this](const char *caption, const char *name) {
        auto *r = new QRadioButton(caption, Packer1);
        r->setObjectName(name);
        // clicked is emitted for the user's action but not for setChecked, so code can move the
        // choice without PackerClick rewriting the line. The check boxes below rely on the same
        // rule.
        connect(r, &QRadioButton::clicked, this, [this, r] { PackerClick(r); });
        return r;
    };
    zip_ZIP = radio("&ZIP", "zip_ZIP");
    zip_ARJ = radio("&ARJ", "zip_ARJ");
    zip_LHA = radio("&LHA", "zip_LHA");
    zip_RAR = radio("&RAR", "zip_RAR");
    zip_UC2 = radio("&UC2", "zip_UC2");
    zip_ACE = radio("AC&E", "zip_ACE");
    ConfigNow = new QPushButton("&Configure", this);
    ConfigNow->setObjectName("ConfigNow");
    ConfigNow->setVisible(PackerSettingsOpener != nullptr);
    connect(ConfigNow, &QPushButton::clicked, this, &TDLGZIP::ConfigNowClick);
    QHBoxLayout *buttons = MakeOkTreeCancel(this, Ok, id_calltree, Cancel);
    Ok->setObjectName("Ok");
    connect(id_calltree, &QPushButton::clicked, this, &TDLGZIP::id_calltreeClick);
    connect(CreateSFX, &QCheckBox::clicked, this, &TDLGZIP::CreateSFXClick);
    connect(Multivolume, &QCheckBox::clicked, this, &TDLGZIP::MultivolumeClick);
    connect(DoEncrypt, &QCheckBox::clicked, this, &TDLGZIP::DoEncryptClick);
    connect(MoveToArchive, &QCheckBox::clicked, this, &TDLGZIP::UpdateActionLine);
    // Unlike clicked, textChanged is also emitted when code sets the text, which is why the
    // updating_ flag is needed.
    connect(ZipText, &QLineEdit::textChanged, this, &TDLGZIP::ZipTextChange);

    auto *packers = new QHBoxLayout(Packer1);
    for (QRadioButton *r : {zip_ZIP, zip_ARJ, zip_LHA, zip_RAR, zip_UC2, zip_ACE})
        packers->addWidget(r);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Prompt);
    top->addWidget(ZipText);
    for (QCheckBox *b : {Storedir, Recurse, Multivolume, MoveToArchive, CreateSFX, DoEncrypt})
        top->addWidget(b);
    auto *packerRow = new QHBoxLayout;
    packerRow->addWidget(Packer1, 1);
    packerRow->addWidget(ConfigNow, 0, Qt::AlignBottom);
    top->addLayout(packerRow);
    top->addLayout(buttons);
    // Reaches only the children that exist at this point, so it stands after the creation of all
    // controls. It makes the tree key work whichever of them has the focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    Translate1->Loaded();
    OnShowModal = [this] { ZipText->setFocus(); };
}

// Never null: a type without a button of its own gets the ZIP button, so callers can use the
// result directly.
QRadioButton *TDLGZIP::ButtonOfType(int type) const {
    switch (type) {
    case PACKER_ARJ:
        return zip_ARJ;
    case PACKER_LZH:
        return zip_LHA;
    case PACKER_RAR:
        return zip_RAR;
    case PACKER_UC2:
        return zip_UC2;
    case PACKER_ACE:
        return zip_ACE;
    default:
        return zip_ZIP;
    }
}

// Goes by the buttons, not by the prefix in the line; the two can differ, for instance while an
// unknown prefix is being typed.
int TDLGZIP::ChosenType() const {
    for (const PackerRow &r : Packers())
        if (ButtonOfType(r.type)->isChecked())
            return r.type;
    return PACKER_ZIP;
}

// FileCount has to be set before this call, because the prompt is formatted with it at the end.
void TDLGZIP::Present(const PackOptions &opts) {
    updating_ = true;
    Storedir->setChecked(opts.keepPaths);
    Recurse->setChecked(opts.recurse);
    MoveToArchive->setChecked(opts.mode == 3);
    DoEncrypt->setVisible(opts.offerPassword);
    // A negative type means "this one only": its positive value selects the button, and the loop
    // below disables the buttons of the other types.
    int type = opts.packerType < 0 ? -opts.packerType : opts.packerType;
    if (RowOfType(type) == nullptr)
        type = PACKER_ZIP;
    ButtonOfType(type)->setChecked(true);
    if (opts.packerType < 0)
        for (const PackerRow &r : Packers())
            ButtonOfType(r.type)->setEnabled(r.type == type);
    // The limit counts the prefix too: with "zip:" in front, four characters fewer remain for the
    // name. The text is cut to the same length before it is set.
    ZipText->setMaxLength(opts.maxNameLength);
    ZipText->setText(QStr(
        CutToLength(std::string(RowOfType(type)->prefix) + ":" + opts.name, opts.maxNameLength)));
    updating_ = false;
    UpdateActionLine();
}

void TDLGZIP::UpdateActionLine() {
    // Removing the prefix from the line turns the prompt from packing to copying or renaming,
    // which matches what PackSelection does for such a name.
    const bool packer = PackerTypeOfPrefix(StdStr(ZipText->text())) != 0;
    const bool move = MoveToArchive->isChecked();
    const int id = packer ? (move ? texts::kMoveToArchive : texts::kPackTo)
                          : (move ? texts::kRenameTo : texts::kCopyTo);
    Prompt->setText(QStr(FormatTextArgs(TextById(id), FileCount)));
}

void TDLGZIP::ZipTextChange() {
    // Stands before the updating_ test, so the prompt also follows changes the handlers make to
    // the line themselves.
    UpdateActionLine();
    if (updating_)
        return;
    const int type = PackerTypeOfPrefix(StdStr(ZipText->text()));
    // An unknown prefix or a disabled button leaves the current choice as it was, and the text
    // being typed is not touched.
    if (RowOfType(type) != nullptr && ButtonOfType(type)->isEnabled())
        ButtonOfType(type)->setChecked(true);
}

void TDLGZIP::PackerClick(QRadioButton *button) {
    if (!button->isChecked())
        return;
    const int type = ChosenType();
    const PackerRow *row = RowOfType(type);
    const std::string text = StdStr(ZipText->text());
    // Drops only a recognised prefix. When RAR is clicked with "zip:C:\a.zip" in the line,
    // "C:\a.zip" remains, and the new prefix and extension are put on that.
    const std::string name = text.substr(PrefixLength(text));
    const std::string ext = CreateSFX->isChecked() ? "exe" : row->ext;
    updating_ = true;
    ZipText->setText(QStr(std::string(row->prefix) + ":" + WithExtension(name, ext)));
    updating_ = false;
    if (!FormatCan(type, FORMAT_SFX) && !FormatCan(type, FORMAT_VOLUMES)) {
        CreateSFX->setChecked(false);
        Multivolume->setChecked(false);
    }
}

void TDLGZIP::CreateSFXClick() {
    const std::string text = StdStr(ZipText->text());
    const size_t start = PrefixLength(text);
    std::string prefix = text.substr(0, start);
    const std::string name = text.substr(start);
    const int type = ChosenType();
    updating_ = true;
    if (CreateSFX->isChecked()) {
        // For ZIP the prefix becomes "zip:" even if the line had "int:", "ext:" or none; other
        // packers keep what was typed.
        if (type == PACKER_ZIP)
            prefix = "zip:";
        ZipText->setText(QStr(prefix + WithExtension(name, "exe")));
        if (type != PACKER_RAR && type != PACKER_ACE)
            Multivolume->setChecked(false);
        DoEncrypt->setChecked(false);
    } else {
        // Switching the box off gives the name back the extension of the packer named in the line.
        // Without a prefix, or with one that has no row of its own, the line stays as it is.
        const PackerRow *row = RowOfType(PackerTypeOfPrefix(text));
        if (row != nullptr)
            ZipText->setText(QStr(prefix + WithExtension(name, row->ext)));
    }
    updating_ = false;
}

void TDLGZIP::MultivolumeClick() {
    if (Multivolume->isChecked() && ChosenType() != PACKER_RAR)
        CreateSFX->setChecked(false);
}

// Encryption belongs to ZIP here, so checking the box moves the whole dialog there: "rar:a.rar"
// becomes "zip:a.zip", and an "exe" left from a self-extractor goes back to "zip". Clearing the
// box changes nothing else.
void TDLGZIP::DoEncryptClick() {
    if (!DoEncrypt->isChecked())
        return;
    CreateSFX->setChecked(false);
    Multivolume->setChecked(false);
    zip_ZIP->setChecked(true);
    const std::string text = StdStr(ZipText->text());
    updating_ = true;
    ZipText->setText(QStr("zip:" + WithExtension(text.substr(PrefixLength(text)), "zip")));
    updating_ = false;
}

bool TDLGZIP::eventFilter(QObject *obj, QEvent *event) {
    if (IsTreeKey(event, id_calltree)) {
        id_calltreeClick();
        // Returning true swallows the key, so the focused control does not handle it as well.
        return true;
    }
    return tMorvaForm::eventFilter(obj, event);
}

void TDLGZIP::id_calltreeClick() {
    const std::string text = StdStr(ZipText->text());
    const size_t start = PrefixLength(text);
    std::string name = text.substr(start);
    // The prefix is held back from the directory chooser and put in front again, so picking a
    // folder does not change the packer.
    if (ChooseDirectoryForInput(this, name, true))
        ZipText->setText(QStr(text.substr(0, start) + name));
    ZipText->setFocus();
}

namespace {

// The switches of the multiple-disk choice, or false when refused or cancelled.
bool VolumeSwitches(HWND owner, int type, const std::string &name, PackOptions &opts,
                    std::string &switches) {
    const bool drive = HasDrivePrefix(name);
    // The first three characters are the drive's root, such as "C:\". A name without a drive
    // counts as not removable, but the branches below do not refuse it either.
    const bool removable = drive && DriveTypeOfPath(name.substr(0, 3)) == DRIVE_REMOVABLE;
    if (type == PACKER_ZIP || type == PACKER_INTZIP || type == PACKER_EXTZIP) {
        if (drive && !removable) {
            MessageBox(owner, TextById(texts::kZipVolumesRemovable), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // PackSelection counts this switch as plain, so a ZIP in volumes can still go to the
        // internal writer.
        switches += " -&v";
        return true;
    }
    const ArchiveFormat *format = FindArchiveFormat(type);
    if (format == nullptr || format->volumeSwitches == nullptr)
        return true;
    // No size is asked for on a removable drive or without a drive letter; the format gets an
    // empty size. Only a fixed target leads to the question below.
    if (removable || !drive) {
        switches += format->volumeSwitches(std::string());
        return true;
    }
    std::string size = "1440";
    if (ShowInputLinePlain(owner, kProductCaption, TextById(texts::kVolumeSize), size) != 1)
        return false;
    opts.volumeSize = size;
    switches += format->volumeSwitches(size);
    return true;
}

// Asks for the password twice until both entries are the same.
bool AskPassword(HWND owner, SecretText &password) {
    std::string first, second;
    for (;;) {
        // Clears the previous attempt, so that each round starts with an empty entry.
        WipeText(first);
        if (ShowPasswordInput(owner, TextById(texts::kPasswordCaption),
                              TextById(texts::kPasswordPrompt), first) != 1) {
            WipeText(first);
            return false;
        }
        // Both entries are cut to the same number of bytes before they are compared, so two that
        // differ only beyond that length count as equal.
        if (first.size() > kMaxPassword)
            first.resize(kMaxPassword);
        WipeText(second);
        if (ShowPasswordInput(owner, TextById(texts::kPasswordAgain),
                              TextById(texts::kPasswordPrompt), second) != 1) {
            WipeText(first);
            WipeText(second);
            return false;
        }
        if (second.size() > kMaxPassword)
            second.resize(kMaxPassword);
        if (first == second)
            break;
    }
    WipeText(second);
    // Take erases `first` after copying it, so it needs no wipe of its own here.
    password.Take(first);
    return true;
}

} // namespace

// Returns 1 when accepted and 2 when the dialog or a later question is cancelled. Any password
// from an earlier use is dropped first.
int ShowPackDialog(HWND owner, const std::string &title, int fileCount, PackOptions &opts) {
    opts.password.Wipe();
    TDLGZIP form(MainForm());
    form.FileCount = fileCount;
    form.setWindowTitle(QStr(title));
    form.Present(opts);
    if (form.ShowModalOver(owner) != mrOk)
        return 2;
    const std::string text = StdStr(form.ZipText->text());
    const int type = PackerTypeOfPrefix(text);
    const size_t start = PrefixLength(text);
    std::string name = text.substr(start), switches;
    const bool sfx = form.CreateSFX->isChecked(), volumes = form.Multivolume->isChecked();
    // Collects the volume size until all questions are answered; a cancel on the way leaves the
    // caller's fields, apart from the password, as they were.
    PackOptions out;
    if (type != 0) {
        const ArchiveFormat *format = FindArchiveFormat(type);
        if (sfx && format != nullptr && format->sfxSwitch != nullptr)
            switches += format->sfxSwitch;
        if (volumes && !VolumeSwitches(owner, type, name, out, switches))
            return 2;
    }
    const bool encrypt = opts.offerPassword && form.DoEncrypt->isChecked();
    if (encrypt && !AskPassword(owner, opts.password))
        return 2;
    opts.mode = form.MoveToArchive->isChecked() ? 3 : 1;
    opts.packerType = type;
    // Switches travel behind the name: "zip:a.zip" with volumes gives "a.zip -&v". Without a
    // packer the whole line is the copy target.
    opts.name = type != 0 ? name + switches : text;
    opts.keepPaths = form.Storedir->isChecked();
    opts.recurse = form.Recurse->isChecked();
    opts.multiVolume = type != 0 && volumes;
    opts.selfExtracting = type != 0 && sfx;
    opts.encrypt = encrypt;
    opts.volumeSize = out.volumeSize;
    return 1;
}
