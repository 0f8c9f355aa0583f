// The copy and move engine (see copymove.h).
#include "fileops/copymove.h"

#include "fileops/confirm.h"
#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "fileops/space.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kDriveRemote = 4;

bool HasWildcards(const std::string &s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Text 113, 114 or 195 ends the own-subdirectory refusal.
std::string SubdirRefusalTail(int operation) {
    return TextById(operation == OpCopy   ? texts::kCopyIntoOwnSubdirTail
                    : operation == OpMove ? texts::kMoveIntoOwnSubdirTail
                                          : texts::kShortcutIntoOwnSubdirTail);
}

// One run of RunCopyMove: the working state its steps share.
struct CopyRun {
    CopyRequest &req;
    CopyRunState state; // what the run left out, and what it knows of its folders
    int side = 0;
    std::string sourcePath; // with a trailing "\"
    std::string targetDir;  // with a trailing "\"
    std::string nameMask;
    uint32_t flags = 0;
    HWND progress = 0;
    int caretIndex = 0;
    int64_t bytesDone = 0;
    int64_t total = 0;
    bool twoBars = false;
    // A run of empty files moves the overall bar by the number of files.
    bool countFiles = false;
    int64_t filesDone = 0;

    // Directory tree state.
    int treeState = 0;
    bool treeSkipped = false;
    bool treeMayRename = true;

    explicit CopyRun(CopyRequest &r) : req(r) {}

    // A list no panel shows: every entry counts as marked, nothing of a panel changes.
    bool ListOnly() const { return side == kListOnly; }
    bool Marked(int i) const { return ListOnly() || IsPanelItemSelected(side, i); }
    int MarkedCount() const {
        return ListOnly() ? (req.SourceList ? req.SourceList->Count() : 0) : GetPanelSelCount(side);
    }
    int Caret() const { return ListOnly() ? -1 : GetPanelCaret(side); }
    void Unmark(int i) {
        if (!ListOnly())
            SelectPanelItem(side, false, i);
    }

    bool ResolveTarget();
    void SumSelectionSize();
    // The overall bar: the next file begins (`show`), or is done by a rename.
    void NextFileOnBar(int64_t size, bool show = true);
    bool RefuseIntoItself(const std::string &sourceFull, const std::string &targetFull);
    void TellSkipped();
    void CopyDirectoryTree(const std::string &sourceDir, const std::string &targetDir);
    int CopyDirectory(const std::string &sourceFull, const std::string &targetFull);
    void NoteCaretAfterCopy(const std::string &sourceFull, const std::string &targetFull);
    void Finish(unsigned refreshFlags);
    void RefreshTail();
};

bool CopyRun::ResolveTarget() {
    std::string &target = req.Target;
    size_t lead = target.find_first_not_of(' ');
    target.erase(0, lead == std::string::npos ? target.size() : lead);
    if (!InputPathToProgram(target)) {
        MessageBox(req.Owner,
                   FormatTextV(TextById(texts::kBadTarget), target) + "\r\r" +
                       TextById(texts::kBackslashName),
                   kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A relative target lies in the source folder; a result list (whose
    // names are whole paths) has none, so its panel's folder stands for it.
    tfilecollection *list = req.SourceList;
    const bool fullPaths = list && list->FullPathNames;
    std::string base = sourcePath;
    if (fullPaths && !ListOnly()) {
        base = GetPanelRawPath(side);
        AppendBackslash(base);
    }
    if (target.empty() || (target[0] != '\\' && target.find(':') == std::string::npos)) {
        std::string prefix = base;
        int caret = Caret();
        if (MarkedCount() <= 1 && list && caret >= 0 && caret < list->Count()) {
            const std::string dir(DirPartOf(list->At(caret)->GetNameText()));
            prefix = fullPaths ? dir : prefix + dir;
        }
        target = prefix + target;
    } else if (target[0] == '\\' && (target.size() < 2 || target[1] != '\\') && base.size() >= 2) {
        target = base.substr(0, 2) + target;
    }
    if (target.size() >= 2 && target[1] == ':' && (target.size() < 3 || target[2] != '\\'))
        target.insert(2, "\\");
    // A trailing dot stays: on Linux "name." and "name" are two files.

    std::string dirPart(DirPartOf(target));
    std::string namePart(LeafOf(target));
    if (!HasWildcards(target) && !target.empty() && target.back() != '\\') {
        bool isDir = GetPathKind(target) == 2;
        if (isDir && MarkedCount() == 1) {
            // A single directory renamed onto a name that is the same entry
            // (another spelling of itself) is a rename, not a move into it.
            for (int i = 0; req.SourceList && i < req.SourceList->Count(); ++i)
                if (Marked(i)) {
                    if (IsSameFile(sourcePath + req.SourceList->At(i)->GetNameText(), target) &&
                        sourcePath + req.SourceList->At(i)->GetNameText() != target)
                        isDir = false;
                    break;
                }
        }
        if (isDir) {
            dirPart = target + "\\";
            namePart.clear();
        } else if (MarkedCount() > 1 && !IsDosDeviceName(namePart)) {
            MessageBox(req.Owner, TextById(texts::kManyFilesToOneFile), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    targetDir = dirPart.empty() ? base : dirPart;
    std::string probe = targetDir;
    RemoveBackslash(probe);
    const int kind = GetPathKind(probe.size() == 2 && probe[1] == ':' ? probe + "\\" : probe);
    if (kind != 2) {
        // The folder named is missing, or a file holds its name.
        MessageBox(req.Owner,
                   FormatTextV(TextById(texts::kBadTarget), ShownPath(req.Target)) + "\r\r" +
                       ShownPath(probe) + ": " +
                       (kind == 0 ? FsErrorText(FS_PATH_NOT_FOUND) : TextById(texts::kNotAFolder)),
                   kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    targetDir = FsAbsolutePath(targetDir);
    AppendBackslash(targetDir);
    nameMask = namePart.empty() ? "*.*" : namePart;
    return true;
}

void CopyRun::SumSelectionSize() {
    total = 0;
    int64_t count = 0;
    tfilecollection *list = req.SourceList;
    for (int i = 0; list && i < list->Count(); ++i) {
        if (!Marked(i))
            continue;
        tfileitem *e = list->At(i);
        const std::string &name = e->GetNameText();
        bool dir = e->IsDirectory() && !e->IsLink;
        if (!dir || (e->Size() != 0 && req.TypeMask.empty())) {
            if (dir || req.TypeMask.empty() || MatchMaskList(req.TypeMask, LeafOf(name))) {
                total += int64_t(e->Size());
                count += dir ? 2 : 1;
            }
        } else if (name != "..") {
            int64_t bytes = 0, files = 0, dirs = 0;
            bool stopped = false;
            MeasureTree(sourcePath + name, req.TypeMask, bytes, files, dirs, &stopped);
            if (stopped) {
                // Esc: the run goes on without totals, with one bar.
                total = 0;
                twoBars = countFiles = false;
                return;
            }
            total += bytes;
            count += files;
            e->SetSize(uint64_t(bytes));
            if (!ListOnly())
                Host().SelectionChanged(side);
        }
    }
    twoBars = count > 1;
    countFiles = twoBars && total == 0;
    if (countFiles)
        total = count;
}

void CopyRun::NextFileOnBar(int64_t size, bool show) {
    if (!twoBars)
        return;
    if (show)
        SetProgressBytes(progress, countFiles ? filesDone : bytesDone, countFiles ? 1 : size);
    if (countFiles)
        ++filesDone;
    else
        bytesDone += size;
}

// "You cannot copy/move ... a directory to its own subdirectory": the target
// lies inside the source by name, through a link or through a bind mount.
bool CopyRun::RefuseIntoItself(const std::string &sourceFull, const std::string &targetFull) {
    if (!ContainsPath(targetFull, sourceFull))
        return false;
    std::string text = FormatTextV(TextById(texts::kCopyIntoOwnSubdir), ShortenPath(sourceFull)) +
                       ShortenPath(targetFull) + "]\r" + SubdirRefusalTail(req.Operation);
    MessageBox(progress, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// At the end of a run that had to leave items out: which, and why.
void CopyRun::TellSkipped() {
    TellLeftOut(req.Owner, TextById(texts::kSkippedItems), state.skipped);
}

void CopyRun::NoteCaretAfterCopy(const std::string &sourceFull, const std::string &targetFull) {
    if (ListOnly())
        return;
    if (req.ItemCount == 1) {
        bool tree = req.SourceViewMode == ViewTree;
        size_t s = tree ? sourceFull.find('\\') : sourceFull.find_last_of('\\');
        size_t t = tree ? targetFull.find('\\') : targetFull.find_last_of('\\');
        if (s != std::string::npos && t != std::string::npos &&
            (tree || (s == t && sourceFull.compare(0, s, targetFull, 0, t) == 0))) {
            PendingCaretName = targetFull.substr(t + 1);
            return;
        }
    }
    ++caretIndex;
}

int CopyRun::CopyDirectory(const std::string &sourceFull, const std::string &targetFull) {
    treeState = 0;
    treeSkipped = false;
    treeMayRename = true;
    if (NetwareBugFix.Read())
        treeMayRename = GetPathDriveType(targetDir) != kDriveRemote;
    CopyDirectoryTree(sourceFull, targetFull);
    return treeState;
}

void CopyRun::CopyDirectoryTree(const std::string &sourceDir, const std::string &targetIn) {
    if (treeState != 0)
        return;
    ProcessPendingMessages();
    std::string target = targetIn;
    // The source folder's metadata as it is before the walk (a move changes
    // its times as the files leave).
    FsStat sl = LStatProgram(sourceDir);
    bool created = false;
    for (;;) {
        const int err = MakeLocalDir(target);
        if (err == FS_OK) {
            created = true;
            OpNoteDirCreated(target);
            break;
        }
        FsStat tl = LStatProgram(target);
        if (tl.exists && tl.isDir && !tl.isLink)
            break; // an existing directory takes the files
        if (tl.exists) {
            // A file (or a link, which is never walked through) of that name.
            OpBeep(32);
            int answer = AskButtonBox(
                progress, FormatTextV(TextById(texts::kFileInTheWay), ShortenPath(target)),
                TextById(texts::kSkipRetryAbort) + ";" + TextById(texts::kRenameButton));
            if (answer == 101) {
                treeSkipped = true;
                return;
            }
            if (answer == 102 || (answer == 104 && AskNewTargetName(progress, target)))
                continue;
            treeState = -1;
            return;
        }
        if (err == FS_ACCESS_DENIED) {
            if (MessageBox(
                    progress,
                    FormatTextV(TextById(texts::kDirectoryWriteProtected), ShortenPath(target)),
                    kProductCaption, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY)
                continue;
            treeState = -1;
            return;
        }
        switch (AskTargetProblem(progress, target, err, 0)) {
        case TargetAnswer::Retry:
        case TargetAnswer::Rename:
            continue;
        case TargetAnswer::Skip:
            treeSkipped = true;
            return;
        case TargetAnswer::Abort:
            treeState = -1;
            return;
        }
    }
    ShowProgressFromTo(progress, sourceDir, target);

    std::vector<FolderItem> items;
    for (;;) {
        int readErr = FS_OK;
        items = ReadFolder(sourceDir, req.TypeMask, &readErr);
        if (readErr == FS_OK)
            break;
        // A folder the user cannot read: its files would be missing silently.
        std::string reason = FsErrorText(readErr);
        OpBeep(48);
        int answer =
            AskButtonBox(progress,
                         FormatTextV(TextById(texts::kUnreadableFolder), ShortenPath(sourceDir)) +
                             "\r\r" + reason,
                         TextById(texts::kSkipRetryAbort));
        if (answer == 102)
            continue;
        // The folder this run made for the entries stays empty: an empty
        // folder of that name would pass for a copy.
        if (created && RemoveLocalDir(target) == FS_OK)
            OpNoteDirRemoved(target);
        if (answer == 101) {
            treeSkipped = true;
            state.NoteSkipped(sourceDir, reason);
            return;
        }
        treeState = -1;
        return;
    }

    bool move = req.Operation == OpMove;
    for (const FolderItem &it : items) {
        std::string src = sourceDir + "\\" + it.name;
        std::string dst = target + "\\" + it.name;
        if (NameHasBackslash(it.name)) {
            state.NoteSkipped(src, TextById(texts::kBackslashName));
            treeSkipped = true;
        } else if (it.dir) {
            // A folder of the source that is (a bind mount of) the target
            // would be copied into itself without end.
            if (RefuseIntoItself(src, dst)) {
                treeSkipped = true;
            } else if (move && IsOtherMount(src)) {
                // A file system mounted inside the source (a stick, a bind
                // mount) is no part of it: a move leaves it and its files as
                // they are, moves the rest, and names it. A copy copies what
                // it holds, as cp -a does.
                state.NoteSkipped(src, TextById(texts::kMountedHere));
                treeSkipped = true;
            } else {
                CopyDirectoryTree(src, dst);
            }
        } else {
            bool done = false;
            if (move && treeMayRename && OnSameFileSystem(src, dst)) {
                int r = MoveOneFile(progress, src, dst, flags);
                if (r == MR_CANCELLED)
                    treeState = -1;
                else if (r == MR_SKIPPED)
                    treeSkipped = done = true;
                else if (r == MR_MOVED)
                    done = true;
            }
            if (treeState == 0 && AskProgressCancelled(progress))
                treeState = -1;
            if (!done && treeState == 0) {
                NextFileOnBar(int64_t(it.size));
                int r = CopyOneFile(progress, src, dst, req.Operation, false, flags, true, &state);
                if (r != CR_DONE)
                    treeSkipped = true;
                if (r < 0)
                    treeState = r;
            }
        }
        if (treeState != 0)
            return;
    }
    // The directory's own metadata, now that it is filled: a read-only
    // directory could not have taken its files otherwise.
    std::string srcLinux, tgtLinux;
    unsigned lost = 0;
    if (created && sl.exists && FsToLinux(sourceDir, srcLinux) && FsToLinux(target, tgtLinux))
        lost = FsCopyDirMetadata(srcLinux, tgtLinux, sl);
    if (move && !treeSkipped) {
        switch (AskMoveLoss(progress, sourceDir, lost, flags, state)) {
        case LossAnswer::Go:
            break;
        case LossAnswer::Skip:
            treeSkipped = true;
            return;
        case LossAnswer::Abort:
            treeState = -1;
            return;
        }
        const int removeErr = RemoveLocalDir(sourceDir);
        if (removeErr == FS_OK) {
            OpNoteDirRemoved(sourceDir);
        } else if (req.TypeMask.empty()) {
            MessageBox(progress,
                       FormatTextV(TextById(texts::kDirectoryNotDeleted), ShortenPath(sourceDir)) +
                           "\r\r" + FsErrorText(removeErr),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            treeState = -1;
        }
    } else if (move) {
        // Skipped items keep their folder, without a message of its own.
        if (RemoveLocalDir(sourceDir) == FS_OK)
            OpNoteDirRemoved(sourceDir);
    }
}

void CopyRun::Finish(unsigned refreshFlags) {
    EndOperationRun(req.Owner, progress);
    if (ListOnly()) {
        if (refreshFlags != 0)
            SendMessage(req.Owner, UM_REFRESH, refreshFlags, 0);
        return;
    }
    if (req.Operation == OpMove && req.SourceList && req.SourceList->Count() > 0)
        SetPanelCaret(side, std::min(caretIndex, req.SourceList->Count() - 1));
    if (refreshFlags != 0)
        SendMessage(req.Owner, UM_REFRESH, refreshFlags, 0);
    UndoCaretSelection(req.Owner, side);
}

// "The panel shows the folder or something inside it."
bool PanelWithin(const std::string &panelPath, const std::string &dir) {
    if (panelPath.empty() || dir.empty())
        return false;
    return ContainsPath(panelPath, dir);
}

void CopyRun::RefreshTail() {
    if (ListOnly()) {
        // No source panel: the panels that show the target or the moved source.
        unsigned bits = 0;
        for (int s : {LeftSide, RightSide}) {
            const std::string shown = GetPanelPath(s);
            if (PanelWithin(shown, targetDir) ||
                (req.Operation == OpMove && PanelWithin(shown, sourcePath)) ||
                Panels[s].viewMode == ViewTree)
                bits |= unsigned(RefreshBitOfSide[s]);
        }
        if (bits != 0)
            SendMessage(req.Owner, UM_REFRESH, bits, 0);
        return;
    }
    int other = 1 - side;
    std::string srcPanel = GetPanelPath(side), otherPanel = GetPanelPath(other);
    bool move = req.Operation == OpMove;
    auto infobar = [&](int s) { SendMessage(req.Owner, UM_INFOBAR, s == LeftSide ? 1 : 0, 0); };
    if (!move && !PanelWithin(srcPanel, targetDir) && Panels[side].viewMode != ViewTree) {
        if (OnSameFileSystem(srcPanel, targetDir))
            infobar(side);
    } else {
        SendMessage(req.Owner, UM_REFRESH, RefreshBitOfSide[side], 0);
    }
    if (PanelWithin(otherPanel, targetDir) || (move && PanelWithin(otherPanel, sourcePath)) ||
        Panels[other].viewMode == ViewTree) {
        SendMessage(req.Owner, UM_REFRESH, RefreshBitOfSide[other], 0);
    } else if (!otherPanel.empty() && (OnSameFileSystem(otherPanel, targetDir) ||
                                       OnSameFileSystem(otherPanel, srcPanel))) {
        infobar(other);
    }
}

} // namespace

bool MeasureTree(const std::string &dir, const std::string &mask, int64_t &bytes, int64_t &files,
                 int64_t &dirs, bool *stopped) {
    if (stopped)
        *stopped = false;
    if (!DirExists(dir))
        return false;
    SpaceTotals t;
    const bool done = CalcDirectorySize(dir, mask, t);
    bytes += t.bytes;
    files += t.files;
    dirs += t.dirs;
    if (stopped)
        *stopped = !done;
    return done;
}

bool OnSameFileSystem(const std::string &a, const std::string &b) {
    std::string la, lb;
    if (!FsToLinux(a, la) || !FsToLinux(b, lb))
        return false;
    FsStat sa, sb;
    if (FsStatPath(FsDeepestExisting(la), sa) != 0 || FsStatPath(FsDeepestExisting(lb), sb) != 0)
        return false;
    return sa.dev == sb.dev;
}

int MoveOneFile(HWND &progress, const std::string &source, std::string &target, uint32_t &flags) {
    ShowProgressFromTo(progress, source, target);
    ProcessPendingMessages();
    if (AskProgressCancelled(progress)) {
        MessageBox(progress, TextById(texts::kUserAbort), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return MR_CANCELLED;
    }
    const FsStat before = LStatProgram(source);
    std::string srcLinux, tgtLinux;
    if (!FsToLinux(source, srcLinux))
        return MR_NOT_MOVED; // the copy reports what is wrong with the name
    // Once for the target name, and again for each name a Rename gives.
    for (bool renamed = false;; renamed = true) {
        if (!FsToLinux(target, tgtLinux))
            return MR_NOT_MOVED;
        // The same file by another name (a link either way, a hard link): a
        // rename over it would leave a link to itself or drop a name, so it is
        // refused before anything is asked. The first name goes to the rename
        // first, which knows a change of letter case of the same entry.
        auto sameFile = [&] {
            if (!FsSameFile(srcLinux, tgtLinux))
                return false;
            OpBeep(64);
            MessageBox(progress, TextById(texts::kCopyToItself), kProductCaption,
                       MB_OK | MB_ICONASTERISK);
            return true;
        };
        if (renamed && sameFile())
            return MR_CANCELLED;
        const int err = RenamePath(source, target);
        if (err == FS_OK) {
            if (before.isDir && FileOpsHooksRef().dirRenamed)
                FileOpsHooksRef().dirRenamed(source, target);
            return MR_MOVED;
        }

        if (err == 161)
            return MR_NOT_RENAMABLE;
        if (before.isDir)
            return MR_NOT_MOVED;
        if (sameFile())
            return MR_CANCELLED;
        if (err != FS_ALREADY_EXISTS && err != FS_WRITE_PROTECT && err != FS_ACCESS_DENIED &&
            err != FS_PATH_NOT_FOUND)
            return MR_NOT_MOVED;
        FsStat tl = LStatProgram(target);
        if (!tl.exists && err == FS_ACCESS_DENIED)
            return MR_NOT_MOVED;
        if (tl.exists && tl.isDir && !tl.isLink) {
            // A folder of that name is in the way: never replaced by a file.
            switch (AskTargetProblem(progress, target, FS_ACCESS_DENIED, kFsSysErrFolderInTheWay)) {
            case TargetAnswer::Skip:
                return MR_SKIPPED;
            case TargetAnswer::Abort:
                return MR_CANCELLED;
            default:
                continue;
            }
        }
        if (tl.exists) {
            if (!(flags & CF_OVERWRITE_ALL)) {
                int answer = OverwritePrompt(progress, source, target, false, false, false, 0, 0, 0,
                                             0, true, false, flags);
                if (answer == OA_CLOSED || answer == OA_CANCEL)
                    return MR_CANCELLED;
                if (answer == OA_SKIP)
                    return MR_SKIPPED;
                if (answer == OA_OVERWRITE_ALL)
                    flags |= CF_OVERWRITE_ALL;
                if (answer == OA_RENAME) {
                    ShowProgressFromTo(progress, source, target);
                    continue; // the new name passes every check again
                }
            }
            uint16_t attr = GetFileAttr(target);
            bool readOnly = attr & FA_READONLY, hidSys = attr & (FA_HIDDEN | FA_SYSTEM);
            if ((readOnly && !(flags & CF_READONLY_RUN)) || (hidSys && !(flags & CF_HIDSYS_RUN))) {
                int answer = ConfirmOverwriteProtected(progress, target, hidSys);
                if (answer == 2 || answer == 104)
                    return MR_CANCELLED;
                if (answer == 103)
                    return MR_SKIPPED;
                if (answer == 102)
                    flags |= hidSys ? CF_HIDSYS_RUN : CF_READONLY_RUN;
            }
        }
        // Replacing the old entry in one step (a link is replaced as a link,
        // a hard-linked file only under this name): if the rename fails, both
        // stay as they were.
        for (;;) {
            int rc = FsRenameReplacing(srcLinux, tgtLinux);
            if (rc == 0) {
                FsStat after;
                if (before.exists && FsLinkStatPath(tgtLinux, after) == 0 &&
                    after.ino == before.ino && after.dev == before.dev)
                    return MR_MOVED;
                rc = FS_GEN_FAILURE;
            }
            switch (AskTargetProblem(progress, target, rc, 0)) {
            case TargetAnswer::Retry:
                continue;
            case TargetAnswer::Skip:
                return MR_SKIPPED;
            case TargetAnswer::Abort:
                return MR_CANCELLED;
            case TargetAnswer::Rename:
                break;
            }
            break; // a new name: from the top
        }
    }
}

void RunCopyMove(CopyRequest &req) {
    if (req.SourcePanel != LeftSide && req.SourcePanel != RightSide &&
        !(req.SourcePanel == kListOnly && !req.SourceDir.empty()))
        return;
    CopyRun run(req);
    run.side = req.SourcePanel;
    // The names of a result list are whole paths: nothing goes in front.
    const bool fullPaths = req.SourceList && req.SourceList->FullPathNames;
    run.sourcePath = fullPaths        ? std::string()
                     : run.ListOnly() ? req.SourceDir
                                      : GetPanelRawPath(run.side);
    AppendBackslash(run.sourcePath);
    ReadConfirmations(run.flags);
    if (!run.ResolveTarget()) {
        if (!run.ListOnly())
            UndoCaretSelection(req.Owner, run.side);
        return;
    }
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    std::string caption =
        TextById(req.Operation == OpCopy ? texts::kCopyCaption : texts::kRenameMoveCaption);

    bool sameFs = OnSameFileSystem(run.sourcePath, run.targetDir);
    LowSpace = false;
    if (CountMarked.Read() && (req.Operation == OpCopy || (req.Operation == OpMove && !sameFs))) {
        run.SumSelectionSize();
        int64_t freeBlocks = GetDiskFreeBlocks(run.targetDir);
        LowSpace = freeBlocks >= 0 && freeBlocks < (run.total + 511) / 512;
    }
    if (!SizeCheck.Read() || GetPathDriveType(run.targetDir) == kDriveRemote)
        LowSpace = false;

    run.progress = OpenOperationProgress(
        req.Owner, run.twoBars ? ProgressLayout::TwoBars : ProgressLayout::OneBar, caption);
    if (run.twoBars)
        SetProgressTotal(run.progress, run.total);
    OperationWindow = run.progress;
    if (hooks.enableWindow)
        hooks.enableWindow(req.Owner, false);
    run.bytesDone = 0;
    run.caretIndex = run.Caret();
    bool netwareFix = NetwareBugFix.Read();

    tfilecollection *list = req.SourceList;
    int count = list ? list->Count() : 0;
    for (int i = 0; i < count; ++i) {
        if (!run.Marked(i))
            continue;
        tfileitem *e = list->At(i);
        std::string name = e->GetNameText();
        bool isDir = e->IsDirectory() && !e->IsLink;
        bool qualifies = isDir
                             ? name != ".."
                             : (req.TypeMask.empty() || MatchMaskList(req.TypeMask, LeafOf(name)));
        if (qualifies) {
            if (!run.ListOnly())
                ShowEntryAtWork(run.side, i, req.SourceViewMode, req.VisibleRows);

            std::string sourceFull = run.sourcePath + name;
            if (!list->LastComponentOnly() && !list->FullPathNames && NameHasBackslash(name)) {
                // Listed under its true name, but the program's path form
                // would name another file.
                run.state.NoteSkipped(sourceFull, TextById(texts::kBackslashName));
                continue; // stays marked: nothing was done with it
            }
            // Names are bytes: each keeps its exact spelling unless the name
            // mask makes another of it.
            std::string newName(LeafOf(name));
            if (run.nameMask != newName) {
                std::string m = run.nameMask;
                ApplyRenameMask(m, newName);
                newName = m;
            }
            if (req.RenameEach) {
                DialogRequest ask;
                ask.kind = DialogKind::Input;
                ask.owner = run.progress;
                ask.caption = name;
                ask.text = TextById(texts::kNewName);
                ask.input = newName;
                ask.formName = "InputLinePlain";
                if (AskDialog(ask) != IDOK) {
                    run.caretIndex = i;
                    run.Finish(3);
                    return;
                }
                newName = ask.input;
            }
            std::string targetFull = run.targetDir + newName;
            if (req.Operation == OpShortcut &&
                !(newName.size() >= 8 && newName.compare(newName.size() - 8, 8, ".desktop") == 0))
                targetFull += ".desktop"; // a shortcut is a desktop entry beside the name
            bool done = false;
            // An entry left (entirely or in part) where it was keeps its mark.
            bool skipped = false;
            if (req.Operation == OpMove && OnSameFileSystem(sourceFull, run.targetDir) &&
                !(netwareFix &&
                  (GetPathDriveType(sourceFull) == kDriveRemote || IsUncPath(sourceFull))) &&
                !(isDir && !req.TypeMask.empty())) {
                int r = MoveOneFile(run.progress, sourceFull, targetFull, run.flags);
                if (r == MR_CANCELLED) {
                    run.caretIndex = i;
                    run.Finish(3);
                    return;
                }
                done = r == MR_MOVED || r == MR_SKIPPED;
                skipped = r == MR_SKIPPED;
                if (r == MR_MOVED && i == run.Caret())
                    run.NoteCaretAfterCopy(sourceFull, targetFull);
            }
            if (AskProgressCancelled(run.progress)) {
                run.caretIndex = i;
                run.Finish(3);
                return;
            }
            if (!done) {
                int result = 0;
                if (isDir && req.Operation != OpShortcut) {
                    if (!run.RefuseIntoItself(sourceFull, targetFull)) {
                        run.NoteCaretAfterCopy(sourceFull, targetFull);
                        result = run.CopyDirectory(sourceFull, targetFull);
                        skipped = run.treeSkipped;
                    } else {
                        skipped = true;
                    }
                } else {
                    run.NextFileOnBar(int64_t(e->Size()));
                    result = CopyOneFile(run.progress, sourceFull, targetFull, req.Operation, false,
                                         run.flags, false, &run.state);
                    if (result == CR_DONE)
                        run.NoteCaretAfterCopy(sourceFull, targetFull);
                    skipped = result == CR_SKIPPED;
                }
                if (result < 0) {
                    run.caretIndex = i;
                    run.Finish(3);
                    return;
                }
            } else {
                run.NextFileOnBar(int64_t(e->Size()), false);
            }
            if (skipped)
                continue;
        }
        run.Unmark(i);
    }
    run.Finish(0);
    run.RefreshTail();
    run.TellSkipped();
}
