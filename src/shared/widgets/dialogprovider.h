// The program's own dialogs behind the dialog interface: button boxes are
// TExtMsgForm boxes, input questions the one-line input dialog; message boxes
// with the standard button sets keep the platform's Qt message box.
#pragma once

#include "platform/ui/qtdialogs.h"

class WidgetsDialogProvider : public QtDialogProvider {
  public:
    int Ask(DialogRequest &req) override;
};

// Makes these dialogs the provider of every question and lets Esc held over
// its window stop a long file comparison (needs a QApplication).
void InstallWidgetsDialogs();
