// Stand-ins for printing and the settings dialogs until they are built (see
// viewerapi.h).
#include "viewer/viewerapi.h"

#include "platform/core/dialogs.h"

ViewerFindTextState ViewerFindText;

void ShowNotImplemented(HWND owner) {
    MessageBox(owner, "Function not implemented!", "Quorvane", MB_OK);
}

bool ShowPrintDialog(HWND owner, tfilecollection *, const std::string &, int) {
    ShowNotImplemented(owner);
    return false;
}

void PrintFileList(HWND owner, bool) {
    ShowNotImplemented(owner);
}
void ShowSystemInfo(HWND owner) {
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
