// Deleting into the freedesktop Trash, so that other tools can list and
// restore what the program deleted. Files on the file system of the home
// trash go there; files elsewhere go to $topdir/.Trash/$uid (when an admin
// made a sticky .Trash) or $topdir/.Trash-$uid of their own file system.
#pragma once

#include <string>

// Moves a file, link or folder (Linux path) into the trash and writes its
// .trashinfo record. Returns 0, or the program's error number when it could
// not be trashed; then nothing was deleted.
int FsMoveToTrash(const std::string &linuxPath);

// The home trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string FsHomeTrashDir();

// Percent-encodes a path for the Path= key (every byte but unreserved
// characters and "/").
std::string FsTrashEscape(const std::string &path);
