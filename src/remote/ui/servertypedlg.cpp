// The server-type dialog (see servertypedlg.h).
#include "remote/ui/servertypedlg.h"

#include "platform/core/dialogs.h"
#include "remote/ftpsessions.h"
#include "remote/listtemplate.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// Lets the user write listing templates for a server and shows at once how a raw line reads with
// them. Present loads the raw lines and templates, each edit or row change runs
// TestServerTypeTemplates, and CloseQuery stores an edited type under a name it asks for. Three
// flags tie these steps together: filling the form must not count as an edit, an unedited form
// closes without storing, and an unnamed form takes the name of the stored type it loads.
// ShowServerTypeDialog hands the results back only after OK.
constexpr int64_t kMaxRawListing = 32765;

std::string Blanks(size_t n) {
    return std::string(n, ' ');
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Asks one line; false for Cancel.
bool AskTypeName(HWND owner, const std::string &caption, std::string &value) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = caption;
    req.text = TextById(texts::kSaveServerTypeAs);
    req.input = value;
    req.formName = "InputLinePlain";
    if (AskDialog(req) != IDOK)
        return false;
    // The caller's value changes only on OK; after Cancel it still holds the suggestion it came
    // with.
    value = req.input;
    return true;
}

// Shared by the dialog's own save and by the import, so both ask the same question before a stored
// type is replaced.
bool AskOverwriteType(HWND owner, const std::string &name) {
    return MessageBox(owner, TextById(texts::kServerTypeExists), name,
                      MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The date and time of a DOS stamp: "?" when neither is known.
std::string StampText(int64_t stamp) {
    if (stamp <= 0)
        return "?";
    const auto s = uint32_t(stamp);
    return FormatDosDate(s, true) + "  " + FormatDosTime(s, true);
}

} // namespace

const std::vector<SampleServerType> &SampleServerTypes() {
    // The list is built on the first call and lives until the program ends. The menu actions keep
    // references to its elements, so it must stay static and must not be changed afterwards.
    static const std::vector<SampleServerType> samples = {
        {"Unix", Repeat('p', 10) + Blanks(21) + "!S* TTT DD UUUUU n*", ""},
        {"IBM4690",
         "-" + Blanks(5) + Repeat('S', 12) + Blanks(11) + "d" + Blanks(3) + "MM DD YYYY" +
             Blanks(3) + "hh mm" + Blanks(2) + "n*",
         ""},
        {"OS9000", "-" + Blanks(9) + "YY MM DD hhmm d" + Blanks(24) + Repeat('S', 9) + " n*", ""},
        {"Tandem Guardian", Repeat('n', 8) + Blanks(10) + Repeat('S', 16) + " DD TTT YY hh mm ss",
         ""},
        {"MVS",
         "-" + Blanks(13) + "YYYY MM DD" + Blanks(21) + Repeat('S', 5) + Blanks(3) + "d=O" +
             Blanks(2) + "n*",
         Repeat('n', 8) + Blanks(19) + "YYYY MM DD"},
        {"Unisys Clearpath", Repeat('n', 33) + Blanks(15) + Repeat('S', 9) + " MM DD YYYY hh mm",
         "n*\\x" + Blanks(47) + Repeat('S', 9) + " MM DD YYYY hh mm"},
    };
    return samples;
}

Thostdefinedlg::Thostdefinedlg(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("Thostdefinedlg");
    setWindowTitle("Define server type");
    caption_ = "Define server type";
    HelpContext = 610;
    Translate1->Tag = 6400;
    id_defstring1 = new QLineEdit(this);
    id_defstring1->setObjectName("id_defstring1");
    id_defstring2 = new QLineEdit(this);
    id_defstring2->setObjectName("id_defstring2");
    id_RawList = new QListWidget(this);
    id_RawList->setObjectName("id_RawList");
    // A template describes a line column by column, so the templates and the raw lines need the
    // same fixed-width font to be compared by eye.
    QFont fixed("monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    for (QWidget *w : {static_cast<QWidget *>(id_defstring1), static_cast<QWidget *>(id_defstring2),
                       static_cast<QWidget *>(id_RawList)})
        w->setFont(fixed);
    auto *all = new QVBoxLayout(this);
    auto labelled = [&](const char *text, QWidget *w) {
        auto *label = new QLabel(text, this);
        label->setBuddy(w);
        all->addWidget(label);
        all->addWidget(w);
    };
    labelled("&Definition string:", id_defstring1);
    labelled("&Second definition string (optional, for very complex servers):", id_defstring2);
    labelled("&Raw directory data from the server:", id_RawList);
    auto *shown = new QGroupBox("Interpreted data for selected line of raw data:", this);
    auto *grid = new QGridLayout(shown);
    int row = 0;
    // Each tuple holds a caption, the member that receives the value label, and its object name.
    // The row number goes up only with the second cell, so caption and value share a row.
    for (auto [text, label, name] : {std::tuple<const char *, QLabel **, const char *>{
                                         "File name:", &id_filename, "id_filename"},
                                     {"Size:", &id_filesize, "id_filesize"},
                                     {"Date/Time:", &id_datetime, "id_datetime"},
                                     {"File type:", &id_directory, "id_directory"},
                                     {"Errors:", &id_errors, "id_errors"}}) {
        *label = new QLabel(shown);
        (*label)->setObjectName(name);
        grid->addWidget(new QLabel(text, shown), row, 0);
        grid->addWidget(*label, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    all->addWidget(shown);
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button4 = new QPushButton("&Load existing type...", this);
    Button4->setObjectName("Button4");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    all->addLayout(buttons);
    TypeMenu = new QMenu(this);
    TypeMenu->setObjectName("TypeMenu");
    resize(640, 520);
    // Both templates run through this on every text change. While Present fills the form, loading_
    // keeps changed_ untouched, but the test still runs.
    auto edited = [this] {
        if (!loading_)
            changed_ = true;
        TestServerTypeTemplates();
    };
    connect(id_defstring1, &QLineEdit::textChanged, this, edited);
    connect(id_defstring2, &QLineEdit::textChanged, this, edited);
    connect(id_RawList, &QListWidget::currentRowChanged, this,
            [this] { TestServerTypeTemplates(); });
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetButtonResult(Button2, mrCancel);
    connect(Button4, &QPushButton::clicked, this, [this] {
        // The menu is built on first use and then kept, so it shows the stored types as they were
        // at that moment until an import rebuilds it.
        if (TypeMenu->isEmpty())
            BuildTypeMenu();
        TypeMenu->popup(QCursor::pos());
    });
    Translate1->Loaded();
}

// Marks the form as belonging to a stored type. From then on, loading another type's templates
// counts as an edit of this one and no longer changes the name.
void Thostdefinedlg::Named(const std::string &name) {
    name_ = name;
    named_ = true;
    setWindowTitle(QString::fromStdString(caption_ + " - " + name));
}

void Thostdefinedlg::Present(const std::string &name, const std::vector<std::string> &lines,
                             const std::string &template1, const std::string &template2) {
    if (name != "$$def" && !name.empty())
        Named(name);
    // Without this flag the two setText calls below would mark the form as edited, and OK would
    // ask for a name although the user changed nothing.
    loading_ = true;
    id_RawList->clear();
    for (const std::string &line : lines)
        id_RawList->addItem(QString::fromStdString(line));
    // With three or more raw lines the third is selected, with one or two the first, and with none
    // no row.
    id_RawList->setCurrentRow(lines.size() >= 3 ? 2 : lines.empty() ? -1 : 0);
    id_defstring1->setText(QString::fromStdString(template1));
    id_defstring2->setText(QString::fromStdString(template2));
    loading_ = false;
    changed_ = false;
    TestServerTypeTemplates();
}

std::string Thostdefinedlg::Template(int which) const {
    std::string t = StdStr((which == 1 ? id_defstring1 : id_defstring2)->text());
    // The blank is replaced only in the value handed out; the edit field keeps what was typed. For
    // example, " YYYY" goes back as "-YYYY".
    if (!t.empty() && t[0] == ' ')
        t[0] = '-';
    return t;
}

void Thostdefinedlg::TestServerTypeTemplates() {
    const int row = id_RawList->currentRow();
    // The parser gets the selected line and the one after it, for entries that span two lines. On
    // the last row the second string is empty, and without a selection both are.
    const std::string first = row >= 0 ? StdStr(id_RawList->item(row)->text()) : std::string();
    const std::string second = row >= 0 && row + 1 < id_RawList->count()
                                   ? StdStr(id_RawList->item(row + 1)->text())
                                   : std::string();
    const std::string t1 = StdStr(id_defstring1->text());
    const std::string t2 = StdStr(id_defstring2->text());
    const ListingToday today = ListingTodayNow();
    ListingEntry byFirst, bySecond;
    // An empty second template gets 10000 errors, so that it loses to the first. The second wins
    // only with strictly fewer errors: 3 against 3 shows the first, 2 against 3 the second.
    const int errors2 = t2.empty() ? 10000 : ParseTemplateLine(first, second, t2, bySecond, today);
    const int errors1 = ParseTemplateLine(first, second, t1, byFirst, today);
    const bool useSecond = errors2 < errors1;
    const ListingEntry &e = useSecond ? bySecond : byFirst;
    id_errors->setText(QString::number(useSecond ? errors2 : errors1));
    id_filename->setText(QString::fromStdString(e.name));
    id_filesize->setText(QString::fromStdString(e.size >= 0 ? FormatInt64Grouped(e.size) : ""));
    id_datetime->setText(QString::fromStdString(StampText(e.dateTime)));
    std::string kind;
    if (e.attr & LISTING_DIRECTORY)
        kind = "<DIR>  ";
    // The rights show as three octal digits, taken three bits at a time from the top. Octal 755
    // gives 7, 5 and 5, so a directory reads "<DIR>  755" and a link with 777 reads "L777". Rights
    // of 0 add nothing, not even the "L".
    if (e.rights != 0) {
        if (e.attr & LISTING_LINK)
            kind += "L";
        for (int shift : {6, 3, 0})
            kind += char('0' + ((e.rights >> shift) & 7));
    }
    id_directory->setText(QString::fromStdString(kind.empty() ? "-" : kind));
}

void Thostdefinedlg::BuildTypeMenu() {
    TypeMenu->clear();
    const std::vector<std::string> stored = ServerTypeNames();
    for (const std::string &name : stored)
        TypeMenu->addAction(QString::fromStdString(name), this, [this, name] {
            ServerTypeDef def;
            if (!ReadServerType(name, def))
                return;
            // The flag is read before the fields are set. In a named form the new templates stay
            // marked as a change, so OK asks under which name to store them, with the present name
            // suggested.
            const bool keepChanged = named_;
            id_defstring1->setText(QString::fromStdString(def.template1));
            id_defstring2->setText(QString::fromStdString(def.template2));
            if (!keepChanged) {
                // Loaded as it is stored: OK closes without asking.
                Named(name);
                changed_ = false;
            }
        });
    if (!stored.empty())
        TypeMenu->addSeparator();
    TypeMenu->addAction(QString::fromStdString(TextById(texts::kImportFromFile)), this, [this] {
        if (ImportServerTypesFromFile(Handle())) {
            BuildTypeMenu();
            TypeMenu->popup(QCursor::pos());
        }
    });
    for (const SampleServerType &sample : SampleServerTypes()) {
        const std::string text =
            std::string(sample.name) + " (" + TextById(texts::kSampleType) + ")";
        // A sample fills only the templates and leaves the name alone. The text change marks the
        // form as edited, so OK asks for a name and stores it as a type.
        TypeMenu->addAction(QString::fromStdString(text), this, [this, &sample] {
            id_defstring1->setText(QString::fromStdString(sample.template1));
            id_defstring2->setText(QString::fromStdString(sample.template2));
        });
    }
}

bool Thostdefinedlg::CloseQuery() {
    // Returning false keeps the dialog open. The checks below apply to OK alone, so Cancel closes
    // even with an empty or edited template.
    if (ModalResult() != mrOk)
        return true;
    const std::string caption = StdStr(windowTitle());
    if (id_defstring1->text().isEmpty()) {
        MessageBox(Handle(), TextById(texts::kFirstDefinitionNeeded), caption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Nothing is written for an unedited form; the caller still gets its templates back.
    if (!changed_)
        return true;
    std::string name = name_;
    if (!AskTypeName(Handle(), caption, name) || name.empty())
        return false;
    // A section without a first template does not count as a stored type, so it is overwritten
    // without a question. Answering No returns to the dialog with the edits kept.
    ServerTypeDef existing;
    if (ReadServerType(name, existing) && !existing.template1.empty() &&
        !AskOverwriteType(Handle(), name))
        return false;
    if (!WriteServerType({name, Template(1), Template(2)})) {
        QApplication::beep();
        return false;
    }
    // The name is taken over only after the write has worked, since TypeName hands it to the
    // caller.
    name_ = name;
    changed_ = false;
    return true;
}

std::vector<std::string> RawListingLines(const std::string &file, const std::string &currentDir,
                                         bool httpProxy) {
    std::vector<std::string> lines;
    // The buffer has the full limit first and is then cut to the bytes really read. A failed or
    // empty read gives length 0 and so no lines.
    std::string text(size_t(kMaxRawListing), '\0');
    const FileHandle f = OpenFileHandle(file, 0);
    if (f == INVALID_FILE_HANDLE)
        return lines;
    const int64_t got = ReadFileBlockLong(f, text.data(), kMaxRawListing);
    CloseFileHandle(f);
    text.resize(size_t(std::max<int64_t>(got, 0)));
    // The added line end closes a last line that has none. "a\r\nb" thus becomes "a", an empty
    // piece between CR and LF, "b" and another empty piece; the empty ones are skipped, which
    // makes CR, LF and CR LF work alike.
    text += "\r\n";
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        std::string line = text.substr(start, i - start);
        start = i + 1;
        if (line.empty())
            continue;
        if (httpProxy) {
            std::string name;
            bool isDirectory = false;
            // The templates are tried on plain text, so the HTML line is replaced by the text
            // around the link followed by the name. Lines without an entry are dropped.
            const std::optional<std::string> around =
                ParseHtmlListing(line, currentDir, name, isDirectory);
            if (!around)
                continue;
            line = *around + " " + name;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ShowServerTypeDialog(HWND owner, std::string &name, const std::string &rawFile,
                          const std::string &currentDir, std::string &template1,
                          std::string &template2, bool httpProxy) {
    Thostdefinedlg form;
    form.Present(name, RawListingLines(rawFile, currentDir, httpProxy), template1, template2);
    if (form.ShowModalOver(owner) != mrOk)
        return false;
    // On Cancel the name and both templates keep the caller's values, because they are assigned
    // only from here on.
    template1 = form.Template(1);
    template2 = form.Template(2);
    name = form.TypeName();
    return true;
}

bool ImportServerTypesFromFile(HWND owner) {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = owner;
    req.caption = TextById(texts::kBrowseCaption);
    req.text = "*.ini";
    if (AskDialog(req) != IDOK || req.input.empty())
        return false;
    // The callback is asked about a type that would be replaced. The result tells the callers
    // whether their type lists need to be refreshed.
    return ImportServerTypes(req.input, [owner](const std::string &type) {
               return AskOverwriteType(owner, type);
           }) > 0;
}
