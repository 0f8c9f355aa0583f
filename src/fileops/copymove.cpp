// The copy and move engine (see copymove.h).
#include "fileops/copymove.h"

#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "mainwin/engine/panel.h"
#include "mainwin/engine/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/profile.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/texts.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kDriveRemote = 4;

std::string NamePart(const std::string &path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasWildcards(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// Text 113, 114 or 195 ends the own-subdirectory refusal.
std::string SubdirRefusalTail(int operation) {
    return TextById(operation == OpCopy ? 113 : operation == OpMove ? 114 : 195);
}

// The name itself, a link not followed; `exists` false when there is nothing.
FsStat LStatProgram(const std::string &path) {
    FsStat st;
    std::string linux;
    if (!FsToLinux(path, linux) || FsLinkStatPath(linux, st) != 0)
        st = FsStat{};
    return st;
}

// One run of RunCopyMove: the working state its steps share.
struct CopyRun {
    CopyRequest &req;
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

    // Directory tree state.
    int treeState = 0;
    bool treeSkipped = false;
    bool treeMayRename = true;

    explicit CopyRun(CopyRequest &r) : req(r) {}

    bool ResolveTarget();
    void SumSelectionSize();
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
    if (target.empty() || (target[0] != '\\' && target.find(':') == std::string::npos)) {
        std::string prefix = sourcePath;
        tfilecollection *list = req.SourceList;
        int caret = GetPanelCaret(side);
        if (GetPanelSelCount(side) <= 1 && list && caret >= 0 && caret < list->Count()) {
            const std::string &name = list->At(caret)->GetNameText();
            size_t slash = name.find_last_of('\\');
            if (slash != std::string::npos)
                prefix += name.substr(0, slash + 1);
        }
        target = prefix + target;
    } else if (target[0] == '\\' && (target.size() < 2 || target[1] != '\\') &&
               sourcePath.size() >= 2) {
        target = sourcePath.substr(0, 2) + target;
    }
    if (target.size() >= 2 && target[1] == ':' && (target.size() < 3 || target[2] != '\\'))
        target.insert(2, "\\");
    if (target.size() >= 3 && target.back() == '.' && target.compare(target.size() - 2, 2, "..") != 0)
        target.pop_back();

    size_t slash = target.find_last_of('\\');
    std::string dirPart = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string namePart = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!HasWildcards(target) && !target.empty() && target.back() != '\\') {
        bool isDir = GetPathKind(target) == 2;
        if (isDir && GetPanelSelCount(side) == 1) {
            // A single directory renamed onto a name that is the same entry
            // (another spelling of itself) is a rename, not a move into it.
            for (int i = 0; req.SourceList && i < req.SourceList->Count(); ++i)
                if (IsPanelItemSelected(side, i)) {
                    if (IsSameFile(sourcePath + req.SourceList->At(i)->GetNameText(), target) &&
                        sourcePath + req.SourceList->At(i)->GetNameText() != target)
                        isDir = false;
                    break;
                }
        }
        if (isDir) {
            dirPart = target + "\\";
            namePart.clear();
        } else if (GetPanelSelCount(side) > 1 && !IsDosDeviceName(namePart)) {
            MessageBox(req.Owner, TextById(68), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    targetDir = dirPart.empty() ? sourcePath : dirPart;
    std::string probe = targetDir;
    RemoveBackslash(probe);
    if (GetPathKind(probe.size() == 2 && probe[1] == ':' ? probe + "\\" : probe) != 2) {
        MessageBox(req.Owner, FormatTextV(TextById(69), req.Target), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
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
        if (!IsPanelItemSelected(side, i))
            continue;
        tfileitem *e = list->At(i);
        const std::string &name = e->GetNameText();
        bool dir = e->IsDirectory() && !e->IsLink;
        if (!dir || (e->Size() != 0 && req.TypeMask.empty())) {
            if (dir || req.TypeMask.empty() || MatchMaskList(req.TypeMask, NamePart(name))) {
                total += int64_t(e->Size());
                count += dir ? 2 : 1;
            }
        } else if (name != "..") {
            int64_t bytes = 0, files = 0, dirs = 0;
            MeasureTree(sourcePath + name, req.TypeMask, bytes, files, dirs);
            total += bytes;
            count += files;
            e->SetSize(uint64_t(bytes));
            Host().SelectionChanged(side);
        }
    }
    twoBars = count > 1;
}

void CopyRun::NoteCaretAfterCopy(const std::string &sourceFull, const std::string &targetFull) {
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
    if (GetPrivateProfileInt("Configuration", "Netwarebugfix", 0, MainIniPath) == 1)
        treeMayRename = GetPathDriveType(targetDir) != kDriveRemote;
    CopyDirectoryTree(sourceFull, targetFull);
    return treeState;
}

void CopyRun::CopyDirectoryTree(const std::string &sourceDir, const std::string &target) {
    if (treeState != 0)
        return;
    ProcessPendingMessages();
    // The source folder's mode and time as they are before the walk (a move
    // changes its time as the files leave).
    FsStat sl = LStatProgram(sourceDir);
    bool created = false;
    for (;;) {
        MakeLocalDir(target);
        if (FsError == 0) {
            created = true;
            OpNoteDirCreated(target);
            break;
        }
        int err = FsError;
        int kind = GetPathKind(target);
        FsStat tl = LStatProgram(target);
        if (kind == 2 && !tl.isLink)
            break; // an existing directory takes the files
        if (kind != 0 || tl.isLink || err != FS_ACCESS_DENIED ||
            GetDiskFreeBlocks(target) <= 0) {
            MessageBox(progress, FormatTextV(TextById(49), target), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            treeState = -1;
            return;
        }
        if (MessageBox(progress, FormatTextV(TextById(48), target), kProductCaption,
                       MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) {
            treeState = -1;
            return;
        }
    }
    ShowProgressFromTo(progress, sourceDir, target);

    struct Item {
        std::string name;
        bool dir;
        uint64_t size;
    };
    std::vector<Item> items;
    TFindEntry e;
    FindFirstEntry(sourceDir + "\\*", 0x37, e);
    while (FsError == 0) {
        if (e.Name != "." && e.Name != "..") {
            bool dir = (e.Attr & FA_DIRECTORY) && !e.IsLink;
            if (dir || req.TypeMask.empty() || MatchMaskList(req.TypeMask, e.Name))
                items.push_back({e.Name, dir, e.Size});
        }
        FindNextEntry(e);
    }
    FindCloseEntry(e);

    bool move = req.Operation == OpMove;
    for (const Item &it : items) {
        std::string src = sourceDir + "\\" + it.name;
        std::string dst = target + "\\" + it.name;
        if (it.dir) {
            CopyDirectoryTree(src, dst);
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
            if (treeState == 0 && ProgressCancelled(progress))
                treeState = -1;
            if (!done && treeState == 0) {
                if (twoBars) {
                    ProgressBytes(progress, bytesDone, int64_t(it.size));
                    bytesDone += int64_t(it.size);
                }
                int r = CopyOneFile(progress, src, dst, req.Operation, false, flags, true);
                if (r != CR_DONE)
                    treeSkipped = true;
                if (r < 0)
                    treeState = r;
            }
        }
        if (treeState != 0) {
            FsError = 0;
            return;
        }
    }
    // The directory's own mode and time, now that it is filled: a read-only
    // directory could not have taken its files otherwise.
    std::string tgtLinux;
    if (created && sl.exists && FsToLinux(target, tgtLinux)) {
        FsSetMode(tgtLinux, sl.mode);
        FsSetPathMTime(tgtLinux, sl.mtimeNs);
    }
    if (move) {
        RemoveLocalDir(sourceDir);
        if (FsError == 0) {
            OpNoteDirRemoved(sourceDir);
        } else if (!treeSkipped && req.TypeMask.empty()) {
            MessageBox(progress, FormatTextV(TextById(56), sourceDir), kProductCaption,
                       MB_OK | MB_ICONEXCLAMATION);
            treeState = -1;
        }
    }
}

void CopyRun::Finish(unsigned refreshFlags) {
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.flushTreeCache)
        hooks.flushTreeCache();
    if (hooks.hourglass)
        hooks.hourglass(false);
    if (hooks.enableWindow)
        hooks.enableWindow(req.Owner, true);
    CloseOperationProgress(progress);
    OperationWindow = 0;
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
    } else if (!otherPanel.empty() &&
               (OnSameFileSystem(otherPanel, targetDir) || OnSameFileSystem(otherPanel, srcPanel))) {
        infobar(other);
    }
}

// Walk of MeasureTree: links to directories are counted as entries, never entered.
void MeasureWalk(const std::string &dir, const std::string &mask, int64_t &bytes, int64_t &files,
                 int64_t &dirs, int depth) {
    TFindEntry e;
    FindFirstEntry(dir + "\\*", 0x37, e);
    while (FsError == 0) {
        if (e.Name != "." && e.Name != "..") {
            if ((e.Attr & FA_DIRECTORY) && !e.IsLink) {
                ++dirs;
                if (depth < 256)
                    MeasureWalk(dir + "\\" + e.Name, mask, bytes, files, dirs, depth + 1);
            } else if (mask.empty() || MatchMaskList(mask, e.Name)) {
                ++files;
                bytes += e.IsLink ? 0 : int64_t(e.Size);
            }
        }
        FindNextEntry(e);
    }
    FindCloseEntry(e);
    FsError = 0;
}

} // namespace

bool MeasureTree(const std::string &dir, const std::string &mask, int64_t &bytes, int64_t &files,
                 int64_t &dirs) {
    if (!DirExists(dir))
        return false;
    MeasureWalk(dir, mask, bytes, files, dirs, 0);
    return true;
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
    if (ProgressCancelled(progress)) {
        MessageBox(progress, TextById(14), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return MR_CANCELLED;
    }
    FsStat before = LStatProgram(source);
    RenamePath(source, target);
    if (FsError == 0) {
        if (before.isDir && FileOpsHooksRef().dirRenamed)
            FileOpsHooksRef().dirRenamed(source, target);
        return MR_MOVED;
    }
    int err = FsError;
    if (err == 161)
        return MR_NOT_RENAMABLE;
    if (before.isDir)
        return MR_NOT_MOVED;
    // The same file by another name (a link either way, a hard link): a
    // rename over it would leave a link to itself or drop a name, so it is
    // refused before anything is asked.
    std::string srcLinux, tgtLinux;
    if (FsToLinux(source, srcLinux) && FsToLinux(target, tgtLinux) &&
        FsSameFile(srcLinux, tgtLinux)) {
        OpBeep(64);
        MessageBox(progress, TextById(57), kProductCaption, MB_OK | MB_ICONASTERISK);
        return MR_CANCELLED;
    }
    if (err != FS_ALREADY_EXISTS && err != FS_WRITE_PROTECT && err != FS_ACCESS_DENIED &&
        err != FS_PATH_NOT_FOUND)
        return MR_NOT_MOVED;
    for (;;) {
        if (!LStatProgram(target).exists)
            break;
        if (!(flags & CF_OVERWRITE_ALL)) {
            int answer = OverwritePrompt(progress, source, target, false, false, false, 0, 0, 0, 0,
                                         true, false, flags);
            if (answer == OA_CLOSED || answer == OA_CANCEL)
                return MR_CANCELLED;
            if (answer == OA_SKIP)
                return MR_SKIPPED;
            if (answer == OA_OVERWRITE_ALL)
                flags |= CF_OVERWRITE_ALL;
            if (answer == OA_RENAME) {
                RenamePath(source, target);
                if (FsError == 0)
                    return MR_MOVED;
                continue; // the new name exists too: ask again
            }
        }
        break;
    }
    FsStat tl = LStatProgram(target);
    if (!tl.exists) {
        if (err == FS_ACCESS_DENIED)
            return MR_NOT_MOVED;
    } else {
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
        if (tl.isLink || (tl.isRegular && tl.nlink > 1)) {
            // The user sees the file behind the link: its content is replaced
            // in place by copying, and the source goes afterwards.
            uint32_t agreed = flags | CF_OVERWRITE_ALL | CF_READONLY_RUN | CF_HIDSYS_RUN;
            int r = CopyOneFile(progress, source, target, OpMove, false, agreed, false);
            flags |= agreed & (CF_SKIP_ALL | CF_SKIP_UNREADABLE);
            return r == CR_DONE ? MR_MOVED : r > 0 ? MR_SKIPPED : MR_CANCELLED;
        }
    }
    // Replacing the old entry in one step: if the rename fails, both files
    // stay as they were.
    for (;;) {
        std::string from, to;
        if (FsToLinux(source, from) && FsToLinux(target, to) && FsRenameReplacing(from, to) == 0) {
            FsStat after;
            if (before.exists && FsLinkStatPath(to, after) == 0 && after.ino == before.ino &&
                after.dev == before.dev)
                return MR_MOVED;
        }
        if (AskWriteRetry(progress, target))
            return MR_CANCELLED;
    }
}

void RunCopyMove(CopyRequest &req) {
    CopyRun run(req);
    run.side = SourceSide;
    if (req.Operation == OpShortcut) {
        // Shortcuts are not made by this engine yet.
        MessageBox(req.Owner, "Function not implemented!", kProductCaption, MB_OK);
        UndoCaretSelection(req.Owner, run.side);
        return;
    }
    run.sourcePath = GetPanelRawPath(run.side);
    AppendBackslash(run.sourcePath);
    ReadConfirmations(run.flags);
    if (!run.ResolveTarget()) {
        UndoCaretSelection(req.Owner, run.side);
        return;
    }
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    std::string caption = TextById(req.Operation == OpCopy ? 664 : 665);

    bool sameFs = OnSameFileSystem(run.sourcePath, run.targetDir);
    LowSpace = false;
    if (GetPrivateProfileInt("Configuration", "CountMarked", 1, MainIniPath) != 0 &&
        (req.Operation == OpCopy || (req.Operation == OpMove && !sameFs))) {
        run.SumSelectionSize();
        int64_t freeBlocks = GetDiskFreeBlocks(run.targetDir);
        LowSpace = freeBlocks >= 0 && freeBlocks < (run.total + 511) / 512;
    }
    if (GetPrivateProfileInt("Configuration", "SizeCheck", 1, MainIniPath) == 0 ||
        GetPathDriveType(run.targetDir) == kDriveRemote)
        LowSpace = false;

    run.progress = OpenOperationProgress(
        req.Owner, run.twoBars ? ProgressLayout::TwoBars : ProgressLayout::OneBar, caption);
    if (run.twoBars)
        ProgressTotal(run.progress, run.total);
    OperationWindow = run.progress;
    if (hooks.enableWindow)
        hooks.enableWindow(req.Owner, false);
    run.bytesDone = 0;
    run.caretIndex = GetPanelCaret(run.side);
    bool netwareFix = GetPrivateProfileInt("Configuration", "Netwarebugfix", 0, MainIniPath) == 1;

    tfilecollection *list = req.SourceList;
    int count = list ? list->Count() : 0;
    for (int i = 0; i < count; ++i) {
        if (!IsPanelItemSelected(run.side, i))
            continue;
        tfileitem *e = list->At(i);
        std::string name = e->GetNameText();
        bool isDir = e->IsDirectory() && !e->IsLink;
        bool qualifies = isDir ? name != ".."
                               : (req.TypeMask.empty() || MatchMaskList(req.TypeMask, NamePart(name)));
        if (qualifies) {
            if (req.SourceViewMode == ViewFull) {
                int top = GetPanelTopIndex(run.side);
                if (i - top >= req.VisibleRows - 1 || i - top < 0)
                    SetPanelTopIndex(run.side, i);
            }
            SetPanelCaret(run.side, i);
            Host().SelectionChanged(run.side);

            std::string sourceFull = run.sourcePath + name;
            std::string newName = NamePart(name);
            if (!EqualNoCaseAscii(run.nameMask, newName)) {
                std::string m = run.nameMask;
                ApplyRenameMask(m, newName);
                newName = m;
            }
            if (newName.size() >= 4 && newName.compare(newName.size() - 4, 4, ".   ") == 0)
                newName.erase(newName.size() - (isDir ? 4 : 3));
            while (!newName.empty() && newName.back() == ' ')
                newName.pop_back();
            if (req.RenameEach) {
                DialogRequest ask;
                ask.kind = DialogKind::Input;
                ask.owner = run.progress;
                ask.caption = name;
                ask.text = TextById(1182);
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
            bool done = false;
            if (req.Operation == OpMove && OnSameFileSystem(sourceFull, run.targetDir) &&
                !(netwareFix && (GetPathDriveType(sourceFull) == kDriveRemote ||
                                 IsUncPath(sourceFull))) &&
                !(isDir && !req.TypeMask.empty())) {
                int r = MoveOneFile(run.progress, sourceFull, targetFull, run.flags);
                if (r == MR_CANCELLED) {
                    run.caretIndex = i;
                    run.Finish(3);
                    return;
                }
                done = r == MR_MOVED || r == MR_SKIPPED;
                if (r == MR_MOVED && i == GetPanelCaret(run.side))
                    run.NoteCaretAfterCopy(sourceFull, targetFull);
            }
            if (ProgressCancelled(run.progress)) {
                run.caretIndex = i;
                run.Finish(3);
                return;
            }
            if (!done) {
                int result = 0;
                if (isDir) {
                    if (ContainsPath(targetFull, sourceFull)) {
                        std::string text = FormatTextV(TextById(112), ShortenPath(sourceFull)) +
                                           ShortenPath(targetFull) + "]\r" +
                                           SubdirRefusalTail(req.Operation);
                        MessageBox(run.progress, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
                    } else {
                        run.NoteCaretAfterCopy(sourceFull, targetFull);
                        result = run.CopyDirectory(sourceFull, targetFull);
                    }
                } else {
                    if (run.twoBars) {
                        ProgressBytes(run.progress, run.bytesDone, int64_t(e->Size()));
                        run.bytesDone += int64_t(e->Size());
                    }
                    result = CopyOneFile(run.progress, sourceFull, targetFull, req.Operation,
                                         false, run.flags, false);
                    if (result == CR_DONE)
                        run.NoteCaretAfterCopy(sourceFull, targetFull);
                }
                if (result < 0) {
                    run.caretIndex = i;
                    run.Finish(3);
                    return;
                }
            } else if (run.twoBars) {
                run.bytesDone += int64_t(e->Size());
            }
        }
        SelectPanelItem(run.side, false, i);
    }
    run.Finish(0);
    run.RefreshTail();
}
