// The unpack command on whole archives (Alt+F9): the archive an archive
// panel shows, or the selected archives of a directory panel (the caret
// entry when nothing is selected), unpacked into a folder the user confirms
// in TDLGUNZIPALL. ZIP, ARJ, LZH, GZIP and TAR go through the internal
// unpack drivers; RAR and ACE through the packer program the settings name;
// UC2, encrypted ARJ entries and what the unpacker library cannot do through
// the external packer by way of a private work folder (externalextract.h).
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>
#include <vector>

// The command on the source panel; `owner` is the main window, which gets
// UM_REFRESH for both panels after an unpacking. With `testOnly` nothing is
// unpacked: each archive is tested (inside the program for ZIP, ARJ, LZH,
// GZIP and TAR, by the external packer for the rest), each fault shown as
// it is found, and a selected file that is no archive is reported.
void UnpackFilesCommand(HWND owner, bool testOnly = false);

// Tests one archive; true when no fault was found (faults are shown).
bool TestWholeArchive(HWND owner, const std::string &archive);

// One whole archive into `targetDir` (program path form): the files whose
// names match `mask`, with or without their paths. `flags` are the run's
// ConfirmFlags. True when everything was unpacked.
bool UnpackWholeArchive(HWND owner, const std::string &archive, const std::string &targetDir,
                        const std::string &mask, bool pathNames, uint32_t &flags);

// The argument list that unpacks a RAR (4) or ACE (11) archive with the packer
// program `program` (the settings' text: the program and maybe switches).
// Paths are Linux paths; `mask` is a mask list. Empty for other types.
std::vector<std::string> ExternalUnpackArguments(int packerType, const std::string &program,
                                                 const std::string &archive,
                                                 const std::string &targetDir,
                                                 const std::string &mask, bool pathNames,
                                                 bool overwrite);
