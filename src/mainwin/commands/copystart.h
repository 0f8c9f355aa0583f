// The copy, rename/move and shortcut starters of the main window: the F5 and
// F6 buttons (cm_Copy and cm_RenMov), the rename command cm_RenameOnly and
// TQORVANMAIN::StartCopyMove, which takes the target from the other panel
// and sends local panels to the copy/move dialog (fileops/ui), archive
// panels to archive handling and connection panels to the connection engine.
//
// The copy engine runs inside the call: it disables the main window, shows
// its progress window over it, and tells the window by UM_REFRESH and
// UM_INFOBAR which panels to reread when it ends.
#pragma once

#include <string>

class TQORVANMAIN;

// An archive path with "/" between the archive file and the part inside it,
// the form archive handling takes for a target inside an archive.
std::string WithArchiveSeparator(int side, std::string full);

// Modifier bits of the moment (Ctrl 1, Alt 2, Shift 4): the buttons read
// Shift, Ctrl and Alt themselves, whether a key or a click started them.
unsigned CurrentModifierBits();

// cm_Copy: copy (Shift on a connection: copy on the server; Ctrl: shortcuts;
// Alt: pack), asking for the target in the source folder with Shift.
void CopyButtonCommand(TQORVANMAIN &window, unsigned modifiers);
// cm_RenMov: rename or move (Shift with at most one entry: rename in place).
void RenameMoveButtonCommand(TQORVANMAIN &window, unsigned modifiers);
// cm_RenameOnly: the rename/move dialog for several entries, else rename in place.
void RenameCommand(TQORVANMAIN &window);

// cm_MkDir: asks for a name ("New directory") and makes it with its missing
// parents in the source panel's folder; the selections of both panels stay.
void MakeDirectoryCommand(TQORVANMAIN &window);
// cm_Delete: deletes the source panel's selection, into the Trash unless
// Shift says otherwise ([Configuration] UseTrash turns it round).
void DeleteCommand(TQORVANMAIN &window, bool byMouse);
// The attributes dialog on the source panel's selection (502).
void AttributesCommand(TQORVANMAIN &window);
// Occupied space of the selection (503); with `properties` (1003) only for a
// selection of more than one entry, the properties of one entry otherwise.
void OccupiedSpaceCommand(TQORVANMAIN &window, bool properties);
// The multi-rename tool on the source panel's selection (2400).
void MultiRenameCommand(TQORVANMAIN &window);

// Lends the copy engine the real progress window, beeps and window
// enabling, and connects its directory changes to the tree cache: created
// and removed folders are queued, a renamed one rewrites the cache at once,
// and the queue is applied when a run ends.
void InstallCopyEngineHooks();
