// Folder work on a connection panel: making a folder (F7) and deleting the
// selection, trees included (F8), on the server of the panel's slot.
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"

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
