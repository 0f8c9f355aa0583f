// Deleting the selection of a panel: one question for the whole selection,
// then entry by entry, folders with their content after a question of their
// own, protected files after theirs (fileops/deletefile), into the Trash or
// for good. The run reports through the progress window, stops on Esc with
// everything not yet reached intact, and ends with a summary of what stayed.
//
// Walks never go through a link to a folder (the link goes, as a link) and
// never into a folder where another file system or a bind mount is mounted:
// such a folder stays as it is and is named in the summary. A folder goes to
// the Trash whole, so the Trash can give it back whole; one that holds a
// mount goes entry by entry around it.
#pragma once

#include "fileops/copyfile.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class tfilecollection;

// What the delete command hands the engine.
struct DeleteRequest {
    int SourcePanel = -1; // LeftSide or RightSide; a request without one does nothing
    HWND Owner = 0;       // main window: owner of the boxes, receiver of the refreshes
    tfilecollection *SourceList = nullptr;
    int SourceViewMode = 0, TargetViewMode = 0;
    int VisibleRows = 0;
    bool ByMouse = false; // asks only when [Confirmation] MouseActions is not 0
    bool Shift = false;   // Shift held: the opposite of [Configuration] UseTrash
};

// Deletes the selected entries (or the caret entry) of the request's panel.
void DeleteSelection(DeleteRequest &request);

// Removes an empty folder (program path). True when it went; `err` tells
// why not (FS_DIR_NOT_EMPTY when something is in it).
bool RemoveEmptyDirectory(const std::string &dirName, int *err = nullptr);

// Deletes the folder `dirName` with everything below it, for good, file by
// file through DeleteOneFile. `deleted` counts the files gone; with `total`
// not 0 the progress bar shows deleted * 100 / total. What stays (with the
// reason) is added to `run` (may be null). Returns 0, or -1 when the user
// ended the run; everything not reached by then is untouched.
int DeleteDirectoryTree(HWND &progress, const std::string &dirName, int64_t &deleted, int64_t total,
                        uint32_t &flags, CopyRunState *run = nullptr);

// The same into the Trash: the folder goes whole, or, when something is
// mounted below it, entry by entry around the mounts. A folder the Trash
// refuses is deleted for good only after the user said so.
int TrashDirectoryTree(HWND &progress, const std::string &dirName, int64_t &deleted, int64_t total,
                       uint32_t &flags, CopyRunState *run = nullptr);

// The number of files of the selection of panel `side`, folders counted
// through their content (links to folders as one file).
int64_t CountFilesToDelete(int side, tfilecollection *list);
