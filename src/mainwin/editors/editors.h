// Wires the association dialog and the editors of bars and menus into the
// calls of viewer/viewerapi.h, which the layers below the main window use.
#pragma once

class QPushButton;
class tMorvaForm;

void InstallEditorHooks();
// Back to the stand-ins (the program's end, tests).
void RemoveEditorHooks();

// The editors' "&Help" button (`id_globalhelp`): it opens the program's help.
QPushButton *NewHelpButton(tMorvaForm *form);
