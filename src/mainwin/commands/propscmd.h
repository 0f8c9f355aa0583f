// Properties of the caret entry (cm_Properties, Alt+Enter, and
// cm_PropertiesOrSpace for one entry): the properties helper qvprop32 shows
// them (through the desktop's file manager or its own sheet); when it cannot,
// a file gets the version information dialog and a folder the occupied-space
// report of the caret entry.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

class TQORVANMAIN;

// The properties of `path` (program form) on the source panel. An entry that
// cannot be looked at is named in a box (false).
bool ShowPropertiesSheet(HWND owner, const std::string &path, bool isDir);

// cm_Properties and Alt+Enter on the source panel.
void ShowEntryPropertiesCommand(TQORVANMAIN &w);
// cm_PropertiesOrSpace with at most one entry selected.
void ShowItemPropertiesCommand(TQORVANMAIN &w);
