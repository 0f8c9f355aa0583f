// The session dialogs (see sessiondlgs.h).
#include "remote/ui/sessiondlgs.h"

#include "platform/core/dialogs.h"
#include "remote/ftpsettings.h"
#include "remote/ui/firewalldlg.h"
#include "remote/ui/servertypedlg.h"
#include "remote/urlparts.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Drives three modal dialogs for FTP connections: the list of stored sessions, the details of one
// session, and quick connect. The list opens the other two, and the number that comes back from
// saving tells FillSessionList which row to select. The firewall lists of the details and
// quick-connect forms rest on one rule: index plus one is the definition's number, and the last
// item stands for the next free one. A CloseQuery that returns false keeps its form open, which is
// how bad input and an unfinished choice are held back. The stored settings act as the shared
// state between the dialogs.
constexpr int kMaxField = 255;
// The server-type list: automatic, define new, import, then the types.
constexpr int kImportTypesItem = 2;

bool SameText(const std::string &a, const std::string &b) {
    // The lengths must match as well, so a name that merely begins like another is a different
    // one.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

std::string S(const QString &s) {
    return StdStr(s);
}

QPushButton *Button(const char *text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // In a Qt dialog an auto-default button takes over Enter when it has the focus. It is off here
    // so that Enter keeps working the main button, for which the constructors turn it on again.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *Field(const char *name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(kMaxField);
    return e;
}

// "[" and "]" have no place in a session's section name.
std::string ListName(std::string name) {
    // Example: "[work] ftp" becomes "(work) ftp". The length stays the same, only the brackets
    // change.
    for (char &c : name)
        c = c == '[' ? '(' : c == ']' ? ')' : c;
    return name;
}

// Asks one line over `owner`; false for Cancel.
bool AskLine(HWND owner, const std::string &caption, const std::string &prompt, std::string &value,
             bool plain = true) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = caption;
    req.text = prompt;
    req.input = value;
    req.formName = plain ? "InputLinePlain" : "InputLine";
    if (AskDialog(req) != IDOK)
        return false;
    // The value is left alone on Cancel, so a caller can offer the same text again.
    value = req.input;
    return true;
}

} // namespace

void FillFirewallList(QComboBox *list, bool httpView) {
    list->clear();
    // The definitions are numbered from 1 without gaps, and the first one without a host ends the
    // list. With two definitions the items are 0 and 1, and "define new" lands at index 2, which
    // is number 3. Callers count on this when they turn an index into a number.
    for (int n = 1;; ++n) {
        const std::string part = FirewallPart(n);
        std::string host = httpView ? HttpProxyHost.ReadAt(part) : FirewallHost.ReadAt(part);
        // In the HTTP view, definition 1 without a proxy host of its own shows the FTP firewall's
        // host instead. Later numbers have no such fallback and end the list.
        if (httpView && host.empty() && n == 1)
            host = FirewallHost.ReadAt(part);
        // Method 4 is listed even without a host. A substitute text keeps it from ending the list
        // at this point.
        if (!httpView && host.empty() && FirewallMethod.ReadAt(part) == 4)
            host = TextById(texts::kTransparentFirewall);
        if (host.empty())
            break;
        list->addItem(Q(std::to_string(n) + " (" + host + ")"));
    }
    list->addItem(Q(TextById(texts::kDefineNewFirewall)));
    list->setCurrentIndex(0);
}

// ---- The session list ----

TCONNECT::TCONNECT(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TCONNECT");
    setWindowTitle("Connect to ftp server");
    HelpContext = 450;
    Translate1->Tag = 6000;
    auto *label = new QLabel("Connect &to:", this);
    ConnectList = new QListWidget(this);
    ConnectList->setObjectName("id_Connect_List");
    label->setBuddy(ConnectList);
    Connect = Button("&Connect", "Connect", this);
    Connect->setDefault(true);
    Connect->setAutoDefault(true);
    New = Button("&New connection...", "New", this);
    NewUrl = Button("New &URL...", "NewUrl", this);
    DuplicateEntry = Button("Duplicate entry...", "DuplicateEntry", this);
    Edit = Button("&Edit...", "Edit", this);
    Delete = Button("&Delete", "Delete", this);
    Cancel = Button("Cancel", "Cancel", this);
    auto *buttons = new QVBoxLayout;
    // The order in this list is the order of the buttons on the form.
    for (QPushButton *b : {Connect, New, NewUrl, DuplicateEntry, Edit, Delete, Cancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(ConnectList);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(buttons);
    connect(Connect, &QPushButton::clicked, this, [this] { ConnectClick(); });
    connect(ConnectList, &QListWidget::itemDoubleClicked, this, [this] { ConnectClick(); });
    connect(New, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(Edit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(DuplicateEntry, &QPushButton::clicked, this, [this] { DuplicateClick(); });
    connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(NewUrl, &QPushButton::clicked, this, [this] { NewUrlClick(); });
    SetButtonResult(Cancel, mrCancel);
    Translate1->Loaded();
    // The list is filled with nothing selected; after that the row of the session used last is
    // selected, if it is still there. Otherwise no row is chosen and Connect asks for one.
    FillSessionList(-1);
    const std::string last = DefaultSessionName();
    for (int i = 0; i < ConnectList->count(); ++i)
        if (S(ConnectList->item(i)->text()) == last)
            ConnectList->setCurrentRow(i);
}

void TCONNECT::FillSessionList(int select) {
    // The row has to be read before clear() loses it. A positive `select` is a row counted from 1,
    // 0 stays at the old position, and a negative one selects nothing. If row 4 of five is
    // deleted, only rows 0 to 3 remain and the selection goes to row 0.
    const int current = ConnectList->currentRow();
    ConnectList->clear();
    for (const std::string &name : SessionNames())
        ConnectList->addItem(Q(ListName(name)));
    if (select > 0 && select <= ConnectList->count())
        ConnectList->setCurrentRow(select - 1);
    else if (select == 0 && ConnectList->count() > 0)
        ConnectList->setCurrentRow(current >= 0 && current < ConnectList->count() ? current : 0);
    else
        ConnectList->setCurrentRow(-1);
    ConnectList->setFocus();
}

std::string TCONNECT::Selected() const {
    const int row = ConnectList->currentRow();
    if (row < 0)
        return {};
    // The name is looked up by row and not taken from the item's text, because the list shows
    // brackets replaced. This needs the rows in the order of SessionNames, so the list must be
    // refilled after each change to the stored sessions.
    const std::vector<std::string> names = SessionNames();
    return size_t(row) < names.size() ? names[size_t(row)] : std::string();
}

void TCONNECT::ConnectClick() {
    if (Selected().empty()) {
        MessageBox(Handle(), TextById(texts::kNoHostSelected), "ftp", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetModalResult(mrOk);
}

void TCONNECT::NewClick() {
    // The empty old name marks a new session. A negative result means Cancel, and the list then
    // stays as it is.
    const int key = ShowSessionDetails(Handle(), StoredSession{}, {});
    if (key >= 0)
        FillSessionList(key);
}

void TCONNECT::EditClick() {
    const std::string name = Selected();
    if (name.empty()) {
        MessageBox(Handle(), TextById(texts::kNoHostSelected), "ftp", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    StoredSession s;
    ReadSession(name, s);
    s.name = name;
    // Passing the old name lets the details dialog tell a rename from a plain change. It returns 0
    // if the name stayed, which keeps the current row selected.
    const int key = ShowSessionDetails(Handle(), s, name);
    if (key >= 0)
        FillSessionList(key);
}

void TCONNECT::DuplicateClick() {
    StoredSession s;
    if (!ReadSession(Selected(), s)) {
        QApplication::beep();
        return;
    }
    // The copy starts without a name and without an old name, so it is saved as a new session and
    // the original stays untouched.
    s.name.clear();
    const int key = ShowSessionDetails(Handle(), s, {});
    if (key >= 0)
        FillSessionList(key);
}

void TCONNECT::DeleteClick() {
    const std::string name = Selected();
    if (name.empty())
        return;
    if (MessageBox(Handle(), name, TextById(texts::kDeleteCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    DeleteSession(name);
    // With 0 the selection stays at the same position, which now holds the session that followed
    // the deleted one.
    FillSessionList(0);
}

void TCONNECT::NewUrlClick() {
    bool anonymous = true;
    int firewall = DefaultFirewallNr();
    std::string url;
    // The quick-connect dialog returns 1 for OK. Nothing is stored before both the address and the
    // name have been given.
    if (ShowQuickConnectDialog(Handle(), anonymous, firewall, url) != 1 || url.empty())
        return;
    std::string name;
    // Asks until the name is free or the user cancels. The refused name stays in `name`, so it
    // comes up again for editing.
    for (;;) {
        if (!AskLine(Handle(), "ftp", TextById(texts::kNewMenuTitle), name) || name.empty())
            return;
        name = ListName(name);
        if (!SessionExists(name) && !IsReservedSection(SessionSectionName(name)))
            break;
        MessageBox(Handle(), TextById(texts::kSessionNameUsed), "ftp", MB_OK | MB_ICONEXCLAMATION);
    }
    const UrlParts parts = SplitUrl(url);
    StoredSession s;
    s.name = name;
    s.host = parts.host;
    // A user name in the address wins. Only without one does the anonymous box fill in
    // "anonymous".
    s.user = parts.user.empty() && anonymous ? "anonymous" : parts.user;
    s.anonymous = anonymous;
    s.password = parts.password;
    // The path comes from a URL and may hold escapes, while the session stores the plain
    // directory: "/my%20files" is kept as "/my files".
    s.directory = DecodePercentEscapes(parts.path);
    s.passive = DefaultPassiveMode();
    s.firewall = firewall;
    // The session is written before its name is added to the list, so a failed write leaves no
    // entry without data.
    if (!WriteSession(s))
        return;
    SetDefaultFirewallNr(firewall);
    // The number that AddSessionName returns selects the new session's row.
    FillSessionList(AddSessionName(name));
}

// ---- The details of one session ----

TDETAILS::TDETAILS(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TDETAILS");
    setWindowTitle("FTP: connection details");
    HelpContext = 460;
    Translate1->Tag = 6010;
    Session = Field("id_Change_Session", this);
    Host = Field("id_Change_Host", this);
    User = Field("id_Change_User", this);
    Directory = Field("id_Change_Directory", this);
    LocalDirectory = Field("id_LocalDirectory", this);
    Password = Field("id_change_pass", this);
    Password->setEchoMode(QLineEdit::Password);
    InitCommands = Field("id_InitCommands", this);
    Anonymous =
        Button("&Anonymous login (e-mail address as password)", "id_change_anonymous", this);
    PassiveMode = new QCheckBox("Use passive mode for transfers (like a WWW browser)", this);
    PassiveMode->setObjectName("id_Passive_Mode");
    UseFirewall = new QCheckBox("Use &firewall (proxy server)", this);
    UseFirewall->setObjectName("id_Firewall");
    FirewallCombo = new QComboBox(this);
    FirewallCombo->setObjectName("FireWallCombo");
    ChangeFirewall = Button("Chan&ge...", "ChangeFirewall", this);
    HostTypes = new QComboBox(this);
    HostTypes->setObjectName("id_HostTypes");
    OK = Button("OK", "OK", this);
    OK->setDefault(true);
    OK->setAutoDefault(true);
    Cancel = Button("Cancel", "Cancel", this);
    auto *grid = new QGridLayout;
    int row = 0;
    auto add = [&](const char *text, QWidget *w) {
        auto *label = new QLabel(text, this);
        label->setBuddy(w);
        grid->addWidget(label, row, 0);
        grid->addWidget(w, row++, 1);
    };
    add("&Session:", Session);
    add("&Host name[:Port]:", Host);
    add("&User name:", User);
    add("Remote &Dir:", Directory);
    add("&Local dir:", LocalDirectory);
    add("&Password", Password);
    auto *note = new QLabel(Q(TextById(texts::kPasswordKeptNote)), this);
    note->setWordWrap(true);
    grid->addWidget(note, row++, 1);
    add("Send &Commands:", InitCommands);
    grid->addWidget(Anonymous, row++, 1);
    grid->addWidget(PassiveMode, row++, 1);
    auto *firewall = new QHBoxLayout;
    firewall->addWidget(FirewallCombo, 1);
    firewall->addWidget(ChangeFirewall);
    // The check box takes the caption column and the list with its button the other. The row moves
    // on only with the second call.
    grid->addWidget(UseFirewall, row, 0);
    grid->addLayout(firewall, row++, 1);
    add("Server &type:", HostTypes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
    connect(UseFirewall, &QCheckBox::toggled, FirewallCombo, &QWidget::setEnabled);
    connect(UseFirewall, &QCheckBox::toggled, ChangeFirewall, &QWidget::setEnabled);
    // Qt sends `activated` only for a choice by the user. Setting the index in Present or after a
    // refill therefore does not open the firewall dialog; the same holds for the server-type list
    // below.
    connect(FirewallCombo, &QComboBox::activated, this, [this](int index) {
        if (index == FirewallCombo->count() - 1)
            EditFirewall();
    });
    connect(ChangeFirewall, &QPushButton::clicked, this, [this] { EditFirewall(); });
    connect(HostTypes, &QComboBox::activated, this, [this](int index) {
        if (index == kImportTypesItem)
            ImportTypes();
    });
    connect(Anonymous, &QPushButton::clicked, this, [this] { AnonymousClick(); });
    connect(OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetButtonResult(Cancel, mrCancel);
    Translate1->Loaded();
}

void TDETAILS::Present(const StoredSession &s, const std::string &oldName) {
    // Kept for the save, where an empty old name means a new session.
    oldName_ = oldName;
    Session->setText(Q(s.name));
    Host->setText(Q(s.host));
    User->setText(Q(s.user));
    Directory->setText(Q(s.directory));
    LocalDirectory->setText(Q(s.localDir));
    // For an anonymous session the stored password is not put into the field.
    Password->setText(s.anonymous ? QString() : Q(s.password));
    InitCommands->setText(Q(s.initCommands));
    // A blank form takes the default for passive mode. A duplicate has no name but does have a
    // host, so it keeps the setting of its original.
    PassiveMode->setChecked(s.host.empty() && s.name.empty() ? DefaultPassiveMode() : s.passive);
    FillFirewallList(FirewallCombo, false);
    UseFirewall->setChecked(s.firewall > 0);
    // The states are set directly as well, because `toggled` is sent only when the box changes.
    // For a session without a firewall it stays unchecked, and the two controls would otherwise
    // remain enabled.
    FirewallCombo->setEnabled(s.firewall > 0);
    ChangeFirewall->setEnabled(s.firewall > 0);
    // Firewall 2 selects index 1. A number beyond the list leaves the first item selected, as
    // FillFirewallList set it.
    if (s.firewall > 0 && s.firewall <= FirewallCombo->count())
        FirewallCombo->setCurrentIndex(s.firewall - 1);
    HostTypes->clear();
    HostTypes->addItem(Q(TextById(texts::kAutoDetectType)));
    HostTypes->addItem(Q(TextById(texts::kDefineNewType)));
    HostTypes->addItem(Q(TextById(texts::kImportFromFile)));
    // Items 0 to 2 are fixed and the stored types follow from 3. The count is read before the item
    // is added, so it is the index that item will get: the first type gives 3. A type that is not
    // in the list leaves the choice on automatic.
    int selected = s.hostType == "$$def" ? 1 : 0;
    for (const std::string &type : ServerTypeNames()) {
        if (SameText(type, s.hostType))
            selected = HostTypes->count();
        HostTypes->addItem(Q(type));
    }
    HostTypes->setCurrentIndex(selected);
}

void TDETAILS::EditFirewall() {
    const int index = FirewallCombo->currentIndex();
    if (index < 0)
        return;
    // On "define new" the index plus one is the next free number, so the same call edits a
    // definition or makes one. After OK the list is refilled and the same index shows the
    // definition just saved; the limit covers a list that became shorter.
    if (ShowFirewallDialog(Handle(), index + 1, false)) {
        FillFirewallList(FirewallCombo, false);
        FirewallCombo->setCurrentIndex(std::min(index, FirewallCombo->count() - 1));
    }
    FirewallCombo->setFocus();
}

void TDETAILS::ImportTypes() {
    if (!ImportServerTypesFromFile(Handle())) {
        // The import item is an action and must not stay selected, so the choice moves to "define
        // new".
        HostTypes->setCurrentIndex(1);
        return;
    }
    int first = -1;
    for (const std::string &type : ServerTypeNames()) {
        // The search ignores case and gives -1 for a missing text. A hit at 0 to 2 is one of the
        // fixed items and does not count as a listed type, so a type is skipped only when found
        // from index 3 on.
        if (HostTypes->findText(Q(type), Qt::MatchFixedString) >= kImportTypesItem + 1)
            continue;
        HostTypes->addItem(Q(type));
        if (first < 0)
            first = HostTypes->count() - 1;
    }
    // The first new type is selected and the list opened, so the user can pick another. If the
    // import added no new names, the choice is "define new".
    HostTypes->setCurrentIndex(first >= 0 ? first : 1);
    if (first >= 0)
        HostTypes->showPopup();
}

void TDETAILS::AnonymousClick() {
    std::string email = StoredEmailAddress();
    // The address goes to the settings and not into the password field, which is emptied.
    // anonymousUsed_ lets the save treat the session as anonymous even if the user name is changed
    // afterwards.
    if (AskLine(Handle(), "ftp", TextById(texts::kEmailAsPassword), email)) {
        SetStoredEmailAddress(email);
        User->setText("anonymous");
        Password->clear();
        anonymousUsed_ = true;
    }
    User->setFocus();
}

bool TDETAILS::CloseQuery() {
    if (ModalResult() != mrOk)
        return true;
    // "Define new" needs its definition first.
    if (UseFirewall->isChecked() && FirewallCombo->currentIndex() == FirewallCombo->count() - 1) {
        // EditFirewall leaves the new definition selected after OK. The form stays open either
        // way, and the user confirms again with the choice visible.
        EditFirewall();
        return false;
    }
    if (HostTypes->currentIndex() == kImportTypesItem) {
        ImportTypes();
        return false;
    }
    // The form closes only if the session could be saved, so refused input can be corrected in
    // place.
    return SaveSessionDetails();
}

bool TDETAILS::SaveSessionDetails() {
    std::string host = S(Host->text());
    if (host.compare(0, 6, "ftp://") == 0)
        host = host.substr(6);
    std::string name = S(Session->text());
    if (name.empty() || host.empty()) {
        MessageBox(Handle(), TextById(texts::kSessionAndHostNeeded), "ftp",
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // From here on the name is in the form used for the section, so the tests, the write and the
    // list work with the same text.
    name = SessionSectionName(name);
    // An unchanged name skips the test below, since it would find the session itself. A difference
    // in case alone counts as unchanged.
    const bool renamed = oldName_.empty() || !SameText(name, oldName_);
    if (renamed && (SessionExists(name) || IsReservedSection(name))) {
        MessageBox(Handle(), TextById(texts::kSessionNameUsed), "ftp", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    StoredSession s;
    s.name = name;
    s.host = host;
    s.user = S(User->text());
    s.password = S(Password->text());
    // A session is anonymous if the user is "anonymous" in any case, or if the anonymous button
    // was used and no password was typed since. Typing one after the button makes it an ordinary
    // log-on, unless the user is still "anonymous".
    s.anonymous = SameText(s.user, "anonymous") || (anonymousUsed_ && s.password.empty());
    s.directory = S(Directory->text());
    s.localDir = S(LocalDirectory->text());
    s.initCommands = S(InitCommands->text());
    s.passive = PassiveMode->isChecked();
    // With two definitions the list has three items: indexes 0 and 1 are stored as 1 and 2. The
    // last item and an unchecked box are stored as 0, meaning no firewall.
    s.firewall = UseFirewall->isChecked() && FirewallCombo->currentIndex() >= 0 &&
                         FirewallCombo->currentIndex() < FirewallCombo->count() - 1
                     ? FirewallCombo->currentIndex() + 1
                     : 0;
    const int type = HostTypes->currentIndex();
    // Automatic is stored as an empty type and "define new" as "$$def"; from index 3 on the item's
    // text is the type's name.
    s.hostType = type <= 0 ? std::string() : type == 1 ? "$$def" : S(HostTypes->currentText());
    if (type == kImportTypesItem)
        s.hostType.clear();
    // A failed write keeps the form open and leaves the session list and the defaults as they
    // were.
    if (!WriteSession(s))
        return false;
    // The result is what FillSessionList expects: the list number of a new session, 0 for an
    // unchanged name, or what RenameSession gives for a new name.
    if (oldName_.empty())
        result_ = AddSessionName(name);
    else if (SameText(name, oldName_))
        result_ = 0;
    else
        result_ = RenameSession(oldName_, name);
    // The choices made here become the defaults that the next new session or quick connect starts
    // with.
    SetDefaultPassiveMode(s.passive);
    SetDefaultFirewallNr(s.firewall);
    return true;
}

// ---- Quick connect ----

TNewConnDlg::TNewConnDlg(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TNewConnDlg");
    setWindowTitle("ftp");
    HelpContext = 480;
    Translate1->Tag = 6010;
    InfoText = new QLabel(Q(TextById(texts::kConnectToHostOrUrl)), this);
    Edit1 = new QComboBox(this);
    Edit1->setObjectName("Edit1");
    Edit1->setEditable(true);
    Edit1->setInsertPolicy(QComboBox::NoInsert);
    InfoText->setBuddy(Edit1);
    CheckBox1 = new QCheckBox(Q(TextById(texts::kAnonymousConnection)), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckUseFirewall = new QCheckBox("Use &firewall (proxy server)", this);
    CheckUseFirewall->setObjectName("CheckUseFirewall");
    FirewallCombo = new QComboBox(this);
    FirewallCombo->setObjectName("FireWallCombo");
    BtnOK = Button("OK", "BtnOK", this);
    BtnOK->setDefault(true);
    BtnOK->setAutoDefault(true);
    BtnCancel = Button("Cancel", "BtnCancel", this);
    auto *firewall = new QHBoxLayout;
    firewall->addWidget(CheckUseFirewall);
    firewall->addWidget(FirewallCombo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(InfoText);
    all->addWidget(Edit1);
    all->addWidget(CheckBox1);
    all->addLayout(firewall);
    all->addLayout(buttons);
    connect(Edit1, &QComboBox::editTextChanged, this, [this] { TextChanged(); });
    // `clicked` comes only from the user, while setChecked in TextChanged does not send it. Once
    // the user has set the box by hand, the text no longer changes it.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { followText = false; });
    connect(CheckUseFirewall, &QCheckBox::toggled, FirewallCombo, &QWidget::setEnabled);
    connect(BtnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetButtonResult(BtnCancel, mrCancel);
    Translate1->Loaded();
    FillFirewallList(FirewallCombo, false);
}

void TNewConnDlg::TextChanged() {
    const std::string text = S(Edit1->currentText());
    const bool http = text.size() >= 7 && CompareNoCaseN(text, "http://", 7) == 0;
    // The list is refilled only when the view changes, not with every key. Filling resets the
    // index to 0, so the old one is put back if the other view has that many items.
    if (http != httpView_) {
        httpView_ = http;
        const int keep = FirewallCombo->currentIndex();
        FillFirewallList(FirewallCombo, http);
        if (keep >= 0 && keep < FirewallCombo->count())
            FirewallCombo->setCurrentIndex(keep);
    }
    // An "@" points to a user name, so "joe@host" clears the anonymous box and "host" sets it.
    if (followText)
        CheckBox1->setChecked(text.find('@') == std::string::npos);
}

bool TNewConnDlg::CloseQuery() {
    if (ModalResult() != mrOk)
        return true;
    // An address whose user part is ambiguous is refused here, before any caller splits it. The
    // field gets the focus so that the user can escape the character.
    if (UrlUserPartHasRawDelimiter(S(Edit1->currentText()))) {
        MessageBox(Handle(), TextById(texts::kUrlUserPartNeedsEscapes), "ftp",
                   MB_OK | MB_ICONEXCLAMATION);
        Edit1->setFocus();
        return false;
    }
    // "Define new" needs its definition first: the firewall dialog opens
    // for it instead of closing.
    if (CheckUseFirewall->isChecked() &&
        FirewallCombo->currentIndex() == FirewallCombo->count() - 1) {
        // The count equals the number of the next free definition, because the extra last item
        // stands for it. With two definitions it is 3, and index 2 shows the new one after the
        // refill.
        const int n = FirewallCombo->count();
        if (ShowFirewallDialog(Handle(), n, httpView_)) {
            FillFirewallList(FirewallCombo, httpView_);
            FirewallCombo->setCurrentIndex(std::min(n - 1, FirewallCombo->count() - 1));
        }
        return false;
    }
    return true;
}

// ---- Entry points ----

bool ShowSessionList(HWND owner, std::string &name) {
    TCONNECT form;
    const int result = form.ShowModalOver(owner);
    // The selection is handed out and remembered after Cancel too, so the next opening starts at
    // the same session. Only the return value tells whether to connect.
    name = form.Selected();
    if (!name.empty())
        SetDefaultSessionName(name);
    return result == mrOk && !name.empty();
}

int ShowSessionDetails(HWND owner, const StoredSession &s, const std::string &oldName) {
    TDETAILS form;
    form.Present(s, oldName);
    // -1 stands for Cancel, which keeps it apart from 0, the result for a session saved under its
    // old name.
    if (form.ShowModalOver(owner) != mrOk)
        return -1;
    return form.Result();
}

int ShowQuickConnectDialog(HWND owner, bool &anonymous, int &firewallNr, std::string &text) {
    TNewConnDlg form;
    for (const std::string &entry : QuickConnectHistory())
        form.Edit1->addItem(Q(entry));
    // The order matters: setting the text runs TextChanged, which may change the anonymous box and
    // refill the firewall list. The caller's values are therefore put in after it, and followText
    // is turned on only then.
    form.Edit1->setEditText(Q(text));
    form.CheckBox1->setChecked(anonymous);
    form.followText = true;
    form.CheckUseFirewall->setChecked(firewallNr > 0);
    form.FirewallCombo->setEnabled(firewallNr > 0);
    if (firewallNr > 0 && firewallNr <= form.FirewallCombo->count())
        form.FirewallCombo->setCurrentIndex(firewallNr - 1);
    const int result = form.ShowModalOver(owner);
    // The box and the firewall number go back to the caller even on Cancel; the text changes only
    // on OK.
    anonymous = form.CheckBox1->isChecked();
    firewallNr = form.CheckUseFirewall->isChecked() ? form.FirewallCombo->currentIndex() + 1 : 0;
    if (result != mrOk)
        return 2;
    text = S(form.Edit1->currentText());
    // The history gets the address with the password taken out, while the caller receives the full
    // text to log on with.
    AddQuickConnectHistory(UrlWithoutPassword(text));
    return 1;
}
