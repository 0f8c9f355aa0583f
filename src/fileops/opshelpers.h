// Services every file operation on a panel's selection shares: something to
// work on (the selection, or the caret entry selected for the time of the
// operation), the progress window driven through its window messages, the
// "From:"/"To:" lines, the pending-message passes, and the hooks through which
// the user interface lends the engine what it cannot own itself (opening the
// progress window, beeps, the tree cache). The engine links no widgets: the
// user-interface half fills the hooks, tests put doubles in.
#pragma once

#include "viewer/listerfiles.h"

#include "platform/core/winmsg.h"
#include "shared/progresscmd.h"

#include "platform/core/fsposix.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tfilecollection;

// Layouts of the progress window an operation asks for.
enum class ProgressLayout { OneBar = 1, TwoBars = 2 };

// What the user interface lends the engine. Every member may stay empty:
// then no window opens (messages to handle 0 are dropped), beeps are silent
// and directory changes are not recorded.
struct FileOpsHooks {
    std::function<HWND(HWND owner, ProgressLayout layout)> openProgress;
    std::function<void(HWND wnd)> closeProgress; // default: SC_CLOSE to the window
    std::function<void(unsigned sound)> beep;    // 0, 16, 32, 48, 64 as the system knows them
    std::function<void(HWND wnd, bool enable)> enableWindow;
    std::function<void(const std::string &dir)> dirCreated; // program-form paths
    std::function<void(const std::string &dir)> dirRemoved;
    std::function<void(const std::string &from, const std::string &to)> dirRenamed;
    std::function<void()> flushTreeCache;
    std::function<void(bool busy)> hourglass;
    // Polled while the selection is measured: true while Esc is down.
    std::function<bool()> escapeDown;
    // Opens the viewer on the files; false when no window could be made.
    std::function<bool(HWND owner, const ListerFileList &files)> viewFiles;
};
FileOpsHooks &FileOpsHooksRef();

// Global state of the running file operation (the caret name for the next
// reread, PendingCaretName, belongs to the panel engine).
extern HWND OperationWindow;        // its progress window, 0 when none
extern int TemporaryCaretSelection; // entry selected for the operation, -1 none
extern bool LowSpace;               // the target may not hold the whole run

// Product caption of every question.
inline constexpr const char *kProductCaption = "Quorvane";

void OpBeep(unsigned sound);
void OpNoteDirCreated(const std::string &dir);
void OpNoteDirRemoved(const std::string &dir);

// The progress window, opened through the hook and shown with its caption,
// and closed; between the two it is driven by the commands of
// shared/progresscmd.h. A handle of 0 is never cancelled.
HWND OpenOperationProgress(HWND owner, ProgressLayout layout, const std::string &caption);
void CloseOperationProgress(HWND &wnd);

// The common end of a run: the tree cache changes applied, the arrow cursor
// back, `owner` enabled again and the progress window closed.
void EndOperationRun(HWND owner, HWND &progress);

// Puts the caret of panel `side` on the entry `index` a run works on,
// scrolling a full view so that it shows among `visibleRows` rows.
void ShowEntryAtWork(int side, int index, int viewMode, int visibleRows);

// Lets the user interface repaint: pending messages three times.
void ProcessPendingMessages();
// The same during a long run of small steps, at most once every `everyMs`,
// so that thousands of small files do not each wait for a repaint.
void ProcessPendingMessagesSometimes(uint32_t everyMs = 40);
// "From:  <from>\rTo   : <to>" in the progress window's text line; both
// names shortened for display. True when the user cancelled.
bool ShowProgressFromTo(HWND wnd, const std::string &from, const std::string &to);
// "x:\dir\name" -> "dir\name"; one leading "\" goes too.
void StripDriveAndRoot(std::string &name);
// True for a drive of a network file system (and for a letter not in use).
bool IsDriveRemote(char letter);

// The number of entries of the panel on `side` to work on, or -1 when there
// is none ("No files selected!" over the owner). With nothing selected the
// caret entry is selected until UndoCaretSelection; ".." is never worked on.
int SelectOrCaretItem(HWND owner, int side, tfilecollection *collection);
// The same without the box and without updating the size line.
int SelectOrCaretItemQuiet(HWND owner, int side, tfilecollection *collection);
void UndoCaretSelection(HWND owner, int side);

// ---- Walks of the file operations ----

// The name itself (program path), a link not followed; `exists` false when
// there is nothing or the path has no Linux form.
FsStat LStatProgram(const std::string &path);

// A name a plain listing holds whole: a Linux name with a backslash cannot be
// handed to the file system in the program's path form.
bool NameHasBackslash(const std::string &name);

// One entry of a folder a walk handles, read before anything changes.
struct FolderItem {
    std::string name;
    bool dir; // a real folder; a link to one counts as a file
    uint64_t size;
};

// Whether another file system is mounted at the folder `dir` (a name that
// has no Linux form counts as one: a walk leaves it alone either way).
bool IsOtherMount(const std::string &dir);

// Lists a folder for a walk (files must match the type mask list; empty =
// all). `err` tells a folder that could not be read (FS_OK otherwise).
std::vector<FolderItem> ReadFolder(const std::string &dir, const std::string &typeMask,
                                   int *err = nullptr);
