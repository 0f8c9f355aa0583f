// Deleting a panel's selection (see deletesel.h).
#include "fileops/deletesel.h"

#include "fileops/confirm.h"
#include "fileops/copymove.h"
#include "fileops/deletefile.h"
#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/linuxpath.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {

constexpr int kDriveRemovable = 2;
constexpr int kDriveRemote = 4;

void Note(CopyRunState *run, const std::string &name, const std::string &reason) {
    if (run)
        run->NoteSkipped(name, reason);
}

// Whether the folder `dir` (program path) is a mount point or another view
// of a file system, seen from its parent folder.
void ShowDeletedPercent(HWND progress, int64_t deleted, int64_t total) {
    // A total of 0 means the files were not counted, so the bar is left alone. 50 of 200 gives 25;
    // the cap keeps 210 of 200, possible when files appear after the count, at 100 instead of 105.
    if (total != 0)
        SetProgressPercent(progress, int16_t(std::min<int64_t>(100, deleted * 100 / total)), false);
}

// DeleteOneFile for a file of a walk or of the selection: counts it, moves
// the bar and notes the file when it is still there afterwards.
int DeleteCountedFile(HWND &progress, const std::string &name, bool recycle, int64_t &deleted,
                      int64_t total, uint32_t &flags, CopyRunState *run) {
    int err = FS_OK;
    int r = DeleteOneFile(progress, name, recycle, flags, &err);
    // Skipped files count as well, so the bar keeps pace with the files handled.
    ++deleted;
    ShowDeletedPercent(progress, deleted, total);
    // The file itself is asked, not `r`, because 0 also stands for a file skipped after an error.
    // An error number of 0 means the user declined, so the general skipped text serves as the
    // reason. An aborted file is not noted.
    if (r >= 0 && LStatProgram(name).exists)
        Note(run, name, err != 0 ? FsErrorText(err) : TextById(texts::kSkippedNote));
    return r;
}

// A folder that could not be read or removed: "The directory ... could not
// be deleted!" with the reason, Skip or Cancel. True for Skip.
bool AskDirectoryStays(HWND progress, const std::string &dir, const std::string &reason) {
    OpBeep(48);
    std::string text = FormatTextV(TextById(texts::kDirectoryNotDeleted), ShortenPath(dir));
    if (!reason.empty())
        text += "\r\r" + reason;
    // Closing the box without choosing Skip counts as Cancel.
    return AskButtonBox(progress, text, TextById(texts::kSkipCancel)) == 101;
}

// One folder of DeleteDirectoryTree. `stayed` is set when the folder is
// still there afterwards (what kept it is noted).
int DeleteWalk(HWND &progress, const std::string &dir, int64_t &deleted, int64_t total,
               uint32_t &flags, CopyRunState *run, bool &stayed) {
    ProcessPendingMessagesSometimes();
    int readErr = FS_OK;
    // The whole listing is in memory before the first deletion, so removing entries cannot disturb
    // the reading.
    std::vector<FolderItem> items = ReadFolder(dir, {}, &readErr);
    if (readErr != FS_OK) {
        std::string reason = FsErrorText(readErr);
        if (!AskDirectoryStays(progress, dir, reason))
            return -1;
        Note(run, dir, reason);
        // Tells the parent that this folder was already asked about, so the parent does not put a
        // second question for the same cause.
        stayed = true;
        return 0;
    }
    bool asked = false; // a folder below stayed and the user has answered for it
    std::string firstLeft;
    // Notes are counted from here on, so that one added while this folder is worked on can be told
    // from those of folders before it.
    size_t notedBefore = run ? run->skipped.size() : 0;
    for (const FolderItem &it : items) {
        std::string path = dir + "\\" + it.name;
        // Joined to the path, such a name would read as several components and could point at a
        // different entry. It is left where it is, and that in turn keeps this folder from being
        // removed.
        if (NameHasBackslash(it.name)) {
            Note(run, path, TextById(texts::kBackslashName));
            if (firstLeft.empty())
                firstLeft = path + ": " + TextById(texts::kBackslashName);
            continue;
        }
        if (it.dir) {
            // Tested before the walk goes down, since afterwards the content of the other file
            // system would already be going.
            if (IsOtherMount(path)) {
                Note(run, path, TextById(texts::kMountedHere));
                if (firstLeft.empty())
                    firstLeft = ShortenPath(path) + ": " + TextById(texts::kMountedHere);
                continue;
            }
            bool sub = false;
            if (DeleteWalk(progress, path, deleted, total, flags, run, sub) < 0)
                return -1;
            // One subfolder that stayed is enough; later ones that went do not reset it.
            asked = asked || sub;
            continue;
        }
        if (DeleteCountedFile(progress, path, false, deleted, total, flags, run) < 0)
            return -1;
        // A note added since the start means something stayed, and the newest one becomes the
        // reason shown for this folder. Without a `run` there are no notes to look at, and the box
        // falls back on the error of the folder's own removal.
        if (firstLeft.empty() && run && run->skipped.size() > notedBefore)
            firstLeft = ShortenPath(run->skipped.back().name) + ": " + run->skipped.back().reason;
    }
    int err = FS_OK;
    // Tried even when something below is known to have stayed: the removal then fails as not
    // empty, and that failure is what sets `stayed`.
    if (RemoveEmptyDirectory(dir, &err))
        return 0;
    stayed = true;
    if (asked)
        return 0; // the folder below that stayed was asked about already
    if (!AskDirectoryStays(progress, dir, firstLeft.empty() ? FsErrorText(err) : firstLeft))
        return -1;
    // With `firstLeft` set, the entry that keeps the folder has been noted already where there is
    // a `run`, so the folder is noted only when nothing inside it explains the failure.
    if (firstLeft.empty())
        Note(run, dir, FsErrorText(err));
    return 0;
}

// Sends `dir` whole when nothing is mounted below it, else works through its entries and calls
// itself for the subfolders. Each level looks for mounts anew, so with a mount in a\b\m the folder
// a\c still goes whole, while a and a\b stay.
int TrashWalk(HWND &progress, const std::string &dir, int64_t &deleted, int64_t total,
              uint32_t &flags, CopyRunState *run) {
    std::string linux;
    // A folder without a usable Linux path cannot be checked for mounts, so it is noted and left,
    // and the run goes on.
    if (int err = FS_OK; !FsToLinux(dir, linux, &err)) {
        Note(run, dir, FsErrorText(err));
        return 0;
    }
    if (FsMountsBelow(linux).empty()) {
        if (DeleteStepCancelled(progress, dir))
            return -1;
        int64_t bytes = 0, files = 0, dirs = 0;
        // Measured before the folder goes, because afterwards there is nothing left to count.
        // Without a total the bar does not move, and the extra walk is saved.
        if (total != 0)
            MeasureTree(dir, {}, bytes, files, dirs);
        const int err = EraseFile(dir, true);
        if (err == FS_OK) {
            // The folder did not pass through RemoveEmptyDirectory, which makes this note for
            // folders deleted for good, so it is made here.
            OpNoteDirRemoved(dir);
            deleted += files;
            ShowDeletedPercent(progress, deleted, total);
            return 0;
        }
        switch (AskEraseUntrashable(progress, dir, err, flags)) {
        case 101:
            // The walk counts its files into `deleted` one by one, so the measured `files` must
            // not be added as well.
            return DeleteDirectoryTree(progress, dir, deleted, total, flags, run);
        case 103:
            Note(run, dir, TextById(texts::kSkippedNote));
            return 0;
        default:
            return -1;
        }
    }
    // Something is mounted below: everything around it goes, the mount and
    // the folders that lead to it stay.
    int readErr = FS_OK;
    std::vector<FolderItem> items = ReadFolder(dir, {}, &readErr);
    // Unlike DeleteWalk this does not ask: the folder is noted and the run continues.
    if (readErr != FS_OK) {
        Note(run, dir, FsErrorText(readErr));
        return 0;
    }
    for (const FolderItem &it : items) {
        std::string path = dir + "\\" + it.name;
        int r = 0;
        // The order matters: the name is checked before `path` is used for anything but the note.
        // Entries only noted leave `r` at 0, so the loop goes on to the next one.
        if (NameHasBackslash(it.name))
            Note(run, path, TextById(texts::kBackslashName));
        else if (it.dir && IsOtherMount(path))
            Note(run, path, TextById(texts::kMountedHere));
        else if (it.dir)
            r = TrashWalk(progress, path, deleted, total, flags, run);
        else
            r = DeleteCountedFile(progress, path, true, deleted, total, flags, run);
        if (r < 0)
            return -1;
    }
    // The folder itself is not removed, since the mount below still needs it.
    return 0;
}

// One run of DeleteSelection.
struct DeleteRun {
    // Held by reference, so the request has to outlive the run.
    DeleteRequest &req;
    // Gathers what stayed and why; DeleteSelection shows it at the end, also after a cancelled
    // run.
    CopyRunState state;
    int side = 0;
    std::string sourcePath; // with a trailing "\"
    // Passed by reference down to each file, so an "All" given for one entry holds for the entries
    // after it.
    uint32_t flags = 0;
    bool dirsWithoutAsking = false;
    bool recycle = false;
    HWND progress = 0;
    // `total` stays 0 when the files are not counted beforehand; then no percentage is shown.
    int64_t total = 0, deleted = 0;
    int caretIndex = 0;
    int notedCaret = 0; // the caret entry when the run began

    explicit DeleteRun(DeleteRequest &r) : req(r) {}

    bool Confirm(int count);
    // 0 done or skipped, -1 the run ends.
    int DeleteEntry(int index, tfileitem *e);
    void Finish(unsigned refreshFlags);
    void FinishNormally();
};

bool DeleteRun::Confirm(int count) {
    // With the mouse setting off, a mouse action starts without any question.
    if (req.ByMouse && !ConfirmMouseActions.Read())
        return true;
    std::string text;
    if (count == 1) {
        tfileitem *e = nullptr;
        for (int i = 0; req.SourceList && i < req.SourceList->Count(); ++i)
            if (IsPanelItemSelected(side, i)) {
                e = req.SourceList->At(i);
                break;
            }
        // A count of 1 with no selected entry to name is treated like the answer No.
        if (!e)
            return false;
        // A link to a folder gets the file question, because only the link goes and not what it
        // points to.
        bool dir = e->IsDirectory() && !e->IsLink;
        const int id = recycle ? (dir ? texts::kTrashDir : texts::kTrashFile)
                               : (dir ? texts::kDeleteDirectory : texts::kDeleteFile);
        text = FormatTextV(TextById(id), ShortenPath(e->GetNameText()));
    } else {
        text = FormatTextV(TextById(recycle ? texts::kTrashMany : texts::kDeleteSelected), count);
    }
    // No and Cancel both leave everything untouched.
    return MessageBox(req.Owner, text, kProductCaption, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES;
}

// Handles one selected entry: a file or link goes through DeleteCountedFile, an empty folder goes
// at once, a full one through a tree function after its question. Entries left behind for a mount
// or an error return 0, so the run goes on.
int DeleteRun::DeleteEntry(int index, tfileitem *e) {
    const std::string name = e->GetNameText();
    const std::string full = sourcePath + name;
    // A list that answers LastComponentOnly may hold names with backslashes, so they pass here.
    if (!req.SourceList->LastComponentOnly() && NameHasBackslash(name)) {
        state.NoteSkipped(full, TextById(texts::kBackslashName));
        return 0;
    }
    // What the name is now, not what the list said: a folder that became a
    // link meanwhile goes as a link.
    FsStat st = LStatProgram(full);
    // A name that no longer exists takes this way too; DeleteOneFile then reports it as not found,
    // which ends the run.
    if (!(st.exists && st.isDir && !st.isLink)) {
        int r = DeleteCountedFile(progress, full, recycle, deleted, total, flags, &state);
        if (r < 0)
            return -1;
        // The caret moves on only when its own entry is really gone: from 4 to 5 if entry 4 was
        // deleted, but it stays at 4 if that file was skipped. Finish limits it to the end of the
        // list.
        if (r == 0 && index == notedCaret && !LStatProgram(full).exists)
            ++caretIndex;
        return 0;
    }
    if (IsOtherMount(full)) {
        state.NoteSkipped(full, TextById(texts::kMountedHere));
        return 0;
    }
    // Removal is simply tried first. An empty folder goes without a further question, also in a
    // Trash run, and only "not empty" leads on to the tree functions; any other error is reported
    // as it is.
    if (int err = FS_OK; !RemoveEmptyDirectory(full, &err)) {
        if (err != FS_DIR_NOT_EMPTY) {
            std::string reason = FsErrorText(err);
            if (!AskDirectoryStays(progress, full, reason))
                return -1;
            state.NoteSkipped(full, reason);
            return 0;
        }
        if (!dirsWithoutAsking) {
            OpBeep(48);
            int answer = AskButtonBox(
                progress, FormatTextV(TextById(texts::kDirectoryNotEmpty), ShortenPath(full)),
                TextById(texts::kDeleteAllSkipCancel));
            if (answer == 103)
                return 0;
            // Holds for all later folders of this run; the stored setting is not changed.
            if (answer == 102)
                dirsWithoutAsking = true;
            else if (answer != 101)
                return -1;
        }
        FileOpsHooks &hooks = FileOpsHooksRef();
        if (hooks.hourglass)
            hooks.hourglass(true);
        int r = recycle ? TrashDirectoryTree(progress, full, deleted, total, flags, &state)
                        : DeleteDirectoryTree(progress, full, deleted, total, flags, &state);
        if (r != 0)
            return -1;
    }
    // The tree functions return 0 also when the folder stayed, because of a mount or a skipped
    // file, so its existence is checked again.
    if (index == notedCaret && !LStatProgram(full).exists)
        ++caretIndex;
    return 0;
}

// Closes the run in a fixed order: the progress window ends, the caret is placed, the panels are
// refreshed, and last the selection made for the caret entry is undone. Flags of 0 send no
// refresh.
void DeleteRun::Finish(unsigned refreshFlags) {
    EndOperationRun(req.Owner, progress);
    // The count is tested first because an empty list would give a caret of -1.
    if (req.SourceList && req.SourceList->Count() > 0)
        SetPanelCaret(side, std::min(caretIndex, req.SourceList->Count() - 1));
    if (refreshFlags != 0)
        SendMessage(req.Owner, UM_REFRESH, refreshFlags, 0);
    UndoCaretSelection(req.Owner, side);
}

void DeleteRun::FinishNormally() {
    const int other = 1 - side;
    const std::string otherPath = GetPanelPath(other);
    const std::string panelPath = GetPanelPath(side);
    // The other panel can show the deleted entries too when it is a tree or when ContainsPath
    // relates the two paths. Then both are refreshed with 3, otherwise only the panel of the run.
    bool both = Panels[other].viewMode == ViewTree ||
                (!otherPath.empty() && !panelPath.empty() && ContainsPath(otherPath, panelPath));
    Finish(both ? 3u : unsigned(RefreshBitOfSide[side]));
    // A panel that is not refreshed but lies on the same file system still gets its info bar
    // message, since the deletion took place there as well.
    if (!both && !otherPath.empty() && OnSameFileSystem(otherPath, panelPath))
        SendMessage(req.Owner, UM_INFOBAR, other == LeftSide ? 1 : 0, 0);
}

} // namespace

bool RemoveEmptyDirectory(const std::string &dirName, int *err) {
    std::string dir = dirName;
    // A path no longer than its root keeps its trailing backslash, as that belongs to the root.
    if (dir.size() > RootLength(dir))
        RemoveBackslash(dir);
    const int removeErr = RemoveLocalDir(dir);
    if (err != nullptr)
        *err = removeErr;
    if (removeErr != FS_OK)
        return false;

    OpNoteDirRemoved(dir);
    return true;
}

int DeleteDirectoryTree(HWND &progress, const std::string &dirName, int64_t &deleted, int64_t total,
                        uint32_t &flags, CopyRunState *run) {
    // Nobody above needs to know whether the top folder stayed: 0 is returned either way, and
    // callers that care look for the folder again.
    bool stayed = false;
    return DeleteWalk(progress, dirName, deleted, total, flags, run, stayed);
}

int TrashDirectoryTree(HWND &progress, const std::string &dirName, int64_t &deleted, int64_t total,
                       uint32_t &flags, CopyRunState *run) {
    return TrashWalk(progress, dirName, deleted, total, flags, run);
}

// Counts the way DeleteCountedFile does, files only: three files and a folder holding ten give 13,
// the folder itself adding nothing. ".." is left out because it is never deleted.
int64_t CountFilesToDelete(int side, tfilecollection *list) {
    int64_t count = 0;
    for (int i = 0; list && i < list->Count(); ++i) {
        if (!IsPanelItemSelected(side, i))
            continue;
        tfileitem *e = list->At(i);
        const std::string &name = e->GetNameText();
        if (e->IsDirectory() && !e->IsLink) {
            if (name == "..")
                continue;
            int64_t bytes = 0, files = 0, dirs = 0;
            std::string path = GetPanelRawPath(side);
            AppendBackslash(path);
            MeasureTree(path + name, {}, bytes, files, dirs);
            count += files;
        } else {
            ++count;
        }
    }
    return count;
}

void DeleteSelection(DeleteRequest &req) {
    if ((req.SourcePanel != LeftSide && req.SourcePanel != RightSide) || !req.SourceList)
        return;
    DeleteRun run(req);
    run.side = req.SourcePanel;
    ReadConfirmations(run.flags);
    // Only the two protected-file bits survive, so "skip all" and "delete for good" start unset in
    // each run and need a fresh answer.
    run.flags &= CF_READONLY_CONFIGURED | CF_HIDSYS_CONFIGURED;
    run.dirsWithoutAsking = !ConfirmDeleteDirs.Read();
    run.sourcePath = GetPanelRawPath(run.side);
    AppendBackslash(run.sourcePath);
    // Shift reverses the setting: with UseTrash on, a plain delete goes to the Trash and Shift
    // deletes for good; with it off, the other way round.
    run.recycle = req.Shift != UseTrash.Read();
    int driveType = GetPathDriveType(run.sourcePath);
    // Overrides both the setting and Shift, and comes before Confirm so that the question names
    // what will happen.
    if (driveType == kDriveRemovable || driveType == kDriveRemote)
        run.recycle = false;

    // May select the caret entry for the time of the run, which is why a refusal below and Finish
    // both call UndoCaretSelection.
    int count = SelectOrCaretItem(req.Owner, run.side, req.SourceList);
    if (count <= 0 || req.SourceList->Count() == 0)
        return;
    if (!run.Confirm(count)) {
        UndoCaretSelection(req.Owner, run.side);
        return;
    }
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    run.progress =
        OpenOperationProgress(req.Owner, ProgressLayout::OneBar, TextById(texts::kDeleteCaption));
    OperationWindow = run.progress;
    // The owner is disabled from here on, so each later way out has to pass through Finish.
    if (hooks.enableWindow)
        hooks.enableWindow(req.Owner, false);
    if (CountMarked.Read())
        run.total = CountFilesToDelete(run.side, req.SourceList);
    run.caretIndex = run.notedCaret = GetPanelCaret(run.side);

    // The entries to delete, noted before anything changes.
    std::vector<int> chosen;
    for (int i = 0; i < req.SourceList->Count(); ++i)
        if (IsPanelItemSelected(run.side, i) && req.SourceList->At(i)->GetNameText() != "..")
            chosen.push_back(i);
    for (int i : chosen) {
        tfileitem *e = req.SourceList->At(i);
        // Without a total the bar cannot show progress, so the entry at work is shown in the panel
        // instead.
        if (run.total == 0) {
            ShowEntryAtWork(run.side, i, req.SourceViewMode, req.VisibleRows);
        }
        if (run.DeleteEntry(i, e) < 0) {
            // A cancelled run refreshes both panels without working out which are affected.
            run.Finish(3);
            TellLeftOut(req.Owner, TextById(texts::kNotDeletedItems), run.state.skipped);
            return;
        }
        // Skipped entries are deselected as well; after a cancel, the entry at work and those not
        // reached are still selected.
        SelectPanelItem(run.side, false, i);
    }
    run.FinishNormally();
    TellLeftOut(req.Owner, TextById(texts::kNotDeletedItems), run.state.skipped);
}
