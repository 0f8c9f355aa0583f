// Deleting one file inside a file operation, with the questions for
// protected files and files that cannot be deleted. The copy engine removes
// the source of a file moved across file systems with it.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

// Deletes `fileName` (to the Trash with `recycle`). `flags` is the run's set:
// bit 1 read-only and bit 2 hidden/system files without asking, bit 8 skip
// every file that cannot be deleted. Returns 0 deleted (or skipped after the
// error question), 1 skipped, -1 or -2 abort. `err` receives the error number
// of the last attempt (FS_OK when the file went).
int DeleteOneFile(HWND &progress, const std::string &fileName, bool recycle, uint32_t &flags,
                  int *err = nullptr);

// The trash refused `name` (error `err`): may it be deleted for good? Asked
// with Delete, All, Skip and Cancel; All (CF_ERASE_UNTRASHABLE in `flags`)
// answers every later case of the run. Returns 101 delete for good, 103
// skip, 104 cancel.
int AskEraseUntrashable(HWND owner, const std::string &name, int err, uint32_t &flags);

// "Delete:" and `name` in the progress window, pending messages processed;
// true, after telling "User abort!", when the user has cancelled.
bool DeleteStepCancelled(HWND progress, const std::string &name);
