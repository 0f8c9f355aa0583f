// The connection slots: ten remote connections 0 to 9, which panels show as
// the drives "0:" to "9:". Each slot holds at most one transport (a
// TProtoFtp, ftpproto.h) and owns it; every other part of the program
// reaches a connection only by its slot number. The engine knows nothing of
// panels: the commands that tie slots to panel sides are in remote/commands.
//
// Every query on a free slot or a number outside 0..9 gives the neutral
// answer its comment names. Until the transports are built nothing fills a
// slot but the tests, so every slot is free.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <memory>
#include <string>

class TProtoFtp;

// A connection slot: 0 to 9.
using ConnectionSlot = int;
constexpr int ConnectionSlotCount = 10;

// Which transport a slot holds; the URL prefix and the cable-only rules
// depend on it.
enum class TransportKind { Ftp, HttpProxy, Cable };

// ---- The slot table ----

// Puts a transport into a free slot, which then owns it. False (and the
// transport is destroyed) for a number outside 0..9 or a taken slot.
// `sessionName` is the stored session's name, or the URL without its
// password, or empty.
bool InstallSlotTransport(ConnectionSlot slot, std::unique_ptr<TProtoFtp> transport,
                          TransportKind kind = TransportKind::Ftp,
                          const std::string &sessionName = {});
// The slot's transport; null for a free slot.
TProtoFtp *GetSlotTransport(ConnectionSlot slot);
// Destroys the slot's transport (without disconnecting it) and frees the slot.
void FreeConnectionSlot(ConnectionSlot slot);
// Program end: every transport is disconnected (whatever the result) and
// destroyed, and every slot freed.
void CloseAllConnections();
// The lowest free slot, -1 when all ten are taken.
int FindFreeSlot();

// ---- Slots and their state ----

// Bit n set when slot n holds a transport.
uint16_t GetOpenConnectionMask();
bool IsSlotConnected(ConnectionSlot slot);
bool IsSlotAborted(ConnectionSlot slot);
bool IsSlotCable(ConnectionSlot slot);
// Host name of the slot ("" for a free slot).
std::string GetSlotHost(ConnectionSlot slot);
std::string GetConnectionHost(ConnectionSlot slot);
// User name; empty for anonymous users and free slots.
std::string GetConnectionUser(ConnectionSlot slot);
// "port://" for a cable connection, else "ftp://".
std::string GetConnectionUrlPrefix(ConnectionSlot slot);
// The session name, else "user@host", else the host for anonymous users;
// empty for a free slot.
std::string GetConnectionCaption(ConnectionSlot slot);
// The slot's session name (see InstallSlotTransport); "" for a free slot.
std::string GetSlotSessionName(ConnectionSlot slot);
// Nothing for a free slot.
void SetSlotSessionName(ConnectionSlot slot, const std::string &name);
// Firewall definition the slot uses (0 none).
int GetConnectionFirewallNr(ConnectionSlot slot);
// Current remote directory ("" for a free slot).
std::string GetSlotDir(ConnectionSlot slot);
// The transport's success at changing to `directory` (false for a free slot).
bool ChangeSlotDir(ConnectionSlot slot, const std::string &directory);

// ---- Operations on a slot's transport ----

// Stops what the slot's transport is doing (a transfer, a listing, a wait).
void AbortSlot(ConnectionSlot slot);
// Whether listings of the slot show hidden entries.
void SetSlotShowHidden(ConnectionSlot slot, bool show);
// Forgets the cached listing of the slot's current directory, so that the
// next read fetches it from the server again.
void ForgetCurrentListing(ConnectionSlot slot);
// The local file that holds the cached raw listing of `remotePath`; false
// when there is none.
bool LookupCachedListing(ConnectionSlot slot, const std::string &remotePath,
                         std::string &localFile);
