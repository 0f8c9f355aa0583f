// Connection drives in the panels: the glue between a panel side and the
// connection slot it shows ("n:" and the remote directory). The engine
// (remote/connections.h) knows only slots; these calls take the panel's side,
// read the slot's directory into the panel's list and open connections into
// panels. InstallConnectionDrives hands the panel engine its way here.
// Connecting and closing are in connect.h.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

// Lists the current directory of the slot that `panelPath` names ("n:...")
// into the panel on `side`: the panel's path becomes "n:" and the slot's
// directory, its list the remote listing (with `keepPos` the caret and top
// row go back to the entries they showed). False when the slot is not
// connected (the slot is then freed) or while another listing runs.
bool ListConnectionDir(HWND mainWindow, const std::string &panelPath, const std::string &mask,
                       int side, bool keepPos);
// Switches an open slot with the URL's host and user to the URL's directory
// and lists it into the panel; false when no slot was switched.
bool ReuseConnectionForUrl(HWND owner, const std::string &url, int side);
// Opens a new connection for the URL (which may begin with a blank, a
// firewall number and a blank) into the panel (connect.cpp); false when
// none was opened.
bool OpenConnectionUrl(HWND owner, const std::string &url, int side);

// Unit start: the panel engine reaches connections through these calls.
void InstallConnectionDrives();