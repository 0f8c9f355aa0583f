// The services of the shared dialogs (see dialogservices.h).
#include "mainwin/dialogservices.h"

#include "mainwin/commands/treedlg.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "shared/widgets/morvform.h"

#include <QWidget>

bool MainDialogServices::IsDriveAllowed(int drive) {
    if (drive < 0 || drive >= 26)
        return false;
    return ::IsDriveAllowed(char('A' + drive));
}

void MainDialogServices::LoadColorFilters() {
    // LoadColors takes the colour filters in again and clears every entry's
    // cached colour.
    LoadColors(false);
    if (QWidget *main = MainForm())
        main->update();
}

bool MainDialogServices::ChooseDirectory(QWidget *owner, const std::string &start,
                                         std::string &chosen) {
    return ChooseDirectoryByTree(owner, start, chosen);
}

void InstallDialogServices() {
    static MainDialogServices services;
    SetDialogServices(&services);
}
