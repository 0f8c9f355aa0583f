// What the shared dialogs ask of the rest of the program: the drive filter of
// the configuration, taking changed colour filters into use and the directory
// tree dialog behind the Tree buttons, and the Find Files window in its
// definition mode behind the Define buttons, and the open dialog behind the
// ">>" buttons.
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
    // The Find Files window in its definition mode.
    bool DefineSearchTemplate(QWidget *owner, const std::string &name) override;
    // The open dialog ("Browse") in the folder of `chosen`'s text, showing
    // the files `filter` names; `chosen` gets the file in the program's form.
    bool BrowseForFile(QWidget *owner, const std::string &filter, std::string &chosen) override;
};

// Installs the services above for the shared dialogs.
void InstallDialogServices();
