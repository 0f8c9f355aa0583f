// What the shared dialogs ask of the rest of the program: the drive filter of
// the configuration, taking changed colour filters into use and the directory
// tree dialog behind the Tree buttons. The file browser and defining a search
// template are not built yet: those keep the plain answers (nothing chosen,
// nothing defined), and the ">>" and Define buttons already ask through these
// services.
#pragma once

#include "shared/widgets/dlgservices.h"

class MainDialogServices : public DialogServices {
  public:
    // [Configuration] Allowed (0 = A:); every drive when the list is empty.
    bool IsDriveAllowed(int drive) override;
    // Reloads the colour filters, forgets the entries' cached colours and
    // redraws the panels.
    void LoadColorFilters() override;
    // The directory tree dialog (treedlg.h).
    bool ChooseDirectory(QWidget *owner, const std::string &start, std::string &chosen) override;
};

// Installs the services above for the shared dialogs.
void InstallDialogServices();
