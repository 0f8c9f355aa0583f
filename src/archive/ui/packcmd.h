// The pack command (Alt+F5): the selection of a directory panel (the caret
// entry when nothing is selected) into an archive the user names in the
// pack dialog. The packing itself is handed to PackSelection.
#pragma once

#include "archive/ui/packdlg.h"
#include "platform/core/winmsg.h"

#include <string>

// The command on the source panel; `move` when Shift was held, `noTarget`
// (Ctrl held) proposes the archive without the other panel's folder.
void PackFilesCommand(HWND owner, bool move, bool noTarget);

// F5 (or F6, `move`) from a directory panel onto the archive the other
// panel shows: `archivePath` is the archive file, and after a "/" the
// folder inside it. The pack dialog offers only that archive's type.
void PackIntoArchiveCommand(HWND owner, bool move, const std::string &archivePath);
// F8 in an archive panel: the selected entries deleted from the archive
// after one question.
void DeleteFromArchiveCommand(HWND owner);
// Packs (or, with packerType 0, copies or moves) the source panel's
// selection as `opts` says; the source folder is the panel's. True when
// done. Copying to a name without a packer prefix answers "Function not
// implemented!".
bool PackSelection(HWND owner, const std::string &sourceDir, PackOptions &opts);

// The archive name proposed for `count` entries and a packer type: the one
// entry's name (the folder's name for an archive or several entries; "pack"
// when that is empty too) with the packer's extension.
std::string DefaultArchiveName(int count, int packerType, const std::string &caretName,
                               bool caretIsDirectory, const std::string &folder);
