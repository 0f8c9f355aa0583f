// The firewall dialog (TFireWallDlg): one numbered definition of the FTP
// settings file, in the FTP view (how the log-on passes the firewall) or in
// the HTTP-proxy view (the proxy that "http://" addresses go through).
// Passwords go to the desktop's password store like the sessions' own.
#pragma once

#include "shared/widgets/morvform.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFireWallDlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TFireWallDlg(QWidget *ownerComponent = nullptr);

    // The six connect methods, in the order of their numbers.
    QRadioButton *Methods[6];
    QButtonGroup *ProxyMethod;
    QLineEdit *Host, *User, *Password;
    QPushButton *OK, *Cancel;

    // Fills the form with definition `n` of the view.
    void LoadFirewallDialog(int n, bool httpView);
    // Writes the definition as the form shows it.
    void SaveFirewallDialog();

  private:
    int number_ = 1;
    bool httpView_ = false;
};

// Edits definition `n` (from 1) in the FTP or the HTTP-proxy view; true for OK.
bool ShowFirewallDialog(HWND owner, int n, bool httpView);
