// Files inside an archive panel through temporary copies (see packedfiles.h).
#include "mainwin/commands/packedfiles.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/commands/tempwatch.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"

#include "archive/archive.h"
#include "archive/commands/archiveextract.h"
#include "archive/packersettings.h"
#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "archive/ui/packinfo.h"
#include "archive/ui/unpackcmd.h"
#include "fileops/confirm.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startprog.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"
#include "viewer/viewersettings.h"

#include <QApplication>
#include <QThread>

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
    ProgramHandle handle = 0;
    const int result = StartOnTempCopy(w, programText, copy.path, handle);
    QueueTempCopyDeletion(result, result > 32 ? handle : 0, copy.name, copy.origin, 0);
}

// Starts the copy `file` (program form) as a program or document and
// watches it. The start result; `handle` gets the process to watch.
int StartCopy(TQORVANMAIN &w, const std::string &file, ProgramHandle &handle) {
    std::string linux;
    if (!FsToLinux(file, linux))
        linux = file;
    std::string folder = file;
    CutLastComponent(folder);
    handle = 0;
    const int result =
        StartProgram(w.Handle(), "open", linux, {}, folder, SW_SHOWNORMAL, true, handle);
    ShowStartError(w.Handle(), result);
    return result;
}

// Enter on a file inside an archive: the properties of the packed file
// (unless expert mode skips them), then the file alone or the whole archive
// unpacked into the work folder and the file started there.
void RunPackedFile(TQORVANMAIN &w, int side, const std::string &name) {
    const ArchivePath shown = PanelArchivePath(side);
    const ChosenEntries found = ListChosenEntries(shown.archive, shown.inner, {{name, false}});
    if (found.entries.empty()) {
        w.P[side].list->setFocus();
        return;
    }
    const int choice = ExpertMode.Read() ? 1 : ShowPackedFileInfo(w.Handle(), found.entries[0]);
    if (choice == 0) {
        w.P[side].list->setFocus();
        return;
    }
    ProgramHandle handle = 0;
    if (choice == 1) {
        PackedCopy copy;
        if (!UnpackCaretEntry(w, side, copy))
            return;
        const int result = StartCopy(w, copy.path, handle);
        QueueTempCopyDeletion(result, result > 32 ? handle : 0, copy.name, copy.origin, 0);
        return;
    }
    // Everything beside it too (a program may need its neighbours), in a
    // folder of its own that goes once the program has ended.
    const std::string work = MakeNumberedWorkDir();
    if (work.empty())
        return;
    uint32_t flags = CF_OVERWRITE_ALL;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool unpacked = UnpackWholeArchive(w.Handle(), shown.archive, work, "*.*", true, flags);
    QApplication::restoreOverrideCursor();
    std::string inner = found.entries[0].name;
    if (!unpacked || !PathExists(JoinPath(work, inner))) {
        RemoveDirectoryTree(work);
        return;
    }
    const int result = StartCopy(w, JoinPath(work, inner), handle);
    if (result > 32) {
        MessageBox(w.Handle(), TextById(texts::kClickOkWhenEnded), "Quorvane", MB_OK);
        for (int i = 0; i < 20 && handle > PROGRAM_NOT_WATCHED && IsProgramRunning(handle); ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        const bool running = handle > PROGRAM_NOT_WATCHED && IsProgramRunning(handle);
        if (handle > PROGRAM_NOT_WATCHED)
            CloseProgramHandle(handle);
        if (running) {
            // Deleted at the next start.
            WipeDir.Write(work);
            return;
        }
    }
    RemoveDirectoryTree(work);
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
        RunPackedFile(w, side, name);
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
