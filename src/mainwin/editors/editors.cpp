// The editors' hooks; see editors.h.
#include "mainwin/editors/editors.h"

#include "mainwin/commands/urlabout.h"
#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/buttondlg.h"
#include "mainwin/editors/menuedit.h"

#include "archive/ui/packdlg.h"
#include "config/confignb.h"
#include "viewer/viewerapi.h"

#include <QPushButton>

void InstallEditorHooks() {
    EditorHooks hooks;
    hooks.associate = RunAssociateDialog;
    hooks.editButtonBar = RunEditButtonBar;
    hooks.editStartMenu = RunEditStartMenu;
    hooks.editDirMenu = RunEditDirMenu;
    hooks.editOneButton = RunEditOneButton;
    SetEditorHooks(hooks);
    // The pack dialog's "Configure" opens the notebook on a packer page.
    SetPackerSettingsOpener([](HWND owner, int page) { ShowConfigDialog(owner, page); });
}

// Undoes both registrations of InstallEditorHooks. The packer opener is kept outside EditorHooks,
// so clearing the hooks alone would leave it set.
void RemoveEditorHooks() {
    SetEditorHooks({});
    SetPackerSettingsOpener(nullptr);
}

QPushButton *NewHelpButton(tMorvaForm *form) {
    auto *help = new QPushButton("&Help", form);
    help->setObjectName("id_globalhelp");
    // Enter in the form stays with its default button instead of opening the help.
    help->setAutoDefault(false);
    // The form is the connection's context object, so the link ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(help, &QPushButton::clicked, form,
                     [form] { ShowProgramHelp(form->Handle()); });
    return help;
}
