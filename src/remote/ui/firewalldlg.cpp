// The firewall dialog (see firewalldlg.h).
#include "remote/ui/firewalldlg.h"

#include "remote/ftpsessions.h"
#include "remote/ftpsettings.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edits one numbered firewall definition, or the HTTP proxy settings kept under the same number.
// `ShowFirewallDialog` loads the stored values into the widgets, runs the form and saves only
// after OK. Loading also records the number and the view, which saving depends on, so it has to
// come first. In both views an emptied field removes its stored setting instead of writing an
// empty one.
constexpr int kMethodTransparent = 4;
// Like the constant above, an index into `kMethodTexts` and a button id in `ProxyMethod`.
constexpr int kMethodHttpProxy = 5;
// Longer passwords are cut to this many bytes when saved.
constexpr size_t kMaxPassword = 121;

// Definition 1 of the HTTP-proxy view without a proxy of its own: the FTP
// firewall's host with the proxy port.
std::string HttpProxyFallback(const std::string &firewallHost) {
    // Replaces what follows the last colon: "gate:21" becomes "gate:8080". A host without a colon
    // comes back unchanged.
    const size_t colon = firewallHost.rfind(':');
    return colon == std::string::npos ? firewallHost : firewallHost.substr(0, colon + 1) + "8080";
}

} // namespace

TFireWallDlg::TFireWallDlg(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TFireWallDlg");
    setWindowTitle("Firewall settings");
    HelpContext = 470;
    Translate1->Tag = 6010;
    static const char *const kMethodTexts[6] = {
        "Send command &USER user@hostname",
        "Send command S&ITE (with logon)",
        "Send command &OPEN ",
        "USER user@firewalluser@hostname / PASS pass@firewallpass",
        "Transparent",
        "HTTP Proxy with FTP support"};
    auto *methodBox = new QGroupBox("Connect method", this);
    methodBox->setObjectName("ProxyMethod");
    ProxyMethod = new QButtonGroup(this);
    auto *methods = new QVBoxLayout(methodBox);
    // The loop index becomes the button id, and `SaveFirewallDialog` stores that id as the method.
    // Reordering the texts would change the meaning of settings already stored.
    for (int i = 0; i < 6; ++i) {
        Methods[i] = new QRadioButton(kMethodTexts[i], methodBox);
        ProxyMethod->addButton(Methods[i], i);
        methods->addWidget(Methods[i]);
    }
    auto *logon = new QGroupBox("Firewall logon", this);
    Host = new QLineEdit(logon);
    Host->setObjectName("id_Change_Host");
    User = new QLineEdit(logon);
    User->setObjectName("id_Change_User");
    Password = new QLineEdit(logon);
    Password->setObjectName("id_Change_Pass");
    Password->setEchoMode(QLineEdit::Password);
    auto *grid = new QGridLayout(logon);
    int row = 0;
    // `row` advances only with the edit field, so label and field share a row; after three pairs
    // it is 3, where the note goes.
    for (auto [text, edit] : {std::pair<const char *, QLineEdit *>{"&Host name:", Host},
                              // "U" belongs to the first method already.
                              {"U&ser name:", User},
                              {"&Password:", Password}}) {
        auto *label = new QLabel(text, logon);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    // Passwords are kept by the desktop's password store, never in the file.
    auto *note = new QLabel(QString::fromStdString(TextById(texts::kPasswordKeptNote)), logon);
    note->setWordWrap(true);
    grid->addWidget(note, row, 1);
    OK = new QPushButton("OK", this);
    OK->setObjectName("id_OK");
    OK->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(methodBox);
    all->addWidget(logon);
    all->addLayout(buttons);
    // Only closes the form with mrOk; the saving is left to `ShowFirewallDialog`.
    connect(OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetButtonResult(Cancel, mrCancel);
    Translate1->Loaded();
}

void TFireWallDlg::LoadFirewallDialog(int n, bool httpView) {
    number_ = n;
    httpView_ = httpView;
    const std::string part = FirewallPart(n);
    if (httpView) {
        // The choice is fixed in this view: the buttons are disabled and saving does not read
        // them.
        Methods[kMethodHttpProxy]->setChecked(true);
        for (QRadioButton *b : Methods)
            b->setEnabled(false);
        std::string host = HttpProxyHost.ReadAt(part);
        // Only definition 1 borrows the firewall's host. The borrowed value is just shown here,
        // and is stored as the proxy's own if the user presses OK.
        if (host.empty() && n == 1)
            host = HttpProxyFallback(FirewallHost.ReadAt(part));
        Host->setText(QString::fromStdString(host));
        User->setText(QString::fromStdString(HttpProxyUser.ReadAt(part)));
        Password->setText(QString::fromStdString(ReadHttpProxyPassword(n)));
        return;
    }
    const int method = FirewallMethod.ReadAt(part);
    // A stored number outside 0 to 5, such as 7, selects the first method instead of reading past
    // the array.
    Methods[method >= 0 && method < 6 ? method : 0]->setChecked(true);
    Host->setText(QString::fromStdString(FirewallHost.ReadAt(part)));
    User->setText(QString::fromStdString(FirewallUser.ReadAt(part)));
    Password->setText(QString::fromStdString(ReadFirewallPassword(number_)));
}

void TFireWallDlg::SaveFirewallDialog() {
    const std::string part = FirewallPart(number_);
    const std::string host = StdStr(Host->text());
    const std::string user = StdStr(User->text());
    const std::string password = StdStr(Password->text()).substr(0, kMaxPassword);
    if (httpView_) {
        // The host decides whether the proxy exists: without one, the user name is removed too and
        // an empty password is written.
        if (host.empty())
            HttpProxyHost.RemoveAt(part);
        else
            HttpProxyHost.WriteAt(part, host);
        if (!host.empty() && !user.empty())
            HttpProxyUser.WriteAt(part, user);
        else
            HttpProxyUser.RemoveAt(part);
        WriteHttpProxyPassword(number_, host.empty() ? std::string() : password);
        return;
    }
    // `checkedId` is -1 when no button is checked, which becomes method 0.
    const int method = std::max(0, ProxyMethod->checkedId());
    // A definition without a host is gone, unless it is transparent.
    const bool inUse = !host.empty() || method == kMethodTransparent;
    if (inUse)
        FirewallMethod.WriteAt(part, method);
    else
        FirewallMethod.RemoveAt(part);
    // Tested apart from `inUse`: a transparent definition without a host keeps its method, user
    // and password, while its host setting is removed.
    if (host.empty())
        FirewallHost.RemoveAt(part);
    else
        FirewallHost.WriteAt(part, host);
    if (inUse && !user.empty())
        FirewallUser.WriteAt(part, user);
    else
        FirewallUser.RemoveAt(part);
    // A definition no longer in use gets an empty password, so the old one does not outlive it.
    WriteFirewallPassword(number_, inUse ? password : std::string());
}

bool ShowFirewallDialog(HWND owner, int n, bool httpView) {
    TFireWallDlg form;
    form.LoadFirewallDialog(n, httpView);
    if (form.ShowModalOver(owner) != mrOk)
        return false;
    form.SaveFirewallDialog();
    return true;
}
