// What the rest of the program may ask of remote connections: the ten
// connection slots that panels show as the drives "0:" to "9:", their state
// and names, opening connections and reading remote directories into panels.
//
// Until the connection engine exists every slot is free: nothing is
// connected, a connection path reads as not available (the panel falls back
// to its last local directory) and opening a connection fails.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class tfilecollection;

// A connection slot: 0 to 9.
using ConnectionSlot = int;

// ---- Slots and their state ----

// Bit n set when slot n holds a transport.
uint16_t GetOpenConnectionMask();
bool IsSlotConnected(ConnectionSlot slot);
bool IsSlotAborted(ConnectionSlot slot);
bool IsSlotCable(ConnectionSlot slot);
// The panel's slot is still connected.
bool IsPanelConnected(int side);
// Host name of the slot ("" for a free slot).
std::string GetSlotHost(ConnectionSlot slot);
std::string GetConnectionHost(ConnectionSlot slot);
// User name; empty for anonymous users and free slots.
std::string GetConnectionUser(ConnectionSlot slot);
// "port://" for a cable connection, else "ftp://".
std::string GetConnectionUrlPrefix(ConnectionSlot slot);
std::string GetConnectionCaption(ConnectionSlot slot);
// Firewall definition the slot uses (0 none).
int GetConnectionFirewallNr(ConnectionSlot slot);
// Current remote directory ("" for a free slot).
std::string GetSlotDir(ConnectionSlot slot);
bool ChangeSlotDir(ConnectionSlot slot, const std::string &directory);
bool ChangePanelConnectionDir(const std::string &directory, int side);
void FreeConnectionSlot(ConnectionSlot slot);
bool DisconnectAll(HWND owner);
void ClosePanelConnection(HWND owner, int side);
void AbortPanelConnection(int side);

// ---- Opening connections ----

bool OpenConnectionDialog(HWND owner, int mode);
bool OpenStoredConnection(HWND owner, const std::string &sessionName, int side);
// The text may begin with a blank, a firewall number and a blank.
bool OpenConnectionUrl(HWND owner, const std::string &url, int side);
bool ReuseConnectionForUrl(HWND owner, const std::string &url, int side);

// ---- Listings ----

// True when the remote directory of the slot named in the panel path became
// the panel's list; false when the slot is not connected or the listing failed.
bool ListConnectionDir(HWND mainWindow, const std::string &panelPath, const std::string &mask,
                       int side, bool keepPos);
// Forgets the cached listing of the panel's remote directory.
void ForgetPanelListing(int side);
