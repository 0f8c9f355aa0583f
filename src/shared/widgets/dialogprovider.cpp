// The program's dialogs behind the dialog interface (see dialogprovider.h).
#include "shared/widgets/dialogprovider.h"

#include "platform/ui/appcursor.h"
#include "platform/ui/formhandle.h"
#include "shared/filesys.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/stdtreed.h"

int WidgetsDialogProvider::Ask(DialogRequest &req) {
    switch (req.kind) {
    case DialogKind::ButtonBox:
        // The box reads the rows back out of the joined text exactly as
        // the caller's list had them.
        return ShowButtonBoxHelp(req.owner, req.text, req.caption, JoinButtonList(req.buttons), 0,
                                 0, req.defaultButton);
    case DialogKind::Input: {
        std::string text = req.input;
        bool password = req.formName == "Password";
        int r = ShowInputLine(req.owner, req.caption, req.text, text, false, password, false, 0);
        if (r == 1)
            req.input = text;
        return r;
    }
    default:
        return QtDialogProvider::Ask(req);
    }
}

void InstallWidgetsDialogs() {
    static WidgetsDialogProvider provider;
    SetDialogProvider(&provider);
    // A long comparison of two files stops when Esc is held over its window.
    TrackEscapeKey();
    SetEscapeTest([](HWND owner) {
        if (owner == 0)
            return EscapeDownFor(nullptr);
        QWidget *w = WidgetOfHandle(owner);
        return w && EscapeDownFor(w);
    });
}
