// The watcher of temporary copies (archive/tempcopies.h): timer 1 of the
// main window, running while copies are registered. When the program that
// uses a copy has ended it checks whether the copy was changed (full-
// precision time, size and CRC-32 against the hand-over), asks what to do
// with a changed one, deletes the rest with their emptied folders, and
// brings a panel back to the outer archive when the user left an archive
// that was opened from an unpacked copy.
#pragma once

#include "shared/startprog.h"

#include <string>

class TQORVANMAIN;
class tdeleteitem;

// Registration starts timer 1 of the main window from now on.
void InstallTempCopyWatch();
// One tick of timer 1.
void TempFileWatchTimer(TQORVANMAIN &w);
// True when the copy may be deleted: it is unchanged, or the user was asked
// and let it go. A changed copy of an archive entry is offered for
// repacking; one of a remote file for uploading, but only to the very
// connection it came from.
bool CheckChangedTempFile(TQORVANMAIN &w, tdeleteitem &entry);
// With no copy left: timer 1 stops and an empty work folder goes.
void CleanupTempCopies(TQORVANMAIN &w);
// Which connection holds a slot now (protocol, user and host); empty for a
// free slot. Remote copies are registered with it.
std::string ConnectionIdentity(int slot);

// Starts the program text of the settings on the temporary copy `path`
// (program form), in the copy's folder, with start errors shown; the start
// result, and in `handle` the process the watcher waits for.
int StartOnTempCopy(TQORVANMAIN &w, const std::string &programText, const std::string &path,
                    ProgramHandle &handle);
