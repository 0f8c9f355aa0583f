// The copy and move engine: carries out one CopyRequest of the copy/move
// dialog over the selected entries of the source panel. It resolves the
// target text into a directory and a name mask, measures the selection and
// checks the target's free space, opens the progress window, handles the
// entries in list order (files through CopyOneFile, directories as trees,
// moves within one file system by rename), and at the end tells the main
// window which panels to reread (UM_REFRESH) or only to update their
// free-space line (UM_INFOBAR).
//
// Walks never descend through a link to a directory: such a link is copied
// as a link. A directory is never copied or moved into itself.
#pragma once

#include "fileops/copyfile.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class tfilecollection;

// What the copy/move dialog hands the engine: which panel's selection to
// copy or move, and where to.
struct CopyRequest {
    // The source panel (LeftSide or RightSide): its marked entries are the
    // ones handled, and its caret, top row and marks follow the run. A
    // request without one does nothing.
    int SourcePanel = -1;
    int ItemCount = 0;
    int Operation = OpCopy; // CopyOperation
    std::string Target;     // a directory, a full name, or a directory and a name mask
    std::string TypeMask;   // mask list files must match; empty = all files
    HWND Owner = 0;         // main window: owner of the boxes, receiver of the refreshes
    tfilecollection *SourceList = nullptr; // the source panel's list
    int SourceViewMode = 0, TargetViewMode = 0;
    int VisibleRows = 0;
    bool RenameEach = false;
    bool CopyNtfsPermissions = false; // handed over; the engine keeps permission bits anyway
    // A list that no panel shows (files dropped from another program):
    // with SourcePanel kListOnly every entry of SourceList is handled, the
    // entries lie in SourceDir (program form), and no panel's caret or
    // marks change; the panels that show the target (or, for a move, the
    // source) are reread.
    std::string SourceDir;
};
inline constexpr int kListOnly = -2;

// Runs the request on its source panel of the panel engine (or on its list
// alone, see kListOnly). The active side of the main window (SourceSide)
// plays no part.
void RunCopyMove(CopyRequest &request);

// Results of MoveOneFile.
enum MoveResult : int {
    MR_MOVED = 0,
    MR_NOT_MOVED = 1, // copy and delete instead
    MR_SKIPPED = 2,   // counts as done
    MR_NOT_RENAMABLE = 3,
    MR_CANCELLED = -1,
};
// Moves one file or directory by renaming it within one file system, asking
// before an existing target is replaced; the same file under another name is
// refused. The move counts only when the target holds the source afterwards.
int MoveOneFile(HWND &progress, const std::string &source, std::string &target, uint32_t &flags);

// True when both paths (program form; the target need not exist yet) lie on
// one file system, so that a rename can move between them.
bool OnSameFileSystem(const std::string &a, const std::string &b);

// Totals of the files below a directory that match `mask` (empty = all);
// links to directories are not followed. False when the folder cannot be read
// or when Esc stopped the walk (`stopped` then set; the totals so far stay).
bool MeasureTree(const std::string &dir, const std::string &mask, int64_t &bytes, int64_t &files,
                 int64_t &dirs, bool *stopped = nullptr);
