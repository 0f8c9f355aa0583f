// The panel commands on archives: unpacking the selection of an archive
// panel, copying between archives, packing a directory panel's selection.
// They sit above the file operations (they work on the panels' selections
// and will share the copy road's questions and progress window). Until the
// packers and unpack drivers exist each one tells the user that it is not
// available, so nothing reports a success it did not have.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

// Unpacks the selected entries of the source archive panel into `targetDir`.
void ExtractSelectedFiles(const std::string &targetDir, HWND owner);
// Copies the selected entries of the source archive panel into a folder, or
// into another archive when `target` is an archive path ("archive/inner");
// an empty target offers the pack dialog.
void CopyFromArchive(const std::string &target, HWND owner, bool nextToSource);
// Packs the selection of the source directory panel into the archive path
// `targetArchivePath`; kind 1 copies, any other kind moves.
void CopyToArchive(int kind, const std::string &targetArchivePath, HWND owner, int visibleRows);
// The pack command for the source panel's selection; `flag` tells whether
// Ctrl or Shift was held.
void PackFiles(bool flag, int reserved);

// Packs the changed temporary copy `copyPath` back into the archive it came
// from (`origin`: the archive file, or "archive/inner folder" for an entry
// in a folder of the archive). True when the archive holds the new content.
// Until the internal ZIP operations are bound here it tells the user that
// the copy cannot go back and where it stays, and answers false: the copy
// is then kept.
bool RepackTempCopy(const std::string &copyPath, const std::string &origin, HWND owner);
