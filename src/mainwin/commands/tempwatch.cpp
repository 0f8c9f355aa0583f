// The watcher of temporary copies (see tempwatch.h).
#include "mainwin/commands/tempwatch.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainwin.h"

#include "archive/commands/archivecommands.h"
#include "archive/tempcopies.h"
#include "archive/tempdirs.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "remote/commands/remotecopy.h"
#include "remote/connections.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startprog.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QApplication>

#include <algorithm>

namespace {

constexpr unsigned kWatchTimer = 1;

// Set while a tick runs: the questions of a tick run their own event loop,
// in which the timer fires again; that tick leaves the list alone.
bool gTickRunning = false;

// In either case TempFileWatchTimer asks nothing and puts its question off to a later tick.
bool ModalOpen(const TQORVANMAIN &w) {
    return QApplication::activeModalWidget() != nullptr || !w.isEnabled();
}

bool Ask(TQORVANMAIN &w, const std::string &text) {
    w.Beep(MB_ICONQUESTION);
    return MessageBox(w.Handle(), text, "Quorvane", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Matches by address, so a pointer that has already left the list erases nothing. The entry must
// not be used after this call.
void RemoveEntry(tdeleteitem *entry) {
    auto &copies = TempCopies();
    std::erase_if(copies, [entry](const auto &p) { return p.get() == entry; });
}

// A handle of Kind 1 is only forgotten here, not closed.
void ReleaseHandle(tdeleteitem &e) {
    if (e.Kind != 1)
        CloseProgramHandle(e.Handle);
    e.Handle = 0;
}

// A panel that showed an archive opened from an unpacked copy and has left
// it goes back to the outer archive, the caret on the copy's name.
void ReturnToOuterArchive(const tdeleteitem &e) {
    // For an entry opened into a panel, Kind holds the panel's side and State holds 100 plus the
    // number handed to ShowPanelPath: a State of 103 passes 3.
    const int side = e.Kind;
    const std::string work = GetTempDirName();
    const std::string raw = GetPanelRawPath(side);
    // Acts only while the raw path still begins with the work folder, compared without regard to
    // ASCII case. A panel that has gone elsewhere, or shows the tree, is left where it is.
    if (work.empty() || raw.size() < work.size() ||
        !EqualNoCaseAscii(std::string_view(raw).substr(0, work.size()), work) ||
        Panels[side].viewMode == ViewTree)
        return;
    PendingCaretName = std::string(LeafOf(e.Name));
    ShowPanelPath(side, e.Origin, int(e.State) - 100, true);
    UpdateSizeLine(side);
}

} // namespace

std::string ConnectionIdentity(int slot) {
    // The empty result means that a stored identity stops matching once its slot is free.
    // CheckChangedTempFile rejects an empty stored identity itself, since two empty strings would
    // compare equal.
    if (GetSlotTransport(slot) == nullptr)
        return {};
    return GetConnectionUrlPrefix(slot) + GetConnectionUser(slot) + "@" + GetConnectionHost(slot);
}

void InstallTempCopyWatch() {
    // The main window is looked up when a copy is queued, not now, so the hook can be installed
    // before that window exists. The interval is one second.
    SetTempCopyQueuedHook([] {
        if (QORVANMAIN != nullptr)
            SetTimer(QORVANMAIN->Handle(), kWatchTimer, 1000);
    });
}

bool CheckChangedTempFile(TQORVANMAIN &w, tdeleteitem &e) {
    const std::string path = TempCopyPath(e);
    // Without an origin, a path or a file on disk there is nothing to bring back, so no question
    // is asked.
    if (e.Origin.empty() || path.empty() || !PathExists(path))
        return true;
    CopyStamp now;
    const bool read = TakeCopyStamp(path, now);
    // A copy without a stamp, or one that cannot be read now, counts as changed, so the user is
    // asked before it is deleted. Both tests come before the fields of `now` are used.
    const bool changed =
        !e.Stamped || !read || now.timeNs != e.TimeNs || now.size != e.Size || now.crc != e.Crc;
    if (!changed)
        return true;
    if (IsAsciiDigit(e.Origin[0])) {
        // A remote file goes back only to the connection it came from, and
        // only when the user says so; otherwise the user decides whether
        // the changed copy stays.
        const int slot = e.Origin[0] - '0';
        const std::string remoteName =
            e.RemoteName.empty() ? std::string(LeafOf(e.Name)) : e.RemoteName;
        // The slot digit and the character behind it are cut off: "2:/pub" gives slot 2 and
        // "/pub", a bare "2:" gives "/".
        const std::string remoteDir = e.Origin.size() > 2 ? e.Origin.substr(2) : std::string("/");
        // The order matters: identity, then question, then upload. A refusal or a failed upload
        // falls through to the question below, where Yes keeps the copy by returning false.
        if (!e.Connection.empty() && ConnectionIdentity(slot) == e.Connection &&
            Ask(w, FormatTextV(TextById(texts::kUploadChangedFileBack), remoteName.c_str(),
                               e.Origin.c_str())) &&
            ReuploadChangedFile(w.Handle(), slot, remoteDir, path, remoteName))
            return true;
        return !Ask(w, FormatTextV(TextById(texts::kKeepChangedFile), ShownPath(path).c_str()));
    }
    // Answering No gives up the changes: true lets the caller delete the copy.
    if (!Ask(w, FormatTextV(TextById(texts::kRepackChangedFile), ShownPath(e.Name).c_str(),
                            ShownPath(e.Origin).c_str())))
        return true;
    // A copy that could not go back stays where it is.
    return RepackTempCopy(path, e.Origin, w.Handle());
}

void CleanupTempCopies(TQORVANMAIN &w) {
    if (!TempCopies().empty())
        return;
    KillTimer(w.Handle(), kWatchTimer);
    const std::string work = GetTempDirName();
    if (work.empty() || !DirExists(work))
        return;
    if (RemoveLocalDir(work) == FS_OK)

        NoteWorkDirRemoved(work);
}

void TempFileWatchTimer(TQORVANMAIN &w) {
    if (gTickRunning)
        return;
    auto &copies = TempCopies();
    if (copies.empty()) {
        KillTimer(w.Handle(), kWatchTimer);
        return;
    }
    gTickRunning = true;
    bool removed = false;
    // A copy of the list: questions may run while entries come and go.
    std::vector<tdeleteitem *> walk;
    for (const auto &p : copies)
        walk.push_back(p.get());
    // Entries registered while a question is open are not in `walk`; they wait for the next tick.
    for (tdeleteitem *entry : walk) {
        tdeleteitem &e = *entry;
        // An entry opened into a panel has no program to wait for; it is finished once its panel
        // has left the archive. Handling one ends the tick, and the rest of the list waits for the
        // next.
        if (e.Handle == 0 && e.State > 100) {
            if (IsArchivePanel(e.Kind))
                continue;
            // The timer stays off during the question and the panel change, and starts again below
            // if copies remain.
            KillTimer(w.Handle(), kWatchTimer);
            if (CheckChangedTempFile(w, e))
                DeleteTempCopy(e);
            // Needs the entry's Kind, State, Name and Origin, so it has to run before RemoveEntry.
            ReturnToOuterArchive(e);
            RemoveEntry(entry);
            CleanupTempCopies(w);
            if (!TempCopies().empty())
                SetTimer(w.Handle(), kWatchTimer, 1000);
            gTickRunning = false;
            return;
        }
        // State 0 is not due. State 1 marks a program already found to have ended, so its zeroed
        // handle is not queried again.
        const bool due = e.State != 0 && (e.State == 1 || !IsProgramRunning(e.Handle, e.Kind == 1));
        if (!due)
            continue;
        // The program has ended but nothing can be asked now. State 1 remembers that, and each
        // later tick tries again until no modal window is in the way.
        if (ModalOpen(w)) {
            ReleaseHandle(e);
            e.State = 1;
            continue;
        }
        ReleaseHandle(e);
        e.State = 0;
        if (CheckChangedTempFile(w, e))
            DeleteTempCopy(e);
        // The entry goes even when the user kept the file; that copy stays on disk but is no
        // longer watched.
        RemoveEntry(entry);
        removed = true;
    }
    CleanupTempCopies(w);
    if (removed) {
        unsigned bits = 0;
        for (int side : {LeftSide, RightSide})
            if (Panels[side].resultListMark == 0)
                bits |= unsigned(RefreshBitOfSide[side]);
        // Posted rather than called, so the refresh runs after this tick has returned. Panels
        // showing a result list get no bit and keep their rows.
        PostMessage(w.Handle(), UM_REFRESH, bits, 0);
    }
    gTickRunning = false;
}

int StartOnTempCopy(TQORVANMAIN &w, const std::string &programText, const std::string &path,
                    ProgramHandle &handle) {
    std::string linux;
    if (!FsToLinux(path, linux))
        linux = path;
    std::string program;
    std::vector<std::string> arguments;
    handle = 0;
    // With no program found the result is 0, `handle` stays 0 and no error is shown.
    if (!ProgramForFile(programText, linux, program, arguments))
        return 0;
    std::string folder = path;
    CutLastComponent(folder);
    const int result =
        StartProgram(w.Handle(), nullptr, program, arguments, folder, SW_SHOWNORMAL, true, handle);
    ShowStartError(w.Handle(), result);
    return result;
}
