// "System Information": facts about this machine on three pages (hardware,
// software, network), read once when the dialog opens. Every field starts
// as "-"; facts the system does not tell keep it.
#pragma once

#include "print/sysinfo.h"
#include "shared/widgets/morvform.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

class TINFODLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TINFODLG(QWidget *ownerComponent = nullptr);

    QTabWidget *TabbedNotebook1 = nullptr;
    QPushButton *OK = nullptr;
    // Hardware
    QLineEdit *info_cpu, *info_bios, *info_copro, *info_display, *info_resolution, *info_printer,
        *info_com, *info_lpt, *info_memory;
    // Software
    QLineEdit *info_kernel, *info_system, *info_swapfile, *info_freemem, *info_uptime,
        *info_tempdir;
    // Network
    QLineEdit *id_NetComputername, *id_NetDomain, *id_Netusername;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void Fill(const SystemFacts &facts);
};

void ShowSystemInfoNow(HWND owner);
