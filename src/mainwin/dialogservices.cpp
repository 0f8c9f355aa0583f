// The services of the shared dialogs (see dialogservices.h).
#include "mainwin/dialogservices.h"

#include "fileops/ui/findwin.h"
#include "mainwin/commands/treedlg.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/ui/formhandle.h"
#include "shared/filesys.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/morvform.h"

#include <QWidget>

// Serves the shared dialogs by passing each request to the program routine that does the work,
// converting drive numbers and paths where the two sides differ. A single static object is made at
// the first InstallDialogServices call and registered by address; it lives until the program ends,
// so the pointer stays valid for later dialogs.
bool MainDialogServices::IsDriveAllowed(int drive) {
    if (drive < 0 || drive >= 26)
        return false;
    // Drive 2 becomes 'C'. Without the leading "::" the name would find this method, and it would
    // call itself without end.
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

bool MainDialogServices::DefineSearchTemplate(QWidget *owner, const std::string &name) {
    return ::DefineSearchTemplate(owner, name);
}

bool MainDialogServices::BrowseForFile(QWidget *owner, const std::string &filter,
                                       std::string &chosen) {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = HandleOfWidget(owner);
    req.caption = TextById(texts::kBrowseCaption);
    req.text = filter;
    // The folder part of the text (up to its last "\") is where it starts.
    std::string folder = chosen;
    // Keeping the separator turns "C:\docs\a.txt" into "C:\docs\"; a bare file name leaves no
    // folder.
    if (const size_t cut = folder.find_last_of("\\/"); cut != std::string::npos)
        folder.resize(cut + 1);
    else
        folder.clear();
    // A failed conversion clears the input, so no half-made path becomes the start folder.
    if (!folder.empty() && folder[0] != '/' && !FsToLinux(folder, req.input))
        req.input.clear();
    else if (!folder.empty() && folder[0] == '/')
        req.input = folder;
    if (AskDialog(req) != IDOK || req.input.empty())
        return false;
    // `input` carried the start folder in and now holds the answer.
    chosen = req.input[0] == '/' ? LinuxToProgram(req.input) : req.input;
    return true;
}

void InstallDialogServices() {
    static MainDialogServices services;
    SetDialogServices(&services);
}
