// Printing's hooks and stand-ins for the settings dialogs until they are
// built (see viewerapi.h).
#include "viewer/viewerapi.h"

#include "platform/core/dialogs.h"

// Routes requests for print, system information and settings dialogs to function pointers
// installed at run time, so callers need no link to the code that shows them. Each forwarding call
// tests its pointer when it runs; a null one leads to the message box and, where a result is
// returned, to false, as if the user had cancelled. The print pointers sit in a global that other
// code writes directly, while the editor pointers are private here and change only through
// SetEditorHooks.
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
    // The hook returns nothing; the return is there to leave before the message below is shown.
    if (Printing.printFileList)
        return Printing.printFileList(owner, withSubdirs);
    ShowNotImplemented(owner);
}

void PrintFile(HWND owner, const FilePrintRequest &request) {
    if (Printing.printFile)
        return Printing.printFile(owner, request);
    ShowNotImplemented(owner);
}
bool ShowViewerPrintSettings(HWND owner) {
    if (Printing.showViewerPrintSettings)
        return Printing.showViewerPrintSettings(owner);
    ShowNotImplemented(owner);
    return false;
}

void ShowSystemInfo(HWND owner) {
    if (Printing.showSystemInfo)
        return Printing.showSystemInfo(owner);
    ShowNotImplemented(owner);
}

namespace {
EditorHooks g_editorHooks;
} // namespace

// Copies the whole set, so a second call replaces all five pointers: one left null in the new set
// brings back the message even if an earlier call had supplied it.
void SetEditorHooks(const EditorHooks &hooks) {
    g_editorHooks = hooks;
}

bool ShowAssociateDialog(HWND owner, const std::string &extension, const std::string &iniFile) {
    if (g_editorHooks.associate != nullptr)
        return g_editorHooks.associate(owner, extension, iniFile);
    ShowNotImplemented(owner);
    return false;
}

bool EditStartMenu(HWND owner) {
    if (g_editorHooks.editStartMenu != nullptr)
        return g_editorHooks.editStartMenu(owner);
    ShowNotImplemented(owner);
    return false;
}

bool EditDirMenu(HWND owner) {
    if (g_editorHooks.editDirMenu != nullptr)
        return g_editorHooks.editDirMenu(owner);
    ShowNotImplemented(owner);
    return false;
}

bool EditButtonBar(HWND owner, const std::string &barFile, int subBar, int parentBar) {
    if (g_editorHooks.editButtonBar != nullptr)
        return g_editorHooks.editButtonBar(owner, barFile, subBar, parentBar);
    ShowNotImplemented(owner);
    return false;
}

bool EditOneButton(HWND mainWindow, const std::string &barFile, int button) {
    if (g_editorHooks.editOneButton != nullptr)
        return g_editorHooks.editOneButton(mainWindow, barFile, button);
    ShowNotImplemented(mainWindow);
    return false;
}
