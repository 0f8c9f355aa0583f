// Properties of the caret entry (see propscmd.h).
#include "mainwin/commands/propscmd.h"

#include "archive/archive.h"
#include "archive/ui/packinfo.h"

#include "fileops/space.h"
#include "fileops/ui/verinfdl.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/dirsizes.h"
#include "panel/panel.h"
#include "panel/panelrequest.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "shared/progpath.h"
#include "shared/shellsvc.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// The caret entry of the side as a program path ("" when there is none); a
// tree view gives the folder under its caret.
std::string CaretEntryPath(int side, bool &isDir) {
    // With no valid caret the result is empty and isDir keeps the value the caller gave it, so
    // callers set it beforehand.
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count())
        return {};
    std::string path = GetPanelPath(side);
    if (p.viewMode == ViewTree) {
        // AppendTreeCursorDir extends the panel's path in place. A tree row is taken as a folder
        // without looking at the collection entry.
        AppendTreeCursorDir(side, path);
        isDir = true;
    } else {
        const tfileitem &e = *p.collection->At(p.caret);
        const std::string name = e.GetNameText();
        isDir = e.IsDirectory();
        if (name == "..") {
            // The folder the panel shows.
        } else if (name.size() > 1 && name[1] == ':') {
            // A colon as second character marks a whole path: "c:\docs\a.txt" replaces the panel's
            // path instead of being appended to it.
            path = name; // a result list holds whole paths
        } else {
            AppendBackslash(path);
            path += name;
        }
    }
    return path;
}

void NotImplementedHere(TQORVANMAIN &w) {
    ShowNotImplemented(w.Handle());
}

} // namespace

bool ShowPropertiesSheet(HWND owner, const std::string &path, bool isDir) {
    std::string linuxPath;
    FsStat st;
    // The file is looked up only when the path could be converted. A failed conversion is reported
    // as a path that was not found.
    int err = ProgramToLinux(path, linuxPath) ? FsStatPath(linuxPath, st) : FS_PATH_NOT_FOUND;
    // A lookup can succeed and still find nothing, so that case is turned into an error here and
    // takes the same message box.
    if (err == 0 && !st.exists)
        err = FS_FILE_NOT_FOUND;
    if (err != 0) {
        MessageBox(owner,
                   FormatTextV(TextById(texts::kCannotReadProperties),
                               (linuxPath.empty() ? path : linuxPath).c_str(),
                               FsErrorText(err).c_str()),
                   "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // True only tells the caller that the entry could be read. When the new shell is absent or its
    // properties call fails, control falls through to the dialogs below.
    if (IsNewShell && ShowFileProperties(owner, path))
        return true;
    // The space report is built from the source panel's state and not from `path`, so for a folder
    // the caller must pass the entry that panel stands on.
    if (isDir)
        CalcOccupiedSpace(RequestForPanel(owner, SourceSide), true);
    else
        ShowVersionInfo(owner, path);
    return true;
}

// The packed-file dialog for the caret entry of an archive panel, from the
// archive as it is now.
void ShowPackedEntryProperties(TQORVANMAIN &w, int side) {
    const int caret = GetPanelCaret(side);
    if (!IsValidItemIndex(caret, side))
        return;
    // The lookup key is the folder inside the archive plus the entry name, joined by exactly one
    // backslash. Inner "docs\" is cut to "docs" and becomes "docs\readme.txt"; at the archive's
    // top the key is the bare name.
    const ArchivePath place = PanelArchivePath(side);
    std::string name = place.inner;
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    if (!name.empty())
        name += '\\';
    name += Panels[side].collection->At(caret)->GetName();
    const auto entries = ArchiveEntriesByName(place.archive);
    auto found = entries.find(name);
    // A folder may be listed with a trailing backslash, so "docs" is tried again as "docs\" before
    // giving up with a beep.
    if (found == entries.end())
        found = entries.find(name + "\\");
    if (found == entries.end()) {
        QApplication::beep();
        return;
    }
    ShowPackedFileInfo(w.Handle(), found->second);
    w.P[side].list->setFocus();
}

void ShowItemPropertiesCommand(TQORVANMAIN &w) {
    const int side = SourceSide;
    // This function and ShowEntryPropertiesCommand call each other. That ends because the other
    // one handles archive and connection panels itself and returns; a panel kind added to this
    // test must be handled there as well, or the two would call each other without end.
    if (IsArchivePanel(side) || IsConnectionPanel(side)) {
        ShowEntryPropertiesCommand(w);
        return;
    }
    bool isDir = false;
    const std::string path = CaretEntryPath(side, isDir);
    if (path.empty())
        return;
    // Shift on a folder row works out the sizes of the folders instead of opening properties. A
    // tree view is left out and goes on to the sheet.
    if (isDir && Panels[side].viewMode != ViewTree &&
        (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        CalcAllDirSizes(w);
        return;
    }
    ShowPropertiesSheet(w.Handle(), path, isDir);
    w.P[SourceSide].list->setFocus();
}

void ShowEntryPropertiesCommand(TQORVANMAIN &w) {
    const int side = SourceSide;
    if (GetPanelItemCount(side) == 0)
        return;
    if (IsArchivePanel(side)) {
        ShowPackedEntryProperties(w, side);
        return;
    }
    if (IsConnectionPanel(side)) {
        // The raw remote listing comes with the connection drives.
        NotImplementedHere(w);
        return;
    }
    ShowItemPropertiesCommand(w);
}
