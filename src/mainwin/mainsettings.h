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

extern SwitchSetting UseLongNames; // written by the menu switch; long names are always on
extern IntSetting NtFlags;         // 0x80: no files are dragged out of the panels
extern TextSetting MainMenuName;   // the menu file ("" the built-in menu)
extern TextSetting IconLibrary;    // an icon file for the standard pictures
extern TextSetting Homepage;       // the address the help menu opens
extern TextSetting WipeDir;        // a work folder left by the last run, removed at start

// [Layout]: the parts of the main window shown. A change is applied at once.
extern SwitchSetting LayoutButtonBar, LayoutDriveBar1, LayoutDriveBar2, LayoutDriveBarFlat,
    LayoutInterfaceFlat, LayoutDriveCombo, LayoutCurDir, LayoutTabHeader, LayoutStatusBar,
    LayoutCmdLine, LayoutKeyButtons;

// The window's place per screen layout (the section FormatScreenKey names):
// MainX and MainY kNoMainPlacement when none is stored; the size's default
// follows the screen. The dividers are the left panel's share in 1/1000.
constexpr int kNoMainPlacement = -100;
extern IntSetting MainX, MainY, MainDx, MainDy;
extern SwitchSetting MainMaximized;
extern IntSetting MainDivider;
extern IntSetting QuickViewDivider; // until one is stored: the divider

// Fonts per screen layout: the panels', the window's (each part defaults to
// the panels') and the dialogs' ("" the system's). A change is applied at
// once.
extern TextSetting FontName, FontNameWindow, FontNameDialog;
extern IntSetting FontSize, FontWeight, FontSizeWindow, FontWeightWindow;
extern IntSetting FontCharsetDialog, FontSizeDialog, FontWeightDialog;
// The character sets stored with the file-list and window fonts (fonts here
// take none; the settings keep them for the configuration notebook).
extern IntSetting FontCharset, FontCharsetWindow;
// The icons' size in points (-1: the panels' font size), or always 16
// pixels with IconWin95.
extern IntSetting IconSize;
extern SwitchSetting IconWin95;

// Tab stops of the lists in quarter letters: [Tabstops] name, size, date
// and extension column, whether they follow the window's width, and per
// screen layout "name,size,date,extension,width", which wins. Applied at once.
extern IntSetting TabStopName, TabStopSize, TabStopDate, TabStopExtension;
extern SwitchSetting TabStopsAdjust;
extern TextSetting ScreenTabStops;

// [Colors] of the panels: decimal colour numbers ("" or -1 the default).
// Applied at once.
extern TextSetting BackColor, ForeColor, MarkColor, CursorColor, CursorText;
extern SwitchSetting InverseCursor, InverseSelection;

// [Buttonbar]: the bar file (its default lies beside the program), the
// buttons' size and look. Applied at once.
extern TextSetting ButtonBarFile;
extern IntSetting ButtonBarHeight;
extern SwitchSetting ButtonBarFlat;
extern SwitchSetting ButtonBarSmallIcons; // default: a height up to 30

// [DriveHints]: the tip shown for a drive letter.
extern TextSetting DriveHints;
// [Extensions] of the main settings file: the program that views files of
// an extension ("program ^.ext").
extern TextSetting OwnViewers;

// The system's settings: WIN.INI [intl] sDecimal (the panels' decimal
// separator), [windows] load and run (programs started with the shell),
// [Extensions] (the program for an extension, "program ^.ext"), and
// SYSTEM.INI [boot] shell.
extern TextSetting DecimalSeparator;
extern TextSetting WindowsLoad, WindowsRun;
extern TextSetting SystemExtensions;
extern TextSetting SystemShell;

// Writes the panel sections (panelsettings.h) and, when their view and sort
// order were written, the arrangement with them.
void SavePanelsAndArrangement(bool force);
