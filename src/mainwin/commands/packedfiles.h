// Files inside an archive panel, through temporary copies: the caret entry
// is unpacked into the work folder $qv, viewed (F3), edited (F4) or, when it
// is an archive itself, listed in the panel (Enter). Copies handed to a
// started program are registered with the watcher of temporary copies
// (archive/tempcopies.h), which deletes them when the program has ended and
// offers a changed one for packing back; the internal viewer deletes its
// own copies when it closes.
#pragma once

class TQORVANMAIN;

// F3 on an archive panel: the internal viewer, else the user's viewer.
void ViewPackedFile(TQORVANMAIN &w, int side, bool internal);
// F4 on an archive panel: the user's editor on a copy.
void EditPackedFile(TQORVANMAIN &w, int side);
// Enter on a file of an archive panel: an archive inside the archive is
// unpacked and listed in the panel; ".." at its top returns to the outer
// archive. Other files are not opened from here.
void OpenPackedEntry(TQORVANMAIN &w, int side);
