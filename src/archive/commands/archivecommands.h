// The panel commands on archives: unpacking (or moving out) the selection
// of an archive panel, and putting a changed temporary copy back into its
// archive. They sit above the file operations (they work on
// the panels' selections and share the copy road's questions and progress
// window); what is not built yet tells the user so, and nothing reports a
// success it did not have.
#pragma once

#include "panel/panelrequest.h"
#include "platform/core/settings.h"
#include "platform/core/winmsg.h"

#include <string>

// Unpacking: with path names; overwrite existing files without asking
// ([Packer] of the main settings file; the unpack dialogs write them back).
extern SwitchSetting UnpackPathNames;
extern SwitchSetting UnpackOverwrite;

// Unpacks the selected entries of the request's archive panel into
// `targetDir`; nothing for a panel that shows no archive. With `move` the
// entries whose targets then hold exactly their content (size and CRC-32)
// are deleted from the archive afterwards; whatever was skipped, failed or
// cancelled stays in it. Types that cannot be deleted from refuse a move.
void ExtractSelectedFiles(const PanelRequest &request, const std::string &targetDir,
                          bool move = false);

// Packs the changed temporary copy `copyPath` back into the archive it came
// from (`origin`: the archive file, or "archive/inner folder" for an entry
// in a folder of the archive). True when the archive holds the new content.
// ZIP archives take it through the program's own writer, the other types
// that can be packed through their external packer (RepackWithPacker); an
// entry that was encrypted asks for the password again and goes back
// encrypted. When it cannot go back (a type no packer writes, a failed or
// killed packer, a full disk) the user is told that the copy stays and
// where, and the answer is false: the copy is then kept.
bool RepackTempCopy(const std::string &copyPath, const std::string &origin, HWND owner);
