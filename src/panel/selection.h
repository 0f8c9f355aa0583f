// Selection lists of a panel: a copy of the selected entries handed to an
// operation (the caller owns it), and saving the selection by name so it can
// be restored later, also after the directory was read again.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/fileitem.h"

#include <memory>

// Copies of the selected entries (the caret entry when nothing is selected,
// never ".."), in `sortMode` (-1: reading order). `skip` leading characters
// are dropped from every name. Running numbers are the list positions (an
// archive entry keeps its own).
std::unique_ptr<tfilecollection> CollectSelection(HWND owner, int side, int skip, int sortMode,
                                                  bool reverse);
// The same in reading order and with whole names; null when there is
// nothing to act on.
std::unique_ptr<tfilecollection> SelectionToActOn(HWND owner, int side);
// Stores the names of the selected entries (at most 65000 bytes of names).
void SaveSelection(int side);
// Selects the stored names again; the stored names stay.
void RestoreSelection(int side);
