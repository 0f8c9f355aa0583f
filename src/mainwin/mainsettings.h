// The main window's options ([Configuration] of the main settings file):
// how the window is arranged, how keys and the mouse act on the panels and
// the command line, and which icons the lists show.
#pragma once

#include "platform/core/settings.h"

// Arrangement and start.
extern SwitchSetting PanelsVertical;   // panels one above the other
extern SwitchSetting ActiveRight;      // the right panel is the source panel at start
extern IntSetting RestrictInterface;   // 2: no command line; 4: the button bar stays as it is
extern SwitchSetting OnlyOnce;         // a second start brings the running window forward
extern SwitchSetting DeviceChange;     // react to media inserted and removed
extern SwitchSetting AlignedExtension; // the extension column of the full view is aligned
extern IntSetting Tips;      // 1 button bar tooltips, 2 drive bar and drive combo tips, 3 both
extern IntSetting ShowIcons; // 0 none, 1 the standard pictures only, 2 the files' own
extern IntSetting ShowExeAndLnkIcons; // icons of programs and shortcuts

// Keys, mouse and command line.
extern IntSetting AltSearch; // 0 Ctrl+Alt+letter searches, 1 Alt+letter, 2 and 3 letters alone
extern SwitchSetting SpaceMovesDown;   // Space also moves the caret down
extern SwitchSetting CmdUpDown;        // Up and Down in the command line reach the list
extern SwitchSetting AutoTreeChange;   // the caret in a tree opens its folder in the other panel
extern SwitchSetting InplaceRename;    // a click on the caret entry renames it in place
extern SwitchSetting SingleClickStart; // a single click opens
extern SwitchSetting UseRightButton;   // only exactly 1: the right button selects
extern SwitchSetting LongNamesToDos;   // long names handed to DOS programs in quotes

// Writes the panel sections (panelsettings.h) and, when their view and sort
// order were written, the arrangement with them.
void SavePanelsAndArrangement(bool force);
