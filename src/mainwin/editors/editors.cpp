// The editors' hooks; see editors.h.
#include "mainwin/editors/editors.h"

#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/buttondlg.h"
#include "mainwin/editors/menuedit.h"
#include "viewer/viewerapi.h"

void InstallEditorHooks() {
    EditorHooks hooks;
    hooks.associate = RunAssociateDialog;
    hooks.editButtonBar = RunEditButtonBar;
    hooks.editStartMenu = RunEditStartMenu;
    hooks.editDirMenu = RunEditDirMenu;
    hooks.editOneButton = RunEditOneButton;
    SetEditorHooks(hooks);
}

void RemoveEditorHooks() {
    SetEditorHooks({});
}
