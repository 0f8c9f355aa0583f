// Files inside an archive panel through temporary copies (see packedfiles.h).
#include "mainwin/commands/packedfiles.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"

#include "archive/archive.h"
#include "archive/commands/archiveextract.h"
#include "archive/tempcopies.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startprog.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QApplication>

namespace {

struct PackedCopy {
    std::string path;   // full path of the copy (program form)
    std::string name;   // relative to the work folder
    std::string origin; // the archive, or "archive/inner folder"
};

// Unpacks the caret file of the archive panel; false when there is none or
// unpacking failed (already reported).
bool UnpackCaretEntry(TQORVANMAIN &w, int side, PackedCopy &copy) {
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count() ||
        p.collection->At(p.caret)->IsDirectory()) {
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kNoFilesSelected), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
        return false;
    }
    const ArchivePath shown = PanelArchivePath(side);
    const std::string name = p.collection->At(p.caret)->GetNameText();
    const std::string inner = shown.inner.empty() ? name : shown.inner + "\\" + name;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    copy.path = ExtractToTemp(shown.archive, inner, copy.name, w.Handle());
    QApplication::restoreOverrideCursor();
    copy.origin = shown.inner.empty() ? shown.archive : ArchivePathText(shown);
    return !copy.path.empty();
}

// Starts the program text of the settings on the copy and registers it
// with the watcher; the copy goes at once when nothing started.
void RunOnCopy(TQORVANMAIN &w, const std::string &programText, const PackedCopy &copy) {
    std::string linux;
    if (!FsToLinux(copy.path, linux))
        linux = copy.path;
    std::string program;
    std::vector<std::string> arguments;
    int result = 0;
    ProgramHandle handle = 0;
    if (ProgramForFile(programText, linux, program, arguments)) {
        std::string folder = copy.path;
        CutLastComponent(folder);
        result = StartProgram(w.Handle(), nullptr, program, arguments, folder, SW_SHOWNORMAL, true,
                              handle);
        ShowStartError(w.Handle(), result);
    }
    QueueTempCopyDeletion(result, result > 32 ? handle : 0, copy.name, copy.origin, 0);
}

} // namespace

void ViewPackedFile(TQORVANMAIN &w, int side, bool internal) {
    PackedCopy copy;
    if (!internal) {
        std::string program;
        std::vector<std::string> arguments;
        if (ProgramForFile(ViewerProgram.Value(), "x", program, arguments)) {
            if (UnpackCaretEntry(w, side, copy))
                RunOnCopy(w, ViewerProgram.Value(), copy);
            return;
        }
    }
    if (!UnpackCaretEntry(w, side, copy))
        return;
    ListerFileList files;
    files.directory = copy.path;
    CutLastComponent(files.directory);
    files.names.push_back(std::string(LeafOf(copy.path)));
    files.tempCopies = true; // the viewer deletes its copy when it closes
    if (OpenLister(w.Handle(), files) == 0) {
        QueueTempCopyDeletion(0, 0, copy.name, copy.origin, 0);
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kCannotCreateWindow), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

void EditPackedFile(TQORVANMAIN &w, int side) {
    PackedCopy copy;
    if (UnpackCaretEntry(w, side, copy))
        RunOnCopy(w, EditorProgram.Value(), copy);
}

void OpenPackedEntry(TQORVANMAIN &w, int side) {
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count())
        return;
    const std::string name = p.collection->At(p.caret)->GetNameText();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || !IsArchiveName(name.substr(dot + 1))) {
        ShowNotImplemented(w.Handle()); // programs on packed files come later
        return;
    }
    const ArchivePath shown = PanelArchivePath(side);
    std::string outer = GetPanelFullPath(side);
    RemoveBackslash(outer);
    PackedCopy copy;
    if (!UnpackCaretEntry(w, side, copy))
        return;
    if (GetArchiveType(copy.path) == 0) {
        QueueTempCopyDeletion(0, 0, copy.name, outer, 0);
        w.Beep(MB_ICONEXCLAMATION);
        MessageBox(w.Handle(), TextById(texts::kErrorInPackedFile) + name + "!", "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The watcher brings the panel back to `outer` when it leaves the copy.
    tdeleteitem *e = QueueTempCopyDeletion(33, 0, copy.name, outer, uint8_t(side));
    if (e != nullptr)
        e->State = uint16_t(100 + shown.archive.size());
    ListArchive(copy.path, "", p.mask, side, false);
    UpdateSizeLine(side);
}
