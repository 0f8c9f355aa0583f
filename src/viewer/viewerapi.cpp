// Printing's hooks and stand-ins for the settings dialogs until they are
// built (see viewerapi.h).
#include "viewer/viewerapi.h"

#include "platform/core/dialogs.h"

ViewerFindTextState ViewerFindText;
PrintHooks Printing;

void ShowNotImplemented(HWND owner) {
    MessageBox(owner, "Function not implemented!", "Quorvane", MB_OK);
}

bool ShowPrintDialog(HWND owner, tfilecollection *list, const std::string &title, int mode) {
    if (Printing.showPrintDialog)
        return Printing.showPrintDialog(owner, list, title, mode);
    ShowNotImplemented(owner);
    return false;
}

void PrintFileList(HWND owner, bool withSubdirs) {
    if (Printing.printFileList)
        return Printing.printFileList(owner, withSubdirs);
    ShowNotImplemented(owner);
}

void PrintFile(HWND owner, const FilePrintRequest &request) {
    if (Printing.printFile)
        return Printing.printFile(owner, request);
    ShowNotImplemented(owner);
}
void ShowConfigDialog(HWND owner, int) {
    ShowNotImplemented(owner);
}
void ShowSystemInfo(HWND owner) {
    if (Printing.showSystemInfo)
        return Printing.showSystemInfo(owner);
    ShowNotImplemented(owner);
}

bool ShowAssociateDialog(HWND owner, const std::string &, const std::string &) {
    ShowNotImplemented(owner);
    return false;
}

bool EditStartMenu(HWND owner) {
    ShowNotImplemented(owner);
    return false;
}

bool EditDirMenu(HWND owner) {
    ShowNotImplemented(owner);
    return false;
}

bool EditButtonBar(HWND owner, const std::string &, int, int) {
    ShowNotImplemented(owner);
    return false;
}

bool EditOneButton(HWND mainWindow, const std::string &, int) {
    ShowNotImplemented(mainWindow);
    return false;
}
