// The editors' hooks; see editors.h.
#include "mainwin/editors.h"

#include "mainwin/assocdlg.h"
#include "mainwin/buttondlg.h"
#include "mainwin/menuedit.h"
#include "viewer/viewerapi.h"

// Hands the five editing dialogs to SetEditorHooks as callbacks, so they can be started through
// the hooks; setting an empty EditorHooks removes them.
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
