// The file operations' options ([Configuration] of the main settings file).
// The copy engine reads them from the file at the start of every run, so a
// change counts from the next operation on; the loaded values serve the
// panels' own uses (CountMarked: Space on a folder counts its size).
#pragma once

#include "platform/core/settings.h"

// Only 1 switches it on: a move from a network drive (or a UNC path) copies
// and deletes instead of renaming, and moving a folder tree renames its
// files only when the target is no network drive.
extern SwitchSetting NetwareBugFix;
// The selection's size is summed before a copy (and a move across file
// systems), for the progress bar of the whole run and the space check.
extern SwitchSetting CountMarked;
// 0: no warning that the target has too little space.
extern SwitchSetting SizeCheck;
// A copied file's size and time come from a directory search.
extern SwitchSetting UseFindForTime;
// Delete to the trash. The file system layer presents a system version that
// always has one.
extern SwitchSetting UseTrash;

// [Confirmation]: each question is asked unless its key is 0. Read at the
// start of every run.
extern SwitchSetting ConfirmOverwriteReadonly;
extern SwitchSetting ConfirmOverwriteHidSys;
extern SwitchSetting ConfirmOverwriteFiles;
// Copies, moves and deletes started with the mouse (drag and drop).
extern SwitchSetting ConfirmMouseActions;
// Deleting a folder that holds files.
extern SwitchSetting ConfirmDeleteDirs;

// The synchronize window: its switches (1 subfolders, 2 by content, 4 no
// dates, 8 asymmetric), the shown row kinds (a bit each; -1 all), the
// warning before the first remote run, and the column ends per screen
// layout ("e1,e2,...").
extern IntSetting SyncFlags;
extern IntSetting SyncButtons;
extern SwitchSetting FirstFtpSync;
extern TextSetting SyncTabs;

// [TimeZone] of the FTP settings file: the hours a host's listed times are
// off (per host; 0 is not stored).
extern IntSetting HostHourOffset;
// [default] LowercaseUpload of the FTP settings file: names are sent in
// lower case.
extern SwitchSetting LowercaseUpload;
