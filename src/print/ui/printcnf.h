// The viewer's print settings ("Print configuration"): the printer, the
// fixed and the variable print fonts and the margins of the viewer's
// printing, kept in [Lister] (printsettings.h); and the printer setup that
// makes another printer the current one.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <QFont>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Runs the system's print dialog for the current printer without printing;
// on OK the printer chosen there becomes current. False on Cancel (the
// current printer stays).
bool RunPrinterSetup(QWidget *owner);

class TPrintConfDlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TPrintConfDlg(QWidget *ownerComponent = nullptr);

    QPushButton *PrinterButton = nullptr;
    QPushButton *id_PrinterButton = nullptr, *id_PrinterVarButton = nullptr;
    QCheckBox *id_PrinterDefault = nullptr, *id_PrinterVarDefault = nullptr;
    QLineEdit *LeftEdit = nullptr, *RightEdit = nullptr, *TopEdit = nullptr, *BottomEdit = nullptr;
    QPushButton *OK = nullptr, *Cancel = nullptr;

    // How a print font is chosen (the system's font dialog unless replaced);
    // `fixedPitch` offers fixed-width fonts only.
    static std::function<bool(QWidget *, QFont &, bool fixedPitch)> PickFont;

    bool CloseQuery() override;

  private:
    void ChooseFont(QPushButton *button, QCheckBox *isDefault, bool fixedPitch);
    bool inches_;
};

// Runs the dialog over `owner` (the main window when none); true when it
// was closed with OK and its settings written.
bool ShowViewerPrintSettingsNow(HWND owner);
