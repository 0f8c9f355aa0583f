// A bar button for a dropped entry (see dropbutton.h).
#include "mainwin/bars/dropbutton.h"

#include "fileops/opshelpers.h"
#include "mainwin/bars/buttonbar.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// The entry a new button is made for: the first selected, else the caret's.
const tfileitem *DroppedEntry(int side) {
    tfilecollection *list = Panels[side].collection.get();
    if (list == nullptr || list->Count() == 0)
        return nullptr;
    for (int i = 0; i < list->Count(); ++i)
        if (IsPanelItemSelected(side, i))
            return list->At(i);
    const int caret = GetPanelCaret(side);
    return IsValidItemIndex(caret, side) ? list->At(caret) : nullptr;
}

} // namespace

bool DroppedButtonValues(const std::string &folder, const tfileitem &e, BarItemValues &v) {
    v = {};
    const std::string name = e.GetNameText();
    if (e.IsDirectory()) {
        // ".." stands for the panel's own folder.
        std::string dir = name == ".." ? folder : folder + name;
        RemoveBackslash(dir);
        if (dir.size() == 2)
            dir += '\\'; // "c:" alone would be the drive's current folder
        v.cmd = "cd " + dir;
        v.button = "folder";
        return true;
    }
    // Programs are started by their Linux path (names are case-sensitive
    // here, so nothing is lowered).
    std::string linux;
    if (!FsToLinux(folder + name, linux))
        return false;
    v.cmd = linux.find(' ') != std::string::npos ? '"' + linux + '"' : linux;
    v.button = linux;
    v.path = linux.substr(0, linux.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    v.menu = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return true;
}

void AddDroppedButton(TQORVANMAIN &w, QPoint barPoint) {
    const int side = SourceSide;
    if (w.ButtonBar == nullptr || (RestrictInterface & 4) || IsArchivePanel(side) ||
        IsConnectionPanel(side))
        return;
    const tfileitem *e = DroppedEntry(side);
    if (e == nullptr)
        return;
    std::string folder = GetPanelRawPath(side);
    AppendBackslash(folder);
    BarItemValues v;
    if (!DroppedButtonValues(folder, *e, v))
        return;
    QPointer<TButtonBar> bar(w.ButtonBar);
    // The bar file keeps a folder in the program's form; the question shows
    // it as the user reads it.
    const std::string shown = e->IsDirectory() ? "cd " + ShownPath(v.cmd.substr(3)) : v.cmd;
    const int answer =
        MessageBox(w.Handle(), FormatTextV(TextById(texts::kAddDroppedButton), shown),
                   kProductCaption, MB_YESNO | MB_ICONQUESTION);
    if (bar == nullptr)
        return;
    bar->BarDropTarget(-1, -1); // the lit button goes dark
    if (answer == IDYES)
        bar->InsertButtonAt(barPoint, v);
}
