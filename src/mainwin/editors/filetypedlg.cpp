// "Edit file type" and "Edit action"; see filetypedlg.h.
#include "mainwin/editors/filetypedlg.h"

#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/editors.h"
#include "platform/core/ascii.h"
#include "platform/core/assoc.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "platform/core/spawn.h"
#include "platform/ui/qtdialogs.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/iconsel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace {

constexpr const char *kCaption = "Quorvane";
constexpr int kIconSize = 32;

// The text without leading and trailing blanks and tabs.
std::string TrimBlanks(const std::string &s) {
    // For "  a b " first is 2 and the last non-blank is 4, so 3 characters are kept: "a b". Text
    // of blanks only has no first position and must return early, because substr(npos) throws.
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A read-only edit on the colour of a button face.
void MakeReadOnly(QLineEdit *edit) {
    edit->setReadOnly(true);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    edit->setPalette(p);
}

void SetBold(QWidget *w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// The OK, Cancel and Help row at the foot of both forms; Cancel ends the
// form with mrCancel.
QHBoxLayout *NewOkCancelRow(tMorvaForm *form, QPushButton *&ok, QPushButton *&cancel) {
    // The buttons come back through the references. OK is left unconnected here, since each form
    // has its own checks and writes to do before it may close.
    ok = new QPushButton("OK", form);
    ok->setObjectName("btn_OK");
    ok->setDefault(true);
    cancel = new QPushButton("Cancel", form);
    cancel->setObjectName("btn_cancel");
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, form,
                     [form] { form->SetModalResult(mrCancel); });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(NewHelpButton(form));
    return row;
}

// A labelled edit in row `r` of a grid; the label's letter focuses the edit.
void AddEditRow(QGridLayout *grid, int r, const char *text, QLineEdit *edit) {
    auto *label = new QLabel(text, edit->parentWidget());
    label->setBuddy(edit);
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
}

// The value of a key, "" when it is missing.
std::string KeyValue(const std::string &key) {
    // A missing key and a key with an empty value look the same to the callers; where the
    // difference matters they ask AssociationKeyExists instead.
    std::string value;
    return AssociationValue(key, "", value) ? value : std::string();
}

// A program chosen in the Open dialog, as the first word of a command; ""
// when nothing (or no program) was chosen.
std::string ChooseProgram(HWND owner) {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = owner;
    req.caption = TextById(texts::kBrowseCaption);
    req.text = "*";
    if (AskDialog(req) != IDOK || req.input.empty())
        return {};
    FsStat st;
    // The stat must succeed before st is read. The regular-file test is needed beside the execute
    // check because folders usually carry the execute permission too.
    if (FsStatPath(req.input, st) != 0 || !st.isRegular ||
        FsCheckAccess(req.input, FsAccess::Execute) != 0) {
        MessageBox(owner, FormatText(TextById(texts::kNotAProgram), {FmtArg(req.input)}), kCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return {};
    }
    // The quoting keeps a path with blanks together as one word, so the callers can append
    // arguments to it.
    return QuoteCommandWord(req.input);
}

// A verb becomes one key name of the table: no key separator, no section
// brackets, not empty.
bool IsVerbName(const std::string &verb) {
    return !TrimBlanks(verb).empty() && verb.find_first_of("\\[]\r\n") == std::string::npos;
}

} // namespace

// Removes the DDE part of one verb, the subkeys before their parent. The three names are the ones
// TEdActionForm::btn_OKClick writes, so a new part has to be added in both places.
void DeleteDdeExec(const std::string &verbKey) {
    const std::string dde = verbKey + "\\ddeexec";
    for (const char *sub : {"\\application", "\\topic", "\\ifexec"})
        DeleteAssociationKey(dde + sub);
    DeleteAssociationKey(dde);
}

// ---------------------------------------------------------------------------
// Edit file type

TEditTypeForm::TEditTypeForm(QWidget *owner, const std::string &typeName)
    : tMorvaForm(owner), type_(typeName) {
    setObjectName("EditTypeForm");
    setWindowTitle("Edit file type");
    HelpContext = 580;
    edt_typename = new QLineEdit(QString::fromStdString(typeName), this);
    edt_typename->setObjectName("edt_typename");
    MakeReadOnly(edt_typename);
    edt_Type = new QLineEdit(this);
    edt_Type->setObjectName("edt_Type");
    AcceptAnyLength(edt_Type);
    auto *typeLabel = new QLabel("De&scription:", this);
    typeLabel->setBuddy(edt_Type);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(kIconSize + 4, kIconSize + 4);
    btn_ChangeIcon = new QPushButton("Chan&ge icon...", this);
    btn_ChangeIcon->setObjectName("btn_ChangeIcon");
    lbl_open = new QLabel("&Open:", this);
    edt_open = new QLineEdit(this);
    edt_open->setObjectName("edt_open");
    AcceptAnyLength(edt_open);
    edt_open->setMinimumWidth(360);
    lbl_open->setBuddy(edt_open);
    btn_open = new QPushButton(">>", this);
    btn_open->setObjectName("btn_open");
    chk_DDE = new QCheckBox("DD&E", this);
    chk_DDE->setObjectName("chk_DDE");
    auto *actionsLabel = new QLabel("&Actions:", this);
    lst_actions = new QTreeWidget(this);
    lst_actions->setObjectName("lst_actions");
    // Column 0 shows the description and keeps the verb's key name under Qt::UserRole; column 1
    // shows the command. Code that needs the verb must read the role, because the visible text can
    // differ from it.
    lst_actions->setColumnCount(2);
    lst_actions->setHeaderHidden(true);
    lst_actions->setRootIsDecorated(false);
    lst_actions->setSelectionMode(QAbstractItemView::SingleSelection);
    actionsLabel->setBuddy(lst_actions);
    btn_new = new QPushButton("&New...", this);
    btn_new->setObjectName("btn_new");
    btn_edit = new QPushButton("Ed&it...", this);
    btn_edit->setObjectName("btn_edit");
    btn_remove = new QPushButton("&Remove", this);
    btn_remove->setObjectName("btn_remove");
    BtnSetDefault = new QPushButton("Set &default", this);
    BtnSetDefault->setObjectName("BtnSetDefault");
    QHBoxLayout *buttons = NewOkCancelRow(this, btn_OK, btn_cancel);
    // Without this a focused button would take over Enter; this way Enter stays with OK.
    for (QPushButton *b : {btn_ChangeIcon, btn_open, btn_new, btn_edit, btn_remove, BtnSetDefault})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel("File type:", this), 0, 0);
    grid->addWidget(edt_typename, 0, 1, 1, 2);
    grid->addWidget(typeLabel, 1, 0);
    grid->addWidget(edt_Type, 1, 1, 1, 2);
    grid->addWidget(Image1, 2, 1);
    grid->addWidget(btn_ChangeIcon, 2, 2, Qt::AlignLeft);
    grid->addWidget(lbl_open, 3, 0);
    auto *openRow = new QHBoxLayout;
    openRow->addWidget(edt_open, 1);
    openRow->addWidget(btn_open);
    openRow->addWidget(chk_DDE);
    grid->addLayout(openRow, 3, 1, 1, 2);
    grid->addWidget(actionsLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(lst_actions, 4, 1, 1, 2);
    auto *actionButtons = new QHBoxLayout;
    for (QPushButton *b : {btn_new, btn_edit, btn_remove, BtnSetDefault})
        actionButtons->addWidget(b);
    actionButtons->addStretch();
    grid->addLayout(actionButtons, 5, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, &TEditTypeForm::btn_OKClick);
    connect(BtnSetDefault, &QPushButton::clicked, this, &TEditTypeForm::BtnSetDefaultClick);
    connect(btn_remove, &QPushButton::clicked, this, &TEditTypeForm::btn_removeClick);
    connect(btn_new, &QPushButton::clicked, this, &TEditTypeForm::btn_newClick);
    connect(btn_edit, &QPushButton::clicked, this, &TEditTypeForm::btn_editClick);
    connect(btn_open, &QPushButton::clicked, this, &TEditTypeForm::btn_openClick);
    connect(btn_ChangeIcon, &QPushButton::clicked, this, &TEditTypeForm::btn_ChangeIconClick);
    // QLineEdit has no signal for gaining focus, so eventFilter watches for the event itself.
    edt_open->installEventFilter(this);
    // The fields are filled when the form is shown, not here; until then they are empty and the
    // change flags mean nothing.
    OnShowModal = [this] { FormShow(); };
}

bool TEditTypeForm::eventFilter(QObject *watched, QEvent *e) {
    // Entering the Open edit leaves no action selected, so Edit and Set
    // default mean "open".
    if (watched == edt_open && e->type() == QEvent::FocusIn)
        lst_actions->clearSelection();
    // The event is only observed, never swallowed, so the edit still receives its focus normally.
    return tMorvaForm::eventFilter(watched, e);
}

// Loads everything from the association table in a fixed order: description, picture, default
// verb, then the verbs. ShowDefault comes after the list is filled because it marks lines, and the
// change signals are connected last.
void TEditTypeForm::FormShow() {
    const std::string description = KeyValue(type_);
    // A description of a single character is not shown. Since typeChanged_ then stays false, OK
    // leaves the stored value alone unless the user types something.
    if (description.size() >= 2)
        edt_Type->setText(QString::fromStdString(description));
    // The picture: DefaultIcon ("file,index"), else the open command's program.
    std::string icon;
    // The second spelling is tried only when the first gives no value; btn_OKClick writes the
    // first one.
    if (AssociationValue(type_ + "\\DefaultIcon", "", icon) ||
        AssociationValue(type_ + "\\defaulticon", "", icon)) {
        // The last comma separates the index, so "a,b.ico,2" gives the file "a,b.ico" and index 2.
        // Without a comma substr(0, npos) takes the whole text.
        const size_t comma = icon.rfind(',');
        iconFile_ = TrimBlanks(icon.substr(0, comma));
        iconIndex_ = 0;
        if (comma != std::string::npos) {
            const std::string number = TrimBlanks(icon.substr(comma + 1));
            const auto r =
                std::from_chars(number.data(), number.data() + number.size(), iconIndex_);
            // The index must be a whole non-negative number. For "3x" from_chars stores 3 but
            // stops before the end, and "-5" parses completely, so both have to be set back to 0
            // here.
            if (r.ec != std::errc() || r.ptr != number.data() + number.size() || iconIndex_ < 0)
                iconIndex_ = 0;
        }
    } else {
        // A quoted program ends at the next quote: for "%1" %* that quote is at 3, so 2 characters
        // remain, %1, which ShowIcon treats as no file. An unquoted one ends at the first blank.
        // An unclosed quote or a missing blank takes the rest of the text.
        const std::string command = TrimBlanks(KeyValue(type_ + "\\shell\\open\\command"));
        if (!command.empty() && command[0] == '"')
            iconFile_ = command.substr(1, command.find('"', 1) - 1);
        else
            iconFile_ = command.substr(0, command.find(' '));
        iconIndex_ = 0;
    }
    // Remembers the picture as loaded. OK compares against this pair, so a picture merely derived
    // from the open command is not written to the table as a DefaultIcon.
    shownIconFile_ = iconFile_;
    shownIconIndex_ = iconIndex_;
    ShowIcon();
    // The shell key's own value names the default verb; an empty or missing value stands for
    // "open".
    defaultVerb_ = KeyValue(ShellKey());
    if (defaultVerb_.empty())
        defaultVerb_ = "open";
    lst_actions->clear();
    for (const std::string &verb : AssociationSubkeys(ShellKey()))
        AddVerb(verb);
    ShowDefault();
    // Commands start where the Open edit starts.
    lst_actions->setColumnWidth(0, std::max(80, edt_open->mapTo(this, QPoint()).x() -
                                                    lst_actions->mapTo(this, QPoint()).x()));
    // Only what the user changes from here on counts as changed.
    connect(edt_Type, &QLineEdit::textEdited, this, [this] { typeChanged_ = true; });
    // textEdited is not emitted by setText, so code that fills this edit has to set openChanged_
    // itself, as btn_openClick does.
    connect(edt_open, &QLineEdit::textEdited, this, [this] { openChanged_ = true; });
    connect(chk_DDE, &QCheckBox::clicked, this, &TEditTypeForm::chk_DDEClick);
    edt_Type->setFocus();
}

void TEditTypeForm::ShowIcon() {
    QImage image;
    // Variables are expanded only for loading the picture; iconFile_ keeps them, so a later save
    // stores the unexpanded name. The placeholder "%1" names no file and falls through to the
    // standard picture.
    if (!iconFile_.empty() && iconFile_ != "%1")
        image = IconFileImage(ExpandEnvVars(iconFile_), iconIndex_, kIconSize);
    if (image.isNull())
        Image1->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(kIconSize));
    else
        Image1->setPixmap(QPixmap::fromImage(image));
}

// Reads one verb from the table and shows it. "open" goes to its own edit and check box and never
// gets a line in the list; other verbs update their line or get a new one.
void TEditTypeForm::AddVerb(const std::string &verb) {
    const std::string key = ShellKey() + "\\" + verb;
    const std::string command = KeyValue(key + "\\command");
    if (EqualNoCaseAscii(verb, "open")) {
        edt_open->setText(QString::fromStdString(command));
        chk_DDE->setChecked(AssociationKeyExists(key + "\\ddeexec"));
        // The edit now equals the table, so there is nothing left to save for it.
        openChanged_ = false;
        return;
    }
    std::string description = KeyValue(key);
    // A verb without a description is listed under its key name.
    if (description.empty())
        description = verb;
    QTreeWidgetItem *line = nullptr;
    // Looks for a line that already holds this verb, ignoring case, so that showing a verb again
    // changes its line instead of adding a second one. The loop ends at the first match.
    for (int i = 0; i < lst_actions->topLevelItemCount() && line == nullptr; ++i) {
        QTreeWidgetItem *item = lst_actions->topLevelItem(i);
        if (EqualNoCaseAscii(StdStr(item->data(0, Qt::UserRole).toString()), verb))
            line = item;
    }
    if (line == nullptr)
        line = new QTreeWidgetItem(lst_actions);
    line->setData(0, Qt::UserRole, QString::fromStdString(verb));
    line->setText(0, QString::fromStdString(description));
    line->setText(1, QString::fromStdString(command));
}

// Bold marks the default: the Open label or the default verb's line.
void TEditTypeForm::ShowDefault() {
    bool inList = false;
    for (int i = 0; i < lst_actions->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lst_actions->topLevelItem(i);
        const bool isDefault =
            EqualNoCaseAscii(StdStr(item->data(0, Qt::UserRole).toString()), defaultVerb_);
        inList = inList || isDefault;
        // Starting from the list's font each time takes the bold off a line that was the default
        // before.
        QFont f = lst_actions->font();
        f.setBold(isDefault);
        item->setFont(0, f);
    }
    // "open" has no line, so finding no match means the Open label is the one to mark. That also
    // covers a default verb that is not among the listed actions.
    SetBold(lbl_open, !inList);
}

void TEditTypeForm::BtnSetDefaultClick() {
    QTreeWidgetItem *line = lst_actions->currentItem();
    // clearSelection leaves the current item in place, so currentItem alone could still return the
    // line used before the user went to the Open edit. Only a selected line counts; otherwise the
    // button means "open".
    if (line == nullptr || !line->isSelected()) {
        defaultVerb_ = "open";
        // "open" is stored as an empty value, which FormShow reads back as "open". The table is
        // changed at once here, so Cancel does not take the choice back.
        SetAssociationValue(ShellKey(), "", "");
    } else {
        defaultVerb_ = StdStr(line->data(0, Qt::UserRole).toString());
        SetAssociationValue(ShellKey(), "", defaultVerb_);
    }
    ShowDefault();
}

void TEditTypeForm::btn_removeClick() {
    QTreeWidgetItem *line = lst_actions->currentItem();
    if (line == nullptr || !line->isSelected())
        return;
    // A copy of the name, because the line that holds it is deleted further down while the verb is
    // still compared with the default.
    const std::string verb = StdStr(line->data(0, Qt::UserRole).toString());
    if (MessageBox(Handle(), TextById(texts::kReallyDeleteAction), verb,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const std::string key = ShellKey() + "\\" + verb;
    // Works from the inside out: the command and the DDE part go before the verb's own key. Like
    // setting the default, this happens at once and does not wait for OK.
    DeleteAssociationKey(key + "\\command");
    DeleteDdeExec(key);
    DeleteAssociationKey(key);
    // Deleting the item also takes it out of the tree widget.
    delete line;
    // The shell key must not go on naming a verb that no longer exists, so the default falls back
    // to "open".
    if (EqualNoCaseAscii(verb, defaultVerb_)) {
        defaultVerb_ = "open";
        SetAssociationValue(ShellKey(), "", "");
    }
    ShowDefault();
}

void TEditTypeForm::btn_newClick() {
    // An empty verb tells the action form to let the user type a name. EditAction puts that name
    // back into the variable, and RefreshVerb needs it.
    std::string verb;
    if (EditAction(Handle(), type_, verb, false)) {
        RefreshVerb(verb);
        ShowDefault();
    }
}

void TEditTypeForm::btn_editClick() {
    QTreeWidgetItem *line = lst_actions->currentItem();
    std::string verb;
    if (line != nullptr && line->isSelected()) {
        verb = StdStr(line->data(0, Qt::UserRole).toString());
    } else {
        verb = "open";
        // The action form fills itself from the table, not from this form. Without saving first it
        // would show the old command, and its OK would write that back over the user's text.
        if (openChanged_)
            SaveOpenCommand();
    }
    if (EditAction(Handle(), type_, verb, false)) {
        RefreshVerb(verb);
        ShowDefault();
    }
}

// Writes the Open edit to the table and clears openChanged_. It runs on OK, but also before the
// action form opens for "open", so the edit can be saved even if this form is cancelled later.
void TEditTypeForm::SaveOpenCommand() {
    const std::string key = ShellKey() + "\\open";
    SetAssociationValue(key + "\\command", "", StdStr(edt_open->text()));
    // Only an unticked box removes the DDE part. With the box ticked the part stays as it is,
    // because its texts are edited and written by the action form.
    if (!chk_DDE->isChecked())
        DeleteDdeExec(key);
    openChanged_ = false;
    // Enter and the desktop start what the type now names.
    FollowTypeCommand(type_);
}

void TEditTypeForm::btn_openClick() {
    std::string program = ChooseProgram(Handle());
    if (program.empty())
        return;
    // A plain command gets the file as its argument, so a program word P becomes P "%1". With DDE
    // ticked the program stands alone.
    if (!chk_DDE->isChecked())
        program += " \"%1\"";
    edt_open->setText(QString::fromStdString(program));
    // setText does not emit textEdited, so without this line OK would not store the chosen
    // program.
    openChanged_ = true;
}

void TEditTypeForm::chk_DDEClick() {
    if (!chk_DDE->isChecked()) {
        // clicked arrives after the box has switched, so this is the case of DDE being turned off.
        // Nothing is deleted yet; the flag makes SaveOpenCommand remove the DDE part later.
        openChanged_ = true;
        return;
    }
    edt_open->setFocus();
    // Saves a pending command first, since the action form reads it from the table. The box is
    // ticked at this point, so an existing DDE part survives the save.
    if (openChanged_)
        SaveOpenCommand();
    std::string verb = "open";
    if (EditAction(Handle(), type_, verb, true))
        RefreshVerb(verb);
    // The box shows what the table holds (a cancelled edit made no DDE part).
    chk_DDE->setChecked(AssociationKeyExists(ShellKey() + "\\open\\ddeexec"));
}

void TEditTypeForm::btn_ChangeIconClick() {
    // The chooser works on copies, so a cancelled choice leaves the members untouched. An accepted
    // one reaches the table only in btn_OKClick.
    std::string file = iconFile_;
    int index = iconIndex_;
    if (ShowChooseIcon(Handle(), file, index)) {
        iconFile_ = file;
        iconIndex_ = index;
        ShowIcon();
    }
}

// Writes only what was changed, so a plain OK does not rewrite values the user never touched.
// Actions edited through the buttons are already in the table by now.
void TEditTypeForm::btn_OKClick() {
    if (openChanged_)
        SaveOpenCommand();
    if (typeChanged_)
        SetAssociationValue(type_, "", StdStr(edt_Type->text()));
    // Index 0 is stored as the bare file name, index 2 of app.ico as "app.ico,2"; FormShow takes
    // index 0 when there is no comma.
    if (iconFile_ != shownIconFile_ || iconIndex_ != shownIconIndex_)
        SetAssociationValue(type_ + "\\DefaultIcon", "",
                            iconIndex_ == 0 ? iconFile_
                                            : iconFile_ + "," + std::to_string(iconIndex_));
    SetModalResult(mrOk);
}

// There is no result to return, because the form writes its changes to the table itself. It lives
// on the stack without a Qt parent; the owner is given only for the modal display.
void EditFileType(HWND owner, const std::string &typeName) {
    TEditTypeForm form(nullptr, typeName);
    form.ShowModalOver(owner);
}

// ---------------------------------------------------------------------------
// Edit action

TEdActionForm::TEdActionForm(QWidget *owner, const std::string &typeName, const std::string &verb,
                             bool dde)
    : tMorvaForm(owner), type_(typeName), verb_(verb), dde_(dde) {
    setObjectName("EdActionForm");
    setWindowTitle(QString::fromStdString("Edit action - " + typeName));
    HelpContext = 590;
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        AcceptAnyLength(e);
        return e;
    };
    edt_verb = edit("edt_verb");
    edt_descript = edit("edt_descript");
    edt_program = edit("edt_program");
    edt_program->setMinimumWidth(360);
    btm_ProgramSearch = new QPushButton(">>", this);
    btm_ProgramSearch->setObjectName("btm_ProgramSearch");
    btm_ProgramSearch->setAutoDefault(false);
    Check_Use_DDE = new QCheckBox("&Use DDE", this);
    Check_Use_DDE->setObjectName("Check_Use_DDE");
    DdeGroup = new QGroupBox("DDE", this);
    DdeGroup->setObjectName("DdeGroup");
    edt_DDE_Message = edit("edt_DDE_Message");
    edt_DDE_App = edit("edt_DDE_App");
    edt_DDE_App_NotRunning = edit("edt_DDE_App_NotRunning");
    edt_DDE_Topic = edit("edt_DDE_Topic");
    QHBoxLayout *buttons = NewOkCancelRow(this, btn_OK, btn_cancel);

    auto *grid = new QGridLayout;
    AddEditRow(grid, 0, "&Action:", edt_verb);
    AddEditRow(grid, 1, "&Description:", edt_descript);
    AddEditRow(grid, 2, "&Command:", edt_program);
    grid->addWidget(btm_ProgramSearch, 2, 2);
    grid->addWidget(Check_Use_DDE, 3, 1);
    // This layout belongs to DdeGroup, so adding the edits moves them from the form into the
    // group, and hiding the group hides them with it.
    auto *ddeGrid = new QGridLayout(DdeGroup);
    AddEditRow(ddeGrid, 0, "&Message:", edt_DDE_Message);
    AddEditRow(ddeGrid, 1, "A&pplication:", edt_DDE_App);
    AddEditRow(ddeGrid, 2, "&Not running:", edt_DDE_App_NotRunning);
    AddEditRow(ddeGrid, 3, "&Topic:", edt_DDE_Topic);
    auto *layout = new QVBoxLayout(this);
    // Ties the window to the size its contents need, so it grows and shrinks with the DDE group
    // and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addWidget(DdeGroup);
    layout->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, &TEdActionForm::btn_OKClick);
    connect(btm_ProgramSearch, &QPushButton::clicked, this, &TEdActionForm::btm_ProgramSearchClick);
    connect(Check_Use_DDE, &QCheckBox::clicked, this, &TEdActionForm::Check_Use_DDEClick);
    OnShowModal = [this] { FormShow(); };
}

void TEdActionForm::ShowDdeGroup(bool show) {
    DdeGroup->setVisible(show);
    adjustSize();
}

void TEdActionForm::FormShow() {
    // An empty verb means a new action: there is no key to read yet, so only the DDE box is preset
    // and the name edit stays writable.
    if (verb_.empty()) {
        Check_Use_DDE->setChecked(dde_);
        ShowDdeGroup(dde_);
        edt_verb->setFocus();
        return;
    }
    const std::string key = type_ + "\\shell\\" + verb_;
    edt_verb->setText(QString::fromStdString(verb_));
    // An existing action keeps its name. OK builds the key from this edit, so a changed name would
    // write a second action and leave the old one behind.
    MakeReadOnly(edt_verb);
    edt_descript->setText(QString::fromStdString(KeyValue(key)));
    edt_program->setText(QString::fromStdString(KeyValue(key + "\\command")));
    Check_Use_DDE->setChecked(dde_);
    const std::string dde = key + "\\ddeexec";
    // An existing DDE part ticks the box even when the caller did not ask for DDE. Otherwise the
    // part would stay hidden and OK would delete it.
    if (AssociationKeyExists(dde)) {
        Check_Use_DDE->setChecked(true);
        edt_DDE_Message->setText(QString::fromStdString(KeyValue(dde)));
        edt_DDE_App->setText(QString::fromStdString(KeyValue(dde + "\\application")));
        edt_DDE_App_NotRunning->setText(QString::fromStdString(KeyValue(dde + "\\ifexec")));
        edt_DDE_Topic->setText(QString::fromStdString(KeyValue(dde + "\\topic")));
    }
    // Has to follow the lookup above, which may have ticked the box.
    ShowDdeGroup(Check_Use_DDE->isChecked());
    if (dde_)
        edt_DDE_Message->setFocus();
    else
        edt_descript->setFocus();
}

void TEdActionForm::Check_Use_DDEClick() {
    // Only the display changes. The texts stay in the hidden edits and return when the box is
    // ticked again; the table is not touched before OK.
    ShowDdeGroup(Check_Use_DDE->isChecked());
}

void TEdActionForm::btm_ProgramSearchClick() {
    std::string program = ChooseProgram(Handle());
    if (program.empty())
        return;
    if (!Check_Use_DDE->isChecked())
        program += " \"%1\"";
    edt_program->setText(QString::fromStdString(program));
}

// The trimmed name is used for the checks, for the key and for what EditAction hands back, so the
// caller looks up exactly the key that was written.
std::string TEdActionForm::Verb() const {
    return TrimBlanks(StdStr(edt_verb->text()));
}

void TEdActionForm::btn_OKClick() {
    const std::string verb = Verb();
    const std::string command = StdStr(edt_program->text());
    // All checks come before the first write, so a refused input leaves the table unchanged and
    // the form open. The command is trimmed only for this test and is stored as typed.
    if (verb.empty() || TrimBlanks(command).empty()) {
        MessageBox(Handle(), TextById(texts::kFillActionAndCommand), kCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!IsVerbName(verb)) {
        // A backslash or bracket would name another key of the table.
        QApplication::beep();
        edt_verb->setFocus();
        return;
    }
    const std::string key = type_ + "\\shell\\" + verb;
    SetAssociationValue(key, "", StdStr(edt_descript->text()));
    SetAssociationValue(key + "\\command", "", command);
    if (!Check_Use_DDE->isChecked()) {
        DeleteDdeExec(key);
    } else {
        const std::string dde = key + "\\ddeexec";
        SetAssociationValue(dde, "", StdStr(edt_DDE_Message->text()));
        const struct {
            const char *sub;
            QLineEdit *edit;
        } parts[] = {{"\\application", edt_DDE_App},
                     {"\\ifexec", edt_DDE_App_NotRunning},
                     {"\\topic", edt_DDE_Topic}};
        // An emptied field deletes its key instead of storing an empty text, so clearing a part in
        // the form really removes it.
        for (const auto &p : parts) {
            const std::string text = StdStr(p.edit->text());
            if (text.empty())
                DeleteAssociationKey(dde + p.sub);
            else
                SetAssociationValue(dde + p.sub, "", text);
        }
    }
    // Same follow-up as in SaveOpenCommand, needed here because "open" can also be edited or
    // created through this form. Other verbs do not affect what the type opens with.
    if (EqualNoCaseAscii(verb, "open"))
        FollowTypeCommand(type_);
    SetModalResult(mrOk);
}

// The verb goes both ways: on entry the action to edit, or empty for a new one, and after OK the
// name that was stored. On Cancel it is left alone and false is returned.
bool EditAction(HWND owner, const std::string &typeName, std::string &verb, bool dde) {
    TEdActionForm form(nullptr, typeName, verb, dde);
    if (form.ShowModalOver(owner) != mrOk)
        return false;
    // The form object outlives its modal display, so its edit can still be read here.
    verb = form.Verb();
    return true;
}
