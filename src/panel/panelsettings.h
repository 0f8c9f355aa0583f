// The panel engine's settings: how the panels list, check and show folders
// ([Configuration] of the main settings file, read at start and again after
// the settings dialogs changed something) and the panel sections [left] and
// [right] that keep each panel's path, filter, view and sort order between
// runs. The other subsystems declare their own options beside their code
// (platform/core/settings.h); LoadOptions loads them all.
#pragma once

#include "platform/core/settings.h"

// Listing and checking folders.
extern SwitchSetting AlwaysToRoot;     // a bare "x:" means the drive's root
extern SwitchSetting ZipMagic;         // archives recognised only in paths that are no folder
extern SwitchSetting OldStyleTree;     // tree view from the drive's tree cache
extern SwitchSetting OldStyleDir;      // every path validated by changing into it
extern TextSetting NoReread;           // drive letters, upper case
extern TextSetting DriveIsCD;          // drive letters, upper case
extern TextSetting AllowedDrives;      // drive letters the panels may show; empty: all
extern SwitchSetting HistoryAppend;    // see dirhist.h
extern SwitchSetting SortDirsByName;   // folders always ascending by name
extern SwitchSetting MarkDirectories;  // selecting by mask also takes folders
extern SwitchSetting ShowHiddenSystem; // exactly 1: hidden and system files listed

// How the panels show their entries.
extern SwitchSetting ShowCentury;    // four-digit years in the date column
extern SwitchSetting LongInStatus;   // the size line shows the caret entry's long name
extern SwitchSetting BrushForCursor; // the caret drawn as a filled bar
extern IntSetting SizeStyle;      // size column: 0 bytes, 1 k, 2 b/k/M, other b/k/M with a decimal
extern SwitchSetting DirBrackets; // folder names in square brackets

// Search attribute mask of directory listings: 0x27 with hidden and system
// files, else 0x21.
int SearchAttrMask();

// Reads every declared setting (the other subsystems' too), then both panel
// sections (left first).
void LoadOptions();
// Reads one panel section into Panels[side] and sets its path with history.
void LoadPanelSettings(int side);
// Writes both panel sections; without `force` only as [Configuration]
// Savepath and Savepanels allow. True when the panels' view, filter and sort
// order were written (force, or Savepanels on): whatever is saved with them
// goes then too.
bool SavePanelSettings(bool force);
// Writes Panels[side]'s own mask to its panel section.
bool SavePanelUserMask(int side);
