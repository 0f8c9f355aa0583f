// Making a folder the user typed (F7, "md" in the command line) in the
// source panel's folder, missing parents included, and renaming an entry
// inside one folder. There are no short names here, so nothing has to be
// moved aside for a name that equals another entry's short alias.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

// Makes `typed` (a name, a path below the panel's folder, a path from the
// root of its drive with a leading "\", a full path, or an absolute Linux
// path) for the panel `side` with every missing folder on the way, rereads
// the panels that show it and puts the source panel's caret on it. Failures
// are told in a box over `owner`.
void MakeDirectoryPath(const std::string &typed, HWND owner, int side);

// Renames directory\oldName to directory\newName without ever replacing an
// entry of that name. Returns the file system's error number, 0 on success.
int RenameInDirectory(const std::string &directory, const std::string &oldName,
                      const std::string &newName);
