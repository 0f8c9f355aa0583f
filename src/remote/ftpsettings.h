// The remote transfers' options, from [General] of the FTP settings file
// (qvx_ftp.ini unless the command line names another).
#pragma once

#include "platform/core/settings.h"

// Transfer mode: 'I' binary, 'A' text, 'X' chosen by the file's extension.
// The first letter of "transfermode", any case; a value starting with another
// letter leaves the mode as it was.
extern LetterSetting TransferMode;
// Warn when a file goes in a mode that does not suit it.
extern SwitchSetting WarnWrongMode;
