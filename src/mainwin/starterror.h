// The message after a program start that failed.
#pragma once

#include "platform/core/winmsg.h"

// Results from 0 to 31 show a warning ("File not found!", "Unknown file
// format!" ...); other values pass silently. Returns `result`.
int ShowStartError(HWND owner, int result);
