// The decode command of the main window (cm_DecodeFile): every encoded item
// of the file under the source panel's caret (and of the numbered files that
// continue it) is written into the chosen folder (fileops/decode), over a
// progress window; the outcome is told in a message box.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

void RunDecodeFile(HWND mainWnd);

// The text of a decode result (empty for success).
std::string DecodeResultText(int result, const std::string &input, const std::string &target,
                             const std::string &failedName);
