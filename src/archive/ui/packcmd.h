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
// Alt+F5 in an archive panel (`target` empty: a new archive for the last
// used packer in the other panel's folder, or with `nextToSource` beside
// the archive shown), F5 and drops onto another archive (`target` "archive"
// or "archive/folder", only that archive's type offered): the selection is
// unpacked with its paths into a work folder of its own and packed from
// there into the archive the pack dialog names; the folder goes afterwards.
// The source archive is only read. Without a packer prefix the dialog's
// name is a folder the selection is unpacked to.
void CopyFromArchive(const std::string &target, HWND owner, bool nextToSource);
// F8 in an archive panel: the selected entries deleted from the archive
// after one question.
void DeleteFromArchiveCommand(HWND owner);
// Packs (or, with packerType 0, copies or moves) the source panel's
// selection as `opts` says; the names of the selection are relative to
// `sourceDir`. True when done.
bool PackSelection(HWND owner, const std::string &sourceDir, PackOptions &opts);

// The archive name proposed for `count` entries and a packer type: the one
// entry's name (the folder's name for an archive or several entries; "pack"
// when that is empty too) with the packer's extension.
std::string DefaultArchiveName(int count, int packerType, const std::string &caretName,
                               bool caretIsDirectory, const std::string &folder);
