// The main menu read from the user's menu file ([Configuration] Mainmenu)
// in place of the built-in one.
#pragma once

#include "mainwin/menus/menufile.h"
#include "platform/core/winmsg.h"

#include <optional>
#include <string>

// Reads `menuFile` (a bare name lives in the folder "language" beside the
// program; otherwise a path of the program's form or a Linux path) with the
// command names of `commandNamesFile` (a Linux path). Nothing when a name
// is empty, the command-name file has no entry or the menu file cannot be
// read; each bad line asks OK/Cancel over `owner`.
std::optional<MenuFileTree> LoadMenuFile(HWND owner, const std::string &menuFile,
                                         const std::string &commandNamesFile);
