// Temporary copies of remote files (see remotecopies.h).
#include "mainwin/commands/remotecopies.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/commands/tempwatch.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainwin.h"

#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "remote/commands/remotecopy.h"
#include "remote/commands/remotepanel.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startprog.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "viewer/ui/lister.h"
#include "viewer/viewersettings.h"

#include <QApplication>

#include <cstdio>

namespace {

constexpr uint8_t kFlagLink = 0x10;

struct RemoteCopy {
    std::string path;       // the copy (program form)
    std::string name;       // relative to the work folder
    std::string remoteName; // its name on the server
    std::string origin;     // the panel's path: slot digit, ":", remote folder
    std::string connection; // which connection it came from
};

// A name in `dir` for a copy of `name` that no file holds yet: the name
// itself, else its extension replaced by ".000" up to ".998". Empty when
// all are taken.
std::string FreeCopyName(const std::string &dir, const std::string &name) {
    if (!PathExists(JoinPath(dir, name)))
        return name;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    for (int i = 0; i < 999; ++i) {
        char counter[8];
        snprintf(counter, sizeof counter, ".%03d", i);
        if (!PathExists(JoinPath(dir, stem + counter)))
            return stem + counter;
    }
    return {};
}

// The caret file of the panel downloaded into the work folder. False when
// there is none (said), or the copy did not come whole.
bool FetchCaretFile(TQORVANMAIN &w, int side, RemoteCopy &copy) {
    const PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count() ||
        p.collection->At(p.caret)->IsDirectory()) {
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kNoFilesSelected), "Quorvane",
                   MB_OK | MB_ICONASTERISK);
        return false;
    }
    const tfileitem &e = *p.collection->At(p.caret);
    const std::string work = MakeTempDir();
    if (work.empty())
        return false;
    copy.remoteName = e.GetNameText();
    copy.name = FreeCopyName(work, copy.remoteName);
    if (copy.name.empty())
        return false;
    copy.path = JoinPath(work, copy.name);
    const bool link = (e.Flags & kFlagLink) != 0;
    const uint64_t size = !link && e.SizeKnown() ? e.Size() : 0;
    if (!DownloadForViewing(w.Handle(), side, copy.remoteName, copy.path, size))
        return false;
    copy.origin = GetPanelRawPath(side);
    copy.connection = ConnectionIdentity(PanelSlot(side));
    return true;
}

// Starts the program text of the settings on the copy and registers it with
// the watcher, which asks about a changed copy once the program has ended;
// the copy goes at once when nothing started.
void RunOnRemoteCopy(TQORVANMAIN &w, const std::string &programText, const RemoteCopy &copy) {
    ProgramHandle handle = 0;
    const int result = StartOnTempCopy(w, programText, copy.path, handle);
    tdeleteitem *e = QueueTempCopyDeletion(result, result > 32 ? handle : 0, copy.name, copy.origin,
                                           0, {}, copy.connection);
    if (e != nullptr)
        e->RemoteName = copy.remoteName;
}

} // namespace

void ViewRemoteFile(TQORVANMAIN &w, int side, bool internal) {
    if (!internal) {
        std::string program;
        std::vector<std::string> arguments;
        if (ProgramForFile(ViewerProgram.Value(), "x", program, arguments)) {
            RemoteCopy copy;
            if (FetchCaretFile(w, side, copy))
                RunOnRemoteCopy(w, ViewerProgram.Value(), copy);
            return;
        }
    }
    RemoteCopy copy;
    if (!FetchCaretFile(w, side, copy))
        return;
    ListerFileList files;
    files.directory = copy.path;
    CutLastComponent(files.directory);
    files.names.push_back(std::string(LeafOf(copy.path)));
    files.tempCopies = true; // the viewer deletes its copy when it closes
    if (OpenLister(w.Handle(), files) == 0) {
        EraseFile(copy.path, false);
        QApplication::beep();
        MessageBox(w.Handle(), TextById(texts::kCannotCreateWindow), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

void EditRemoteFile(TQORVANMAIN &w, int side) {
    RemoteCopy copy;
    if (FetchCaretFile(w, side, copy))
        RunOnRemoteCopy(w, EditorProgram.Value(), copy);
}
