// Folder work on a connection panel: making a folder (F7) and deleting the
// selection, trees included (F8), on the server of the panel's slot.
#pragma once

#include "fileops/multiren.h"
#include "platform/core/winmsg.h"
#include "remote/connections.h"

#include <functional>
#include <memory>
#include <string>

class tfilecollection;

// Makes the folder `name` in the slot's current folder; an empty name is
// asked for first ("New directory") and comes back as given. A failure says
// so in a box when `showError`. False when nothing was made.
bool MakeRemoteDir(HWND owner, ConnectionSlot slot, std::string &name, bool showError);
// F7 on a connection panel: asks for the name, makes the folder, rereads
// the panel and puts the caret on the new folder.
void MakeRemoteDirCommand(HWND owner, int side);

// Deletes the entries of `selection` (names in the slot's current folder)
// after asking (unless `dontAsk`). A folder that is not empty is asked
// about ("Delete non-empty dir?": Delete, All, Skip, Cancel) and deleted as
// a whole tree; links are removed as entries, never followed. Names that are
// no plain path component are left alone. Esc stops between entries and
// inside a tree. True when the first entry was deleted.
bool DeleteRemoteFiles(HWND owner, ConnectionSlot slot, tfilecollection &selection, bool dontAsk);
// F8 on a connection panel: the selection (or the caret entry) deleted, the
// panel reread.
void DeleteRemoteCommand(HWND owner, int side);

// Renames `oldName` of the slot's current folder to `newName`, which may be
// a rename mask applied to the old name ("*.bak") and may name another
// folder ("sub/new"). A failure says so in a box when `showError`.
bool RenameRemoteFile(HWND owner, ConnectionSlot slot, const std::string &oldName,
                      const std::string &newName, bool showError);
// The in-place edit of a connection panel's row: the entry renamed, the
// panel reread with the caret on the new name. True when renamed.
bool RenameRemoteInPlace(HWND owner, int side, const std::string &oldName,
                         const std::string &newName);
// F6 on a connection panel with a selection: asks "Rename file to:" (the
// name for one entry, "*.*" for several) and renames or moves each entry;
// a folder part in the answer moves the entries there. After a failure
// Cancel stops the rest.
void RenameMoveRemoteCommand(HWND owner, int side);

// The permissions dialog: `mask` in (-1 for several entries: every box
// gray) and out, `grayMask` out; 1 OK, 2 Cancel. The user interface fills
// it at start; without it nothing is changed.
using ChmodDialog = std::function<int(HWND owner, int &mask, int &grayMask)>;
ChmodDialog &ChmodDialogRef();
// Changes the Unix permissions of the entries of `selection` (names in the
// slot's current folder) with SITE CHMOD after the permissions dialog: each
// entry gets the checked bits and keeps its own at the gray boxes. A
// refusal says so and stops. True when every entry was changed.
bool ChmodRemote(HWND owner, ConnectionSlot slot, tfilecollection &selection);
// The attributes command on a connection panel: ChmodRemote for its
// selection, the panel reread.
void ChmodRemoteCommand(HWND owner, int side);

// The multi-rename run on the slot's current folder: names (the job's base
// path is empty) renamed with RNFR/RNTO, never onto a name the folder
// holds (a server may replace what it meets), the folder's names read
// fresh for the run's checks.
RenameSite RemoteRenameSite(ConnectionSlot slot);
