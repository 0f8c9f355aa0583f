// The program's dialogs behind the dialog interface (see dialogprovider.h).
#include "shared/widgets/dialogprovider.h"

#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/stdtreed.h"

int WidgetsDialogProvider::Ask(DialogRequest &req)
{
    switch (req.kind) {
    case DialogKind::ButtonBox: {
        // Captions travel as a list; a "\t" element (or a caption starting
        // with one) begins a new row.
        std::string list;
        for (const std::string &b : req.buttons) {
            if (b == "\t") {
                list += '\t';
                continue;
            }
            if (!list.empty() && list.back() != '\t')
                list += ';';
            list += b;
        }
        return ShowButtonBox(req.owner, req.text, req.caption, list, 0);
    }
    case DialogKind::Input: {
        std::string text = req.input;
        bool password = req.formName == "Password";
        int r = ShowInputLine(req.owner, req.caption, req.text, text, 1024, false, password, false, 0);
        if (r == 1)
            req.input = text;
        return r;
    }
    default:
        return QtDialogProvider::Ask(req);
    }
}

void InstallWidgetsDialogs()
{
    static WidgetsDialogProvider provider;
    SetDialogProvider(&provider);
}
