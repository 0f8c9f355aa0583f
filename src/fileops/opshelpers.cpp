// Shared services of the file operations (see opshelpers.h).
#include "fileops/opshelpers.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/linuxpath.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

// Carries a panel operation from picking its entries to cleaning up after it, and reaches the user
// interface through one shared set of hooks whose empty members are skipped. SelectOrCaretItem
// notes in TemporaryCaretSelection an entry it selected itself, and UndoCaretSelection has to
// follow to take that back. The handle from OpenOperationProgress, possibly 0, ends in
// EndOperationRun or CloseOperationProgress, which zero the caller's variable. The path and folder
// functions only read the disk.
HWND OperationWindow = 0;
int TemporaryCaretSelection = -1;
bool LowSpace = false;

FileOpsHooks &FileOpsHooksRef() {
    static FileOpsHooks hooks;
    return hooks;
}

void OpBeep(unsigned sound) {
    if (FileOpsHooksRef().beep)
        FileOpsHooksRef().beep(sound);
}

void OpNoteDirCreated(const std::string &dir) {
    if (FileOpsHooksRef().dirCreated)
        FileOpsHooksRef().dirCreated(dir);
}

void OpNoteDirRemoved(const std::string &dir) {
    if (FileOpsHooksRef().dirRemoved)
        FileOpsHooksRef().dirRemoved(dir);
}

HWND OpenOperationProgress(HWND owner, ProgressLayout layout, const std::string &caption) {
    HWND wnd = 0;
    if (FileOpsHooksRef().openProgress)
        wnd = FileOpsHooksRef().openProgress(owner, layout);
    if (wnd != 0)
        ShowProgressCaption(wnd, caption);
    return wnd;
}

void CloseOperationProgress(HWND &wnd) {
    if (wnd != 0) {
        if (FileOpsHooksRef().closeProgress)
            FileOpsHooksRef().closeProgress(wnd);
        else
            SendMessage(wnd, WM_COMMAND, PC_CLOSE, 0);
    }
    wnd = 0;
}

void EndOperationRun(HWND owner, HWND &progress) {
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.flushTreeCache)
        hooks.flushTreeCache();
    if (hooks.hourglass)
        hooks.hourglass(false);
    // The owner is enabled before the progress window goes; a window system may otherwise pass the
    // activation to some other window, as a disabled one cannot take it.
    if (hooks.enableWindow)
        hooks.enableWindow(owner, true);
    CloseOperationProgress(progress);
    OperationWindow = 0;
}

void ShowEntryAtWork(int side, int index, int viewMode, int visibleRows) {
    if (viewMode == ViewFull) {
        int top = GetPanelTopIndex(side);
        // With top 10 and 20 visible rows, index 28 stays put (18 < 19) while 29 scrolls and
        // becomes the top row; an index above the top gives a negative difference and scrolls too.
        if (index - top >= visibleRows - 1 || index - top < 0)
            SetPanelTopIndex(side, index);
    }
    SetPanelCaret(side, index);
    Host().SelectionChanged(side);
}

void ProcessPendingMessages() {
    for (int i = 0; i < 3; ++i)
        ProcessMessages();
}

void ProcessPendingMessagesSometimes(uint32_t everyMs) {
    static uint32_t last = 0;
    uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32.
    if (now - last < everyMs)
        return;
    ProcessPendingMessages();
    // The clock is read again so that time spent handling messages does not count towards the next
    // interval. All callers share `last`.
    last = GetTickCount();
}

bool ShowProgressFromTo(HWND wnd, const std::string &from, const std::string &to) {
    return SetProgressText(wnd, TextById(texts::kFromLabel) + ShortenPath(from) + "\r" +
                                    TextById(texts::kToLabel) + ShortenPath(to));
}

void StripDriveAndRoot(std::string &name) {
    if (name.size() >= 2 && name[1] == ':')
        name.erase(0, std::min<size_t>(3, name.size()));
    if (!name.empty() && name[0] == '\\')
        name.erase(0, 1);
}

bool IsDriveRemote(char letter) {
    int drive = (letter >= 'a' && letter <= 'z' ? letter - 'a' : letter - 'A');
    // Also catches the first character of a UNC path: '\' is 92, less 65 gives 27, so it counts as
    // remote.
    if (drive < 0 || drive >= 26)
        return true;
    int type = DriveType(drive);
    return type == 0 || type == 1 || type == 4;
}

namespace {

// Keeps the selection by name so that a reread can restore it: each name
// followed by a zero byte, then one more zero byte.
void SavePanelSelection(int side) {
    PanelState &panel = Panels[side];
    // With nothing selected the names saved earlier stay as they are.
    if (!panel.collection || GetPanelSelCount(side) == 0)
        return;
    std::string saved;
    for (int i = 0; i < panel.collection->Count(); ++i)
        if (IsPanelItemSelected(side, i)) {
            saved += panel.collection->At(i)->GetNameText();
            saved += '\0';
        }
    saved += '\0';
    panel.savedSelection = saved;
}

int SelectOrCaret(HWND owner, int side, tfilecollection *collection, bool quiet) {
    // Saved before the selection is touched below, so the caret entry selected for the operation
    // never gets into the saved names.
    SavePanelSelection(side);
    TemporaryCaretSelection = -1;
    if (collection == nullptr || collection->Count() == 0)
        return -1;
    bool parentFirst = collection->At(0) && collection->At(0)->GetNameText() == "..";
    // Dropped before counting: if ".." was the only selected entry, the count is 0 and the caret
    // entry is tried instead.
    if (parentFirst && IsPanelItemSelected(side, 0))
        SelectPanelItem(side, false, 0);
    int selected = GetPanelSelCount(side);
    if (selected > 0)
        return selected;
    int caret = GetPanelCaret(side);
    if (GetPanelItemCount(side) == 0 || caret < 0 || caret >= collection->Count() ||
        (caret == 0 && parentFirst)) {
        if (!quiet) {
            OpBeep(64);
            MessageBox(owner, TextById(texts::kNoFilesSelected), kProductCaption,
                       MB_OK | MB_ICONASTERISK);
        }
        return -1;
    }
    SelectPanelItem(side, true, caret);
    if (!quiet)
        Host().SelectionChanged(side);
    // Set only on this path, so a selection the user made survives UndoCaretSelection.
    TemporaryCaretSelection = caret;
    return 1;
}

} // namespace

int SelectOrCaretItem(HWND owner, int side, tfilecollection *collection) {
    return SelectOrCaret(owner, side, collection, false);
}

int SelectOrCaretItemQuiet(HWND owner, int side, tfilecollection *collection) {
    return SelectOrCaret(owner, side, collection, true);
}

void UndoCaretSelection(HWND, int side) {
    if (TemporaryCaretSelection == -1)
        return;
    // The list may have become shorter during the operation, leaving the index past its end.
    if (TemporaryCaretSelection < GetPanelItemCount(side))
        SelectPanelItem(side, false, TemporaryCaretSelection);
    Host().SelectionChanged(side);
    TemporaryCaretSelection = -1;
}

FsStat LStatProgram(const std::string &path) {
    FsStat st;
    std::string linux;
    if (!FsToLinux(path, linux) || FsLinkStatPath(linux, st) != 0)
        st = FsStat{};
    return st;
}

bool NameHasBackslash(const std::string &name) {
    return name.find('\\') != std::string::npos;
}

std::vector<FolderItem> ReadFolder(const std::string &dir, const std::string &typeMask, int *err) {
    std::vector<FolderItem> items;
    TFindEntry e;
    int searchErr = FindFirstEntry(dir + "\\*", 0x37 | FIND_WITHOUT_STORED_BITS, e);
    while (searchErr == FS_OK) {
        if (e.Name != "." && e.Name != "..") {
            bool isDir = (e.Attr & FA_DIRECTORY) && !e.IsLink;
            // Folders pass whatever the mask, since matching files may lie below them: "*.txt"
            // keeps the folder "src" but drops "a.doc".
            if (isDir || typeMask.empty() || MatchMaskList(typeMask, e.Name))
                items.push_back({e.Name, isDir, e.Size});
        }
        searchErr = FindNextEntry(e);
    }
    FindCloseEntry(e);
    // Running out of entries is the normal end of the loop. After another error the entries read
    // so far are still returned, so only `err` tells that the list is incomplete.
    if (err != nullptr)
        *err = searchErr == FS_NO_MORE_FILES || searchErr == FS_FILE_NOT_FOUND ? FS_OK : searchErr;
    return items;
}

bool IsOtherMount(const std::string &dir) {
    std::string linux;
    if (!FsToLinux(dir, linux))
        return true;
    // Compared with its direct parent, not with the folder where a walk began.
    return FsOnOtherMount(LinuxParentOf(linux), linux);
}
