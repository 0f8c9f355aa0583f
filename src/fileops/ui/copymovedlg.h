// The copy/move dialog of the copy (F5), rename/move (F6) and shortcut
// commands on local panels, and the hooks through which the file-operation
// engine opens progress windows, beeps and disables the main window.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

// Asks for the target (and, by case, the file-type mask or the switches) and
// hands the request to the copy engine; ends by undoing the temporary
// selection when cancelled. `side` is the source panel.
void CopyMoveDialog(int operation, const std::string &targetPath, HWND owner, int side,
                    int sourceViewMode, int targetViewMode, int visibleRows, bool byMouse,
                    bool sameDirectory);

// Lends the engine the real progress window, the beep and window enabling.
void InstallFileOpsUiHooks();
