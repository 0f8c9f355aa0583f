// Shell services beside the program starter: shell shortcuts through the
// shortcut library (libqvscut32.so, reached through the call bridge), the
// user's Desktop folder, and the properties helper program qvprop32, found
// by its published window and addressed with WM_COPYDATA.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

// Registry roots; only the classes root holds anything (the association
// table of platform/core/assoc.h).
constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

// The value `name` ("" = default) of `subkey` below `root`: 0 with `data`
// set, -1 when the key is missing, 2 (file not found) when the key has no
// such value.
int QueryRegistryValue32(uint32_t root, const std::string &subkey, const std::string &name,
                         std::string &data);

// The common Open dialog: starts in the layer's current directory with no
// name; `out` gets the chosen file in the program's form. The mask is its
// own description. True when a file was chosen. (`use32` is accepted; the
// one dialog serves both.)
bool ShowOpenDialog(std::string &out, const std::string &mask, const std::string &title,
                    bool use32 = true);
// The common Save As dialog: starts in the folder of `path` (program form)
// with its name proposed, asks before an existing file is chosen; `path`
// gets the choice. True when a file was chosen.
bool ShowSaveDialog(std::string &path, const std::string &mask, const std::string &title,
                    bool use32 = true);

// The Desktop folder in the program's form (no trailing "\"); false when
// the desktop names none.
bool GetSpecialFolder(HWND owner, std::string &path);

// Writes a shortcut (a desktop entry of type Link) at `link` pointing to
// `target` (both in the program's form or absolute Linux paths). A link
// name holding ".LNK" whose name part is not all capitals gets ".lnk" in
// its place (and nothing after it). No link name: the target's name plus
// ".desktop" in the Desktop folder.
// Returns 0 saved, -1 failed (no Desktop folder, an empty link, the write
// failed), -2 when the shortcut library is not available. The library is
// looked for once a run.
int CreateShellShortcut(HWND owner, const std::string &target, const std::string &link);
// Forgets what the first CreateShellShortcut found (tests).
void ResetShellShortcutsForTests();

// The properties helper's window, as it publishes itself.
inline constexpr const char *kPropertiesHelperClass = "QVPROP32_CLASS";
inline constexpr const char *kPropertiesHelperTitle = "QVPROP32_WINDOW";

// Splits a properties request for `path` (program form): the folder before
// the last "\" (kept as "x:\" for a drive's root) and the item after it.
// False for a path without "\".
bool PropertiesRequestBlock(const std::string &path, std::string &folder, std::string &item);
// Shows the properties of `path` through the helper; starts qvprop32 from
// the program's folder when its window is missing and waits up to 30 s for
// it. A helper that cannot be started gives "Program QVPROP32.EXE not
// found!". The helper is sent the folder as a Linux path, a zero byte, the
// item, a zero byte. True when the helper answered that it showed the sheet
// (its own or the desktop file manager's); callers show their own
// information when it gives false.
bool ShowFileProperties(HWND owner, const std::string &path);
// Starts `path` instead of the qvprop32 beside the program; empty restores
// the default (tests).
void SetPropertiesHelperForTests(const std::string &path);
// Tells a running helper to end.
void QuitPropertiesHelper(HWND owner);
