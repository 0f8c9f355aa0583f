// The session dialogs: the list of stored sessions (TCONNECT), the details
// of one session (TDETAILS) and the quick-connect box (TNewConnDlg). They
// read and write the FTP settings file through remote/ftpsessions.h.
#pragma once

#include "remote/ftpsessions.h"
#include "shared/widgets/morvform.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TCONNECT : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TCONNECT(QWidget *ownerComponent = nullptr);

    QListWidget *ConnectList;
    QPushButton *New, *Edit, *Delete, *Connect, *Cancel, *NewUrl, *DuplicateEntry;

    // Refills the list from [connections]: 0 keeps the selection (else the
    // first item), n selects the session under key n, -1 none.
    void FillSessionList(int select);
    // The selected session's name; empty without a selection.
    std::string Selected() const;

  private:
    void ConnectClick();
    void NewClick();
    void EditClick();
    void DuplicateClick();
    void DeleteClick();
    void NewUrlClick();
};

class TDETAILS : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDETAILS(QWidget *ownerComponent = nullptr);

    QLineEdit *Session, *Host, *User, *Directory, *LocalDirectory, *Password, *InitCommands;
    QPushButton *Anonymous;
    QCheckBox *PassiveMode, *UseFirewall;
    QComboBox *FirewallCombo, *HostTypes;
    QPushButton *ChangeFirewall, *OK, *Cancel;

    // Fills the form; `oldName` is the session being edited (empty: new).
    void Present(const StoredSession &s, const std::string &oldName);
    // The key number the session got, 0 when saved under its old name.
    int Result() const { return result_; }

    bool CloseQuery() override;

  private:
    void AnonymousClick();
    // The firewall dialog for the chosen definition (a new one for "Define
    // new"); the list refilled afterwards, keeping its selection.
    void EditFirewall();
    // Server types from another settings file; the new ones join the list.
    void ImportTypes();
    bool SaveSessionDetails();
    std::string oldName_;
    bool anonymousUsed_ = false;
    int result_ = -1;
};

class TNewConnDlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TNewConnDlg(QWidget *ownerComponent = nullptr);

    QLabel *InfoText;
    QComboBox *Edit1;
    QCheckBox *CheckBox1, *CheckUseFirewall;
    QComboBox *FirewallCombo;
    QPushButton *BtnOK, *BtnCancel;

    bool CloseQuery() override;
    // The anonymous box follows the text (checked when it holds no "@")
    // until the user clicks the box.
    bool followText = true;

  private:
    void TextChanged();
    bool httpView_ = false;
};

// Fills a firewall list: one item "n (host)" per definition from 1 up to
// the first that shows nothing (a transparent FTP definition shows
// "<Transparent>"); the HTTP-proxy view shows the proxies. The first item is
// selected; item i stands for definition i + 1.
void FillFirewallList(QComboBox *list, bool httpView);

// The session list over `owner`; true with the chosen name after Connect.
// The selected name becomes [connections] default, also on Cancel.
bool ShowSessionList(HWND owner, std::string &name);
// The details of `s` (empty name and host: a new session; `oldName` the
// session edited). The key number of a created or renamed session, 0 when
// saved under its old name, -1 for Cancel.
int ShowSessionDetails(HWND owner, const StoredSession &s, const std::string &oldName);
// The quick-connect box: `text` in and out (out only with OK), the
// anonymous switch and the firewall number (0 none) in and out, also on
// Cancel. 1 OK, 2 Cancel.
int ShowQuickConnectDialog(HWND owner, bool &anonymous, int &firewallNr, std::string &text);
