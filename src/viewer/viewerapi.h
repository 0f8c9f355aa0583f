// What the rest of the program may ask of printing and the settings dialogs
// (the viewer window itself is viewer/ui/lister.h; the configuration
// notebook is config/confignb.h). Printing and the system information live
// in a layer above the callers (print/ui), which fills PrintHooks at start;
// the editors are filled by the main window (EditorHooks). Every call whose
// function is missing answers "Function not implemented!" (captioned
// "Quorvane") and reports that nothing was shown or changed.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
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
// True when an association changed. `iniFile` "WIN.INI": from the main
// window (the association table and the desktop are written too, programs
// cannot be associated); else the main settings file's [Extensions] only.
bool ShowAssociateDialog(HWND owner, const std::string &extension, const std::string &iniFile);
// Editors: true when the user confirmed. EditButtonBar's `barFile` is the
// bar to edit, `subBar` non-zero for a sub-bar of `parentBar`.
bool EditStartMenu(HWND owner);
bool EditDirMenu(HWND owner);
bool EditButtonBar(HWND owner, const std::string &barFile, int subBar, int parentBar);
bool EditOneButton(HWND mainWindow, const std::string &barFile, int button);

// The association dialog and the editors are windows of the main window's
// layer, which fills these at start (the calls above go there); a call
// without its hook answers "Function not implemented!".
struct EditorHooks {
    bool (*associate)(HWND, const std::string &, const std::string &) = nullptr;
    bool (*editStartMenu)(HWND) = nullptr;
    bool (*editDirMenu)(HWND) = nullptr;
    bool (*editButtonBar)(HWND, const std::string &, int, int) = nullptr;
    bool (*editOneButton)(HWND, const std::string &, int) = nullptr;
};
void SetEditorHooks(const EditorHooks &hooks);
// A file to print as text: the whole file, or the bytes from `selStart` to
// `selEnd` when `selectionOnly`.
struct FilePrintRequest {
    std::string path; // Linux path
    std::string title;
    bool selectionOnly = false;
    int64_t selStart = 0, selEnd = 0;
    bool variableFont = false; // the viewer shows its variable font
    int tabWidth = 8;
};

// The functions printing installs (InstallPrinting in print/ui); null until then.
struct PrintHooks {
    bool (*showPrintDialog)(HWND owner, tfilecollection *list, const std::string &title,
                            int mode) = nullptr;
    void (*printFileList)(HWND owner, bool withSubdirs) = nullptr;
    void (*printFile)(HWND owner, const FilePrintRequest &request) = nullptr;
    void (*showSystemInfo)(HWND owner) = nullptr;
    bool (*showViewerPrintSettings)(HWND owner) = nullptr;
};
extern PrintHooks Printing;

// Prints a file as text (the viewer, the print command of the panels).
void PrintFile(HWND owner, const FilePrintRequest &request);
// The viewer's print settings (printer, print fonts, margins); true when
// closed with OK.
bool ShowViewerPrintSettings(HWND owner);

// The message every not-yet-built function answers with.
void ShowNotImplemented(HWND owner);
