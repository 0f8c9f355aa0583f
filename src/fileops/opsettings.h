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
