// Panel commands on a connection drive that need no transfer: showing
// hidden entries on every connection, stopping what a panel's connection
// does, a reread that fetches the listing again, and the text typed on the
// command line while the panel shows a connection (changing the server's
// folder, disconnecting, raw commands).
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"

#include <string>

// The slot a connection panel shows, -1 for a local or archive panel.
int PanelSlot(int side);

// Whether listings of connections show hidden entries; new connections
// take the switch as they are made.
bool ConnectionsShowHidden();
// Sets the switch on every open connection and rereads the source panel
// when it shows one.
void SetShowHiddenForAll(bool show);

// Stops the running operation of the panel's connection; nothing for a
// panel without one.
void AbortPanelConnection(int side);
// The next read of the panel's folder fetches it from the server again.
void ForgetPanelListing(int side);

// A typed command with the command line's short forms spelled out as the
// server knows them ("cd x" -> "CWD x", "quote X" -> "X", "bye" -> "QUIT",
// ...); anything else unchanged.
std::string TranslateCommandAlias(const std::string &typed);
// Carries out `text` typed on the command line while the panel on `side`
// shows a connection: "QUIT" closes it, "PASS" sends a password asked for
// in a hidden box, "CWD dir" changes the server's folder and lists it;
// anything else goes to the server as it is, after which the panel shows
// the server's folder afresh. False when nothing was sent or the server
// refused.
bool ConnectionCommandLine(HWND owner, const std::string &text, int side);
