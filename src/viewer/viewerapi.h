// What the rest of the program may ask of printing and the settings dialogs
// (the viewer window itself is viewer/ui/lister.h; the configuration
// notebook is config/confignb.h). The print dialogs and the editors are not
// built yet: until they are,
// every call that the user starts answers "Function not implemented!"
// (captioned "Quorvane") and reports that nothing was shown or changed.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

class tfilecollection;

// Pages of the configuration notebook.
enum ConfigPage : int {
    PageLayout = 0,
    PageOperation = 1,
    PageDisplay = 2,
    PageLanguage = 3,
    PageEditView = 4,
    PageFont = 5,
    PageColor = 6,
    PageMisc = 7,
    PagePacker = 8,
    PageZipPacker = 9,
    PageTabstops = 10,
};

// Kinds of lists for the print dialog.
enum PrintMode : int { PrintBrief = 0, PrintFull = 1, PrintTree = 2, PrintSyncResults = 4 };

// The viewer's initial find text and its hex flag (Find Files leaves its last text here).
struct ViewerFindTextState {
    std::string text;
    bool hex = false;
};
extern ViewerFindTextState ViewerFindText;

// True when the print dialog ran and the user chose OK.
bool ShowPrintDialog(HWND owner, tfilecollection *list, const std::string &title, int mode);
void PrintFileList(HWND owner, bool withSubdirs);
void ShowSystemInfo(HWND owner);
// True when an association changed.
bool ShowAssociateDialog(HWND owner, const std::string &extension, const std::string &iniFile);
// Editors: true when the user confirmed.
bool EditStartMenu(HWND owner);
bool EditDirMenu(HWND owner);
bool EditButtonBar(HWND owner, const std::string &barFile, int a, int b);
bool EditOneButton(HWND mainWindow, const std::string &barFile, int button);

// The message every not-yet-built function answers with.
void ShowNotImplemented(HWND owner);
